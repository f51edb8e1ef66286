#pragma once

// The plan surface: paints the blueprint grid and the tiles through the controller's pan and zoom,
// and forwards taps, long presses, drags, the wheel and pinches to it.

#include "data/models/mesa_model.h"
#include "viewmodels/tables/tile_presentation.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace orvia {

class MesasScreenController;

class FloorPlanView : public QWidget {
    Q_OBJECT
public:
    FloorPlanView(MesasScreenController* controller, QWidget* parent = nullptr);

    struct Tile {
        MesaModel mesa;
        int index = 0;
        TilePresentation presentation;
    };
    void setTiles(QList<Tile> tiles);
    const QList<Tile>& tiles() const { return m_tiles; }

    // Where a table's tile is on the widget now.
    std::optional<QRectF> tileRectInView(qint64 mesaId) const;

    static constexpr int kTapSlop = 6;

signals:
    void tapped(const orvia::MesaModel& mesa);
    void longPressed(const orvia::MesaModel& mesa);
    // A drag in move mode ended here (plan coordinates).
    void dropped(const orvia::MesaModel& mesa, QPointF pos);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;

private:
    QRectF planRect(const Tile& t) const;
    const Tile* tileAt(QPointF viewPos) const;

    MesasScreenController* m_controller;
    QList<Tile> m_tiles;
    QTimer m_longPress;
    std::optional<qint64> m_pressedId;
    QPointF m_pressPos;
    QPointF m_lastPos;
    bool m_moved = false;
    bool m_longFired = false;
    bool m_dragging = false;
    bool m_panning = false;
};

} // namespace orvia
