/*
 * Puts together the tables screen: zone sidebar, header with counters and tools, move-mode banner,
 * and a stack of loading, plan, grid and empty pages. State comes in through refresh, which
 * rereads the view models and the controller and pushes the result into the sidebar, header and
 * body. Input goes to the controller or starts a coroutine that asks the user and calls the view
 * model, whose changed signal leads back to refresh. The coroutines' tasks are dropped and run on
 * alone, so those that use the screen after a dialog or a save check a QPointer first.
 */
#include "ui/tables/mesas_screen.h"

#include "ui/common/elided_label.h"
#include "ui/common/mesas_icons.h"
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "ui/common/tool_strip.h"
#include "ui/tables/apertura_mesa_dialog.h"
#include "ui/tables/comanda_mesa_sheet.h"
#include "ui/tables/floor_plan_view.h"
#include "ui/tables/mesa_visual_widget.h"
#include "ui/tables/mesas_admin_dialogs.h"
#include "ui/tables/zonas_sidebar.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/tables/mesas_view_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

// Not just for the counters: kLibre also fills the button that ends move mode, and kOcupada tints
// the edit option's icon.
const QColor kLibre = Theme::Emerald500;
const QColor kOcupada = Theme::Blue600;
const QColor kPrecuenta = Theme::Purple600;
const QColor kComensales = Theme::Slate700;
constexpr int kTitlesLeast = 110; // the zone's name stays readable down to this width

// The colour is taken by value, so setting its alpha leaves the caller's constant as it was.
QString alpha(QColor c, double a) {
    c.setAlphaF(a);
    return Theme::rgba(c);
}

// One counter of the header: the value followed by its label on a tinted badge.
QWidget* statBadge(const QString& name, const QString& label, const QColor& color, const QColor& background,
                   QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    // The selector names this one frame, so the background and radius don't spread to the labels
    // inside it.
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                         .arg(name, Theme::rgba(background)));
    auto* row = new QHBoxLayout(f);
    row->setContentsMargins(6, 5, 6, 5);
    row->setSpacing(4);
    auto* value = new PlainLabel(f);
    // setBadgeValue looks the label up by the badge's name plus this suffix, so the two have to
    // stay the same.
    value->setObjectName(name + QStringLiteral("Value"));
    value->setFont(Theme::textFont(15, QFont::Black));
    value->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(color)));
    row->addWidget(value);
    auto* text = new PlainLabel(label, f);
    text->setObjectName(name + QStringLiteral("Label"));
    text->setFont(Theme::textFont(10, QFont::Bold));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(color)));
    row->addWidget(text);
    return f;
}

void setBadgeValue(QWidget* badge, qint64 value) {
    if (auto* l = badge->findChild<QLabel*>(badge->objectName() + QStringLiteral("Value")))
        l->setText(QString::number(value));
}

QToolButton* toolbarIconButton(const QString& name, const QString& tip, MesasIcon icon, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(plainToolTip(tip));
    b->setFixedSize(40, 40);
    b->setIconSize(QSize(20, 20));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    // The icon is kept as a property because its colour changes with the state: styleIconButton
    // reads it back and draws it again.
    b->setProperty("mesasIcon", static_cast<int>(icon));
    return b;
}

// A text button of the header's tool row; its label and colours follow the screen's state.
QPushButton* toolbarTextButton(const QString& name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setMinimumHeight(40);
    b->setFont(Theme::textFont(13, QFont::Bold));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The table form as a dialog over `from`: what was confirmed, or nothing when it was dismissed.
QCoro::Task<std::optional<MesaFormState>> execMesaForm(QWidget* from, MesaFormState state,
                                                       QList<ZonaMesaModel> zonas) {
    // from is used only before the wait, so the widget may go away while the form is open. No host
    // gives the same empty answer as a dismissed form.
    ModalHost* host = ModalHost::of(from);
    if (!host)
        co_return std::nullopt;
    auto* dialog = new MesaFormDialog(std::move(state), std::move(zonas));
    const ModalOptions options = ModalOptions::dialog(true);
    co_return co_await host->execFor<MesaFormState>(dialog, options);
}

void styleIconButton(QToolButton* b, bool dark) {
    // dark marks the active choice: a white icon on navy instead of grey on light grey. The button
    // needs the property set by toolbarIconButton.
    const auto icon = static_cast<MesasIcon>(b->property("mesasIcon").toInt());
    b->setIcon(mesasIcon(icon, dark ? Theme::White : Theme::Slate500, 20));
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 10px; border: none; }")
                         .arg(Theme::rgba(dark ? Theme::Navy : Theme::Slate200)));
}

