#include "ui/common/painted_icon.h"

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
        p.scale(size / 24.0, size / 24.0);
        draw24(p);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace orvia
