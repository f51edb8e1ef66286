/*
 * Holds the floor plan's view state and works out tile positions, zoom, panning and what a tap
 * leads to. A tile stands at its local override if it has one, else at its stored coordinates,
 * else at a computed slot. A drag runs through beginDrag, dragBy and endDrag, writing the override
 * as it moves and handing back the last point. Move mode needs the layout permission; while it is
 * on, dragging works and panning, taps and timed reloads do not.
 */
#include "viewmodels/tables/mesas_screen_controller.h"

#include <algorithm>
#include <cmath>

namespace orvia {

MesasPermisos MesasPermisos::of(const std::optional<UserModel>& user) {
    if (!user)
        return {};
    return {user->puedeCrearMesas(), user->puedeEditarMesas(), user->puedeEliminarMesas(),
            user->puedeModificarLayout()};
}

MesasScreenController::MesasScreenController(MesasScreenTimings timings, QObject* parent)
    : QObject(parent), m_timings(timings) {
    m_timer.setInterval(m_timings.refreshIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &MesasScreenController::onTick);
}

void MesasScreenController::start() {
    m_timer.start();
}

void MesasScreenController::stop() {
    m_timer.stop();
}

void MesasScreenController::onTick() {
    // The timer keeps running in move mode but its ticks are dropped, so reloads resume with the
    // first tick after the mode ends.
    if (!m_modoMover)
        emit reloadRequested(true);
}

void MesasScreenController::setPermisos(const MesasPermisos& p) {
    m_permisos = p;
    // Losing the permission in mid-drag also forgets the drag, so a later endDrag returns nothing;
    // overrides already written stay.
    if (!p.layout && m_modoMover) {
        m_modoMover = false;
        m_dragId.reset();
        emit changed();
    }
}

void MesasScreenController::setVista(Vista v) {
    if (v == m_vista)
        return;
    m_vista = v;
    emit changed();
}

void MesasScreenController::setModoMover(bool on) {
    on = on && m_permisos.layout;
    if (on == m_modoMover)
        return;
    m_modoMover = on;
    if (!on)
        m_dragId.reset();
    emit changed();
}

void MesasScreenController::toggleSidebar() {
    m_sidebarColapsado = !m_sidebarColapsado;
    emit changed();
}

// Five slots to a row: index 7 is column 2, row 1, which gives (305, 140).
QPointF MesasScreenController::slotPosition(int index) {
    const int col = index % 5;
    const int row = index / 5;
    return {col * 140.0 + 25, row * 115.0 + 25};
}

QPointF MesasScreenController::clamp(QPointF p) {
    return {std::clamp(p.x(), kMinX, kMaxX), std::clamp(p.y(), kMinY, kMaxY)};
}

std::optional<QPointF> MesasScreenController::localPosition(qint64 mesaId) const {
    const auto it = m_locales.constFind(mesaId);
    if (it == m_locales.constEnd())
        return std::nullopt;
    return *it;
}

QPointF MesasScreenController::posicion(const MesaModel& mesa, int index) const {
    if (const auto local = localPosition(mesa.id))
        return *local;
    // A stored (0, 0) counts as not placed; one positive coordinate is enough for the stored pair
    // to be used.
    if (mesa.posX > 0 || mesa.posY > 0)
        return {mesa.posX, mesa.posY};
    return slotPosition(index);
}

void MesasScreenController::beginDrag(const MesaModel& mesa, int index) {
    if (!m_modoMover)
        return;
    m_dragId = mesa.id;
    m_dragPos = posicion(mesa, index);
    m_dragMoved = false;
}

QPointF MesasScreenController::dragBy(QPointF screenDelta) {
    if (!m_dragId)
        return {};
    const double s = scale() > 0 ? scale() : 1.0;
    // At zoom 2 a movement of 30 screen units shifts the tile by 15. The clamped result is the
    // base of the next step, so overshoot past an edge is not remembered.
    m_dragPos = clamp(m_dragPos + screenDelta / s);
    m_locales.insert(*m_dragId, m_dragPos);
    m_dragMoved = true;
    emit changed();
    return m_dragPos;
}

std::optional<QPointF> MesasScreenController::endDrag() {
    if (!m_dragId)
        return std::nullopt;
    const QPointF p = m_dragPos;
    m_dragId.reset();
    return p;
}

void MesasScreenController::setLocalPosition(qint64 mesaId, QPointF p) {
    m_locales.insert(mesaId, p);
    emit changed();
}

void MesasScreenController::dropLocalPosition(qint64 mesaId) {
    if (m_locales.remove(mesaId) > 0)
        emit changed();
}

int MesasScreenController::gridColumns(double width) {
    // A width of 500 gives 3 columns, as 500 / 130 is about 3.8.
    const int n = static_cast<int>(std::floor(width / 130.0));
    return std::clamp(n, 2, 6);
}

int MesasScreenController::sidebarWidth(int windowWidth) {
    return windowWidth >= 1100 ? 210 : 170;
}

MesasScreenController::HeaderSize MesasScreenController::headerSizeFor(int width) {
    if (width < 650)
        return HeaderSize::Narrow;
    if (width < 850)
        return HeaderSize::Compact;
    return HeaderSize::Full;
}

MesasScreenController::TapAction MesasScreenController::tapAction(const MesaModel& mesa) const {
    if (m_modoMover)
        return TapAction::Nada;
    return mesa.isDisponible() ? TapAction::AbrirMesa : TapAction::VerComanda;
}

MesasScreenController::Opciones MesasScreenController::opciones(const MesaModel& mesa) const {
    Opciones o;
    o.titulo = QStringLiteral("GESTIÓN DE ") + mesa.numero.toUpper();
    o.modificar = m_permisos.editar;
    o.eliminar = mesa.isDisponible() && m_permisos.eliminar;
    return o;
}

void MesasScreenController::zoomIn() {
    // With the scale on the left, Qt applies it before the existing transform, so dx and dy keep
    // their values and the plan's corner stays put.
    m_transform = QTransform::fromScale(1.2, 1.2) * m_transform;
    emit changed();
}

void MesasScreenController::zoomOut() {
    m_transform = QTransform::fromScale(0.8, 0.8) * m_transform;
    emit changed();
}

void MesasScreenController::resetZoom() {
    m_transform = QTransform();
    emit changed();
}

void MesasScreenController::zoomAt(double factor, QPointF viewPoint) {
    const double current = scale();
    // The buttons can leave the scale outside the limits; the next step here pulls it back: 2.5 *
    // 1.1 is clamped to 2.2, so f becomes 0.88.
    const double target = std::clamp(current * factor, kMinScale, kMaxScale);
    if (current <= 0 || qFuzzyCompare(target, current))
        return;
    const double f = target / current;
    // Keeps the plan point under viewPoint where it is.
    m_transform = m_transform * QTransform::fromTranslate(-viewPoint.x(), -viewPoint.y()) *
                  QTransform::fromScale(f, f) * QTransform::fromTranslate(viewPoint.x(), viewPoint.y());
    emit changed();
}

bool MesasScreenController::panBy(QPointF viewDelta, QSizeF viewSize) {
    if (m_modoMover)
        return false;
    const double s = scale();
    double dx = m_transform.dx() + viewDelta.x();
    double dy = m_transform.dy() + viewDelta.y();
    // The surface's edges may come at most kPanMargin (in plan units) inside the view's edges.
    const double margin = kPanMargin * s;
    const double w = kPlanWidth * s, h = kPlanHeight * s;
    // At scale 1 in a view 800 wide, dx may run from -1000 to 200. In a view wider than the plan
    // plus both margins, min() lowers this bound to margin, since std::clamp needs low <= high.
    const double minX = std::min(viewSize.width() - w - margin, margin);
    const double minY = std::min(viewSize.height() - h - margin, margin);
    dx = std::clamp(dx, minX, margin);
    dy = std::clamp(dy, minY, margin);
    // Only uniform scales and translations go into the transform, so s, dx and dy are enough to
    // rebuild it.
    m_transform = QTransform(s, 0, 0, s, dx, dy);
    emit changed();
    return true;
}

} // namespace orvia
