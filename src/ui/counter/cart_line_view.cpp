/*
 * Turns a cart line, a product or a stored JSON value into the exact texts that a ticket row
 * shows. Nothing here changes the cart: each function reads its arguments and returns text, an
 * optional or a flag, and an empty result tells the caller to draw no widget. The JSON texts go
 * through one pair of helpers, so odd shapes are dealt with in one place.
 */
#include "ui/counter/cart_line_view.h"

#include "core/utils/app_formatters.h"
#include "viewmodels/counter/product_card_state.h"

#include <cmath>

namespace orvia::cartview {

namespace {

QString eachText(double precio) {
    return QStringLiteral("(") + AppFormatters::formatCurrency(precio) + QStringLiteral(" c/u)");
}

// An object with both keys gives "Salsa: BBQ"; one without them falls back to all its values
// joined by ": ", and a bare value is written as it is.
QString entryText(const Json& entry) {
    if (!entry.is_object())
        return json::toText(entry);
    const Json* nombre = json::find(entry, "nombre");
    const Json* cambio = json::find(entry, "cambio");
    if (nombre && cambio)
        return json::toText(*nombre) + QStringLiteral(": ") + json::toText(*cambio);
    QStringList values;
    for (const auto& item : entry.items())
        values << json::toText(item.value());
    return values.join(QStringLiteral(": "));
}

// Anything but an array, null included, gives an empty list, which the callers turn into an empty
// text.
QStringList entries(const Json& list) {
    QStringList out;
    if (!list.is_array())
        return out;
    for (const Json& e : list)
        out << entryText(e);
    return out;
}

} // namespace

QString quantityText(const CartItemModel& line) {
    const double q = line.cantidad();
    if (line.esPesable())
        return QString::number(q, 'f', 2) + line.unidadMedida();
    if (q == std::trunc(q))
        return QString::number(qint64(q));
    return QString::number(q, 'f', 2);
}

std::optional<DealBadge> dealBadge(const ProductoModel& p) {
    if (offerActive(p)) {
        const auto& r = *p.rescateFlash;
        // An absent or empty label falls back to the offer's name, so the badge has words whenever
        // one of them does.
        const QString label = r.etiqueta && !r.etiqueta->isEmpty() ? *r.etiqueta : r.nombreOferta;
        return DealBadge{DealBadge::Kind::Offer, label.toUpper(), eachText(r.precioFinal)};
    }
    if (promotionActive(p))
        return DealBadge{DealBadge::Kind::Promotion, p.promocion->nombre.toUpper(),
                         eachText(p.promocion->precioFinal)};
    return std::nullopt;
}

std::optional<QString> wholesaleHint(const CartItemModel& line) {
    const double falta = line.faltaParaMayoreo();
    // Written as !(falta > 0) so that a NaN is turned away as well as zero and negatives.
    if (line.esMayoreo() || !line.producto().tieneMayoreo() || !(falta > 0))
        return std::nullopt;
    QString text =
        QStringLiteral("+") + QString::number(qint64(std::trunc(falta))) + QStringLiteral(" para mayoreo");
    if (line.proximaEscala() || line.producto().precioMayoreo)
        text += QStringLiteral(" (") + AppFormatters::formatCurrency(line.siguientePrecioMayoreo()) +
                QStringLiteral(" c/u)");
    return text;
}

bool hasNote(const CartItemModel& line) {
    return line.indicaciones() && !line.indicaciones()->isEmpty();
}

bool hasDetails(const CartItemModel& line) {
    return line.esMayoreo() || line.esPesable() || wholesaleHint(line).has_value() ||
           !line.cambios().empty() || !line.adicionales().empty() || hasNote(line);
}

QString cambiosText(const Json& cambios) {
    return entries(cambios).join(QStringLiteral(" • "));
}

QString adicionalesText(const Json& adicionales) {
    const QStringList list = entries(adicionales);
    return list.isEmpty() ? QString() : QStringLiteral("+ ") + list.join(QStringLiteral(", "));
}

const QStringList& noteChips() {
    static const QStringList chips = {
        QStringLiteral("Para llevar"), QStringLiteral("Sin cebolla"), QStringLiteral("Bien cocido"),
        QStringLiteral("Sin sal"),     QStringLiteral("Poco hielo"),  QStringLiteral("Salsa aparte"),
        QStringLiteral("Sin picante"), QStringLiteral("Urgente"),
    };
    return chips;
}

QString applyNoteChip(const QString& text, const QString& chip) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return chip;
    // Case is ignored: "bien cocido" already holds "Bien cocido", so a second tap adds nothing.
    // "Sin sal" plus "Urgente" gives "Sin sal, Urgente".
    if (text.toLower().contains(chip.toLower()))
        return text;
    return trimmed + QStringLiteral(", ") + chip;
}

} // namespace orvia::cartview
