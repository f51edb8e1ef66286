/*
 * Paints an arc that turns for as long as the widget is shown. Each timer tick advances the angle
 * and requests a repaint; the show and hide events start and stop the timer, so a hidden spinner
 * does no work.
 */
#include "ui/common/spinner.h"

#include <QPainter>

namespace orvia {

namespace {
constexpr int kFrameMs = 16;
constexpr int kStepDegrees = 6;
constexpr int kArcDegrees = 270;
} // namespace

Spinner::Spinner(QWidget* parent, int diameter, const QColor& color, qreal strokeWidth)
    : QWidget(parent), m_color(color), m_diameter(diameter), m_stroke(strokeWidth) {
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Sixty steps of 6 degrees make a turn, about 0.96 s at 16 ms each.
        m_angle = (m_angle + kStepDegrees) % 360;
        update();
    });
}

void Spinner::setColor(const QColor& c) {
    m_color = c;
    update();
}

void Spinner::setDiameter(int px) {
    m_diameter = px;
    setFixedSize(px, px);
    update();
}

void Spinner::setStrokeWidth(qreal px) {
    m_stroke = px;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // Half the stroke falls outside the arc's path: a stroke of 4 needs 2, plus 1 spare for
    // smoothing.
    const qreal inset = m_stroke / 2 + 1;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts sixteenths of a degree, counter-clockwise, so the minus sign turns the arc
    // clockwise.
    p.drawArc(r, -m_angle * 16, kArcDegrees * 16);
}

void Spinner::showEvent(QShowEvent*) {
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent*) {
    m_timer.stop();
}

} // namespace orvia
