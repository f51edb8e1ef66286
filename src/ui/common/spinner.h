/*
 * Declares a fixed-size square widget that animates itself through its own timer, driven by show
 * and hide events, with setters for its look.
 */
#pragma once

// A turning arc that tells the cashier something is on its way.

#include "ui/common/theme.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace orvia {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, int diameter = 32, const QColor& color = Theme::Amber,
                     qreal strokeWidth = 4);

    void setColor(const QColor& c);
    QColor color() const { return m_color; }
    void setDiameter(int px);
    void setStrokeWidth(qreal px);

    // Follows the diameter that the constructor and setDiameter() also fix as the widget's size.
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QTimer m_timer;
    QColor m_color;
    int m_diameter;
    qreal m_stroke;
    // Degrees, from 0 to 354; hiding does not reset it, so the arc resumes where it stopped.
    int m_angle = 0;
};

} // namespace orvia