// Options of a table from a long press: answers "abrir", "modificar" or "eliminar".
class OpcionesMesaSheet : public ModalDialog {
public:
    OpcionesMesaSheet(const MesasScreenController::Opciones& o, QWidget* parent = nullptr)
        : ModalDialog(parent) {
        setObjectName(QStringLiteral("opcionesMesaSheet"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(24, 20, 24, 24);
        col->setSpacing(6);
        auto* title = new PlainLabel(o.titulo, this);
        title->setObjectName(QStringLiteral("opcionesTitle"));
        title->setFont(Theme::textFont(18, QFont::Black));
        title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
        col->addWidget(title);
        col->addSpacing(8);
        // Builds one option as a button with its own row of icon and texts. The arguments are
        // references used during the call, apart from value, which the click handler copies.
        auto entry = [&](const QString& name, const QString& text, const QString& sub, MesasIcon icon,
                         const QColor& color, const QString& value) {
            auto* b = new QPushButton(this);
            b->setObjectName(name);
            b->setCursor(Qt::PointingHandCursor);
            b->setMinimumHeight(sub.isEmpty() ? 52 : 62);
            b->setStyleSheet(
                QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 12px; }"
                               "QPushButton:pressed { background: %1; }")
                    .arg(Theme::rgba(Theme::Slate200)));
            auto* row = new QHBoxLayout(b);
            row->setContentsMargins(8, 6, 8, 6);
            auto* ic = new PlainLabel(b);
            ic->setPixmap(mesasIcon(icon, color, 24).pixmap(24, 24));
            row->addWidget(ic);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            auto* t = new PlainLabel(text, b);
            t->setFont(Theme::textFont(15, QFont::Bold));
            // Only the red option colours its title; the others keep navy text whatever the colour
            // of their icon.
            t->setStyleSheet(
                QStringLiteral("color: %1;").arg(Theme::rgba(color == Theme::RedDark ? color : Theme::Navy)));
            texts->addWidget(t);
            if (!sub.isEmpty()) {
                auto* s = new PlainLabel(sub, b);
                s->setFont(Theme::textFont(12));
                s->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
                texts->addWidget(s);
            }
            row->addLayout(texts, 1);
            // The labels cover most of the button, so they let the mouse through to it. This has
            // to follow the creation of the labels, because findChildren sees just those that
            // exist by now.
            for (QLabel* l : b->findChildren<QLabel*>())
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
            connect(b, &QPushButton::clicked, this, [this, value] { done(value); });
            col->addWidget(b);
        };
        // Opening is always offered, while the other two depend on the flags the controller worked
        // out. The answer strings are compared in _opcionesMesa and have to match there.
        entry(QStringLiteral("opcionAbrir"), QStringLiteral("Abrir / Ver Comanda"), QString(),
              MesasIcon::Restaurant, Theme::Navy, QStringLiteral("abrir"));
        if (o.modificar)
            entry(QStringLiteral("opcionModificar"), QStringLiteral("Modificar Mesa"),
                  QStringLiteral("Cambiar número, forma, capacidad o zona"), MesasIcon::Edit, kOcupada,
                  QStringLiteral("modificar"));
        if (o.eliminar)
            entry(QStringLiteral("opcionEliminar"), QStringLiteral("Eliminar Mesa"), QString(),
                  MesasIcon::Trash, Theme::RedDark, QStringLiteral("eliminar"));
    }
};

} // namespace

// The compact grid: columns from the width, cells 10 apart with a 1.1 width-to-height ratio.
class MesasGridView : public QWidget {
public:
    explicit MesasGridView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("mesasGrid")); }

    // Replaces the whole set of tiles on each call instead of updating them. A press under way on
    // an old tile ends with it.
    void setTiles(const QList<MesaModel>& mesas, const QDateTime& now, int longPressMs,
                  const std::function<void(const MesaModel&)>& tap,
                  const std::function<void(const MesaModel&)>& longPress) {
        // A tile may be the one whose tap led here: it goes once its event is over.
        for (MesaVisualWidget* t : m_tiles) {
            // Hidden and detached at once, so that the old tile neither shows beside the new ones
            // nor counts as a child while it waits for deletion.
            t->hide();
            t->setParent(nullptr);
            t->deleteLater();
        }
        m_tiles.clear();
        for (const MesaModel& m : mesas) {
            // Move mode is passed as false because tiles can be dragged only on the plan; the grid
            // never shows the move badge.
            auto* t = new MesaVisualWidget(m, now, false, longPressMs, this);
            // The callbacks and the table are captured by copy, since the references last only for
            // this call. With the tile as context, the connection ends with it.
            connect(t, &MesaVisualWidget::tapped, t, [tap, m] { tap(m); });
            connect(t, &MesaVisualWidget::longPressed, t, [longPress, m] { longPress(m); });
            // A child added to a parent that is already visible stays hidden until it is shown.
            t->show();
            m_tiles.append(t);
        }
        place();
    }
    void setAvailableWidth(int w) {
        // Returning on an equal width saves a new layout on resizes that change just the height,
        // and on refreshes.
        if (w == m_width)
            return;
        m_width = w;
        place();
    }
    int columns() const { return MesasScreenController::gridColumns(m_width); }
    const QList<MesaVisualWidget*>& tiles() const { return m_tiles; }

private:
    void place() {
        const int cols = columns();
        // Takes off 12 at each side and 10 between columns. With 600 and 4 columns a cell is (600
        // - 24 - 30) / 4 = 136.5 wide and about 124.1 high. The division needs gridColumns to give
        // at least 1.
        const double cellW = std::max(40.0, (m_width - 24 - 10.0 * (cols - 1)) / cols);
        const double cellH = cellW / 1.1;
        for (int i = 0; i < m_tiles.size(); ++i) {
            // Fills row by row: with 4 columns, tile 5 goes to row 1, column 1, which puts its
            // left edge at 12 + 146.5 = 158.5.
            const int r = i / cols, c = i % cols;
            m_tiles[i]->setGeometry(
                QRectF(12 + c * (cellW + 10), 12 + r * (cellH + 10), cellW, cellH).toRect());
        }
        // Rounds up: 9 tiles in 4 columns make (9 + 3) / 4 = 3 rows. The minimum height is what
        // makes the scroll area scroll; without tiles it is just the margins, 24.
        const int rows = (static_cast<int>(m_tiles.size()) + cols - 1) / cols;
        setMinimumHeight(static_cast<int>(24 + rows * cellH + std::max(0, rows - 1) * 10));
    }
    QList<MesaVisualWidget*> m_tiles;
    // A starting value that holds until the viewport's width is passed in.
    int m_width = 600;
};

MesasScreen::MesasScreen(Shell& shell, std::optional<ConfigModel> config, MesasScreenTimings timings,
                         QWidget* parent)
    : QWidget(parent), m_shell(shell), m_config(std::move(config)), m_controller(timings) {
    setObjectName(QStringLiteral("mesasScreen"));
    // The widgets have to exist before the signals below are connected, because refresh uses them
    // without null checks.
    build();
    MesasViewModel& vm = m_shell.mesasViewModel();
    connect(&vm, &MesasViewModel::changed, this, &MesasScreen::refresh);
    // Remembers which branch the plan was loaded for, so a change in the auth model that keeps the
    // branch doesn't load the map again.
    m_sucursalPlano = sucursalId();
    connect(&m_shell.authViewModel(), &AuthViewModel::changed, this, [this] {
        // Another branch: its plan at once, not the one left from the previous branch.
        if (sucursalId() != m_sucursalPlano) {
            // Stored before the load starts, so a further change signal during the load finds the
            // branch already current.
            m_sucursalPlano = sucursalId();
            // The counter loads the branch's catalogue itself.
            if (m_sucursalPlano) {
                // Dropping the task doesn't cancel it: the coroutine runs on, and the view model's
                // changed signal brings the result.
                auto t = m_shell.mesasViewModel().loadMapa(*m_sucursalPlano);
                Q_UNUSED(t);
            }
        }
        // Needed even when the branch is the same, because the user and so the permissions may
        // have changed.
        refresh();
    });
    // The branch's colours come with its catalogue.
    connect(&m_shell.posViewModel(), &PosViewModel::catalogChanged, this, [this] {
        // While no config is loaded, the last known one stays in use.
        if (const std::optional<ConfigModel>& config = m_shell.posViewModel().config()) {
            m_config = config;
            refresh();
        }
    });
    connect(&m_controller, &MesasScreenController::changed, this, &MesasScreen::refresh);
    connect(&m_controller, &MesasScreenController::reloadRequested, this, [this](bool silent) {
        auto t = _cargarMapa(silent);
        Q_UNUSED(t);
    });
    // Started after the connections, so that no reload request is missed.
    m_controller.start();
    refresh();
}

