/*
 * Paints a product tile from back to front: shadow and fill, picture area, border, name, price
 * row, badges, corner marks, then the veil of an unavailable product and the ripple of a press.
 * The text steps pass a y downwards, each answering where the next may start, so a shorter name
 * moves the rest up. composeArea prepares the picture area ahead of time, and the card's layers
 * are cached by size, so a repaint mostly copies pixmaps. Fonts, measured widths and caches are
 * statics shared by the tiles without a lock, so painting must stay on the GUI thread.
 */
#include "ui/counter/product_card.h"

#include "ui/common/fit_label.h"
#include "ui/common/grid_icons.h"
#include "ui/common/theme.h"

#include <QCache>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace orvia {

namespace {

constexpr qreal kPad = 8;
constexpr qreal kBadgeHeight = 14;
constexpr qreal kBadgeGap = 3;

// Only the top corners are round; the bottom ones stay square where the picture meets the text.
// The arcs run clockwise, from 180 degrees up to the top edge and from 90 down to the right edge.
// The width must be at least twice the radius, or they overlap.
QPainterPath roundedTop(const QRectF& r, qreal radius) {
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), radius * 2, radius * 2), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - radius * 2, r.top(), radius * 2, radius * 2), 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

// A font with the widths of the texts it has measured: tiles repeat the same prices, units and
// badges, and measuring a text costs about as much as drawing it.
struct MeasuredFont {
    QFont font;
    QFontMetricsF fm;
    // Mutable so that the const width() can fill it; the fonts are reached through a const
    // reference.
    mutable QHash<QString, qreal> widths;

    explicit MeasuredFont(const QFont& f) : font(f), fm(f) {}
    qreal width(const QString& text) const {
        if (auto it = widths.constFind(text); it != widths.constEnd())
            return *it;
        // Bounds the memory by dropping all widths at once. This happens before the new text is
        // inserted, and dropped texts are simply measured again.
        if (widths.size() > 4096)
            widths.clear();
        const qreal w = fm.horizontalAdvance(text);
        widths.insert(text, w);
        return w;
    }
    // The text as it fits the width: whole, or cut with an ellipsis.
    QString fitted(const QString& text, qreal maxWidth, qreal* outWidth = nullptr) const {
        const qreal w = width(text);
        if (w <= maxWidth) {
            if (outWidth)
                *outWidth = w;
            return text;
        }
        // Callers subtract paddings and earlier texts, so the room left can be negative; it is
        // raised to zero here.
        const QString cut = fm.elidedText(text, Qt::ElideRight, std::max<qreal>(0, maxWidth));
        // The width reported is that of the cut text, not of the whole one, so the caller can
        // place what follows right after it.
        if (outWidth)
            *outWidth = fm.horizontalAdvance(cut);
        return cut;
    }
};

// A small filled badge with one line of text; returns its width.
qreal drawBadge(QPainter& p, QPointF topLeft, qreal maxWidth, const CardBadge& badge, const MeasuredFont& mf,
                qreal height, qreal radius) {
    // The padding counts against maxWidth. With 60 px at most, a text of 30 gives a badge of 40,
    // while one of 80 is cut to 50 or less and the badge stays within 60.
    const qreal padX = 5;
    qreal textW = 0;
    const QString text = mf.fitted(badge.text, maxWidth - 2 * padX, &textW);
    const qreal w = std::min(maxWidth, textW + 2 * padX);
    const QFont& font = mf.font;
    const QRectF r(topLeft, QSizeF(w, height));
    p.setPen(Qt::NoPen);
    p.setBrush(badge.fill);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(badge.textColor);
    p.setFont(font);
    p.drawText(r.adjusted(padX, 0, -padX, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    return w;
}

// Qt counts arc angles in sixteenths of a degree, anticlockwise. The minus sign makes a growing
// angle turn the mark clockwise, and the 270 degree span leaves a quarter open.
void drawSpinner(QPainter& p, QPointF centre, qreal radius, int angle, const QColor& color) {
    p.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2), -angle * 16,
              270 * 16);
}

} // namespace

// Multiplying by the height first keeps the division in floating point, even when the parts are
// whole numbers.
QRectF ProductCard::pictureRect(const QRectF& card) {
    return QRectF(card.left(), card.top(), card.width(),
                  card.height() * kPictureParts / (kPictureParts + kTextParts));
}

