/*
 * Draws the shift icons as painter strokes. turnoIcon() hands sharedIcon() the kind, colour and
 * size along with a function that builds the icon, and that function has draw() paint the chosen
 * shape. Coordinates stay between 2 and 22 on both axes, whatever the size.
 */
#include "ui/common/turno_icons.h"

#include "ui/common/painted_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace orvia {

namespace {

// A dollar sign: an S between two short strokes.
void dollar(QPainter& p) {
    p.drawLine(QPointF(12, 3), QPointF(12, 21));
    QPainterPath s;
    s.moveTo(16.5, 8);
    // Each curve starts where the one before ended, so moving an end point reshapes two of them.
    s.cubicTo(16.5, 5.5, 7, 5, 7, 8.8);
    s.cubicTo(7, 12.5, 17, 11, 17, 15.3);
    s.cubicTo(17, 19, 7.5, 18.8, 7.5, 16);
    p.drawPath(s);
}

void draw(QPainter& p, TurnoIcon kind, const QColor& color) {
    // Sets the pen for all kinds; a case changes pen or brush only for its own needs.
    setIconStroke(p, color);
    switch (kind) {
    case TurnoIcon::LockOpen:
        drawPadlock(p, color, true);
        break;
    case TurnoIcon::Lock:
        drawPadlock(p, color, false);
        break;
    case TurnoIcon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case TurnoIcon::Money:
        dollar(p);
        break;
    case TurnoIcon::MoneyOff:
        dollar(p);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case TurnoIcon::CheckCircle:
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        // The tick is white whatever the icon's colour, to stand out from the filled disc.
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
        break;
    case TurnoIcon::Print:
        p.drawRect(QRectF(7, 3, 10, 5));
        p.drawRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
        // The white sheet must come after the body: it starts at 13, inside the body, and covers
        // the body's lower edge at 17.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 13, 10, 8));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(9, 16), QPointF(15, 16));
        p.drawLine(QPointF(9, 18.5), QPointF(13, 18.5));
        break;
    case TurnoIcon::PettyCash:
        // Money going out and coming in.
        p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
        // Both ends coincide, so this line and the next each mark a point, near opposite corners
        // of the note.
        p.drawLine(QPointF(5.5, 9), QPointF(5.5, 9));
        p.drawLine(QPointF(18.5, 15), QPointF(18.5, 15));
        break;
    }
}

} // namespace

QIcon turnoIcon(TurnoIcon kind, const QColor& color, int size) {
    return sharedIcon("turno", int(kind), color, size, [&] {
        // Captures by value, so the painting function does not depend on this call's arguments
        // staying alive.
        return paintedIcon(size, [kind, color](QPainter& p) { draw(p, kind, color); });
    });
}

} // namespace orvia