MesasScreen::~MesasScreen() {
    // Stopped here, while the members that its signals reach still exist.
    m_controller.stop();
}

// Empty while no branch is selected; the coroutines that need a branch then end without doing
// anything.
std::optional<qint64> MesasScreen::sucursalId() const {
    const auto& s = m_shell.authViewModel().selectedSucursal();
    if (!s)
        return std::nullopt;
    return s->id;
}

void MesasScreen::build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new ZonasSidebar(this);
    // The choice goes to the view model, not straight to the page: its changed signal then updates
    // the sidebar, header and body together.
    connect(m_sidebar, &ZonasSidebar::zonaSelected, this,
            [this](const std::optional<ZonaMesaModel>& z) { m_shell.mesasViewModel().selectZona(z); });
    connect(m_sidebar, &ZonasSidebar::crearZonaRequested, this, [this] {
        auto t = _dialogoCrearZona();
        Q_UNUSED(t);
    });
    // The coroutine takes the zone by value, so it stays valid after this handler returns and the
    // sidebar rebuilds its list.
    connect(m_sidebar, &ZonasSidebar::eliminarZonaRequested, this, [this](const ZonaMesaModel& z) {
        auto t = _confirmarEliminarZona(z);
        Q_UNUSED(t);
    });
    connect(m_sidebar, &ZonasSidebar::colapsarToggled, this, [this] { m_controller.toggleSidebar(); });
    row->addWidget(m_sidebar);

    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("mesasMain"));
    auto* col = new QVBoxLayout(right);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    row->addWidget(right, 1);

    // The order here is the order from top to bottom; the body takes the height that the header
    // and banner leave.
    buildHeader(right, col);
    buildMoverBanner(right, col);
    buildBody(right, col);
}

void MesasScreen::buildHeader(QWidget* right, QVBoxLayout* col) {
    m_header = new QFrame(right);
    m_header->setObjectName(QStringLiteral("mesasHeader"));
    m_header->setStyleSheet(
        QStringLiteral("QFrame#mesasHeader { background: white; border-bottom: 1px solid %1; }")
            .arg(Theme::rgba(Theme::Slate200)));
    auto* h = new QHBoxLayout(m_header);
    h->setContentsMargins(16, 8, 12, 8);
    h->setSpacing(12);
    // The zone's name gives up width before the tools scroll: cut with "…".
    m_titles = new QWidget(m_header);
    m_titles->setObjectName(QStringLiteral("mesasTitles"));
    auto* titles = new QVBoxLayout(m_titles);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(0);
    m_title = new ElidedLabel(m_titles);
    m_title->setObjectName(QStringLiteral("mesasTitle"));
    m_title->setFont(Theme::displayFont(22, 0.8));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    titles->addWidget(m_title);
    m_subtitle = new ElidedLabel(m_titles);
    m_subtitle->setObjectName(QStringLiteral("mesasSubtitle"));
    m_subtitle->setFont(Theme::textFont(12));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    titles->addWidget(m_subtitle);
    h->addWidget(m_titles);

    buildTools(h);
    col->addWidget(m_header);
}

void MesasScreen::buildTools(QHBoxLayout* h) {
    // Made without a parent because it is handed to the ToolStrip below, which scrolls it when the
    // header is too narrow.
    auto* tools = new QWidget;
    tools->setObjectName(QStringLiteral("mesasTools"));
    auto* t = new QHBoxLayout(tools);
    t->setContentsMargins(0, 0, 0, 0);
    // Spaced so that the whole row fits beside the sidebar at 1024 px, the titles at their least.
    t->setSpacing(4);
    m_badgeLibres =
        statBadge(QStringLiteral("statLibres"), QStringLiteral("LIBRES"), kLibre, Theme::Emerald50, tools);
    m_badgeOcupadas =
        statBadge(QStringLiteral("statOcupadas"), QStringLiteral("OCUPADAS"), kOcupada, Theme::Blue50, tools);
    m_badgePrecuenta = statBadge(QStringLiteral("statPrecuenta"), QStringLiteral("PRE-CUENTA"), kPrecuenta,
                                 Theme::Purple50, tools);
    m_badgeComensales = statBadge(QStringLiteral("statComensales"), QStringLiteral("COMENSALES"), kComensales,
                                  Theme::Slate100, tools);
    for (QWidget* b : {m_badgeLibres, m_badgeOcupadas, m_badgePrecuenta, m_badgeComensales})
        t->addWidget(b);
    m_vistaPlano = toolbarIconButton(QStringLiteral("vistaPlanoButton"), QStringLiteral("Plano 2D Libre"),
                                     MesasIcon::Map, tools);
    m_vistaGrilla = toolbarIconButton(QStringLiteral("vistaGrillaButton"), QStringLiteral("Grilla Compacta"),
                                      MesasIcon::Grid, tools);
    // The view buttons aren't checkable. Which one looks active is drawn by refreshHeader from the
    // controller's view, so it can't drift from the real state.
    connect(m_vistaPlano, &QToolButton::clicked, this,
            [this] { m_controller.setVista(MesasScreenController::Vista::Plano); });
    connect(m_vistaGrilla, &QToolButton::clicked, this,
            [this] { m_controller.setVista(MesasScreenController::Vista::Grilla); });
    t->addWidget(m_vistaPlano);
    t->addWidget(m_vistaGrilla);
    m_mover = toolbarTextButton(QStringLiteral("moverMesasButton"), tools);
    connect(m_mover, &QPushButton::clicked, this, [this] { m_controller.toggleModoMover(); });
    t->addWidget(m_mover);
    m_nueva = toolbarTextButton(QStringLiteral("nuevaMesaButton"), tools);
    // This style is fixed, unlike that of the move button, whose colours follow the mode;
    // refreshHeader changes just the label here.
    m_nueva->setStyleSheet(Theme::filledButtonStyle(Theme::Amber, Theme::Navy, 10) +
                           QStringLiteral("QPushButton { padding: 0 14px; }"));
    connect(m_nueva, &QPushButton::clicked, this, [this] {
        auto t = _dialogoCrearMesa();
        Q_UNUSED(t);
    });
    t->addWidget(m_nueva);
    m_refresh = toolbarIconButton(QStringLiteral("refrescarSalonButton"), QStringLiteral("Refrescar salón"),
                                  MesasIcon::Refresh, tools);
    styleIconButton(m_refresh, false);
    m_refreshSpinner = new Spinner(m_refresh, 20, Theme::Navy, 2.5);
    m_refreshSpinner->setObjectName(QStringLiteral("refrescarSpinner"));
    // Centres the spinner in the button: (40 - 20) / 2 = 10. refreshHeader shows it during a load
    // and takes the icon away meanwhile.
    m_refreshSpinner->move(10, 10);
    m_refreshSpinner->hide();
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        // A reload by hand isn't silent, so it brings the catalogue again as well as the map.
        auto t = _cargarMapa(false);
        Q_UNUSED(t);
    });
    t->addWidget(m_refresh);
    m_toolsScroll = new ToolStrip(tools, m_header);
    m_toolsScroll->setObjectName(QStringLiteral("mesasToolsScroll"));
    m_toolsScroll->setFixedHeight(48);
    h->addWidget(m_toolsScroll, 1);
}

