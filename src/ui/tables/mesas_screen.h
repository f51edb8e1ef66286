#pragma once

// The dining room: the zones sidebar, a header with the room's counters and tools, the move banner
// and the tables of the selected zone on the free plan or in a compact grid. Reloads the plan
// silently every interval; taps lead to the opening dialog or the order sheet, long presses to the
// table's options.

#include "data/models/config_model.h"
#include "data/models/mesa_model.h"
#include "viewmodels/tables/mesas_screen_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orvia {

class ElidedLabel;
class FloorPlanView;
class MesasGridView;
class Shell;
class Spinner;
class ToolStrip;
class ZonasSidebar;

class MesasScreen : public QWidget {
    Q_OBJECT
public:
    MesasScreen(Shell& shell, std::optional<ConfigModel> config, MesasScreenTimings timings = {},
                QWidget* parent = nullptr);
    ~MesasScreen() override;

    MesasScreenController* controller() { return &m_controller; }
    FloorPlanView* plan() const { return m_plan; }
    // The clock the tiles' elapsed times read.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    QCoro::Task<> _cargarMapa(bool silent = false);
    void _onMesaTap(const MesaModel& mesa);
    void _abrirVisorComanda(const MesaModel& mesa);
    QCoro::Task<> _opcionesMesa(MesaModel mesa);
    QCoro::Task<> _guardarPosicion(MesaModel mesa, QPointF pos);
    QCoro::Task<> _dialogoCrearMesa();
    QCoro::Task<> _dialogoEditarMesa(MesaModel mesa);
    QCoro::Task<> _eliminarMesa(MesaModel mesa);
    QCoro::Task<> _dialogoCrearZona();
    QCoro::Task<> _confirmarEliminarZona(ZonaMesaModel zona);

    static inline const QString kPosicionNoGuardada =
        QStringLiteral("No se pudo guardar la posición de la mesa: vuelve a su lugar anterior.");

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void buildHeader(QWidget* right, QVBoxLayout* col);
    void buildTools(QHBoxLayout* h);
    void buildMoverBanner(QWidget* right, QVBoxLayout* col);
    void buildBody(QWidget* right, QVBoxLayout* col);
    void buildPlanPage();
    void buildEmptyPage();
    void refresh();
    void refreshHeader();
    void refreshBody();
    void placeZoomPanel();
    void refuse(const QString& text);
    std::optional<qint64> sucursalId() const;

    Shell& m_shell;
    std::optional<ConfigModel> m_config;
    std::optional<qint64> m_sucursalPlano; // the branch whose plan is shown
    MesasScreenController m_controller;
    bool m_firstLoadDone = false;

    ZonasSidebar* m_sidebar = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_titles = nullptr;
    ElidedLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    ToolStrip* m_toolsScroll = nullptr;
    QWidget* m_badgeLibres = nullptr;
    QWidget* m_badgeOcupadas = nullptr;
    QWidget* m_badgePrecuenta = nullptr;
    QWidget* m_badgeComensales = nullptr;
    QToolButton* m_vistaPlano = nullptr;
    QToolButton* m_vistaGrilla = nullptr;
    QPushButton* m_mover = nullptr;
    QPushButton* m_nueva = nullptr;
    QToolButton* m_refresh = nullptr;
    Spinner* m_refreshSpinner = nullptr;
    QWidget* m_banner = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_planPage = nullptr;
    FloorPlanView* m_plan = nullptr;
    QScrollArea* m_gridScroll = nullptr;
    MesasGridView* m_grid = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QPushButton* m_emptyCrear = nullptr;
};

} // namespace orvia
