/*
 * Draws the floor plan and turns mouse, wheel and pinch input into controller calls or signals.
 * Painting goes through the controller's transform and hit testing through its inverse, so both
 * follow the same pan, zoom and table positions. A left press records a table id and clears the
 * gesture flags, a move past the slop makes it a drag or a pan, and the release settles on
 * dropped, tapped or nothing. Signals carry a copy of the table, because a slot may end in
 * setTiles.
 */
#include "ui/tables/floor_plan_view.h"

#include "ui/common/theme.h"
#include "ui/tables/mesa_visual_widget.h"
#include "viewmodels/tables/mesas_screen_controller.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>
#include <cmath>

namespace orvia {

namespace {
const QColor kGridLine = Theme::FloorGridLine;
const QColor kOutside = Theme::Slate100;
} // namespace

FloorPlanView::FloorPlanView(MesasScreenController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("floorPlan"));
    setMouseTracking(false);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(m_controller->timings().longPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (!m_pressedId || m_moved)
            return;
        m_longFired = true;
        for (const Tile& t : m_tiles)
            if (t.mesa.id == *m_pressedId) {
                // The copy outlives the list: a slot that leads to setTiles replaces m_tiles and
                // leaves t dangling. Returning right after the emit keeps the loop off the old
                // list for the same reason.
                const MesaModel mesa = t.mesa;
                emit longPressed(mesa);
                return;
            }
    });
    connect(m_controller, &MesasScreenController::changed, this, qOverload<>(&QWidget::update));
}

void FloorPlanView::setTiles(QList<Tile> tiles) {
    m_tiles = std::move(tiles);
    update();
}

QRectF FloorPlanView::planRect(const Tile& t) const {
    return QRectF(m_controller->posicion(t.mesa, t.index), t.presentation.size);
}

std::optional<QRectF> FloorPlanView::tileRectInView(qint64 mesaId) const {
    for (const Tile& t : m_tiles)
        if (t.mesa.id == mesaId)
            return m_controller->transform().mapRect(planRect(t));
    return std::nullopt;
}

const FloorPlanView::Tile* FloorPlanView::tileAt(QPointF viewPos) const {
    // A transform that can't be inverted yields the identity matrix, whose mapped point would hit
    // an unrelated table, so that case counts as no tile.
    bool invertible = false;
    const QPointF p = m_controller->transform().inverted(&invertible).map(viewPos);
    if (!invertible)
        return nullptr;
    // The last drawn is on top.
    for (auto it = m_tiles.crbegin(); it != m_tiles.crend(); ++it)
        if (planRect(*it).contains(p))
            return &*it;
    return nullptr;
}

void FloorPlanView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kOutside);
    p.setTransform(m_controller->transform());
    const QRectF surface(0, 0, MesasScreenController::kPlanWidth, MesasScreenController::kPlanHeight);
    p.fillRect(surface, Qt::white);
    p.setPen(QPen(kGridLine, 0.8));
    for (double x = 0; x < surface.width(); x += MesasScreenController::kGridStep)
        p.drawLine(QPointF(x, 0), QPointF(x, surface.height()));
    for (double y = 0; y < surface.height(); y += MesasScreenController::kGridStep)
        p.drawLine(QPointF(0, y), QPointF(surface.width(), y));
    p.setPen(QPen(Theme::Slate200, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(surface);
    const bool mover = m_controller->modoMover();
    for (const Tile& t : m_tiles)
        MesaVisualWidget::paintTile(p, planRect(t), t.presentation, mover);
}

void FloorPlanView::mousePressEvent(QMouseEvent* e) {
    const Tile* t = tileAt(e->position());
    if (e->button() == Qt::RightButton) {
        if (t) {
            const MesaModel mesa = t->mesa;
            emit longPressed(mesa);
        }
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    m_pressPos = m_lastPos = e->position();
    m_moved = m_longFired = m_dragging = m_panning = false;
    m_pressedId.reset();
    if (t) {
        m_pressedId = t->mesa.id;
        m_longPress.start();
        if (m_controller->modoMover()) {
            m_controller->beginDrag(t->mesa, t->index);
            // The controller decides whether a drag began; when it reports no dragged id, the
            // gesture pans the plan instead.
            m_dragging = m_controller->draggingId().has_value();
        }
    }
    m_panning = !m_dragging;
}

void FloorPlanView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const QPointF delta = e->position() - m_lastPos;
    // Until the slop is passed m_lastPos stays at the press point, so the first delta holds the
    // whole distance and nothing is lost. Pressed at (100,100), a move to (103,102) is 5 and
    // ignored; (105,102) is 7 and sends (5,2).
    if (!m_moved && (e->position() - m_pressPos).manhattanLength() < kTapSlop)
        return;
    m_moved = true;
    m_longPress.stop();
    m_lastPos = e->position();
    if (m_dragging)
        m_controller->dragBy(delta);
    else if (m_panning)
        m_controller->panBy(delta, size());
}

void FloorPlanView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    // Read before stop(), which makes the timer inactive. False means that the hold already fired,
    // or that a move or pinch cancelled it.
    const bool pending = m_longPress.isActive();
    m_longPress.stop();
    if (m_dragging) {
        m_dragging = false;
        const std::optional<QPointF> pos = m_controller->endDrag();
        if (m_moved && pos && m_pressedId)
            for (const Tile& t : m_tiles)
                if (t.mesa.id == *m_pressedId) {
                    const MesaModel mesa = t.mesa;
                    emit dropped(mesa, *pos);
                    return;
                }
        // A press in move mode that never passed the slop goes on below and can still be a tap.
        if (m_moved)
            return;
    }
    m_panning = false;
    if (m_moved || m_longFired || !pending || !m_pressedId)
        return;
    const qint64 id = *m_pressedId;
    for (const Tile& t : m_tiles)
        if (t.mesa.id == id) {
            const MesaModel mesa = t.mesa;
            emit tapped(mesa);
            return;
        }
}

void FloorPlanView::wheelEvent(QWheelEvent* e) {
    // One notch of a common wheel is 120, so two notches zoom by 1.1 squared, 1.21, and one notch
    // back by about 0.91.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    m_controller->zoomAt(std::pow(1.1, steps), e->position());
    e->accept();
}

bool FloorPlanView::event(QEvent* e) {
    if (e->type() == QEvent::Gesture) {
        auto* g = static_cast<QGestureEvent*>(e);
        if (auto* pinch = static_cast<QPinchGesture*>(g->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                m_controller->zoomAt(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint().toPoint()));
            // Lifting the fingers after a pinch must not read as a tap or a long press, so the
            // gesture is marked as moved.
            m_longPress.stop();
            m_moved = true;
            g->accept(pinch);
            return true;
        }
    }
    return QWidget::event(e);
}

} // namespace orvia