void MesasScreen::buildMoverBanner(QWidget* right, QVBoxLayout* col) {
    m_banner = new QFrame(right);
    m_banner->setObjectName(QStringLiteral("moverBanner"));
    m_banner->setStyleSheet(
        QStringLiteral("QFrame#moverBanner { background: %1; }").arg(Theme::rgba(Theme::Amber100)));
    auto* b = new QHBoxLayout(m_banner);
    b->setContentsMargins(16, 6, 12, 6);
    auto* bi = new PlainLabel(m_banner);
    bi->setPixmap(mesasIcon(MesasIcon::Move, Theme::Amber700, 20).pixmap(20, 20));
    b->addWidget(bi);
    auto* bt = new PlainLabel(
        QStringLiteral("Modo Mover Mesas activo: Arrastra cualquier mesa con el dedo o mouse para "
                       "posicionarla según el espacio físico real."),
        m_banner);
    bt->setObjectName(QStringLiteral("moverBannerText"));
    bt->setWordWrap(true);
    bt->setFont(Theme::textFont(12, QFont::DemiBold));
    bt->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Amber800)));
    b->addWidget(bt, 1);
    auto* fin = new QPushButton(QStringLiteral("FINALIZAR"), m_banner);
    fin->setObjectName(QStringLiteral("finalizarMoverButton"));
    fin->setMinimumHeight(36);
    fin->setFont(Theme::textFont(12, QFont::Black));
    fin->setStyleSheet(Theme::filledButtonStyle(Theme::Amber700, Theme::White, 8) +
                       QStringLiteral("QPushButton { padding: 0 14px; }"));
    // Sets the mode off instead of toggling it, so a second click can't turn it on again.
    connect(fin, &QPushButton::clicked, this, [this] { m_controller.setModoMover(false); });
    b->addWidget(fin);
    col->addWidget(m_banner);
}

void MesasScreen::buildBody(QWidget* right, QVBoxLayout* col) {
    m_body = new QStackedWidget(right);
    m_body->setObjectName(QStringLiteral("mesasBody"));
    m_loading = new QWidget(m_body);
    m_loading->setObjectName(QStringLiteral("mesasLoading"));
    auto* l = new QVBoxLayout(m_loading);
    l->addStretch(1);
    l->addWidget(new Spinner(m_loading, 40, Theme::Amber, 4), 0, Qt::AlignHCenter);
    l->addStretch(1);
    // The first page added is the current one, so the spinner shows until refreshBody picks a
    // page.
    m_body->addWidget(m_loading);

    buildPlanPage();
    m_gridScroll = new QScrollArea(m_body);
    m_gridScroll->setObjectName(QStringLiteral("mesasGridScroll"));
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    // The grid takes the viewport's width, while its own minimum height makes the page scroll.
    // Columns are worked out from that width, so no horizontal bar is needed.
    m_gridScroll->setWidgetResizable(true);
    m_gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new MesasGridView(m_gridScroll);
    m_gridScroll->setWidget(m_grid);
    // The filter watches the viewport, not the scroll area, because a vertical scroll bar narrows
    // the viewport alone.
    m_gridScroll->viewport()->installEventFilter(this);
    m_body->addWidget(m_gridScroll);

    buildEmptyPage();
    col->addWidget(m_body, 1);
}

