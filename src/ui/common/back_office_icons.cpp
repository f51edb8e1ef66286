/*
 * Paints the back office line icons and the settings gear with QPainter calls. backOfficeIcon()
 * gives sharedIcon() a key and a factory, and the factory leads to draw(), whose switch picks the
 * shapes for the kind. settingsGearIcon() goes its own way: it fills its shapes in a pixmap and
 * sets up the 24-unit grid itself.
 */
#include "ui/common/back_office_icons.h"

#include "ui/common/painted_icon.h"
#include "ui/common/painted_pixmap.h"

#include <QPainter>
#include <QPainterPath>

namespace orvia {

namespace {

// Head and shoulders centred on x. Qt counts arc angles in sixteenths of a degree, so 180 * 16 is
// the upper half of the circle. The scale leaves the head's centre at y 8 and the shoulders' top
// at y 13: at 1.2 the head reaches down to 12.2, just short of the shoulders.
void person(QPainter& p, qreal x, qreal scale = 1.0) {
    p.drawEllipse(QPointF(x, 8), 3.5 * scale, 3.5 * scale);
    p.drawArc(QRectF(x - 6 * scale, 13, 12 * scale, 12 * scale), 0, 180 * 16);
}

// Every icon is drawn on a 24x24 grid.
void draw(QPainter& p, BackOfficeIcon kind, const QColor& color) {
    setIconStroke(p, color);
    switch (kind) {
    case BackOfficeIcon::Accounts:
        person(p, 9);
        p.drawRoundedRect(QRectF(14, 12, 8, 6), 1.5, 1.5);
        p.drawLine(QPointF(14, 14.5), QPointF(22, 14.5));
        break;
    case BackOfficeIcon::History:
        // The receipt stays open at its lower right, where the clock takes the space.
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(5, 3), QPointF(5, 21), QPointF(10, 21)}));
        p.drawLine(QPointF(8, 8), QPointF(13, 8));
        p.drawLine(QPointF(8, 12), QPointF(11, 12));
        p.drawEllipse(QPointF(16.5, 15.5), 5, 5);
        p.drawPolyline(QPolygonF({QPointF(16.5, 12.5), QPointF(16.5, 15.5), QPointF(18.5, 17)}));
        break;
    case BackOfficeIcon::Building:
        p.drawRect(QRectF(5, 3, 14, 18));
        for (qreal y : {7.0, 11.0, 15.0}) {
            p.drawPoint(QPointF(9, y));
            p.drawPoint(QPointF(15, y));
        }
        p.drawLine(QPointF(11, 21), QPointF(11, 18));
        p.drawLine(QPointF(13, 21), QPointF(13, 18));
        break;
    case BackOfficeIcon::Person:
        person(p, 12, 1.2);
        break;
    case BackOfficeIcon::PersonOff:
        person(p, 12, 1.2);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case BackOfficeIcon::Payment:
        p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        p.drawLine(QPointF(2.5, 10), QPointF(21.5, 10));
        p.drawLine(QPointF(6, 14.5), QPointF(10, 14.5));
        break;
    case BackOfficeIcon::Print:
        p.drawRect(QRectF(7, 3, 10, 5));
        p.drawRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
        p.drawRect(QRectF(7, 14, 10, 7));
        break;
    // The braces give the path its own scope; without them the later case labels would jump past
    // its initialisation, which C++ rejects.
    case BackOfficeIcon::Pdf: {
        QPainterPath page;
        page.moveTo(6, 3);
        page.lineTo(14, 3);
        page.lineTo(19, 8);
        page.lineTo(19, 21);
        page.lineTo(6, 21);
        page.closeSubpath();
        p.drawPath(page);
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
        p.drawLine(QPointF(9, 13), QPointF(16, 13));
        p.drawLine(QPointF(9, 17), QPointF(16, 17));
        break;
    }
    case BackOfficeIcon::Void:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        break;
    case BackOfficeIcon::Cash:
        p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    case BackOfficeIcon::Search:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case BackOfficeIcon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case BackOfficeIcon::Refresh:
        // From 60 degrees, 270 counterclockwise to 330: a quarter stays open on the right, and the
        // arrowhead sits at the 60 degree end, near (16, 5).
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 270 * 16);
        p.drawPolyline(QPolygonF({QPointF(15, 3), QPointF(16.5, 6.2), QPointF(13, 7.5)}));
        break;
    }
}

} // namespace

QIcon backOfficeIcon(BackOfficeIcon kind, const QColor& color, int size) {
    return sharedIcon("backOffice", int(kind), color, size, [&] {
        // The painter callback holds copies of kind and color, so it does not depend on this
        // call's arguments staying alive.
        return paintedIcon(size, [kind, color](QPainter& p) { draw(p, kind, color); });
    });
}

// The settings gear, beside the header's tools and on the settings panel.
QPixmap settingsGearIcon(int size, const QColor& color) {
    return paintedPixmap(size, [&](QPainter& p) {
        p.scale(size / 24.0, size / 24.0);
        p.translate(12, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Eight steps of 45 degrees make a full turn, so the ring is drawn at the starting angle
        // again.
        for (int i = 0; i < 8; ++i) {
            p.drawRoundedRect(QRectF(-1.8, -10.5, 3.6, 5), 1, 1);
            p.rotate(45);
        }
        // Two circles in one path: the default odd-even fill leaves the inner one as a hole. The
        // outer radius of 7.5 covers the teeth's inner ends at 5.5.
        QPainterPath ring;
        ring.addEllipse(QPointF(0, 0), 7.5, 7.5);
        ring.addEllipse(QPointF(0, 0), 3, 3);
        p.drawPath(ring);
    });
}

} // namespace orvia
