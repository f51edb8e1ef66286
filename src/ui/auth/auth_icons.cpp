/*
 * Paints the login icons from lines, arcs and paths and returns them as QIcon objects. authIcon()
 * gives sharedIcon() the group name, kind, colour and size that identify an icon, together with a
 * function that paints it. That function runs draw() on the painter that paintedIcon() supplies.
 */
#include "ui/auth/auth_icons.h"

#include "ui/common/painted_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace orvia {

namespace {

// Every icon is drawn on a 24x24 grid.
void draw(QPainter& p, AuthIcon kind, const QColor& color) {
    setIconStroke(p, color);
    switch (kind) {
    case AuthIcon::Envelope:
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 6.5), QPointF(12, 13), QPointF(20.5, 6.5)}));
        break;
    case AuthIcon::Lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock, so
        // this is the upper half of the ellipse. It ends at y = 4 + 11 / 2 = 9.5, where the two
        // short lines carry on to the body at 10.5.
        p.drawArc(QRectF(8, 4, 8, 11), 0, 180 * 16);
        p.drawLine(QPointF(8, 9.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 9.5), QPointF(16, 10.5));
        // The brush is set after the outlines, so the keyhole alone is filled.
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 15.5), 1.2, 1.2);
        break;
    case AuthIcon::Eye:
    case AuthIcon::EyeOff: {
        QPainterPath eye;
        // A quadratic curve reaches halfway to its control point, so the lids peak at y 7.25 and
        // 16.75, not at 2.5 and 21.5.
        eye.moveTo(2.5, 12);
        eye.quadTo(12, 2.5, 21.5, 12);
        eye.quadTo(12, 21.5, 2.5, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (kind == AuthIcon::EyeOff)
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case AuthIcon::Gear: {
        QPainterPath gear;
        const int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            // Sixteen points lie 22.5 degrees apart and alternate between radius 9.5 and 7.2,
            // giving eight pointed teeth: i = 0 is (21.5, 12), and i = 1 is about (18.7, 14.8).
            const qreal a = (M_PI * 2 * i) / (teeth * 2);
            const qreal r = (i % 2 == 0) ? 9.5 : 7.2;
            const QPointF pt(12 + r * qCos(a), 12 + r * qSin(a));
            if (i == 0)
                gear.moveTo(pt);
            else
                gear.lineTo(pt);
        }
        gear.closeSubpath();
        p.drawPath(gear);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case AuthIcon::Store:
    case AuthIcon::Storefront:
        // Awning, then the shop body with its door.
        p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(5, 4), QPointF(19, 4), QPointF(21, 9)}));
        p.drawLine(QPointF(3, 9), QPointF(21, 9));
        // Starting at 180 degrees and turning 180 more draws the lower half. Three arcs 6 wide
        // fill the awning from x 3 to 21.
        p.drawArc(QRectF(3, 7, 6, 5), 180 * 16, 180 * 16);
        p.drawArc(QRectF(9, 7, 6, 5), 180 * 16, 180 * 16);
        p.drawArc(QRectF(15, 7, 6, 5), 180 * 16, 180 * 16);
        p.drawPolyline(QPolygonF({QPointF(5, 11.5), QPointF(5, 20), QPointF(19, 20), QPointF(19, 11.5)}));
        if (kind == AuthIcon::Storefront)
            p.drawRect(QRectF(10, 14, 4, 6));
        else
            p.drawRect(QRectF(8, 14, 8, 3));
        break;
    case AuthIcon::NetworkSettings:
        // Three linked nodes and a small gear.
        p.drawEllipse(QPointF(12, 5), 2.5, 2.5);
        p.drawEllipse(QPointF(5, 17), 2.5, 2.5);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(6.5, 15));
        p.drawLine(QPointF(12, 12), QPointF(16, 14.5));
        p.drawEllipse(QPointF(18, 18), 3.2, 3.2);
        p.drawEllipse(QPointF(18, 18), 1, 1);
        break;
    }
}

} // namespace

QIcon authIcon(AuthIcon kind, const QColor& color, int size) {
    return sharedIcon("auth", int(kind), color, size,
                      [&] { return paintedIcon(size, [&](QPainter& p) { draw(p, kind, color); }); });
}

} // namespace orvia
