/*
 * Turns a product, and optionally the branch configuration, into the texts, colours and badges of
 * one product tile. productCardState fills a fresh state from top to bottom and relies on
 * offerActive and promotionActive to pick one of three price forms. An offer beats a promotion,
 * and either must be below the list price to count. No state is kept between calls, so the same
 * input gives the same card.
 */
#include "viewmodels/counter/product_card_state.h"

#include "core/config/app_config.h"
#include "core/utils/app_formatters.h"
#include "viewmodels/common/palette.h"

#include <cmath>

namespace orvia {

namespace {
// Whole numbers on the card drop their fraction (6.9 reads 6).
QString wholeText(double v) {
    // Going through an integer keeps large amounts in plain digits; QString::number on the double
    // itself would write 1000000 as 1e+06.
    return QString::number(qint64(std::trunc(v)));
}
} // namespace

bool offerActive(const ProductoModel& p) {
    return p.rescateFlash && p.rescateFlash->precioFinal < p.precio;
}

bool promotionActive(const ProductoModel& p) {
    return !offerActive(p) && p.promocion && p.promocion->precioFinal < p.precio;
}

QString wholesaleText(const ProductoModel& p) {
    if (!p.tieneMayoreo())
        return QString();
    // Tiers take precedence over the single wholesale quantity and price. The badge quotes the
    // first tier in stored order and does not search for the cheapest.
    if (!p.escalasMayoreo.isEmpty()) {
        const ProductoEscalaMayoreoModel& first = p.escalasMayoreo.first();
        return QStringLiteral("Mayoreo: ") + QString::number(p.escalasMayoreo.size()) +
               QStringLiteral(" niveles (desde ") + wholeText(first.desde) + QStringLiteral("+ a ") +
               AppFormatters::formatCurrency(first.precio) + QStringLiteral(")");
    }
    return QStringLiteral("Mayoreo: ") + wholeText(p.cantidadMayoreo.value_or(0)) + QStringLiteral("+ a ") +
           AppFormatters::formatCurrency(p.precioMayoreo);
}

ProductCardState productCardState(const ProductoModel& p, const ConfigModel* config,
                                  const AppConfig* serverAddress) {
    ProductCardState s;
    s.nombre = p.nombre;
    s.background = config ? config->cardColor() : Palette::White;
    s.nameColor = config ? config->mainTextColor() : Palette::Navy;

    const QString lista = AppFormatters::formatCurrency(p.precio);
    if (offerActive(p)) {
        s.priceKind = ProductCardState::PriceKind::Offer;
        s.precio = AppFormatters::formatCurrency(p.rescateFlash->precioFinal);
        s.precioColor = ProductCardState::OfferPrice;
        s.precioTachado = lista;
        // An empty label counts as missing, so the badge falls back to the offer's name.
        const auto& etiqueta = p.rescateFlash->etiqueta;
        s.badges.append({etiqueta && !etiqueta->isEmpty() ? *etiqueta : p.rescateFlash->nombreOferta,
                         ProductCardState::OfferText, ProductCardState::OfferFill});
    } else if (promotionActive(p)) {
        s.priceKind = ProductCardState::PriceKind::Promotion;
        s.precio = AppFormatters::formatCurrency(p.promocion->precioFinal);
        s.precioColor = ProductCardState::PromotionPrice;
        s.precioTachado = lista;
        s.badges.append({QStringLiteral("Promo: ") + p.promocion->nombre, ProductCardState::PromotionText,
                         ProductCardState::PromotionFill});
    } else {
        // priceKind stays Regular and precioTachado stays unset, so no struck price appears.
        s.precio = lista;
        s.precioColor = config ? config->emphasisColor() : Palette::Amber;
    }
    // Wholesale is independent of the price form, so its badge can follow an offer or promotion
    // badge.
    if (p.tieneMayoreo())
        s.badges.append({wholesaleText(p), ProductCardState::WholesaleText, ProductCardState::WholesaleFill});

    if (p.esPesable) {
        s.unidad = QStringLiteral("/") + p.unidadMedida;
        s.unidadBadge = p.unidadMedida.toUpper();
    }
    s.marcaOpciones = p.hasCustomizations();

    s.disponible = p.hasStock();
    // Without a stock figure there is no corner badge at all, while disponible still follows
    // hasStock. A stock of 6.9 reads "Stock: 6".
    if (p.stock) {
        s.stockBadge = s.disponible ? CardBadge{QStringLiteral("Stock: ") + wholeText(*p.stock),
                                                QColor(Qt::white), ProductCardState::StockGreen}
                                    : CardBadge{QStringLiteral("Agotado"), QColor(Qt::white),
                                                ProductCardState::StockRed};
    }
    if (p.imagen && !p.imagen->isEmpty() && serverAddress)
        s.imagenUrl = QUrl(serverAddress->getProductoImagenUrl(p.imagen));
    return s;
}

} // namespace orvia
