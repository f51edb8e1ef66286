#include "core/utils/log_mask.h"

#include <algorithm>
#include <string_view>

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

bool isSecretName(QStringView name) {
    static constexpr std::string_view kParts[] = {"pin",    "pass",  "contrase", "clave",
                                                  "secret", "token", "key",      "authorization"};
    // Most names are short and plain: folded once into a small buffer, they are searched quickly.
    char folded[64];
    if (name.size() <= qsizetype(sizeof folded)) {
        bool plain = true;
        for (qsizetype i = 0; i < name.size() && plain; ++i) {
            const char16_t c = name[i].unicode();
            plain = c < 0x80;
            folded[i] = char(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
        }
        if (plain) {
            const std::string_view n(folded, size_t(name.size()));
            if (n == "usuario")
                return true;
            for (const std::string_view part : kParts)
                if (n.find(part) != std::string_view::npos)
                    return true;
            return false;
        }
    }
    if (name.compare(QLatin1String("usuario"), Qt::CaseInsensitive) == 0)
        return true;
    for (const std::string_view part : kParts)
        if (name.contains(QLatin1String(part.data(), qsizetype(part.size())), Qt::CaseInsensitive))
            return true;
    return false;
}

bool isPlainDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A run of 13 to 19 digits may be a card number. Of 13 digits only the old ones starting with 4 are:
// a time in milliseconds (starting with 1) or a product's barcode (780 in Chile) stays readable.
bool mayBeCardNumber(QStringView run) {
    return run.size() >= 13 && run.size() <= 19 && (run.size() > 13 || run[0] == u'4');
}

// The run with every digit but its last four masked.
QString maskedDigits(QStringView run) {
    return QString(run.size() - 4, u'*') + run.right(4).toString();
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
    const QStringView all(text);
    const auto copyUpTo = [&](qsizetype at) {
        out += all.mid(copied, at - copied);
        copied = at;
    };
    // The card-like digit runs of a string, its escapes passed over whole.
    const auto maskRunsIn = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to;) {
            if (text[k] == u'\\') {
                k += k + 1 < to && text[k + 1] == u'u' ? 6 : 2;
                continue;
            }
            if (!isPlainDigit(text[k])) {
                ++k;
                continue;
            }
            qsizetype j = k;
            while (j < to && isPlainDigit(text[j]))
                ++j;
            if (mayBeCardNumber(all.mid(k, j - k))) {
                copyUpTo(k);
                out += maskedDigits(all.mid(k, j - k));
                copied = j;
            }
            k = j;
        }
    };
    const auto isNumberPart = [](QChar c) {
        return isPlainDigit(c) || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E';
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (isPlainDigit(c)) {
            qsizetype j = i;
            while (j < n && isPlainDigit(text[j]))
                ++j;
            if (!mayBeCardNumber(all.mid(i, j - i))) {
                i = j;
                continue;
            }
            // Outside a string it is a number: masked, it becomes a string, so that JSON stays JSON.
            qsizetype from = i, to = j;
            while (from > copied && isNumberPart(text[from - 1]))
                --from;
            while (to < n && isNumberPart(text[to]))
                ++to;
            copyUpTo(from);
            out += u'"';
            maskRunsIn(from, to);
            copyUpTo(to);
            out += u'"';
            i = to;
            continue;
        }
        if (c != u'"') {
            ++i;
            continue;
        }
        const qsizetype end = stringEnd(text, i);
        const qsizetype colon = skipBlanks(text, end);
        // Only a string followed by a colon is a member name; a value string is passed over whole.
        const QStringView name = all.mid(i + 1, std::max<qsizetype>(0, end - i - 2));
        const bool secret = colon < n && text[colon] == u':' && end - i >= 2 &&
                            isSecretName(name.contains(u'\\') ? QStringView(unescaped(name)) : name);
        maskRunsIn(i + 1, end);
        if (!secret) {
            i = end;
            continue;
        }
        const qsizetype start = skipBlanks(text, colon + 1);
        const qsizetype valueStop = valueEnd(text, start);
        if (valueStop == start) { // nothing after the name: nothing to hide
            i = start;
            continue;
        }
        copyUpTo(start);
        out += kMask;
        copied = i = valueStop;
    }
    if (copied == 0)
        return text;
    out += all.mid(copied);
    return out;
}

QString maskedExcerpt(const QByteArray& utf8) {
    qsizetype n = std::min(utf8.size(), kLoggedBodyBytes);
    while (n > 0 && n < utf8.size() && (uchar(utf8[n]) & 0xC0) == 0x80)
        --n;
    return maskSecretValues(QString::fromUtf8(utf8.constData(), n));
}

} // namespace orvia
