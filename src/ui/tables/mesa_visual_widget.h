#pragma once

// The tile of one table, on the plan and in the grid: its shape, chairs, state colours and texts.

#include "data/models/mesa_model.h"
#include "ui/common/fit_label.h"
#include "viewmodels/tables/tile_presentation.h"

#include <QFont>
#include <QRectF>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace orvia {

class MesaVisualWidget : public QWidget {
    Q_OBJECT
public:
    MesaVisualWidget(MesaModel mesa, const QDateTime& now, bool modoMover, int longPressMs = 550,
                     QWidget* parent = nullptr);

    const MesaModel& mesa() const { return m_mesa; }
    const TilePresentation& presentation() const { return m_p; }
    bool modoMover() const { return m_modoMover; }

    QSize sizeHint() const override;
    static QString objectNameFor(qint64 mesaId) {
        return QStringLiteral("mesaTile") + QString::number(mesaId);
    }

    // Draws a tile (chairs, body, texts and the move badge) into rect; used by the plan as well.
    static void paintTile(QPainter& p, const QRectF& rect, const TilePresentation& t, bool modoMover);
    // How a tile drawn into rect shows the table's name: its size, lines and where they go.
    struct NameFit {
        FitText text;
        QRectF box;
        QFont font;
    };
    static NameFit nameFit(const QRectF& rect, const TilePresentation& t);
    // The same for the state chip of a square or long tile.
    static NameFit badgeFit(const QRectF& rect, const TilePresentation& t);

signals:
    void tapped();
    // Held past the long-press time, or a right click.
    void longPressed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    MesaModel m_mesa;
    TilePresentation m_p;
    bool m_modoMover;
    QTimer m_longPress;
    bool m_longFired = false;
};

} // namespace orvia
