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

} // namespace

TypedAmount readTypedAmount(const QString& text) {
    TypedAmount out;
    QString s = text.trimmed();
    if (s.isEmpty())
        return out;
    s.remove(u'.');
    s.remove(u'$');
    // The field shows "$ " before the figure, so "$ 20.000" is typed as often as "20.000": blanks
    // left at either end once the signs are gone do not count. Nothing left is an empty entry.
    s = s.trimmed();
    if (s.isEmpty())
        return out;
    if (!isPlainNumber(s)) {
        out.kind = TypedAmount::Kind::Unreadable;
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
    out.kind = TypedAmount::Kind::Value;
    out.value = v == 0 ? 0.0 : v; // "-0" is plain 0
    return out;
}

} // namespace orvia
