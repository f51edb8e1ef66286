/*
 * Paints one product card with a QPainter, working from back to front: shadow and body, picture,
 * name, price row, badges, corner marks, then the ripple or the out-of-stock veil. A running y
 * coordinate carries the layout downwards, so the height of each text block decides where the next
 * one starts. The order matters because later steps cover earlier ones, and the clips are wrapped
 * in save and restore so that they do not reach the steps after them.
 */
#include "ui/retail_pos/product_card.h"

#include "ui/common/fit_label.h"
#include "ui/common/theme.h"
#include "ui/retail_pos/grid_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace orvia {

namespace {

constexpr qreal kPad = 8;
constexpr qreal kBadgeHeight = 14;
constexpr qreal kBadgeGap = 3;

// Runs up the left side, over the top and down the right. Qt counts angles anticlockwise, so the
// -90 sweeps turn clockwise: 180 to 90 for the left corner, 90 to 0 for the right. The bottom
// corners stay square where the picture meets the text.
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

// A small filled badge with one line of text; returns its width.
qreal drawBadge(QPainter& p, QPointF topLeft, qreal maxWidth, const CardBadge& badge, const QFont& font,
                qreal height, qreal radius) {
    const QFontMetricsF fm(font);
    const qreal padX = 5;
    // The padding takes 10 of maxWidth. With maxWidth 60, a text 30 wide gives a badge of 40,
    // while one 80 wide is elided to fit 50. The max keeps the room from going negative on a very
    // narrow card.
    const QString text = fm.elidedText(badge.text, Qt::ElideRight, std::max<qreal>(0, maxWidth - 2 * padX));
    const qreal w = std::min(maxWidth, fm.horizontalAdvance(text) + 2 * padX);
    const QRectF r(topLeft, QSizeF(w, height));
    p.setPen(Qt::NoPen);
    p.setBrush(badge.fill);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(badge.textColor);
    p.setFont(font);
    p.drawText(r.adjusted(padX, 0, -padX, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    return w;
}

void drawSpinner(QPainter& p, QPointF centre, qreal radius, int angle, const QColor& color) {
    p.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt takes arc angles in sixteenths of a degree. The minus makes a growing angle turn
    // clockwise, and the 270 degree span leaves a quarter open so the turning shows.
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2), -angle * 16,
              270 * 16);
}

} // namespace

QRectF ProductCard::pictureRect(const QRectF& card) {
    return QRectF(card.left(), card.top(), card.width(),
                  card.height() * kPictureParts / (kPictureParts + kTextParts));
}

// Scales a picture to the full height of the area and lets the width follow its proportions, even
// beyond the area; paint clips the excess. A 400x300 picture in an area 120.4 high becomes
// 160x120. An empty picture or area gives an invalid size.
QSize ProductCard::pictureSizeFor(const QSize& picture, const QRectF& area) {
    if (picture.isEmpty() || area.height() <= 0)
        return {};
    const int h = int(std::lround(area.height()));
    // Working in double keeps the fraction until rounding. A 1x1000 picture at height 120 would
    // round to width 0, so the width is held at 1 or more.
    return {std::max(1, int(std::lround(double(picture.width()) * h / picture.height()))), h};
}