// Scales to the full height of the area and keeps the proportions: a 400 x 300 picture for an area
// 120 high becomes 160 x 120. The width may exceed the area's, and composeArea then crops the
// sides.
QSize ProductCard::pictureSizeFor(const QSize& picture, const QRectF& area) {
    // An empty picture would divide by zero below; it gets an invalid size instead.
    if (picture.isEmpty() || area.height() <= 0)
        return {};
    const int h = int(std::lround(area.height()));
    // At least one pixel wide: a 1 x 1000 picture at height 120 would otherwise round to zero.
    return {std::max(1, int(std::lround(double(picture.width()) * h / picture.height()))), h};
}

// Composes the area with its rounded corners already cut, so paint only has to copy it. A null
// pointer or a null pixmap gives the icon box instead.
QPixmap ProductCard::composeArea(const QSizeF& area, qreal dpr, const QPixmap* picture) {
    // The pixmap is sized in device pixels and then told its ratio, so the drawing below stays in
    // logical units: 150 x 100 at ratio 2 is 300 x 200 pixels.
    QPixmap pm((area * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, and the corners outside the clip are never painted, so
    // they must start transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(QPointF(0, 0), area);
    p.setClipPath(roundedTop(r, kRadius));
    if (picture && !picture->isNull()) {
        p.fillRect(r, PictureBackground);
        // The picture is centred at its own size, not scaled here. One 160 wide in an area of 150
        // starts at x = -5 and loses 5 px on each side to the clip.
        const QSizeF size = picture->deviceIndependentSize();
        p.drawPixmap(QPointF(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2),
                     *picture);
    } else {
        p.fillRect(r, PlaceholderBox);
        paintGridIcon(
            p, GridIcon::FastFood,
            QRectF(r.center().x() - kIconSize / 2.0, r.center().y() - kIconSize / 2.0, kIconSize, kIconSize),
            PlaceholderIcon);
    }
    return pm;
}

namespace {

// The icon box of a tile without its picture, one per size.
const QPixmap& placeholderArea(const QSizeF& area, qreal dpr) {
    // The cache owns the pixmaps and may delete one on a later insert, so the reference answered
    // must be used at once and not stored.
    static QCache<QString, QPixmap> cache(16);
    // The ratio is part of the key because the same logical size needs other pixels on another
    // screen.
    const QString key = QString::number(area.width()) + QLatin1Char('x') + QString::number(area.height()) +
                        QLatin1Char('@') + QString::number(dpr);
    if (QPixmap* pm = cache.object(key))
        return *pm;
    auto* pm = new QPixmap(ProductCard::composeArea(area, dpr, nullptr));
    cache.insert(key, pm);
    return *pm;
}

// Fonts of the tile, made once the shipped fonts are loaded.
struct CardFonts {
    QFont name = Theme::textFont(12, QFont::DemiBold);
    MeasuredFont price{Theme::numberFontFor(Theme::displayFont(16))};
    // The strike-out is set before MeasuredFont is built, since it copies the font and takes its
    // metrics at construction.
    MeasuredFont struck{[] {
        QFont f = Theme::textFont(10);
        f.setStrikeOut(true);
        return f;
    }()};
    MeasuredFont unit{Theme::textFont(10, QFont::Bold)};
    MeasuredFont badge{Theme::textFont(9, QFont::Bold)};
    MeasuredFont mark{Theme::textFont(10, QFont::Bold)};
    QFont veil = Theme::textFont(14, QFont::Bold);
};

// The card's shadow and fill, and its border, drawn once per size and colour.
const QPixmap& cardLayer(const QSizeF& size, qreal dpr, const QColor& fill, bool border) {
    static QCache<QString, QPixmap> cache(32);
    // The border layer does not depend on the fill, so its key leaves the colour out and cards of
    // different backgrounds share it. The fill's key includes the alpha.
    const QString key = QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) +
                        QLatin1Char('@') + QString::number(dpr) + QLatin1Char('|') +
                        (border ? QStringLiteral("border") : fill.name(QColor::HexArgb));
    if (QPixmap* pm = cache.object(key))
        return *pm;
    auto* pm = new QPixmap((size * dpr).toSize());
    pm->setDevicePixelRatio(dpr);
    pm->fill(Qt::transparent);
    QPainter p(pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The layer is 2 px taller than the card to hold the shadow; paint adds the same 2 px to the
    // size it asks for, and the two must change together.
    const QRectF card(QPointF(0, 0), QSizeF(size.width(), size.height() - 2));
    // The half-pixel inset puts the 1 px border on whole pixels, which keeps its straight edges
    // sharp.
    const QRectF body = card.adjusted(0.5, 0.5, -0.5, -0.5);
    if (border) {
        p.setPen(QPen(ProductCard::Border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(body, ProductCard::kRadius, ProductCard::kRadius);
    } else {
        p.setPen(Qt::NoPen);
        // The shadow goes first and 1.5 px lower, so the fill covers all of it but a thin rim at
        // the bottom.
        p.setBrush(withAlpha(Theme::Navy, 14 / 255.0));
        p.drawRoundedRect(card.translated(0, 1.5), ProductCard::kRadius, ProductCard::kRadius);
        p.setBrush(fill);
        p.drawRoundedRect(body, ProductCard::kRadius, ProductCard::kRadius);
    }
    // The painter is ended before the pixmap enters the cache and is drawn from.
    p.end();
    cache.insert(key, pm);
    return *pm;
}

// Made at the first paint and kept for good; a later change of the theme's fonts does not reach
// them.
const CardFonts& cardFonts() {
    static const CardFonts f;
    return f;
}

// The name, shrunk to fit and wrapped to two lines at most; answers the height reached.
qreal paintCardName(QPainter& p, const CardFonts& f, const ProductCardState& s, const QRectF& body, qreal y,
                    qreal textW) {
    const FitText name = FitLabel::fit(s.nombre, f.name, int(textW), 12, 10, 2);
    // A copy takes the fitted size, because f.name is shared by all the tiles.
    QFont nameFont = f.name;
    nameFont.setPixelSize(name.pixelSize);
    p.setFont(nameFont);
    p.setPen(s.nameColor);
    for (const QString& line : name.lines) {
        p.drawText(QRectF(body.left() + kPad, y, textW, name.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   line);
        y += name.lineHeight;
    }
    return y;
}

// The price row; answers the height below it.
qreal paintCardPriceRow(QPainter& p, const CardFonts& f, const ProductCardState& s, const QRectF& body,
                        qreal y) {
    const QFont& priceFont = f.price.font;
    const QFontMetricsF& priceFm = f.price.fm;
    // The point form of drawText places the baseline, so texts of different sizes line up on the
    // one the price sets.
    const qreal baseline = y + priceFm.ascent();
    qreal x = body.left() + kPad;
    const qreal markerSide = 18;
    // The options marker reserves its 18 px and a gap of 4 before the texts are placed. The price
    // is drawn whole; the struck price and then the unit are cut to what remains.
    const qreal rowRight = body.right() - kPad - (s.marcaOpciones ? markerSide + 4 : 0);
    p.setFont(priceFont);
    p.setPen(s.precioColor);
    p.drawText(QPointF(x, baseline), s.precio);
    x += f.price.width(s.precio) + 4;
    if (s.precioTachado) {
        qreal w = 0;
        const QString text = f.struck.fitted(*s.precioTachado, rowRight - x, &w);
        p.setFont(f.struck.font);
        p.setPen(ProductCard::MutedText);
        p.drawText(QPointF(x, baseline), text);
        x += w + 3;
    }
    if (s.unidad) {
        const QString text = f.unit.fitted(*s.unidad, rowRight - x);
        p.setFont(f.unit.font);
        p.setPen(ProductCard::MutedText);
        p.drawText(QPointF(x, baseline), text);
    }
    if (s.marcaOpciones) {
        // The marker reaches 3 px below the baseline, so it sits level with the figures.
        const QRectF box(body.right() - kPad - markerSide, baseline - markerSide + 3, markerSide, markerSide);
        p.setPen(Qt::NoPen);
        p.setBrush(ProductCard::MarkerBox);
        p.drawRoundedRect(box, 4, 4);
        paintGridIcon(p, GridIcon::Sliders, box.adjusted(3, 3, -3, -3), ProductCard::MarkerIcon);
    }
    y += priceFm.height() + 2;
    return y;
}

// The stock mark and the weighed-unit mark over the picture's corners.
void paintCardCornerMarks(QPainter& p, const CardFonts& f, const ProductCardState& s, const QRectF& body) {
    // Each mark starts 6 px from its side and is at most half the width less 8, so it stops 2 px
    // short of the middle and the two stay 4 px apart.
    if (s.stockBadge)
        drawBadge(p, QPointF(body.left() + 6, body.top() + 6), body.width() / 2 - 8, *s.stockBadge, f.mark,
                  18, 6);
    if (s.unidadBadge) {
        // Of the 26 px, 18 hold the scale icon and 4 the right margin; the other 4 are slack. A
        // text of 20 gives a mark of 46 with room for 24, so it is not cut unless the half-width
        // limit applies.
        const qreal w = std::min(body.width() / 2 - 8, f.mark.width(*s.unidadBadge) + 26);
        const QRectF r(body.right() - 6 - w, body.top() + 6, w, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(ProductCardState::WeighedBlue);
        p.drawRoundedRect(r, 6, 6);
        paintGridIcon(p, GridIcon::Scale, QRectF(r.left() + 4, r.top() + 3, 12, 12), Qt::white);
        p.setFont(f.mark.font);
        p.setPen(Qt::white);
        p.drawText(r.adjusted(18, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   f.mark.fitted(*s.unidadBadge, r.width() - 22));
    }
}

} // namespace

void ProductCard::paint(QPainter& p, const QRectF& card, const ProductCardState& s,
                        const CardPicture& picture, int spinnerAngle, const CardPress* press) {
    const CardFonts& f = cardFonts();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Faint shadow and the card's fill (the shadow takes the bottom two pixels of the tile).
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSizeF layerSize(card.width(), card.height() + 2);
    p.drawPixmap(card.topLeft(), cardLayer(layerSize, dpr, s.background, false));
    const QRectF body = card.adjusted(0.5, 0.5, -0.5, -0.5);

    // Picture area, composed beforehand; only the loading mark is drawn here.
    const QRectF area = pictureRect(card);
    // The loading mark changes with the spinner's angle, so it is drawn afresh instead of being
    // cached.
    if (picture.state == CardPicture::State::Loading) {
        p.fillPath(roundedTop(area, kRadius), PlaceholderBox);
        drawSpinner(p, area.center(), 9, spinnerAngle, PlaceholderIcon);
    } else {
        // A ready picture with a null pixmap falls back to the icon box.
        const bool ready = picture.state == CardPicture::State::Ready && !picture.pixmap.isNull();
        p.drawPixmap(area.topLeft(), ready ? picture.pixmap : placeholderArea(area.size(), dpr));
    }
    // The faint border over everything.
    p.drawPixmap(card.topLeft(), cardLayer(layerSize, dpr, s.background, true));

    // Name: 12 px semi-bold, down to 10 px, two lines at most.
    const qreal textW = body.width() - 2 * kPad;
    qreal y = area.bottom() + kPad - 2;
    y = paintCardName(p, f, s, body, y, textW);
    y += 2;

    // Price row on one baseline: the price, the struck list price, the unit, the options marker.
    y = paintCardPriceRow(p, f, s, body, y);

    // Badges under the price row, as many as the card has room for.
    for (const CardBadge& badge : s.badges) {
        // Badges have one height, so the first that does not fit ends the row and their order is
        // their priority. With the body's bottom at 200, a badge is drawn only while y is 183 or
        // less.
        if (y + kBadgeHeight > body.bottom() - 3)
            break;
        drawBadge(p, QPointF(body.left() + kPad, y), textW, badge, f.badge, kBadgeHeight, 4);
        y += kBadgeHeight + kBadgeGap;
    }

    // Corner marks over the picture.
    paintCardCornerMarks(p, f, s, body);

    QPainterPath cardPath;
    cardPath.addRoundedRect(body, kRadius, kRadius);
    // Painted after the texts and marks so that it dims them all; at 179/255, about 70 percent
    // white, they still show through.
    if (!s.disponible) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Theme::White, 179 / 255.0));
        p.drawPath(cardPath);
        p.setFont(f.veil);
        p.setPen(ProductCardState::VeilText);
        p.drawText(body, Qt::AlignCenter, QStringLiteral("SIN STOCK"));
    }
    p.restore();
    // Outside the save and restore above, since paintPress keeps its own pair.
    if (press)
        paintPress(p, card, s, *press);
}

void ProductCard::paintPress(QPainter& p, const QRectF& card, const ProductCardState& s,
                             const CardPress& press) {
    if (!s.disponible)
        return;
    // The ripple grows from the finger and fades after the release.
    const QRectF body = card.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath cardPath;
    cardPath.addRoundedRect(body, kRadius, kRadius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(cardPath);
    // The diagonal is the farthest any corner can be from a point inside, so at progress 1 the
    // circle covers the card wherever the finger was: 150 x 200 gives 250.
    const qreal reach = std::hypot(body.width(), body.height());
    p.setPen(Qt::NoPen);
    // The opacity scales a faint tint: 28/255 at 1, 14/255 at 0.5, nothing at 0.
    p.setBrush(withAlpha(Theme::Navy, int(28 * press.opacity) / 255.0));
    // The press origin counts from the body's top left corner, not from the painter's origin.
    p.drawEllipse(body.topLeft() + press.origin, reach * press.progress, reach * press.progress);
    p.restore();
}

} // namespace orvia