void MesasScreen::buildPlanPage() {
    m_planPage = new QWidget(m_body);
    m_planPage->setObjectName(QStringLiteral("mesasPlanPage"));
    auto* pp = new QVBoxLayout(m_planPage);
    pp->setContentsMargins(0, 0, 0, 0);
    m_plan = new FloorPlanView(&m_controller, m_planPage);
    // The same handlers serve the grid's tiles, so a tap or a hold does the same in both views.
    connect(m_plan, &FloorPlanView::tapped, this, [this](const MesaModel& m) { _onMesaTap(m); });
    connect(m_plan, &FloorPlanView::longPressed, this, [this](const MesaModel& m) {
        auto t = _opcionesMesa(m);
        Q_UNUSED(t);
    });
    // Comes once per finished drag, with the position in plan coordinates, so the zoom doesn't
    // affect what is saved.
    connect(m_plan, &FloorPlanView::dropped, this, [this](const MesaModel& m, QPointF p) {
        auto t = _guardarPosicion(m, p);
        Q_UNUSED(t);
    });
    pp->addWidget(m_plan);
    // The zoom panel, 16 from the body's right and bottom edges.
    auto* zoom = new QFrame(m_planPage);
    // The panel is in no layout, so it can float over the plan; placeZoomPanel finds it by this
    // name and positions it.
    zoom->setObjectName(QStringLiteral("zoomPanel"));
    zoom->setStyleSheet(QStringLiteral("QFrame#zoomPanel { background: %1; border-radius: 12px; }")
                            .arg(alpha(Theme::Navy, 0.92)));
    auto* z = new QHBoxLayout(zoom);
    z->setContentsMargins(6, 4, 6, 4);
    z->setSpacing(2);
    auto zoomButton = [zoom](const QString& name, const QString& tip, MesasIcon icon) {
        auto* zb = new QToolButton(zoom);
        zb->setObjectName(name);
        zb->setToolTip(plainToolTip(tip));
        zb->setIcon(mesasIcon(icon, Theme::White, 20));
        zb->setFixedSize(36, 36);
        zb->setAutoRaise(true);
        zb->setCursor(Qt::PointingHandCursor);
        zb->setFocusPolicy(Qt::NoFocus);
        zb->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
        return zb;
    };
    auto* menos =
        zoomButton(QStringLiteral("zoomOutButton"), QStringLiteral("Alejar plano (-)"), MesasIcon::ZoomOut);
    // A command, not a readout: the text stays at 100% whatever the zoom is.
    auto* reset = new QPushButton(QStringLiteral("100%"), zoom);
    reset->setObjectName(QStringLiteral("zoomResetButton"));
    reset->setFont(Theme::textFont(12, QFont::Bold));
    reset->setFocusPolicy(Qt::NoFocus);
    reset->setCursor(Qt::PointingHandCursor);
    reset->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: transparent; border: none; padding: 0 6px; }"));
    auto* mas =
        zoomButton(QStringLiteral("zoomInButton"), QStringLiteral("Acercar plano (+)"), MesasIcon::ZoomIn);
    connect(menos, &QToolButton::clicked, this, [this] { m_controller.zoomOut(); });
    connect(reset, &QPushButton::clicked, this, [this] { m_controller.resetZoom(); });
    connect(mas, &QToolButton::clicked, this, [this] { m_controller.zoomIn(); });
    z->addWidget(menos);
    z->addWidget(reset);
    z->addWidget(mas);
    // The page's resize events move the zoom panel, which no layout does for it.
    m_planPage->installEventFilter(this);
    m_body->addWidget(m_planPage);
}

void MesasScreen::buildEmptyPage() {
    m_empty = new QWidget(m_body);
    m_empty->setObjectName(QStringLiteral("mesasEmpty"));
    auto* e = new QVBoxLayout(m_empty);
    e->addStretch(1);
    auto* ei = new PlainLabel(m_empty);
    ei->setPixmap(mesasIcon(MesasIcon::Table, Theme::Slate400, 80).pixmap(80, 80));
    e->addWidget(ei, 0, Qt::AlignHCenter);
    // Left without text here: refreshBody writes the title with the zone's name and decides
    // whether the create button shows.
    m_emptyTitle = new PlainLabel(m_empty);
    m_emptyTitle->setObjectName(QStringLiteral("mesasEmptyTitle"));
    m_emptyTitle->setFont(Theme::textFont(18, QFont::Bold));
    m_emptyTitle->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate800)));
    e->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    auto* es = new PlainLabel(QStringLiteral("Agrega mesas para armar el plano visual del salón."), m_empty);
    es->setObjectName(QStringLiteral("mesasEmptyText"));
    es->setFont(Theme::textFont(14));
    es->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate500)));
    e->addWidget(es, 0, Qt::AlignHCenter);
    e->addSpacing(16);
    m_emptyCrear = new QPushButton(QStringLiteral("CREAR PRIMERA MESA"), m_empty);
    m_emptyCrear->setObjectName(QStringLiteral("crearPrimeraMesaButton"));
    m_emptyCrear->setMinimumHeight(Theme::ButtonHeight);
    m_emptyCrear->setFont(Theme::textFont(14, QFont::Black));
    m_emptyCrear->setStyleSheet(Theme::filledButtonStyle(Theme::Amber, Theme::Navy, 12) +
                                QStringLiteral("QPushButton { padding: 0 22px; }"));
    connect(m_emptyCrear, &QPushButton::clicked, this, [this] {
        auto t = _dialogoCrearMesa();
        Q_UNUSED(t);
    });
    e->addWidget(m_emptyCrear, 0, Qt::AlignHCenter);
    // With 1 part of stretch above and 2 below, the content sits a third of the way down the free
    // height.
    e->addStretch(2);
    m_body->addWidget(m_empty);
}

void MesasScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The first load waits until the screen is shown, and coming back to it later doesn't start
    // another.
    if (m_firstLoadDone)
        return;
    m_firstLoadDone = true;
    // The zero timer lets the show event finish first. With the screen as context, nothing runs if
    // it is destroyed before then.
    QTimer::singleShot(0, this, [this] {
        auto t = _cargarMapa(false);
        Q_UNUSED(t);
    });
}

void MesasScreen::placeZoomPanel() {
    if (auto* zoom = m_planPage->findChild<QWidget*>(QStringLiteral("zoomPanel"))) {
        // Outside a layout the panel has to be sized by hand before its corner is worked out. For
        // a page of 800 by 600 and a panel of 130 by 44, it goes to (654, 540).
        zoom->adjustSize();
        zoom->move(m_planPage->width() - zoom->width() - 16, m_planPage->height() - zoom->height() - 16);
        // The plan shares the page, so the panel is brought to the front to stay visible and
        // clickable.
        zoom->raise();
    }
}

bool MesasScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == m_planPage)
            placeZoomPanel();
        else if (watched == m_gridScroll->viewport())
            m_grid->setAvailableWidth(m_gridScroll->viewport()->width());
    }
    // The resize is just observed and passed on, so the watched widgets still handle it
    // themselves.
    return QWidget::eventFilter(watched, event);
}

void MesasScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The sidebar's width, the header's labels and the title's room depend on the size, so a
    // resize needs the full refresh.
    refresh();
}

void MesasScreen::refresh() {
    // The controller's changed signal is connected to refresh, so setPermisos must not emit it
    // when the permissions are the same, or the two would call each other without end.
    m_controller.setPermisos(MesasPermisos::of(m_shell.authViewModel().user()));
    MesasViewModel& vm = m_shell.mesasViewModel();
    const MesasPermisos perms = m_controller.permisos();
    ZonasSidebar::Input in;
    in.zonas = vm.zonas();
    in.selectedZona = vm.selectedZona();
    in.totalMesas = vm.totalMesas();
    in.config = m_config;
    in.puedeGestionarZonas = perms.gestionarZonas();
    in.colapsado = m_controller.sidebarColapsado();
    // Measured on the whole window, since the screen's own width may be less than it.
    in.width = MesasScreenController::sidebarWidth(window() ? window()->width() : width());
    // Has to come before refreshHeader, which works out its width from the sidebar's maximum
    // width.
    m_sidebar->setInput(std::move(in));
    refreshHeader();
    refreshBody();
}

void MesasScreen::refreshHeader() {
    MesasViewModel& vm = m_shell.mesasViewModel();
    const MesasPermisos perms = m_controller.permisos();
    // The sidebar's width is fixed; its new width reaches width() only once the layout has run.
    const int headerWidth = width() - m_sidebar->maximumWidth();
    // Works from the screen minus the sidebar: with 1024 and a sidebar of 240, for example, the
    // header is sized for 784.
    const auto size = MesasScreenController::headerSizeFor(headerWidth);
    const bool narrow = size == MesasScreenController::HeaderSize::Narrow;
    m_title->setText(vm.selectedZona() ? vm.selectedZona()->nombre.toUpper()
                                       : QStringLiteral("TODAS LAS ZONAS"));
    m_subtitle->setText(QString::number(vm.displayedMesas().size()) + QStringLiteral(" mesas en esta vista"));
    setBadgeValue(m_badgeLibres, vm.mesasLibres());
    setBadgeValue(m_badgeOcupadas, vm.mesasOcupadas());
    setBadgeValue(m_badgePrecuenta, vm.mesasPrecuenta());
    setBadgeValue(m_badgeComensales, vm.totalComensales());
    // Narrow headers drop these two counters. This comes before the tools are measured below, so
    // that the freed room counts.
    m_badgePrecuenta->setVisible(!narrow);
    m_badgeComensales->setVisible(!narrow);
    const bool plano = m_controller.vista() == MesasScreenController::Vista::Plano;
    styleIconButton(m_vistaPlano, plano);
    styleIconButton(m_vistaGrilla, !plano);
    m_mover->setVisible(perms.layout);
    const bool mover = m_controller.modoMover();
    m_mover->setIcon(mesasIcon(mover ? MesasIcon::Check : MesasIcon::Move, Theme::White, 18));
    m_mover->setStyleSheet(Theme::filledButtonStyle(mover ? kLibre : Theme::Slate600, Theme::White, 10) +
                           QStringLiteral("QPushButton { padding: 0 12px; }"));
    m_nueva->setVisible(perms.crear);
    const bool loading = vm.isLoading();
    m_refreshSpinner->setVisible(loading);
    m_refresh->setIcon(loading ? QIcon() : mesasIcon(MesasIcon::Refresh, Theme::Slate500, 20));

    // The short labels below the compact width, and also wherever the long ones would push the
    // last tools out of sight.
    auto* h = static_cast<QHBoxLayout*>(m_header->layout());
    const QMargins margins = h->contentsMargins();
    // Sets the button labels and then returns the width left for the titles. fitTools has to run
    // after the texts change, or toolsWidth would still be that of the old labels. The labels of
    // the last call are the ones that stay.
    const auto roomForTitles = [&](bool compact) {
        m_mover->setText(mover     ? QStringLiteral("LISTO")
                         : compact ? QStringLiteral("MOVER")
                                   : QStringLiteral("MOVER MESAS"));
        m_nueva->setText(compact ? QStringLiteral("+ MESA") : QStringLiteral("NUEVA MESA"));
        m_toolsScroll->fitTools();
        return headerWidth - margins.left() - margins.right() - h->spacing() - m_toolsScroll->toolsWidth();
    };
    // The texts were set above, so this is the width at which neither title is cut. It comes from
    // the layout, not from the width fixed by an earlier refresh.
    const int natural = m_titles->sizeHint().width();
    // A short name needs no more than its own width: 60 stays 60, while 180 may shrink to 110. It
    // also keeps least from passing natural, as clamp requires.
    const int least = std::min(natural, kTitlesLeast);
    // Long labels are tried at full size only. If they leave the titles less than their minimum,
    // the second try uses the short ones; smaller sizes start with those.
    int room = roomForTitles(size != MesasScreenController::HeaderSize::Full);
    if (size == MesasScreenController::HeaderSize::Full && room < least)
        room = roomForTitles(true);
    // With a natural width of 180, a room of 400 gives 180, 150 gives 150 and 90 gives 110; in the
    // last case the tools scroll for the rest.
    m_titles->setFixedWidth(std::clamp(room, least, natural));
    // Both conditions matter: a user without the layout permission sees no banner, even with the
    // mode on.
    m_banner->setVisible(mover && perms.layout);
}

