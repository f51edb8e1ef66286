#pragma once

// The floor plan's logic without widgets: view and move modes, where each table stands, the clamps
// of a drag, the grid's columns, what a tap leads to, who may do what, and the silent reload timer.

#include "data/models/mesa_model.h"
#include "data/models/user_model.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QTimer>
#include <QTransform>
#include <optional>

namespace orvia {

struct MesasScreenTimings {
    int refreshIntervalMs = 15000; // silent reload of the plan
    int longPressMs = 550;         // a held finger opens the table's options
};

// The table permissions of the logged-in user; all false without one.
struct MesasPermisos {
    bool crear = false;
    bool editar = false;
    bool eliminar = false;
    bool layout = false;

    static MesasPermisos of(const std::optional<UserModel>& user);
    // The sidebar offers creating and deleting zones to these users.
    bool gestionarZonas() const { return layout || crear; }
    bool crearZona() const { return layout || crear; }
    bool eliminarZona() const { return layout || eliminar; }
};

class MesasScreenController : public QObject {
    Q_OBJECT
public:
    enum class Vista { Plano, Grilla };
    enum class TapAction { Nada, AbrirMesa, VerComanda };
    enum class HeaderSize { Full, Compact, Narrow };

    static constexpr double kPlanWidth = 1600;
    static constexpr double kPlanHeight = 1200;
    static constexpr double kGridStep = 40;
    static constexpr double kMinX = 10, kMaxX = 1450, kMinY = 10, kMaxY = 1080;
    static constexpr double kMinScale = 0.35, kMaxScale = 2.2;
    static constexpr double kPanMargin = 200;

    explicit MesasScreenController(MesasScreenTimings timings = {}, QObject* parent = nullptr);

    // Starts the periodic reload; the first tick comes one interval later.
    void start();
    void stop();
    bool timerActive() const { return m_timer.isActive(); }
    const MesasScreenTimings& timings() const { return m_timings; }
    const QTimer& timerForTests() const { return m_timer; }

    // Permissions are read again at every redraw; losing the layout one ends move mode.
    void setPermisos(const MesasPermisos& p);
    const MesasPermisos& permisos() const { return m_permisos; }

    Vista vista() const { return m_vista; }
    void setVista(Vista v);
    bool modoMover() const { return m_modoMover; }
    // Move mode only for a user who may arrange the plan.
    void setModoMover(bool on);
    void toggleModoMover() { setModoMover(!m_modoMover); }
    bool sidebarColapsado() const { return m_sidebarColapsado; }
    void toggleSidebar();

    // Top-left corner of a table's tile on the plan: dragged here, else stored, else its slot.
    QPointF posicion(const MesaModel& mesa, int index) const;
    static QPointF slotPosition(int index);
    static QPointF clamp(QPointF p);
    bool hasLocalPosition(qint64 mesaId) const { return m_locales.contains(mesaId); }
    std::optional<QPointF> localPosition(qint64 mesaId) const;

    // A drag in move mode: the screen movement is divided by the zoom, then clamped.
    void beginDrag(const MesaModel& mesa, int index);
    // Returns the table's new position.
    QPointF dragBy(QPointF screenDelta);
    // The position to save, or none when no drag was going on (or move mode is off).
    std::optional<QPointF> endDrag();
    std::optional<qint64> draggingId() const { return m_dragId; }
    // Writes a dropped position before its save; a failed save drops it again.
    void setLocalPosition(qint64 mesaId, QPointF p);
    void dropLocalPosition(qint64 mesaId);

    static int gridColumns(double width);
    static int sidebarWidth(int windowWidth);
    static HeaderSize headerSizeFor(int width);

    TapAction tapAction(const MesaModel& mesa) const;
    struct Opciones {
        QString titulo;
        bool modificar = false;
        bool eliminar = false;
    };
    Opciones opciones(const MesaModel& mesa) const;

    // Pan and zoom of the plan viewer. Buttons scale about the surface's top-left corner, unclamped;
    // the wheel and the pinch scale about a point and stay within the limits.
    const QTransform& transform() const { return m_transform; }
    double scale() const { return m_transform.m11(); }
    void zoomIn();
    void zoomOut();
    void resetZoom();
    void zoomAt(double factor, QPointF viewPoint);
    // Panning is refused in move mode; the surface stays within kPanMargin of the view's edges.
    bool panBy(QPointF viewDelta, QSizeF viewSize);

signals:
    void reloadRequested(bool silent);
    void changed();

private:
    void onTick();

    MesasScreenTimings m_timings;
    QTimer m_timer;
    MesasPermisos m_permisos;
    Vista m_vista = Vista::Plano;
    bool m_modoMover = false;
    bool m_sidebarColapsado = false;
    QTransform m_transform;
    QHash<qint64, QPointF> m_locales;
    std::optional<qint64> m_dragId;
    QPointF m_dragPos;
    bool m_dragMoved = false;
};

} // namespace orvia
