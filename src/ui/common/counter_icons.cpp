/*
 * Paints the counter's icons from lines, arcs and filled shapes. counterIcon() asks sharedIcon()
 * for the icon and supplies a factory that runs draw() on a painter. draw() first sets the common
 * stroke, then its switch adds the shapes; the cases that need a solid shape change the brush or
 * pen themselves. Later shapes paint over earlier ones, so the order inside a case matters.
 */
#include "ui/common/counter_icons.h"

#include "ui/common/painted_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace orvia {

namespace {

// A speech bubble as one outline. The tail starts at y 16, inside the body that ends at 17, and
// united() merges the overlap; two separate paths would show the body's lower edge across the
// tail's root when stroked.
QPainterPath bubble() {
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
    QPainterPath tail;
    tail.moveTo(7, 16);
    tail.lineTo(7, 21);
    tail.lineTo(12, 16.5);
    tail.closeSubpath();
    return path.united(tail);
}

// Every icon is drawn on a 24x24 grid.
void draw(QPainter& p, CounterIcon kind, const QColor& color) {
    setIconStroke(p, color);
    switch (kind) {
    case CounterIcon::Bag:
        p.drawRoundedRect(QRectF(4, 8, 16, 13), 2, 2);
        // The handle is the upper half of an ellipse that ends at y 7.5; the two short lines carry
        // it down past the bag's top edge at 8.
        p.drawArc(QRectF(8, 3, 8, 9), 0, 180 * 16);
        p.drawLine(QPointF(8, 7.5), QPointF(8, 10));
        p.drawLine(QPointF(16, 7.5), QPointF(16, 10));
        break;
    case CounterIcon::Sweep:
        p.drawLine(QPointF(19, 3), QPointF(12, 12));
        p.drawPolygon(QPolygonF({QPointF(10, 10.5), QPointF(14.5, 14), QPointF(11, 21), QPointF(3.5, 15)}));
        p.drawLine(QPointF(6, 17), QPointF(8.5, 14.5));
        p.drawLine(QPointF(8.5, 19), QPointF(10.5, 16.5));
        break;
    case CounterIcon::Lock:
        // Both locks share drawPadlock(); the last argument is true for the open one.
        drawPadlock(p, color, false);
        break;
    case CounterIcon::LockOpen:
        drawPadlock(p, color, true);
        break;
    case CounterIcon::CartAdd:
        // One stroke from the handle down to the basket's floor and back along its rim; the plus
        // below sits inside the basket.
        p.drawPolyline(QPolygonF({QPointF(2, 3), QPointF(5, 3), QPointF(7.5, 15), QPointF(18.5, 15),
                                  QPointF(21, 6.5), QPointF(9, 6.5)}));
        p.drawEllipse(QPointF(9, 19.5), 1.5, 1.5);
        p.drawEllipse(QPointF(17, 19.5), 1.5, 1.5);
        p.drawLine(QPointF(14, 8.5), QPointF(14, 13));
        p.drawLine(QPointF(11.8, 10.8), QPointF(16.2, 10.8));
        break;
    case CounterIcon::Note:
        // The sheet lacks its lower right corner; the polyline after it draws the folded flap over
        // the cut.
        p.drawPolygon(
            QPolygonF({QPointF(4, 4), QPointF(20, 4), QPointF(20, 14), QPointF(14, 20), QPointF(4, 20)}));
        p.drawPolyline(QPolygonF({QPointF(20, 14), QPointF(14, 14), QPointF(14, 20)}));
        p.drawLine(QPointF(8, 9), QPointF(16, 9));
        p.drawLine(QPointF(8, 13), QPointF(11, 13));
        break;
    case CounterIcon::Comment:
        // The filled bubble needs its text lines in another colour. They are white whatever
        // `color` is, so this icon suits colours that stand out from white.
        p.setBrush(color);
        p.drawPath(bubble());
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7.5, 8.5), QPointF(16.5, 8.5));
        p.drawLine(QPointF(7.5, 12.5), QPointF(13.5, 12.5));
        break;
    case CounterIcon::CommentAdd:
        p.drawPath(bubble());
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13.5));
        p.drawLine(QPointF(9, 10.5), QPointF(15, 10.5));
        break;
    case CounterIcon::Trash:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
        p.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)}));
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case CounterIcon::Bolt:
        // Filled as well as stroked, so the bolt stays readable at small sizes.
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(13.5, 2), QPointF(5, 13.5), QPointF(11, 13.5), QPointF(10, 22),
                                 QPointF(19, 10), QPointF(13, 10)}));
        break;
    case CounterIcon::CashRegister:
        p.drawRoundedRect(QRectF(3, 12, 18, 9), 1.5, 1.5);
        p.drawRect(QRectF(6, 3, 9, 5));
        p.drawLine(QPointF(10.5, 8), QPointF(10.5, 12));
        p.drawLine(QPointF(7, 15.5), QPointF(9, 15.5));
        p.drawLine(QPointF(11, 15.5), QPointF(13, 15.5));
        p.drawLine(QPointF(15, 15.5), QPointF(17, 15.5));
        p.drawLine(QPointF(17, 6), QPointF(19.5, 6));
        break;
    case CounterIcon::Person:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        // Half of an ellipse 14 high: the shoulders start at y 14 and end at 21, inside the grid
        // although the rectangle reaches 28.
        p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
        break;
    case CounterIcon::Drawer:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(10, 15.5), QPointF(14, 15.5));
        p.drawLine(QPointF(10, 8.5), QPointF(14, 8.5));
        break;
    case CounterIcon::Sync:
        // Two arcs of 150 degrees, from 30 to 180 and from 210 to 360, leave two gaps of 30.
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 150 * 16);
        p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 150 * 16);
        p.drawPolyline(QPolygonF({QPointF(15.5, 4.2), QPointF(19.2, 6.2), QPointF(19.6, 2.2)}));
        // The first arrowhead turned half round the centre (12, 12): each point is 24 minus its
        // partner, such as (15.5, 4.2) and (8.5, 19.8). Move both together to keep the symmetry.
        p.drawPolyline(QPolygonF({QPointF(8.5, 19.8), QPointF(4.8, 17.8), QPointF(4.4, 21.8)}));
        break;
    case CounterIcon::Logout:
        p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(5, 4), QPointF(5, 20), QPointF(13, 20)}));
        // The arrow's shaft starts inside the frame and leaves through its open right side.
        p.drawLine(QPointF(10, 12), QPointF(21, 12));
        p.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(21, 12), QPointF(17, 16)}));
        break;
    case CounterIcon::MoreVert:
        p.setBrush(color);
        // Without a pen the dots keep their radius of 2; a stroke would widen them by half its
        // width.
        p.setPen(Qt::NoPen);
        for (const qreal y : {5.0, 12.0, 19.0})
            p.drawEllipse(QPointF(12, y), 2, 2);
        break;
    case CounterIcon::Warning:
        p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(22, 20.5), QPointF(2, 20.5)}));
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        // Set after the triangle is drawn, so the triangle keeps its outline look and just the dot
        // of the exclamation mark is filled.
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 17.3), 0.9, 0.9);
        break;
    }
}

} // namespace

// Kind numbers start at 0 here and in BackOfficeIcon too, so the group name tells Bag from
// Accounts, both 0. A new icon set needs its own name.
QIcon counterIcon(CounterIcon kind, const QColor& color, int size) {
    return sharedIcon("counter", int(kind), color, size,
                      [&] { return paintedIcon(size, [&](QPainter& p) { draw(p, kind, color); }); });
}

} // namespace orvia
