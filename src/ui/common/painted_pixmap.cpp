/*
 * Allocates twice the asked size in device pixels, then paints in logical ones: size 24 gives a
 * 48x48 pixmap drawn in 24x24 coordinates.
 */
#include "ui/common/painted_pixmap.h"

namespace orvia {

QPixmap paintedPixmap(int size, const std::function<void(QPainter&)>& draw) {
    constexpr qreal kRatio = 2.0;
    QPixmap pm(int(size * kRatio), int(size * kRatio));
    pm.setDevicePixelRatio(kRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pm;
}

} // namespace orvia
