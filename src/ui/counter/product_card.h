#pragma once

// One product tile painted straight onto the grid's surface (no widget per product): picture on top,
// name, price row and badges below, stock and unit marks over the corners, and the out-of-stock veil.

#include "ui/common/theme.h"
#include "viewmodels/counter/product_card_state.h"

#include <QPixmap>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace orvia {

struct CardPicture {
    enum class State { None, Loading, Ready, Failed };
    State state = State::None;
    QPixmap pixmap; // Ready: the whole picture area (ProductCard::composeArea)
};

struct CardPress {
    QPointF origin;      // where the finger came down, in card coordinates
    qreal progress = 0;  // 0..1 of the ripple's growth
    qreal opacity = 1.0; // fades out after the release
};

class ProductCard {
public:
    static constexpr qreal kAspect = 0.9; // width to height
    static constexpr int kRadius = 12;
    static constexpr int kPictureParts = 5; // of 9, the rest holds the texts
    static constexpr int kTextParts = 4;
    static constexpr int kDecodeHeight = 200; // pictures are decoded at this logical height
    static constexpr int kIconSize = 28;

    static inline const QColor PictureBackground = Theme::Slate50;
    static inline const QColor PlaceholderBox = Theme::Slate200;
    static inline const QColor PlaceholderIcon = Theme::Slate400;
    static inline const QColor Border = Theme::Slate200;
    static inline const QColor MutedText = Theme::Slate400;
    static inline const QColor MarkerBox = Theme::Slate100;
    static inline const QColor MarkerIcon = Theme::Slate500;

    static QRectF pictureRect(const QRectF& card);
    // The picture scaled to the area's height, keeping its proportions.
    static QSize pictureSizeFor(const QSize& picture, const QRectF& area);

    // The picture area of a tile: the picture (already at the area's height) centred on a light
    // background, or the icon box when there is none, with the top corners rounded.
    static QPixmap composeArea(const QSizeF& area, qreal dpr, const QPixmap* picture);

    // spinnerAngle turns the loading mark; press is the running ripple, if any.
    static void paint(QPainter& p, const QRectF& card, const ProductCardState& s, const CardPicture& picture,
                      int spinnerAngle = 0, const CardPress* press = nullptr);
    // The tap ripple alone, over a tile painted before (an out-of-stock tile takes none).
    static void paintPress(QPainter& p, const QRectF& card, const ProductCardState& s,
                           const CardPress& press);
};

} // namespace orvia
