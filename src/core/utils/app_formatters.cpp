/*
 * Turns amounts, moments and colour codes into display texts and colours, holding no state between
 * calls. Both the currency text and the whole-peso integer round through one helper, so they agree
 * on halves and on non-finite input. Unusable colour text yields the caller's fallback.
 */
#include "core/utils/app_formatters.h"

#include <cmath>
#include <limits>

namespace orvia {

namespace {
// "." between groups of three digits of a text of digits.
QString groupDigits(const QString& digits) {
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        // For 1234567, n is 7, so dots go in before i = 1 and i = 4, giving 1.234.567; 123 gets
        // none.
        if (i > 0 && (n - i) % 3 == 0)
            out.append(u'.');
        out.append(digits[i]);
    }
    return out;
}

double roundedPesos(double amount) {
    // NaN and infinities become 0, so neither reaches the integer cast or the printed text.
    return std::isfinite(amount) ? std::round(amount) : 0.0; // halves away from zero
}
} // namespace

qint64 AppFormatters::roundPesos(double amount) {
    const double r = roundedPesos(amount);
    // Beyond the integer range the conversion is undefined: hold it at the ends.
    if (r >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (r <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

QString AppFormatters::groupThousands(qint64 value) {
    // Negated as unsigned because the lowest qint64 has no positive counterpart in its own type.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    return groupDigits(QString::number(magnitude));
}

QString AppFormatters::formatCurrency(std::optional<double> amount) {
    if (!amount)
        return QStringLiteral("$0");
    const double pesos = roundedPesos(*amount);
    const QString body = QStringLiteral("$ ") + groupDigits(QString::number(std::fabs(pesos), 'f', 0));
    // The sign is tested after rounding: -0.4 gives "$ 0", not "-$ 0".
    return pesos < 0 ? QStringLiteral("-") + body : body;
}

QString AppFormatters::formatDateTime(const QDateTime& moment) {
    return moment.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString AppFormatters::formatTime(const QDateTime& moment) {
    return moment.toString(QStringLiteral("HH:mm"));
}

QColor AppFormatters::hexToColor(const std::optional<QString>& hex, const QColor& fallback) {
    if (!hex || hex->isEmpty())
        return fallback;
    QString t = hex->toUpper();
    t.remove(u'#');
    // Six digits carry no alpha, so they are made opaque: "#1e90ff" becomes FF1E90FF.
    if (t.size() == 6)
        t.prepend(QStringLiteral("FF"));
    if (t.isEmpty())
        return fallback;
    bool negative = false;
    int start = 0;
    if (t[0] == u'+' || t[0] == u'-') {
        negative = t[0] == u'-';
        start = 1;
    }
    if (start >= t.size())
        return fallback;
    quint64 value = 0;
    for (int i = start; i < t.size(); ++i) {
        const QChar c = t[i];
        int d;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - '0';
        else if (c >= u'A' && c <= u'F')
            d = c.unicode() - 'A' + 10;
        else
            return fallback;
        // Tested before the shift, which would otherwise drop the top four bits.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return fallback; // beyond a 64-bit integer: not a number the reader accepts
        value = (value << 4) | quint64(d);
    }
    if (negative)
        value = quint64(0) - value;
    // Only the low 32 bits count, as AARRGGBB: "-1" gives opaque white, while "FFF" has alpha 0.
    const quint32 argb = quint32(value & 0xFFFFFFFFu);
    return QColor::fromRgba(argb);
}

} // namespace orvia
