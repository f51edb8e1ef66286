#pragma once

// What a product tile shows, worked out from the product and the branch configuration alone, so the
// rules (offer over promotion, wholesale text, stock marks) are decided in one place and the painter
// only draws them.

#include "data/models/config_model.h"
#include "data/models/producto_model.h"
#include "viewmodels/common/palette.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace orvia {

class AppConfig;

struct CardBadge {
    QString text;
    QColor textColor;
    QColor fill;
    friend bool operator==(const CardBadge&, const CardBadge&) = default;
};

struct ProductCardState {
    enum class PriceKind { Regular, Offer, Promotion };

    QString nombre;
    QColor background;
    QColor nameColor;

    PriceKind priceKind = PriceKind::Regular;
    QString precio; // the price to pay, as money
    QColor precioColor;
    std::optional<QString> precioTachado; // the list price struck through next to an offer or promotion
    std::optional<QString> unidad;        // "/kg" after the prices of a weighed product
    bool marcaOpciones = false;           // the options marker at the end of the price row

    QList<CardBadge> badges;             // one-line badges under the price row, in order
    std::optional<CardBadge> stockBadge; // top-left corner
    std::optional<QString> unidadBadge;  // top-right corner of a weighed product ("KG")

    bool disponible = true; // false: veiled with "SIN STOCK" and not tappable
    QUrl imagenUrl;         // empty: the icon box at once, no request

    static inline const QColor OfferPrice = Palette::DeepOrange;
    static inline const QColor PromotionPrice = Palette::RedDark;
    static inline const QColor OfferText = Palette::Orange700;
    static inline const QColor OfferFill = Palette::Orange100;
    static inline const QColor PromotionText = Palette::Red700;
    static inline const QColor PromotionFill = Palette::Red100;
    static inline const QColor WholesaleText = Palette::Emerald700;
    static inline const QColor WholesaleFill = Palette::Emerald100;
    static inline const QColor StockGreen = Palette::Emerald500;
    static inline const QColor StockRed = Palette::Red500;
    static inline const QColor WeighedBlue = Palette::Sky600;
    static inline const QColor VeilText = Palette::Red600;
};

// A running clearance offer: present and strictly below the list price.
bool offerActive(const ProductoModel& p);
// A promotion counts only when no offer runs and it is strictly below the list price.
bool promotionActive(const ProductoModel& p);

// The wholesale badge text ("Mayoreo: 3 niveles (desde 6+ a $ 1.000)"); empty without wholesale prices.
QString wholesaleText(const ProductoModel& p);

// The picture's address is under serverAddress; without one the card has no picture.
ProductCardState productCardState(const ProductoModel& p, const ConfigModel* config,
                                  const AppConfig* serverAddress);

} // namespace orvia
