#include "core/utils/log_mask.h"

#include <algorithm>

namespace orvia {

namespace {

const QString kMask = QStringLiteral("\"********\"");

// Where the string starting with the quote at i ends (after its closing quote, or at the end of a
// text cut short).
qsizetype stringEnd(const QString& text, qsizetype i) {
    const qsizetype n = text.size();
    for (++i; i < n; ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u'"')
            return i + 1;
    }
    return n;
}

// Where the JSON value starting at i ends: a string, an array or object with everything it holds
// (cut short at the end of the text), or a bare literal.
qsizetype valueEnd(const QString& text, qsizetype i) {
    const qsizetype n = text.size();
    if (i >= n)
        return i;
    const QChar first = text[i];
    if (first == u'"')
        return stringEnd(text, i);
    if (first == u'[' || first == u'{') {
        int depth = 0;
        while (i < n) {
            const QChar c = text[i];
            if (c == u'"') {
                i = stringEnd(text, i);
                continue;
            }
            if (c == u'[' || c == u'{')
                ++depth;
            else if ((c == u']' || c == u'}') && --depth == 0)
                return i + 1;
            ++i;
        }
        return n;
    }
    while (i < n && text[i] != u',' && text[i] != u'}' && text[i] != u']' && !text[i].isSpace())
        ++i;
    return i;
}

// A string's characters (without its quotes) with its escapes read: "pass\u0077ord" is the name
// password.
QString unescaped(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const QChar e = s[++i];
        if (e == u'u' && i + 4 < s.size()) {
            bool ok = false;
            const ushort code = s.mid(i + 1, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 4;
                continue;
            }
        }
        out += e; // \" \\ \/ and the rest: the character itself is enough for a name
    }
    return out;
}

bool isSecretName(const QString& name) {
    const QString n = name.toCaseFolded();
    static const QString kExact[] = {QStringLiteral("pin"), QStringLiteral("usuario"),
                                     QStringLiteral("clave"), QStringLiteral("api_key"),
                                     QStringLiteral("apikey")};
    for (const QString& e : kExact)
        if (n == e)
            return true;
    return n.contains(QLatin1String("token")) || n.contains(QLatin1String("password")) ||
           n.contains(QLatin1String("secret"));
}

qsizetype skipBlanks(const QString& text, qsizetype i) {
    while (i < text.size() && text[i].isSpace())
        ++i;
    return i;
}

} // namespace

QString maskSecretValues(const QString& text) {
    QString out;
    qsizetype copied = 0; // text before this is in out already
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text[i] != u'"') {
            ++i;
            continue;
        }
        const qsizetype end = stringEnd(text, i);
        const qsizetype colon = skipBlanks(text, end);
        // Only a string followed by a colon is a member name; a value string is passed over whole.
        if (colon >= n || text[colon] != u':' || end - i < 2 ||
            !isSecretName(unescaped(QStringView(text).mid(i + 1, end - i - 2)))) {
            i = end;
            continue;
        }
        const qsizetype start = skipBlanks(text, colon + 1);
        const qsizetype valueStop = valueEnd(text, start);
        if (valueStop == start) { // nothing after the name: nothing to hide
            i = start;
            continue;
        }
        out += QStringView(text).mid(copied, start - copied);
        out += kMask;
        copied = i = valueStop;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

QString maskedExcerpt(const QByteArray& utf8) {
    qsizetype n = std::min(utf8.size(), kLoggedBodyBytes);
    while (n > 0 && n < utf8.size() && (uchar(utf8[n]) & 0xC0) == 0x80)
        --n;
    return maskSecretValues(QString::fromUtf8(utf8.constData(), n));
}

} // namespace orvia
