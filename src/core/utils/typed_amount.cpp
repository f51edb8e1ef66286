#include "core/utils/typed_amount.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace orvia {

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Sign, digits, then optionally e/E, a sign and digits; nothing else.
bool isPlainNumber(const QString& s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    const qsizetype digitsFrom = i;
    while (i < n && isDigit(s[i]))
        ++i;
    if (i == digitsFrom)
        return false;
    if (i == n)
        return true;
    if (s[i] != u'e' && s[i] != u'E')
        return false;
    ++i;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    const qsizetype exponentFrom = i;
    while (i < n && isDigit(s[i]))
        ++i;
    return i > exponentFrom && i == n;
}

// Every "." between a digit and a group of exactly three digits, in the figures before any exponent.
bool pointsGroupThousands(const QString& s) {
    for (qsizetype i = s.indexOf(u'.'); i >= 0; i = s.indexOf(u'.', i + 1)) {
        if (i == 0 || !isDigit(s[i - 1]))
            return false;
        qsizetype digits = 0;
        while (i + 1 + digits < s.size() && isDigit(s[i + 1 + digits]))
            ++digits;
        if (digits != 3)
            return false;
        const qsizetype after = i + 1 + digits;
        if (after < s.size() && s[after] != u'.' && s[after] != u'e' && s[after] != u'E')
            return false;
        if (s.lastIndexOf(u'e', i) >= 0 || s.lastIndexOf(u'E', i) >= 0)
            return false;
    }
    return true;
}

} // namespace

TypedAmount readTypedAmount(const QString& text) {
    TypedAmount out;
    QString s = text.trimmed();
    if (s.isEmpty())
        return out;
    s.remove(u'$');
    // The field shows "$ " before the figure, so "$ 20.000" is typed as often as "20.000": blanks
    // left at either end once the signs are gone do not count. Nothing left is an empty entry.
    s = s.trimmed();
    const bool grouped = pointsGroupThousands(s);
    // Blanks between points ("$ . .") are as empty as the points themselves.
    s = s.remove(u'.').trimmed();
    if (s.isEmpty())
        return out;
    if (!isPlainNumber(s)) {
        out.kind = TypedAmount::Kind::Unreadable;
        return out;
    }
    // A point that groups no thousands was meant as a decimal mark: the pesos are not whole.
    if (!grouped) {
        out.kind = TypedAmount::Kind::NotWhole;
        return out;
    }
    // Only ASCII is left, so the C library reads it without any locale's separators.
    const std::string ascii = s.toStdString();
    const double v = std::strtod(ascii.c_str(), nullptr);
    if (std::signbit(v) && v != 0) {
        out.kind = TypedAmount::Kind::Negative;
        return out;
    }
    if (!std::isfinite(v) || v > TypedAmount::kMaxPesos) {
        out.kind = TypedAmount::Kind::TooLarge;
        return out;
    }
    if (std::trunc(v) != v) {
        out.kind = TypedAmount::Kind::NotWhole;
        return out;
    }
    out.kind = TypedAmount::Kind::Value;
    out.value = v == 0 ? 0.0 : v; // "-0" is plain 0
    return out;
}

} // namespace orvia
