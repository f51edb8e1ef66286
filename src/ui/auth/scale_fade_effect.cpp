/*
 * Paints the widget's cached image with an opacity and a scale, and asks for a repaint when either
 * value is set.
 */
#include "ui/auth/scale_fade_effect.h"

#include <QPainter>

namespace orvia {

void ScaleFadeEffect::setOpacity(qreal o) {
    // The opacity is clamped to the range 0 to 1, while the scale is taken as given.
    m_opacity = qBound(0.0, o, 1.0);
    update();
}

void ScaleFadeEffect::setScale(qreal s) {
    m_scale = s;
    update();
}

void ScaleFadeEffect::draw(QPainter* painter) {
    if (m_opacity <= 0.0)
        return;
    QPoint offset;
    const QPixmap pm =
        sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pm.isNull())
        return;
    const QRectF bounds = boundingRectFor(sourceBoundingRect(Qt::LogicalCoordinates));
    const QPointF centre = bounds.center();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * m_opacity);
    // Moving the centre to the origin before scaling, and back afterwards, keeps the centre fixed.
    painter->translate(centre);
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pm);
    painter->restore();
}

} // namespace orvia
