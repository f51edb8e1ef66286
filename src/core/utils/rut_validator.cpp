/*
 * Reduces a typed id to digits and K, then weighs the digits from the right to work out the
 * character that must end it.
 */
#include "core/utils/rut_validator.h"

namespace orvia {

QString RutValidator::clean(const QString& rut) {
    QString out;
    out.reserve(rut.size());
    for (QChar c : rut) {
        if ((c >= u'0' && c <= u'9') || c == u'k' || c == u'K')
            out.append(c.toUpper());
    }
    return out;
}

QChar RutValidator::expectedCheck(const QString& body) {
    int sum = 0;
    int weight = 2;
    // Weights run from 2 to 7 and start over: 12345678 sums to 138, remainder 6, so the check is
    // 5.
    for (int i = int(body.size()) - 1; i >= 0; --i) {
        sum += (body[i].unicode() - '0') * weight;
        weight = weight == 7 ? 2 : weight + 1;
    }
    const int r = 11 - (sum % 11);
    if (r == 11)
        return u'0';
    if (r == 10)
        return u'K';
    return QChar(u'0' + r);
}

bool RutValidator::isValid(const QString& rut) {
    const QString c = clean(rut);
    if (c.size() < 7 || c.size() > 9)
        return false;
    const QString body = c.left(c.size() - 1);
    // A K may stand only at the end, since expectedCheck needs plain digits.
    for (QChar ch : body)
        if (ch < u'0' || ch > u'9')
            return false;
    return expectedCheck(body) == c.back();
}

// Places the dash without verifying the check character.
QString RutValidator::formatDte(const QString& rut) {
    const QString c = clean(rut);
    if (c.size() < 2)
        return c;
    return c.left(c.size() - 1) + u'-' + c.back();
}

} // namespace orvia
