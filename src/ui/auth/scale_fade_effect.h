#pragma once

#include <QGraphicsEffect>

namespace orvia {

// Draws a widget (with its children) faded and scaled about its centre.
class ScaleFadeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit ScaleFadeEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}

    qreal opacity() const { return m_opacity; }
    qreal scale() const { return m_scale; }
    void setOpacity(qreal o);
    void setScale(qreal s);

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_opacity = 1.0;
    qreal m_scale = 1.0;
};

} // namespace orvia
