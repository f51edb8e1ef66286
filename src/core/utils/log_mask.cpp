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

// The words that make a member name secret, in lower case; a name is secret when one of its words
// is one of these, never for holding one inside a longer word ("propina", "keyboard").
constexpr std::string_view kSecretWords[] = {
    "pin",    "pass",   "passwd",  "password",   "passphrase",    "contrasena", "clave",
    "secret", "token",  "key",     "apikey",     "authorization", "auth",       "cvv",
    "cvc",    "cookie", "session", "credential", "credentials"};
// The one secret word written with a letter beyond ASCII.
const QString kContrasena = QStringLiteral("contraseña");
// Longer words cannot be one of the secret words.
constexpr qsizetype kLongestSecretWord = 13;

bool isSecretWord(QStringView word) {
    if (word.size() > kLongestSecretWord)
        return false;
    char folded[kLongestSecretWord];
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        if (c >= 0x80)
            return word.compare(kContrasena, Qt::CaseInsensitive) == 0;
        folded[i] = char(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
    }
    const std::string_view w(folded, size_t(word.size()));
    return std::find(std::begin(kSecretWords), std::end(kSecretWords), w) != std::end(kSecretWords);
}

enum class CharKind { Separator, Lower, Upper, Digit };

CharKind kindOf(QChar c) {
    if (c.isDigit())
        return CharKind::Digit;
    if (c.isUpper())
        return CharKind::Upper;
    // Letters without case (and marks that follow a letter) go on as lower case ones.
    if (c.isLetter() || c.isMark())
        return CharKind::Lower;
    return CharKind::Separator;
}

// The words of a name: split at anything that is no letter or digit ("_", "-", ".", blanks), where
// a lower-case letter meets a capital ("apiKey"), before the capital that starts a word after an
// acronym ("APIKey") and where letters meet digits ("pin2").
bool hasSecretWord(QStringView name) {
    qsizetype start = -1;
    CharKind previous = CharKind::Separator;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const CharKind kind = i < name.size() ? kindOf(name[i]) : CharKind::Separator;
        bool boundary = kind == CharKind::Separator || previous == CharKind::Separator;
        if (!boundary) {
            const bool digit = kind == CharKind::Digit, wasDigit = previous == CharKind::Digit;
            boundary = digit != wasDigit || (previous == CharKind::Lower && kind == CharKind::Upper) ||
                       (previous == CharKind::Upper && kind == CharKind::Upper && i + 1 < name.size() &&
                        kindOf(name[i + 1]) == CharKind::Lower);
        }
        if (boundary) {
            if (start >= 0 && isSecretWord(name.mid(start, i - start)))
                return true;
            start = kind == CharKind::Separator ? -1 : i;
        }
        previous = kind;
    }
    return false;
}

bool isSecretName(QStringView name) {
    // The cash machine's login user, by its whole name.
    if (name.compare(QLatin1String("usuario"), Qt::CaseInsensitive) == 0)
        return true;
    for (const QChar c : name)
        if (c.unicode() >= 0x80) // a letter and its accent written apart are one letter
            return hasSecretWord(name.toString().normalized(QString::NormalizationForm_C));
    return hasSecretWord(name);
}

// A value that carries an HTTP bearer credential.
bool isBearer(QStringView value) {
    return value.size() >= 7 && value.first(7).compare(QLatin1String("bearer "), Qt::CaseInsensitive) == 0;
}

bool isPlainDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A run of 13 to 19 digits may be a card number. Of 13 digits only the old ones starting with 4 are:
// a time in milliseconds (starting with 1) or a product's barcode (780 in Chile) stays readable. Of 14
// only those that start as the cards of 14 digits do (30, 36, 38, 39): a carton's GTIN-14 stays.
bool mayBeCardNumber(QStringView run) {
    if (run.size() < 13 || run.size() > 19)
        return false;
    if (run.size() == 13)
        return run[0] == u'4';
    if (run.size() == 14)
        return run[0] == u'3' && (run[1] == u'0' || run[1] == u'6' || run[1] == u'8' || run[1] == u'9');
    return true;
}

// Where a card number written in groups of four joined by one blank or dash ("4111 1111 1111 1111",
// "5500-0000-0000-0004"; the last group may be shorter) that starts at `from` ends, before `to`; -1
// when none starts there. The groups are taken as far as they go, and a longer chain is masked too:
// a piece of one left in clear could become a card number once the rest is masked. None starts right
// after a mask, so that what a mask left in clear does not become one the next time.
qsizetype groupedCardEnd(const QString& text, qsizetype from, qsizetype to) {
    if (from >= 1 && text[from - 1] == u'*')
        return -1;
    qsizetype digits = 0, groups = 0, i = from, end = from;
    for (;;) {
        qsizetype j = i;
        while (j < to && isPlainDigit(text[j]))
            ++j;
        const qsizetype run = j - i;
        if (run > 4 || (groups == 0 && run != 4))
            break;
        digits += run;
        ++groups;
        end = j;
        if (run < 4 || j + 1 >= to || (text[j] != u' ' && text[j] != u'-') || !isPlainDigit(text[j + 1]))
            break;
        i = j + 1;
    }
    return groups >= 2 && digits >= 13 ? end : -1;
}

// The digits of text[from, to) masked but the last four, anything between them kept.
QString maskedDigits(QStringView text) {
    qsizetype digits = 0;
    for (const QChar c : text)
        digits += isPlainDigit(c);
    QString out = text.toString();
    for (qsizetype i = 0, masked = 0; i < out.size() && masked < digits - 4; ++i)
        if (isPlainDigit(out[i])) {
            out[i] = u'*';
            ++masked;
        }
    return out;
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
            } else if (const qsizetype e = j - k == 4 ? groupedCardEnd(text, k, to) : -1; e > 0) {
                copyUpTo(k);
                out += maskedDigits(all.mid(k, e - k));
                copied = j = e;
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
                // In groups it is no JSON number: masked where it stands.
                if (const qsizetype e = j - i == 4 ? groupedCardEnd(text, i, n) : -1; e > 0) {
                    copyUpTo(i);
                    out += maskedDigits(all.mid(i, e - i));
                    copied = j = e;
                }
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
        const bool isName = colon < n && text[colon] == u':' && end - i >= 2;
        const bool secret =
            isName && isSecretName(name.contains(u'\\') ? QStringView(unescaped(name)) : name);
        if (!isName && isBearer(name.contains(u'\\') ? QStringView(unescaped(name)) : name)) {
            copyUpTo(i);
            out += kMask;
            copied = i = end;
            continue;
        }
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
