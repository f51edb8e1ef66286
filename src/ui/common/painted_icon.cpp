/*
 * Icons are drawn by code on a grid of 24 units, at two pixel densities, and can be kept in a
 * cache shared by the whole program. The drawing helpers work in the same units.
 */
#include "ui/common/painted_icon.h"

#include <QCache>
#include <QPainter>
#include <QPixmap>

namespace orvia {

QIcon paintedIcon(int size, const std::function<void(QPainter&)>& draw24) {
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pm(QSize(size, size) * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The pixel ratio already doubles the coordinates of the second pixmap, so both passes
        // scale by size alone: 36 gives 1.5.
        p.scale(size / 24.0, size / 24.0);
        draw24(p);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon sharedIcon(const char* family, int kind, const QColor& color, int size,
                 const std::function<QIcon()>& make) {
    // Bounded all the same: a branch's theme brings colours of its own.
    static QCache<QString, QIcon> icons(512);
    // These four values must fully determine what `make` draws, or one icon would be served for
    // another.
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(QLatin1String(family))
                            .arg(kind)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(size);
    if (const QIcon* icon = icons.object(key))
        return *icon;
    QIcon icon = make();
    icons.insert(key, new QIcon(icon));
    return icon;
}

void setIconStroke(QPainter& p, const QColor& color) {
    p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// The outline uses the caller's pen, as set by setIconStroke().
void drawPadlock(QPainter& p, const QColor& color, bool open) {
    p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
    if (open) {
        // Angles are in sixteenths of a degree: the arc runs from 20 to 180, ending at the left
        // leg.
        p.drawArc(QRectF(8, 3, 8, 10), 20 * 16, 160 * 16);
        p.drawLine(QPointF(8, 8), QPointF(8, 10.5));
    } else {
        p.drawArc(QRectF(8, 4, 8, 11), 0, 180 * 16);
        p.drawLine(QPointF(8, 9.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 9.5), QPointF(16, 10.5));
    }
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 15.5), 1.2, 1.2);
    p.setBrush(Qt::NoBrush);
}

} // namespace orvia
