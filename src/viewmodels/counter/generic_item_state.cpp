/*
 * Turns the raw text of the off-catalogue item's fields into values. The price is read strictly
 * and may yield nothing, while quantity and description fall back to a default, so a total can be
 * worked out at each keystroke.
 */
#include "viewmodels/counter/generic_item_state.h"

#include <cmath>

namespace orvia {

namespace {
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
} // namespace

QString GenericItemReading::soloDigitos(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (isAsciiDigit(c))
            out.append(c);
    return out;
}

std::optional<double> GenericItemReading::precio(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (QChar c : t)
        if (!isAsciiDigit(c))
            return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

double GenericItemReading::cantidad(const QString& text) {
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar c : text) {
        if (isAsciiDigit(c) || c == u'.')
            cleaned.append(c);
        else if (c == u',')
            cleaned.append(u'.');
    }
    if (cleaned.isEmpty())
        return 1.0;
    // Two decimal points, as in "1,5,2" read as "1.5.2", fail here and give 1, not 1.5.
    bool ok = false;
    const double v = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0)
        return 1.0;
    return v;
}

QString GenericItemReading::descripcion(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? kDescripcionPorDefecto : t;
}

} // namespace orvia
