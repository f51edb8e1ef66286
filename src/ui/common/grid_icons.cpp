/*
 * Draws line icons from coordinates on a fixed grid, so one set of shapes serves different sizes.
 * paintGridIcon fits the grid into a box by moving and scaling the painter, then calls draw, which
 * picks the strokes for the kind. gridIcon goes through the same path to render transparent
 * pixmaps for two pixel ratios, and asks sharedIcon for the result by kind, colour and size. Pen
 * and brush changes made in draw are left in place there and undone by paintGridIcon's restore.
 */
#include "ui/common/grid_icons.h"

#include "ui/common/painted_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orvia {

namespace {

// Every icon is drawn on a 24x24 grid.
void draw(QPainter& p, GridIcon kind, const QColor& color) {
    setIconStroke(p, color);
    switch (kind) {
    case GridIcon::Scanner:
        // The bars of a code between two corner brackets.
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(3, 4), QPointF(7, 4)}));
        p.drawPolyline(QPolygonF({QPointF(17, 4), QPointF(21, 4), QPointF(21, 8)}));
        p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(3, 20), QPointF(7, 20)}));
        p.drawPolyline(QPolygonF({QPointF(17, 20), QPointF(21, 20), QPointF(21, 16)}));
        for (qreal x : {7.5, 10.5, 12.5, 16.5})
            p.drawLine(QPointF(x, 8), QPointF(x, 16));
        // One bar gets a thinner pen, so the bars look uneven like those of a real code.
        p.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(14.5, 8), QPointF(14.5, 16));
        break;
    case GridIcon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case GridIcon::Box:
        p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(21, 7.5), QPointF(21, 16.5), QPointF(12, 21),
                                 QPointF(3, 16.5), QPointF(3, 7.5)}));
        p.drawPolyline(QPolygonF({QPointF(3, 7.5), QPointF(12, 12), QPointF(21, 7.5)}));
        p.drawLine(QPointF(12, 12), QPointF(12, 21));
        // Crosses the lid from the middle of its upper left edge to the middle of its lower right
        // edge, about (7.5, 5.25) and (16.5, 9.75).
        p.drawLine(QPointF(7.5, 5.2), QPointF(16.5, 9.8));
        break;
    case GridIcon::FastFood: {
        // A burger: bun, filling and base.
        QPainterPath top;
        // Both control points lie at y 4, which brings the curve's top to (11 + 3 * 4 + 3 * 4 +
        // 11) / 8 = 5.75, not to 4.
        top.moveTo(4, 11);
        top.cubicTo(4, 4, 20, 4, 20, 11);
        top.closeSubpath();
        p.drawPath(top);
        p.drawLine(QPointF(3, 14), QPointF(21, 14));
        p.drawRoundedRect(QRectF(4, 17, 16, 3.5), 1.5, 1.5);
        break;
    }
    case GridIcon::Sliders:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(4, 17), QPointF(20, 17));
        // The white fill hides the line behind each knob; it stays white whatever the icon's
        // colour or background.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(9, 7), 2.3, 2.3);
        p.drawEllipse(QPointF(15, 17), 2.3, 2.3);
        break;
    case GridIcon::Scale:
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawLine(QPointF(5, 7), QPointF(19, 7));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
        // Each pan repeats its first point, since a polyline does not close itself.
        p.drawPolyline(QPolygonF({QPointF(5, 7), QPointF(2.5, 13), QPointF(7.5, 13), QPointF(5, 7)}));
        p.drawPolyline(QPolygonF({QPointF(19, 7), QPointF(16.5, 13), QPointF(21.5, 13), QPointF(19, 7)}));
        break;
    case GridIcon::ChevronRight:
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
        break;
    case GridIcon::Edit:
        p.drawPolygon(QPolygonF(
            {QPointF(4, 20), QPointF(5, 15.5), QPointF(15.5, 5), QPointF(19, 8.5), QPointF(8.5, 19)}));
        p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
        break;
    case GridIcon::Cart:
        p.drawPolyline(QPolygonF({QPointF(2.5, 4), QPointF(5.5, 4), QPointF(8, 15.5), QPointF(18.5, 15.5),
                                  QPointF(20.5, 7.5), QPointF(6.5, 7.5)}));
        p.setBrush(color);
        p.drawEllipse(QPointF(9.5, 19.5), 1.3, 1.3);
        p.drawEllipse(QPointF(17, 19.5), 1.3, 1.3);
        break;
    case GridIcon::Check:
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
        break;
    case GridIcon::Refresh: {
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. The arc
        // runs from 60 to 340 degrees and leaves a gap of 80 on the right; the arrow head covers
        // its start, near (15.5, 5.9).
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 280 * 16);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(16.5, 2.5), QPointF(19.5, 7), QPointF(14, 7.8)}));
        break;
    }
    case GridIcon::Checklist:
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(5, 9), QPointF(8.5, 5)}));
        p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(5, 18), QPointF(8.5, 14)}));
        p.drawLine(QPointF(12, 7), QPointF(21, 7));
        p.drawLine(QPointF(12, 16), QPointF(21, 16));
        break;
    case GridIcon::RadioOn:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 4, 4);
        break;
    case GridIcon::RadioOff:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        break;
    case GridIcon::CheckCircle:
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The tick needs a pen of its own because the disc is already filled with the icon's
        // colour.
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
        break;
    case GridIcon::Minus:
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        break;
    case GridIcon::Plus:
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        p.drawLine(QPointF(12, 6), QPointF(12, 18));
        break;
    }
}

} // namespace

void paintGridIcon(QPainter& p, GridIcon kind, const QRectF& box, const QColor& color) {
    const qreal side = std::min(box.width(), box.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A 60x48 box at the origin gives a side of 48: the origin moves to (6, 0), the scale is 2,
    // and the grid's centre (12, 12) lands on (30, 24), the centre of the box.
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    p.scale(side / 24.0, side / 24.0);
    draw(p, kind, color);
    p.restore();
}

QIcon gridIcon(GridIcon kind, const QColor& color, int size) {
    return sharedIcon("grid", int(kind), color, size, [&] {
        QIcon icon;
        for (qreal dpr : {1.0, 2.0}) {
            // At size 24 the pixmaps are 24 and 48 device pixels wide. The ratio set on them keeps
            // the painter working in 24 units, so the same box serves both.
            QPixmap pm(QSize(size, size) * dpr);
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            paintGridIcon(p, kind, QRectF(0, 0, size, size), color);
            // The painter has to let go of the pixmap before the icon takes it.
            p.end();
            icon.addPixmap(pm);
        }
        return icon;
    });
}

} // namespace orvia
