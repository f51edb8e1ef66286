/*
 * Draws the line icons named by MesasIcon. mesasIcon() hands paintedIcon() a callback that sets
 * the stroke for the requested colour and then draws the one shape the switch selects. The shapes
 * use fixed coordinates that stay within 2 to 22 on both axes, so they fit a 24-unit square, which
 * matches the default size in the header. No state is kept between calls.
 */
#include "ui/common/mesas_icons.h"

#include "ui/common/painted_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace orvia {

QIcon mesasIcon(MesasIcon kind, const QColor& color, int size) {
    // Both arguments are captured by value, so the callback holds no reference to the caller's
    // colour.
    return paintedIcon(size, [kind, color](QPainter& p) {
        setIconStroke(p, color);
        // There is no default case, so an enumerator added without a case here draws nothing. New
        // shapes should keep to the same 24-unit square as the others.
        switch (kind) {
        case MesasIcon::Table:
            p.drawRoundedRect(QRectF(6, 8, 12, 8), 2, 2);
            p.drawLine(QPointF(8, 4), QPointF(16, 4));
            p.drawLine(QPointF(8, 20), QPointF(16, 20));
            p.drawLine(QPointF(2, 10), QPointF(2, 14));
            p.drawLine(QPointF(22, 10), QPointF(22, 14));
            break;
        // The braces are required: a later case label may not jump past the initialisation of
        // path.
        case MesasIcon::Map: {
            QPainterPath path;
            path.moveTo(3, 6);
            path.lineTo(9, 4);
            path.lineTo(15, 6);
            path.lineTo(21, 4);
            path.lineTo(21, 18);
            path.lineTo(15, 20);
            path.lineTo(9, 18);
            path.lineTo(3, 20);
            path.closeSubpath();
            p.drawPath(path);
            // The folds run between the outline's own corners, so x = 9 and x = 15 must change
            // together with the path above.
            p.drawLine(QPointF(9, 4), QPointF(9, 18));
            p.drawLine(QPointF(15, 6), QPointF(15, 20));
            break;
        }
        case MesasIcon::Grid:
            // Each cell is 7 wide and the step is 9, which leaves a gap of 2: the cells start at 4
            // and 13, and the last one ends at 20.
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    p.drawRoundedRect(QRectF(4 + c * 9, 4 + r * 9, 7, 7), 1.5, 1.5);
            break;
        case MesasIcon::Move:
            p.drawLine(QPointF(12, 3), QPointF(12, 21));
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
            p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(12, 3), QPointF(15, 6)}));
            p.drawPolyline(QPolygonF({QPointF(9, 18), QPointF(12, 21), QPointF(15, 18)}));
            p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(3, 12), QPointF(6, 15)}));
            p.drawPolyline(QPolygonF({QPointF(18, 9), QPointF(21, 12), QPointF(18, 15)}));
            break;
        // Both kinds share one plus sign; ZoomOut below is the same horizontal bar without the
        // vertical one.
        case MesasIcon::Add:
        case MesasIcon::ZoomIn:
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case MesasIcon::ZoomOut:
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case MesasIcon::Refresh: {
            // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The arc
            // starts at 60 degrees and spans 280, ending at 340, so an 80-degree gap stays open on
            // the right, with the arrowhead near its upper end.
            p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 280 * 16);
            p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(17, 6), QPointF(13, 8)}));
            break;
        }
        case MesasIcon::Deck:
            p.drawLine(QPointF(3, 9), QPointF(21, 9));
            p.drawLine(QPointF(12, 4), QPointF(3, 9));
            p.drawLine(QPointF(12, 4), QPointF(21, 9));
            p.drawLine(QPointF(12, 9), QPointF(12, 20));
            p.drawLine(QPointF(6, 14), QPointF(18, 14));
            p.drawLine(QPointF(7, 14), QPointF(6, 20));
            p.drawLine(QPointF(17, 14), QPointF(18, 20));
            break;
        case MesasIcon::Dashboard:
            // The columns mirror each other: 9 high over 5 on the left, 5 over 9 on the right,
            // each with a gap of 2, so both end at y = 20.
            p.drawRoundedRect(QRectF(4, 4, 7, 9), 1.5, 1.5);
            p.drawRoundedRect(QRectF(13, 4, 7, 5), 1.5, 1.5);
            p.drawRoundedRect(QRectF(4, 15, 7, 5), 1.5, 1.5);
            p.drawRoundedRect(QRectF(13, 11, 7, 9), 1.5, 1.5);
            break;
        case MesasIcon::Place: {
            QPainterPath path;
            path.moveTo(12, 21);
            path.cubicTo(6, 14, 5, 11, 5, 9);
            // Unlike drawArc, arcTo takes whole degrees. It starts at 180 degrees, the point (5,
            // 9) where the first curve ended, so no joining line appears, and the negative sweep
            // runs clockwise over the top to (19, 9).
            path.arcTo(QRectF(5, 2, 14, 14), 180, -180);
            path.cubicTo(19, 11, 18, 14, 12, 21);
            p.drawPath(path);
            p.drawEllipse(QPointF(12, 9), 2.5, 2.5);
            break;
        }
        // The two chevrons are mirror images about x = 12, so each x here and its partner below
        // add up to 24.
        case MesasIcon::ChevronLeft:
            p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
            break;
        case MesasIcon::ChevronRight:
            p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
            break;
        case MesasIcon::Trash:
            p.drawLine(QPointF(4, 6), QPointF(20, 6));
            p.drawLine(QPointF(9, 6), QPointF(10, 3));
            p.drawLine(QPointF(10, 3), QPointF(14, 3));
            p.drawLine(QPointF(14, 3), QPointF(15, 6));
            p.drawRoundedRect(QRectF(6, 6, 12, 15), 2, 2);
            p.drawLine(QPointF(10, 10), QPointF(10, 17));
            p.drawLine(QPointF(14, 10), QPointF(14, 17));
            break;
        case MesasIcon::People:
            p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
            // Only the upper half of the ellipse is drawn, so the shoulders end at y = 20 although
            // the rectangle reaches down to 26.
            p.drawArc(QRectF(2, 14, 14, 12), 0, 180 * 16);
            p.drawEllipse(QPointF(17, 9), 2.5, 2.5);
            p.drawArc(QRectF(14, 15, 8, 9), 0, 180 * 16);
            break;
        case MesasIcon::Key:
            p.drawEllipse(QPointF(7, 12), 4, 4);
            p.drawLine(QPointF(11, 12), QPointF(21, 12));
            p.drawLine(QPointF(17, 12), QPointF(17, 16));
            p.drawLine(QPointF(20, 12), QPointF(20, 15));
            break;
        case MesasIcon::Swap:
            p.drawLine(QPointF(4, 8), QPointF(19, 8));
            p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(19, 8), QPointF(15, 12)}));
            p.drawLine(QPointF(5, 16), QPointF(20, 16));
            p.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(5, 16), QPointF(9, 20)}));
            break;
        case MesasIcon::Check:
            p.drawPolyline(QPolygonF({QPointF(5, 12), QPointF(10, 17), QPointF(19, 7)}));
            break;
        case MesasIcon::Layers:
            p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(21, 8), QPointF(12, 13), QPointF(3, 8)}));
            // The open lines repeat the lower edge of the rhombus, shifted down by 4 and then by
            // 8.
            p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(12, 17), QPointF(21, 12)}));
            p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(12, 21), QPointF(21, 16)}));
            break;
        case MesasIcon::Edit:
            p.drawLine(QPointF(5, 19), QPointF(17, 7));
            p.drawLine(QPointF(15, 5), QPointF(19, 9));
            p.drawLine(QPointF(4, 20), QPointF(8, 19));
            break;
        case MesasIcon::Restaurant:
            p.drawLine(QPointF(7, 3), QPointF(7, 21));
            p.drawLine(QPointF(4, 3), QPointF(4, 8));
            p.drawLine(QPointF(10, 3), QPointF(10, 8));
            // Starting at 180 degrees and spanning another 180 gives the lower half of the circle,
            // which joins the two outer tines below.
            p.drawArc(QRectF(4, 4, 6, 6), 180 * 16, 180 * 16);
            p.drawLine(QPointF(17, 13), QPointF(17, 21));
            p.drawArc(QRectF(14, 3, 6, 12), 0, 360 * 16);
            break;
        case MesasIcon::Note:
            p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
            p.drawLine(QPointF(8, 8), QPointF(16, 8));
            p.drawLine(QPointF(8, 12), QPointF(16, 12));
            p.drawLine(QPointF(8, 16), QPointF(13, 16));
            break;
        }
    });
}

} // namespace orvia