void MesasScreen::refreshBody() {
    MesasViewModel& vm = m_shell.mesasViewModel();
    const QList<MesaModel> mesas = vm.displayedMesas();
    // Read once, so that the tiles of one refresh are worked out for the same moment.
    const QDateTime now = clock();
    // The spinner page is for a load with nothing to show yet. A reload over existing tables keeps
    // them on screen, and just the refresh button spins.
    if (vm.isLoading() && mesas.isEmpty()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (mesas.isEmpty()) {
        const QString where = vm.selectedZona() ? vm.selectedZona()->nombre : QStringLiteral("esta sucursal");
        m_emptyTitle->setText(QStringLiteral("No hay mesas en \"") + where + QLatin1Char('"'));
        m_emptyCrear->setVisible(m_controller.permisos().crear);
        m_body->setCurrentWidget(m_empty);
        return;
    }
    const auto tap = [this](const MesaModel& m) { _onMesaTap(m); };
    const auto longPress = [this](const MesaModel& m) {
        auto t = _opcionesMesa(m);
        Q_UNUSED(t);
    };
    if (m_controller.vista() == MesasScreenController::Vista::Plano) {
        QList<FloorPlanView::Tile> tiles;
        // The index goes to the controller together with the table whenever the plan asks for a
        // position, so it has to match the order of the displayed list.
        for (int i = 0; i < mesas.size(); ++i)
            tiles.append({mesas[i], i, TilePresentation::of(mesas[i], now)});
        m_plan->setTiles(std::move(tiles));
        m_body->setCurrentWidget(m_planPage);
        // The page may have changed size while another one was current, so the panel is placed
        // again.
        placeZoomPanel();
    } else {
        // Passed before the tiles, so the new ones are laid out for the viewport's current width,
        // not for that of the last resize event.
        m_grid->setAvailableWidth(m_gridScroll->viewport()->width());
        m_grid->setTiles(mesas, now, m_controller.timings().longPressMs, tap, longPress);
        m_body->setCurrentWidget(m_gridScroll);
    }
}

QCoro::Task<> MesasScreen::_cargarMapa(bool silent) {
    const std::optional<qint64> sucursal = sucursalId();
    if (!sucursal)
        co_return;
    // A silent reload brings just the map. Otherwise the catalogue load starts too, and runs
    // beside the map without being waited for.
    if (!silent) {
        auto catalog = m_shell.posViewModel().loadCatalog(*sucursal);
        Q_UNUSED(catalog);
    }
    QPointer self(this);
    MesasViewModel& vm = m_shell.mesasViewModel();
    // Nothing after this wait touches the screen; the new tables arrive through the view model's
    // changed signal.
    co_await vm.loadMapa(*sucursal, silent);
    Q_UNUSED(self);
}

void MesasScreen::_onMesaTap(const MesaModel& mesa) {
    // The controller decides what a tap means now; leaving the switch by break is the case that
    // goes on to the opening dialog.
    switch (m_controller.tapAction(mesa)) {
    case MesasScreenController::TapAction::Nada:
        return;
    case MesasScreenController::TapAction::VerComanda:
        _abrirVisorComanda(mesa);
        return;
    case MesasScreenController::TapAction::AbrirMesa:
        break;
    }
    ModalHost* host = ModalHost::of(this);
    if (!host)
        return;
    auto* dialog = new AperturaMesaDialog(mesa, &m_shell.mesasViewModel(), &m_shell.authViewModel(),
                                          m_shell.navigator().snackBars());
    connect(dialog, &AperturaMesaDialog::mesaAbierta, this, [this, mesa] {
        // The reload isn't waited for, so the search below uses what the view model holds at this
        // moment.
        auto t = _cargarMapa(true);
        Q_UNUSED(t);
        // Starts from the tapped copy, which remains the answer if the id isn't found. The search
        // goes through allMesas, so a zone filter can't hide the table.
        MesaModel target = mesa;
        for (const MesaModel& m : m_shell.mesasViewModel().allMesas())
            if (m.id == mesa.id) {
                target = m;
                break;
            }
        _abrirVisorComanda(target);
    });
    host->open(dialog, AperturaMesaDialog::modalOptions());
}

void MesasScreen::_abrirVisorComanda(const MesaModel& mesa) {
    ComandaMesaSheet* sheet = ComandaMesaSheet::open(m_shell, mesa);
    // The sheet reports that something changed, and the map is reloaded silently under it. The
    // connection ends with either the sheet or the screen.
    connect(sheet, &ComandaMesaSheet::refreshRequested, this, [this] {
        auto t = _cargarMapa(true);
        Q_UNUSED(t);
    });
}

// The table is taken by value: the caller's reference may be gone once this has waited for the
// answer.
QCoro::Task<> MesasScreen::_opcionesMesa(MesaModel mesa) {
    ModalHost* host = ModalHost::of(this);
    if (!host)
        co_return;
    QPointer self(this);
    // The options are fixed when the sheet opens; a permission that changes while it is open
    // doesn't alter its entries.
    const MesasScreenController::Opciones opciones = m_controller.opciones(mesa);
    const QVariant answer =
        co_await host->exec(new OpcionesMesaSheet(opciones), ModalOptions::bottomSheet(true));
    // An invalid answer means that the sheet was dismissed without a choice.
    if (!self || !answer.isValid())
        co_return;
    const QString what = answer.toString();
    // Goes through the tap handler, so opening from the sheet follows the same rules as a tap,
    // including the case where nothing happens.
    if (what == QLatin1String("abrir"))
        _onMesaTap(mesa);
    else if (what == QLatin1String("modificar"))
        co_await _dialogoEditarMesa(mesa);
    else if (what == QLatin1String("eliminar"))
        co_await _eliminarMesa(mesa);
}

QCoro::Task<> MesasScreen::_guardarPosicion(MesaModel mesa, QPointF pos) {
    const std::optional<qint64> sucursal = sucursalId();
    if (!sucursal || !m_controller.permisos().layout)
        co_return;
    // The table stays where it was dropped while the save is under way, so it doesn't jump back in
    // the meantime.
    m_controller.setLocalPosition(mesa.id, pos);
    QPointer self(this);
    MesasViewModel& vm = m_shell.mesasViewModel();
    const bool ok = co_await vm.actualizarPosicionMesa(mesa, *sucursal, pos.x(), pos.y());
    // On success the local position is kept. On failure it is removed only if it is still this
    // one: a save of (200,100) that fails after a new drop at (300,150) leaves the later drop
    // alone. The message appears in both failure cases.
    if (!self || ok)
        co_return;
    // Back to where the server has it, unless the table was dropped elsewhere meanwhile.
    if (m_controller.localPosition(mesa.id) == pos)
        m_controller.dropLocalPosition(mesa.id);
    refuse(kPosicionNoGuardada);
}

void MesasScreen::refuse(const QString& text) {
    SnackBar snack;
    snack.text = text;
    snack.background = Theme::RedDark;
    snack.durationMs = 4000;
    m_shell.navigator().snackBars()->show(snack);
}

QCoro::Task<> MesasScreen::_dialogoCrearMesa() {
    const std::optional<qint64> sucursal = sucursalId();
    if (!sucursal)
        co_return;
    // Read from the current user instead of the controller's stored permissions, which are as old
    // as the last refresh.
    if (!MesasPermisos::of(m_shell.authViewModel().user()).crear) {
        refuse(QStringLiteral("No tienes permisos para crear mesas."));
        co_return;
    }
    MesasViewModel& vm = m_shell.mesasViewModel();
    // The form works on a snapshot: tables or zones that change while it is open don't reach it.
    const MesaFormState state = MesaFormState::crear(vm.totalMesas(), vm.zonas(), vm.selectedZona());
    const QList<ZonaMesaModel> zonas = vm.zonas();
    QPointer self(this);
    const std::optional<MesaFormState> out = co_await execMesaForm(this, state, zonas);
    if (!self || !out)
        co_return;
    const MesaFormState f = *out;
    // Saves to the branch that was selected when the form opened, even if another has been chosen
    // since. The new table shows up through the changed signal.
    co_await vm.crearMesa(f.capacidad, f.forma, f.numero, *sucursal, f.zonaId);
}

QCoro::Task<> MesasScreen::_dialogoEditarMesa(MesaModel mesa) {
    const std::optional<qint64> sucursal = sucursalId();
    if (!sucursal)
        co_return;
    if (!MesasPermisos::of(m_shell.authViewModel().user()).editar) {
        refuse(QStringLiteral("No tienes permisos para modificar mesas."));
        co_return;
    }
    MesasViewModel& vm = m_shell.mesasViewModel();
    // Filled from the table as it was when the options were opened, not read again from the view
    // model.
    const MesaFormState state = MesaFormState::editar(mesa, vm.zonas());
    const QList<ZonaMesaModel> zonas = vm.zonas();
    QPointer self(this);
    const std::optional<MesaFormState> out = co_await execMesaForm(this, state, zonas);
    if (!self || !out)
        co_return;
    const MesaFormState f = *out;
    // The original table goes along with the new values, so the view model knows which one is
    // being edited.
    co_await vm.editarMesa(f.capacidad, f.forma, mesa, f.numero, *sucursal, f.zonaId);
}

QCoro::Task<> MesasScreen::_eliminarMesa(MesaModel mesa) {
    QPointer self(this);
    // The second field is the answer that the button gives, and only the delete button gives true.
    const QList<AlertButton> buttons = {
        {QStringLiteral("Cancelar"), false, QColor(), Theme::Slate500, QStringLiteral("eliminarMesaCancel")},
        {QStringLiteral("Eliminar"), true, Theme::RedDark, Theme::White,
         QStringLiteral("eliminarMesaConfirm")}};
    const QString title = QStringLiteral("¿Eliminar ") + mesa.numero + QStringLiteral("?");
    const QString text = QStringLiteral("Esta acción eliminará la mesa de forma permanente.");
    const QVariant answer = co_await AlertDialog::ask(this, title, text, buttons);
    // A dialog closed without a button gives no true either, since an empty QVariant converts to
    // false; deleting needs the explicit choice.
    if (!self || !answer.toBool())
        co_return;
    // Read after the question, unlike in the forms, so it is the branch selected at the time of
    // the confirmation.
    const std::optional<qint64> sucursal = sucursalId();
    if (!sucursal)
        co_return;
    MesasViewModel& vm = m_shell.mesasViewModel();
    co_await vm.eliminarMesa(*sucursal, mesa.id);
}

QCoro::Task<> MesasScreen::_dialogoCrearZona() {
    const std::optional<qint64> sucursal = sucursalId();
    if (!sucursal)
        co_return;
    if (!MesasPermisos::of(m_shell.authViewModel().user()).crearZona()) {
        refuse(QStringLiteral("No tienes permisos para crear zonas."));
        co_return;
    }
    // Looked up before the form is created, so no dialog is left without an owner when there is no
    // host.
    ModalHost* host = ModalHost::of(this);
    if (!host)
        co_return;
    QPointer self(this);
    // The type has to match what ZonaFormDialog passes to done. The name arrives trimmed and not
    // empty, so it isn't checked again here.
    const std::optional<QString> nombre =
        co_await host->execFor<QString>(new ZonaFormDialog, ModalOptions::dialog(true));
    if (!self || !nombre)
        co_return;
    MesasViewModel& vm = m_shell.mesasViewModel();
    const QString n = *nombre;
    co_await vm.crearZona(n, *sucursal);
}

QCoro::Task<> MesasScreen::_confirmarEliminarZona(ZonaMesaModel zona) {
    // Checked before the question, so a user who may not delete zones gets the refusal instead of
    // a confirmation.
    if (!MesasPermisos::of(m_shell.authViewModel().user()).eliminarZona()) {
        refuse(QStringLiteral("No tienes permisos para eliminar zonas."));
        co_return;
    }
    QPointer self(this);
    // Works as in _eliminarMesa: just the second button answers true, and any other way out leaves
    // the zone alone.
    const QList<AlertButton> buttons = {
        {QStringLiteral("Cancelar"), false, QColor(), Theme::Slate500, QStringLiteral("eliminarZonaCancel")},
        {QStringLiteral("Eliminar Zona"), true, Theme::RedDark, Theme::White,
         QStringLiteral("eliminarZonaConfirm")}};
    const QString title = QStringLiteral("¿Eliminar Zona \"") + zona.nombre + QStringLiteral("\"?");
    const QString text =
        QStringLiteral("Las mesas asignadas a esta zona no se borrarán, pero quedarán sin zona asignada.");
    const QVariant answer = co_await AlertDialog::ask(this, title, text, buttons);
    if (!self || !answer.toBool())
        co_return;
    const std::optional<qint64> sucursal = sucursalId();
    if (!sucursal)
        co_return;
    MesasViewModel& vm = m_shell.mesasViewModel();
    // The zone's id comes from the copy taken when the coroutine started, so a different selection
    // in the sidebar meanwhile doesn't change which zone is deleted.
    co_await vm.eliminarZona(*sucursal, zona.id);
}

} // namespace orvia