void ProductCard::paint(QPainter& p, const QRectF& card, const ProductCardState& s,
                        const CardPicture& picture, int spinnerAngle, const CardPress* press) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Faint shadow and border around the rounded card.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(15, 23, 42, 14));
    p.drawRoundedRect(card.translated(0, 1.5), kRadius, kRadius);
    p.setBrush(s.background);
    p.setPen(QPen(Border, 1));
    // A 1 px pen straddles its path, so half a pixel of inset keeps the border inside the card.
    // The rest of the layout measures from this body.
    const QRectF body = card.adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(body, kRadius, kRadius);

    // Picture area.
    const QRectF area = pictureRect(body);
    const QPainterPath areaPath = roundedTop(area, kRadius);
    // The inner save confines the rounded clip to the picture; without its restore the text below
    // would be cut away.
    p.save();
    p.setClipPath(areaPath);
    // A Ready state with a null pixmap falls through to the placeholder and gets the food icon, as
    // do states other than Loading.
    if (picture.state == CardPicture::State::Ready && !picture.pixmap.isNull()) {
        p.fillRect(area, PictureBackground);
        // Logical size, not raw pixels: a 320x240 pixmap with device pixel ratio 2 is centred as
        // 160x120.
        const QSizeF size = picture.pixmap.deviceIndependentSize();
        const QPointF at(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
        p.drawPixmap(at, picture.pixmap);
    } else {
        p.fillRect(area, PlaceholderBox);
        if (picture.state == CardPicture::State::Loading)
            drawSpinner(p, area.center(), 9, spinnerAngle, PlaceholderIcon);
        else
            paintGridIcon(p, GridIcon::FastFood,
                          QRectF(area.center().x() - kIconSize / 2.0, area.center().y() - kIconSize / 2.0,
                                 kIconSize, kIconSize),
                          PlaceholderIcon);
    }
    p.restore();

    // Name: 12 px semi-bold, down to 10 px, two lines at most.
    const qreal textW = body.width() - 2 * kPad;
    qreal y = area.bottom() + kPad - 2;
    const QFont nameBase = Theme::textFont(12, QFont::DemiBold);
    const FitText name = FitLabel::fit(s.nombre, nameBase, int(textW), 12, 10, 2);
    QFont nameFont = nameBase;
    nameFont.setPixelSize(name.pixelSize);
    p.setFont(nameFont);
    p.setPen(s.nameColor);
    for (const QString& line : name.lines) {
        p.drawText(QRectF(body.left() + kPad, y, textW, name.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   line);
        y += name.lineHeight;
    }
    y += 2;

    // Price row on one baseline: the price, the struck list price, the unit, the options marker.
    const QFont priceFont = Theme::displayFont(16);
    const QFontMetricsF priceFm(priceFont);
    // drawText with a point takes the baseline, so the differently sized texts of this row line up
    // on the one value.
    const qreal baseline = y + priceFm.ascent();
    qreal x = body.left() + kPad;
    const qreal markerSide = 18;
    // The marker reserves 22 px, its side plus a gap. With the body's right edge at 159.5 the
    // texts end at 129.5, or at 151.5 without a marker.
    const qreal rowRight = body.right() - kPad - (s.marcaOpciones ? markerSide + 4 : 0);
    p.setFont(priceFont);
    p.setPen(s.precioColor);
    // The price is drawn whole. What it leaves is shared by the list price and then the unit, each
    // elided to the remaining room, which is held at 0 or more.
    p.drawText(QPointF(x, baseline), s.precio);
    x += priceFm.horizontalAdvance(s.precio) + 4;
    if (s.precioTachado) {
        QFont struck = Theme::textFont(10);
        struck.setStrikeOut(true);
        const QFontMetricsF fm(struck);
        const QString text =
            fm.elidedText(*s.precioTachado, Qt::ElideRight, std::max<qreal>(0, rowRight - x));
        p.setFont(struck);
        p.setPen(MutedText);
        p.drawText(QPointF(x, baseline), text);
        x += fm.horizontalAdvance(text) + 3;
    }
    if (s.unidad) {
        const QFont unitFont = Theme::textFont(10, QFont::Bold);
        const QFontMetricsF fm(unitFont);
        const QString text = fm.elidedText(*s.unidad, Qt::ElideRight, std::max<qreal>(0, rowRight - x));
        p.setFont(unitFont);
        p.setPen(MutedText);
        p.drawText(QPointF(x, baseline), text);
    }
    if (s.marcaOpciones) {
        const QRectF box(body.right() - kPad - markerSide, baseline - markerSide + 3, markerSide, markerSide);
        p.setPen(Qt::NoPen);
        p.setBrush(MarkerBox);
        p.drawRoundedRect(box, 4, 4);
        paintGridIcon(p, GridIcon::Sliders, box.adjusted(3, 3, -3, -3), MarkerIcon);
    }
    y += priceFm.height() + 2;

    // Badges under the price row, as many as the card has room for.
    const QFont badgeFont = Theme::textFont(9, QFont::Bold);
    for (const CardBadge& badge : s.badges) {
        // Leaves 3 px free at the bottom. With the bottom at 200, a badge at y 170 ends at 184 and
        // fits; the next, at 187, would end at 201 and stops the loop. Earlier badges therefore
        // take precedence.
        if (y + kBadgeHeight > body.bottom() - 3)
            break;
        drawBadge(p, QPointF(body.left() + kPad, y), textW, badge, badgeFont, kBadgeHeight, 4);
        y += kBadgeHeight + kBadgeGap;
    }

    // Corner marks over the picture.
    const QFont markFont = Theme::textFont(10, QFont::Bold);
    // Each corner mark gets at most half the width less 8, set 6 in from its side, so the two keep
    // at least 4 px between them.
    if (s.stockBadge)
        drawBadge(p, QPointF(body.left() + 6, body.top() + 6), body.width() / 2 - 8, *s.stockBadge, markFont,
                  18, 6);
    if (s.unidadBadge) {
        const QFontMetricsF fm(markFont);
        // Of the 26 px, 18 hold the scale icon and 4 the right margin; the last 4 are slack so
        // that rounding does not elide a text that fits.
        const qreal w = std::min(body.width() / 2 - 8, fm.horizontalAdvance(*s.unidadBadge) + 26);
        const QRectF r(body.right() - 6 - w, body.top() + 6, w, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(ProductCardState::WeighedBlue);
        p.drawRoundedRect(r, 6, 6);
        paintGridIcon(p, GridIcon::Scale, QRectF(r.left() + 4, r.top() + 3, 12, 12), Qt::white);
        p.setFont(markFont);
        p.setPen(Qt::white);
        p.drawText(r.adjusted(18, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(*s.unidadBadge, Qt::ElideRight, r.width() - 22));
    }

    QPainterPath cardPath;
    cardPath.addRoundedRect(body, kRadius, kRadius);
    if (press && s.disponible) {
        // The tap ripple grows from the finger and fades after the release.
        p.save();
        p.setClipPath(cardPath);
        // The diagonal is the longest distance inside the card, so at progress 1 the circle covers
        // it from any starting point: a 120x160 body gives 200.
        const qreal reach = std::hypot(body.width(), body.height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(15, 23, 42, int(28 * press->opacity)));
        p.drawEllipse(body.topLeft() + press->origin, reach * press->progress, reach * press->progress);
        p.restore();
    }

    // Drawn last so that the translucent white dims the picture, texts and badges alike, with the
    // notice on top.
    if (!s.disponible) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 179));
        p.drawPath(cardPath);
        p.setFont(Theme::textFont(14, QFont::Bold));
        p.setPen(ProductCardState::VeilText);
        p.drawText(body, Qt::AlignCenter, QStringLiteral("SIN STOCK"));
    }
    p.restore();
}

} // namespace orvia
