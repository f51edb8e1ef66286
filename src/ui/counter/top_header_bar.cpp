/*
 * Draws the bar above the counter and keeps it matched to the branch, the cashier, the shift and
 * the window's size. build creates every widget once; after that applyLayout sets the sizes for
 * one of three width classes, and refresh sets the texts and visibility from the view models. Both
 * end by fitting the row, where the titles give up width before the tools scroll. Actions leave
 * the bar as signals to the screen, as calls to Shell, or as coroutines that check the bar still
 * exists after waiting. The current mode is held here for display only: a click asks for a change,
 * and the owner confirms it through setCurrentMode.
 */
#include "ui/counter/top_header_bar.h"

#include "core/config/app_config.h"
#include "core/utils/app_formatters.h"
#include "data/services/printer_service.h"
#include "ui/common/back_office_icons.h"
#include "ui/common/counter_icons.h"
#include "ui/common/elided_label.h"
#include "ui/common/fit_label.h"
#include "ui/common/grid_icons.h"
#include "ui/common/mesas_icons.h"
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/network_image.h"
#include "ui/common/pin_auth_dialog.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "ui/common/tool_strip.h"
#include "ui/common/turno_icons.h"
#include "ui/counter/generic_item_dialog.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/shift/turno_view_model.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

namespace {

// The first two limits are compared with the bar's width, the third with the height of the whole
// window.
constexpr int kCompactBelow = 1200;
constexpr int kVeryCompactBelow = 1000;
constexpr int kLowWindowBelow = 700;
constexpr int kTitlesLeast = 96; // the branch's name stays readable down to this width
const QString kVersion = QStringLiteral("1.0.11");

const QColor kHeaderNoConfigBackground = Theme::Navy;
const QColor kConfigFallback = Theme::HeaderFallback;
const QColor kVeil = Theme::HeaderVeil; // black at 45 %
const QColor kLightText = Theme::Slate50;
const QColor kSoftText = Theme::Slate300;
const QColor kToolFill = Theme::HeaderToolFill;
const QColor kShiftGreen = Theme::BrightGreen;
const QColor kLogoutRed = Theme::Red600;
const QColor kAccountsPurple = Theme::Violet600;

// Darkens the banner picture beneath the light texts. It lies between the banner and the content
// and lets the mouse through.
class Veil : public QWidget {
public:
    explicit Veil(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("headerVeil"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kVeil); }
};

// The terminal's own logo on a white disc, for a branch without a logo of its own.
QPixmap discLogo(int diameter) {
    // The pixmap has twice the pixels in each direction and says so through its ratio, so the
    // painting below uses logical units: a diameter of 44 gives an 88 by 88 pixmap drawn as 44 by
    // 44.
    const qreal dpr = 2.0;
    QPixmap pm(QSize(diameter, diameter) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(0, 0, diameter, diameter));
    const QImage logo(QStringLiteral(":/logo.png"));
    // If the resource does not load, the plain white disc is returned.
    if (!logo.isNull()) {
        // The logo takes 72 % of the disc and keeps its proportions. For a diameter of 44, inner
        // is 31 (31.68 cut down), and a square logo starts at (44 - 31) / 2 = 6.5 on both axes.
        const int inner = int(diameter * 0.72);
        const QSize fitted = logo.size().scaled(inner, inner, Qt::KeepAspectRatio);
        p.drawImage(QRectF((diameter - fitted.width()) / 2.0, (diameter - fitted.height()) / 2.0,
                           fitted.width(), fitted.height()),
                    logo);
    }
    return pm;
}

} // namespace

// The widgets are built before the signals are connected, since refresh writes to nearly all of
// them. The first layout is applied explicitly because resizeEvent calls applyLayout just when the
// width class changes.
TopHeaderBar::TopHeaderBar(Shell& shell, PosViewModel& pos, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_pos(pos) {
    setObjectName(QStringLiteral("topHeaderBar"));
    build();
    connect(&m_shell.authViewModel(), &AuthViewModel::changed, this, &TopHeaderBar::refresh);
    connect(&m_shell.turnoViewModel(), &TurnoViewModel::changed, this, &TopHeaderBar::refresh);
    connect(&m_pos, &PosViewModel::catalogChanged, this, &TopHeaderBar::refresh);
    m_layout = layoutFor(width());
    applyLayout();
    refresh();
}

// Limits belong to the wider class: 999 is very compact, 1000 and 1199 are compact, 1200 is wide.
TopHeaderBar::Layout TopHeaderBar::layoutFor(int width) {
    if (width < kVeryCompactBelow)
        return Layout::VeryCompact;
    if (width < kCompactBelow)
        return Layout::Compact;
    return Layout::Wide;
}

// A low window wins over the width class: at a height of 699 the bar is 56 in any layout, while
// from 700 on it is 64 when wide and 60 otherwise.
int TopHeaderBar::heightFor(int windowHeight, Layout layout) {
    if (windowHeight < kLowWindowBelow)
        return 56;
    return layout == Layout::Wide ? 64 : 60;
}

// Makes one square tool button without a parent; the layout it is added to adopts it. Callers set
// the icon and connect the click.
QToolButton* TopHeaderBar::toolButton(const QString& name, const QString& tooltip, const QColor& background) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setToolTip(plainToolTip(tooltip));
    b->setCursor(Qt::PointingHandCursor);
    // A click must not take the keyboard focus from the counter.
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(42, 42);
    // The disabled state repeats the normal fill, so the sync button keeps its look behind the
    // spinner. While pressed, the fill is 30 % lighter.
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 10px; padding: 0;"
                                    " min-width: 42px; max-width: 42px; min-height: 42px; max-height: 42px; }"
                                    "QToolButton:pressed { background: %2; }"
                                    "QToolButton:disabled { background: %1; }")
                         .arg(Theme::rgba(background), Theme::rgba(background.lighter(130))));
    return b;
}

// The order of creation is the stacking order: banner at the back, veil over it, content on top.
// These three are in no layout; resizeEvent stretches them over the whole bar.
void TopHeaderBar::build() {
    m_banner = new NetworkImage(this);
    m_banner->setLoader(&m_shell.pictures());
    m_banner->setObjectName(QStringLiteral("headerBanner"));
    m_banner->setFit(NetworkImage::Fit::Cover);
    m_banner->setOpacity(0.85);
    m_banner->setSpinnerVisible(false);
    m_banner->setPlaceholderColor(QColor());
    m_banner->setErrorPixmap(QPixmap());
    m_banner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_veil = new Veil(this);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("headerContent"));
    auto* row = new QHBoxLayout(m_content);
    row->setSpacing(12);

    buildIdentity(row);
    buildModeSwitch(row);

    m_generic = new QPushButton(m_content);
    m_generic->setObjectName(QStringLiteral("genericItemButton"));
    m_generic->setFont(Theme::textFont(14, QFont::Bold));
    m_generic->setFocusPolicy(Qt::NoFocus);
    // applyLayout reads this property to rebuild the button's style sheet for each layout, so a
    // button styled there must carry it.
    m_generic->setProperty("fill", Theme::Teal);
    m_generic->setCursor(Qt::PointingHandCursor);
    connect(m_generic, &QPushButton::clicked, this, &TopHeaderBar::openGenericItem);
    row->addWidget(m_generic, 0, Qt::AlignVCenter);

    // Created without a parent; the ToolStrip below receives it once all the tool groups are in.
    auto* tools = new QWidget;
    tools->setObjectName(QStringLiteral("headerTools"));
    auto* t = new QHBoxLayout(tools);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(8);

    buildShiftBadge(tools, t);
    buildDrawerAndMenu(t);
    buildBackOfficeButtons(t);
    buildSessionButtons(t);

    m_toolsScroll = new ToolStrip(tools, m_content);
    m_toolsScroll->setObjectName(QStringLiteral("headerToolsScroll"));
    // The stretch hands the tools the width left over by the other items, whose titles are held to
    // a fixed width by fitTitles.
    row->addWidget(m_toolsScroll, 1);
}

// Two logo widgets sit side by side in the row, one for the branch's picture and one for the
// built-in disc; refresh shows exactly one of them.
void TopHeaderBar::buildIdentity(QHBoxLayout* row) {
    m_logo = new NetworkImage(m_content);
    m_logo->setLoader(&m_shell.pictures());
    m_logo->setObjectName(QStringLiteral("headerLogo"));
    m_logo->setCircular(true);
    m_logo->setFit(NetworkImage::Fit::Cover);
    m_logo->setSpinnerColor(kLightText);
    m_logo->setFallbackImage(QImage(QStringLiteral(":/logo.png")));
    row->addWidget(m_logo, 0, Qt::AlignVCenter);
    m_appLogo = new PlainLabel(m_content);
    m_appLogo->setObjectName(QStringLiteral("headerAppLogo"));
    row->addWidget(m_appLogo, 0, Qt::AlignVCenter);

    // The branch and the cashier give up width first, cut with "…", so the tools keep theirs.
    m_titles = new QWidget(m_content);
    m_titles->setObjectName(QStringLiteral("headerTitles"));
    auto* titles = new QVBoxLayout(m_titles);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(1);
    titles->addStretch(1);
    auto* title = new FitLabel(QString(), m_titles);
    title->setObjectName(QStringLiteral("headerTitle"));
    title->setColor(kLightText);
    title->setMaxLines(1);
    titles->addWidget(title);
    m_cashierRow = new QWidget(m_titles);
    m_cashierRow->setObjectName(QStringLiteral("headerCashierRow"));
    auto* c = new QHBoxLayout(m_cashierRow);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(4);
    auto* person = new PlainLabel(m_cashierRow);
    person->setPixmap(counterIcon(CounterIcon::Person, kSoftText, 14).pixmap(14, 14));
    c->addWidget(person);
    m_cashier = new ElidedLabel(m_cashierRow);
    m_cashier->setObjectName(QStringLiteral("headerCashier"));
    m_cashier->setFont(Theme::textFont(12, QFont::Medium));
    m_cashier->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(kSoftText)));
    c->addWidget(m_cashier, 1);
    titles->addWidget(m_cashierRow);
    titles->addStretch(1);
    // No stretch here, because fitTitles computes this widget's width and sets it directly.
    row->addWidget(m_titles, 0);
    m_title = title;
}

void TopHeaderBar::buildModeSwitch(QHBoxLayout* row) {
    // The counter / tables switch, offered where the branch has tables.
    m_modeSwitch = new QFrame(m_content);
    m_modeSwitch->setObjectName(QStringLiteral("modeSwitch"));
    m_modeSwitch->setStyleSheet(
        QStringLiteral("QFrame#modeSwitch { background: rgba(0, 0, 0, 90); border-radius: 12px; }"));
    auto* ms = new QHBoxLayout(m_modeSwitch);
    ms->setContentsMargins(4, 4, 4, 4);
    ms->setSpacing(2);
    // Both halves are built alike. A click just emits modeChanged; the highlight moves when the
    // owner answers with setCurrentMode.
    auto segment = [this](const QString& name, ModoPantalla mode) {
        auto* b = new QPushButton(m_modeSwitch);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(Theme::textFont(12, QFont::Black));
        b->setMinimumHeight(34);
        connect(b, &QPushButton::clicked, this, [this, mode] { emit modeChanged(mode); });
        return b;
    };
    m_modeRetail = segment(QStringLiteral("modeRetailButton"), ModoPantalla::Retail);
    m_modeMesas = segment(QStringLiteral("modeMesasButton"), ModoPantalla::Mesas);
    ms->addWidget(m_modeRetail);
    ms->addWidget(m_modeMesas);
    row->addWidget(m_modeSwitch, 0, Qt::AlignVCenter);
}

// The badge is built without a text. refresh writes the shift's number into it and shows it while
// a shift is open.
void TopHeaderBar::buildShiftBadge(QWidget* tools, QHBoxLayout* t) {
    m_shiftBadge = new QFrame(tools);
    m_shiftBadge->setObjectName(QStringLiteral("shiftBadge"));
    m_shiftBadge->setStyleSheet(QStringLiteral("QFrame#shiftBadge { background: %1; border-radius: 14px; }")
                                    .arg(Theme::rgba(kShiftGreen)));
    auto* sb = new QHBoxLayout(m_shiftBadge);
    sb->setContentsMargins(10, 5, 12, 5);
    sb->setSpacing(6);
    auto* dot = new PlainLabel(m_shiftBadge);
    dot->setFixedSize(8, 8);
    // A radius of 4 on an 8 px square makes the dot round.
    dot->setStyleSheet(QStringLiteral("background: white; border-radius: 4px;"));
    sb->addWidget(dot);
    m_shiftBadgeText = new PlainLabel(m_shiftBadge);
    m_shiftBadgeText->setObjectName(QStringLiteral("shiftBadgeText"));
    m_shiftBadgeText->setFont(Theme::textFont(12, QFont::Bold));
    m_shiftBadgeText->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    sb->addWidget(m_shiftBadgeText);
    t->addWidget(m_shiftBadge, 0, Qt::AlignVCenter);
}

// The cash drawer button is there while a shift is open. The menu button appears in the very
// compact layout, where it stands in for tools that no longer fit the bar.
void TopHeaderBar::buildDrawerAndMenu(QHBoxLayout* t) {
    m_drawer = toolButton(QStringLiteral("drawerButton"), QStringLiteral("Abrir Gaveta RJ11"), kToolFill);
    m_drawer->setIcon(counterIcon(CounterIcon::Drawer, kLightText, 22));
    connect(m_drawer, &QToolButton::clicked, this, [this] {
        auto run = openDrawer();
        Q_UNUSED(run);
    });
    t->addWidget(m_drawer);

    m_menuButton =
        toolButton(QStringLiteral("toolsMenuButton"), QStringLiteral("Más herramientas de caja"), kToolFill);
    m_menuButton->setIcon(counterIcon(CounterIcon::MoreVert, kLightText, 22));
    connect(m_menuButton, &QToolButton::clicked, this, &TopHeaderBar::showToolsMenu);
    t->addWidget(m_menuButton);
    buildToolsMenu();
}

// The final order comes from where each entry is inserted, not from the order of the code. Sync is
// added first, petty cash goes before it, history before petty cash, accounts before sync, and
// settings at the end: history, petty cash, accounts, sync, settings. Moving one insertion can
// change what the others are placed against.
void TopHeaderBar::buildToolsMenu() {
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("toolsMenu"));
    // The history (behind a staff PIN), petty cash, accounts and settings entries join here, in
    // that order around the sync, as their dialogs are built.
    QAction* sync = m_menu->addAction(counterIcon(CounterIcon::Sync, Theme::Navy, 20),
                                      QStringLiteral("Sincronizar Catálogo"));
    sync->setObjectName(QStringLiteral("menuSync"));
    m_menuMovimientos = new QAction(turnoIcon(TurnoIcon::PettyCash, Theme::Navy, 20),
                                    QStringLiteral("Movimientos Caja Chica"), m_menu);
    m_menuMovimientos->setObjectName(QStringLiteral("menuMovimientos"));
    m_menuMovimientos->setData(QStringLiteral("movimientos"));
    m_menu->insertAction(sync, m_menuMovimientos);
    connect(m_menuMovimientos, &QAction::triggered, this, &TopHeaderBar::openMovimientoCaja);
    sync->setData(QStringLiteral("sync"));
    connect(sync, &QAction::triggered, this, [this] {
        auto run = handleSync();
        Q_UNUSED(run);
    });
    m_menuHistory = new QAction(backOfficeIcon(BackOfficeIcon::History, Theme::Navy, 20),
                                QStringLiteral("Historial de Ventas (PIN)"), m_menu);
    m_menuHistory->setObjectName(QStringLiteral("menuHistorial"));
    m_menuHistory->setData(QStringLiteral("historial"));
    connect(m_menuHistory, &QAction::triggered, this, [this] {
        auto run = openHistory();
        Q_UNUSED(run);
    });
    m_menu->insertAction(m_menuMovimientos, m_menuHistory);
    m_menuCuentas = new QAction(backOfficeIcon(BackOfficeIcon::Accounts, Theme::Navy, 20),
                                QStringLiteral("Cuentas Corrientes / Fiados"), m_menu);
    m_menuCuentas->setObjectName(QStringLiteral("menuCuentas"));
    m_menuCuentas->setData(QStringLiteral("cuentas"));
    connect(m_menuCuentas, &QAction::triggered, this, &TopHeaderBar::openCuentas);
    m_menu->insertAction(sync, m_menuCuentas);
    QAction* settings = m_menu->addAction(QIcon(settingsGearIcon(20, Theme::Navy)),
                                          QStringLiteral("Configuración del Sistema"));
    settings->setObjectName(QStringLiteral("menuSettings"));
    settings->setData(QStringLiteral("settings"));
    connect(settings, &QAction::triggered, this, &TopHeaderBar::openSettings);
}

// Opening and closing the shift both report back through refreshRequested, on which the screen
// reruns its load. Visibility is not decided here but in refresh, from the branch's modules and
// the shift.
void TopHeaderBar::buildBackOfficeButtons(QHBoxLayout* t) {
    m_pettyCash = toolButton(QStringLiteral("pettyCashButton"),
                             QStringLiteral("Movimiento de Caja Chica (Retiro/Ingreso)"), kToolFill);
    m_pettyCash->setIcon(turnoIcon(TurnoIcon::PettyCash, kLightText, 22));
    connect(m_pettyCash, &QToolButton::clicked, this, &TopHeaderBar::openMovimientoCaja);
    t->addWidget(m_pettyCash);

    m_cuentas = toolButton(QStringLiteral("cuentasButton"), QStringLiteral("Cuentas Corrientes & Fiados"),
                           kAccountsPurple);
    m_cuentas->setIcon(backOfficeIcon(BackOfficeIcon::Accounts, Theme::White, 22));
    connect(m_cuentas, &QToolButton::clicked, this, &TopHeaderBar::openCuentas);
    t->addWidget(m_cuentas);

    m_cierreZ = shiftButton(QStringLiteral("cierreZButton"), QStringLiteral("CIERRE Z"), kLogoutRed);
    connect(m_cierreZ, &QPushButton::clicked, this, [this] {
        // The callback runs when the shift dialog is done, by which time the bar may have been
        // destroyed, so it holds a guarded pointer instead of this.
        m_shell.openShiftClose([self = QPointer(this)] {
            if (self)
                emit self->refreshRequested();
        });
    });
    t->addWidget(m_cierreZ, 0, Qt::AlignVCenter);
    m_abrirCaja = shiftButton(QStringLiteral("abrirCajaButton"), QStringLiteral("ABRIR CAJA"), kShiftGreen);
    m_abrirCaja->setIcon(turnoIcon(TurnoIcon::LockOpen, Theme::White, 18));
    connect(m_abrirCaja, &QPushButton::clicked, this, [this] {
        m_shell.openShiftOpening(
            [self = QPointer(this)] {
                if (self)
                    emit self->refreshRequested();
            },
            true);
    });
    t->addWidget(m_abrirCaja, 0, Qt::AlignVCenter);

    m_history = toolButton(QStringLiteral("historyButton"),
                           QStringLiteral("Historial de Ventas (Reimprimir / Anular)"), kToolFill);
    m_history->setIcon(backOfficeIcon(BackOfficeIcon::History, kLightText, 22));
    connect(m_history, &QToolButton::clicked, this, [this] {
        auto run = openHistory();
        Q_UNUSED(run);
    });
    t->addWidget(m_history);

    m_settings = toolButton(QStringLiteral("settingsButton"), QStringLiteral("Configuración"), kToolFill);
    m_settings->setIcon(QIcon(settingsGearIcon(22, kLightText)));
    connect(m_settings, &QToolButton::clicked, this, &TopHeaderBar::openSettings);
    t->addWidget(m_settings);
}

void TopHeaderBar::buildSessionButtons(QHBoxLayout* t) {
    m_sync = toolButton(QStringLiteral("syncButton"), QStringLiteral("Sincronizar Datos"), kToolFill);
    m_sync->setIcon(counterIcon(CounterIcon::Sync, kLightText, 22));
    m_syncSpinner = new Spinner(m_sync, 20, kLightText, 2.5);
    m_syncSpinner->setObjectName(QStringLiteral("syncSpinner"));
    // The button already has its fixed size, so the spinner can be centred by hand: (42 - 20) / 2
    // = 11 on both axes.
    m_syncSpinner->move((m_sync->width() - 20) / 2, (m_sync->height() - 20) / 2);
    m_syncSpinner->hide();
    connect(m_sync, &QToolButton::clicked, this, [this] {
        auto run = handleSync();
        Q_UNUSED(run);
    });
    t->addWidget(m_sync);

    m_logout = toolButton(QStringLiteral("logoutButton"), QStringLiteral("Cerrar Sesión"), kLogoutRed);
    m_logout->setIcon(counterIcon(CounterIcon::Logout, Theme::White, 22));
    connect(m_logout, &QToolButton::clicked, this, [this] {
        auto run = confirmLogout();
        Q_UNUSED(run);
    });
    t->addWidget(m_logout);
}

// Stores and shows the mode without emitting modeChanged, so the screen can call it from its
// handler of that signal without a loop.
void TopHeaderBar::setCurrentMode(ModoPantalla mode) {
    m_mode = mode;
    refreshModeSwitch();
}

// Redraws both halves from the mode, the layout and the branch's configuration. Without a
// configuration, or with its tables module off, the switch is hidden.
void TopHeaderBar::refreshModeSwitch() {
    const std::optional<ConfigModel>& config = m_pos.config();
    m_modeSwitch->setVisible(config && config->moduloMesas);
    // Qt reads a single ampersand in a button's text as a shortcut mark; the doubled one shows as
    // one.
    m_modeMesas->setText(compact() ? QStringLiteral("MESAS") : QStringLiteral("SALÓN && MESAS"));
    m_modeRetail->setText(QStringLiteral("MOSTRADOR"));
    const bool mesas = m_mode == ModoPantalla::Mesas;
    const int padding = compact() ? 8 : 12;
    const auto style = [padding](QPushButton* b, bool selected, const QIcon& icon) {
        b->setIcon(icon);
        b->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 9px;"
                           " padding: 0 %3px; }")
                .arg(selected ? QStringLiteral("white") : QStringLiteral("transparent"),
                     Theme::rgba(selected ? Theme::Navy : kLightText))
                .arg(padding));
    };
    style(m_modeRetail, !mesas,
          counterIcon(CounterIcon::CashRegister, !mesas ? Theme::Navy : kLightText, 18));
    style(m_modeMesas, mesas, mesasIcon(MesasIcon::Table, mesas ? Theme::Navy : kLightText, 18));
}

// The one place that turns the state of the view models into texts and visibility. It runs on each
// change of the session, the shift or the catalogue and at the end of applyLayout, so it may be
// called at any time and must not rely on which of them changed.
void TopHeaderBar::refresh() {
    const std::optional<ConfigModel>& config = m_pos.config();
    AuthViewModel& auth = m_shell.authViewModel();
    TurnoViewModel& turno = m_shell.turnoViewModel();

    // A missing or empty banner name gives an empty URL, which also drops the picture of a
    // previously selected branch.
    m_banner->setUrl(config && config->banner && !config->banner->isEmpty()
                         ? QUrl(m_shell.serverAddress().getBannerUrl(config->banner))
                         : QUrl());
    // Decides between the two logo widgets; one is visible exactly when the other is not.
    const bool ownLogo = config && config->logo && !config->logo->isEmpty();
    m_logo->setVisible(ownLogo);
    m_appLogo->setVisible(!ownLogo);
    m_logo->setUrl(ownLogo ? QUrl(m_shell.serverAddress().getLogoUrl(config->logo)) : QUrl());

    m_title->setText(auth.selectedSucursal() ? auth.selectedSucursal()->nombre.toUpper()
                                             : QStringLiteral("ORVIA POS"));
    const QString user =
        auth.user() && !auth.user()->name.isEmpty() ? auth.user()->name : QStringLiteral("Usuario");
    m_cashier->setText(QStringLiteral("Cajero: ") + user + QStringLiteral(" • v") + kVersion);
    refreshModeSwitch();

    const bool shiftTools = config && config->moduloTurnos;
    // open implies a loaded configuration with the shift module on. The lines below rely on that
    // when they read config and the shift without testing them again.
    const bool open = shiftTools && turno.hasTurnoActivo();
    m_shiftBadge->setVisible(open);
    m_drawer->setVisible(open);
    // In the very compact layout the button gives way to its menu entry, which follows the shift
    // alone. Accounts are handled the same way, with the credit module as a further condition.
    m_pettyCash->setVisible(open && m_layout != Layout::VeryCompact);
    m_menuMovimientos->setVisible(open);
    m_cierreZ->setVisible(open);
    // Offered only once the server has said no shift is open: a check that failed proves nothing.
    m_abrirCaja->setVisible(shiftTools && turno.sinTurnoAbierto());
    const bool credito = open && config->moduloCredito;
    m_cuentas->setVisible(credito && m_layout != Layout::VeryCompact);
    m_history->setVisible(m_layout != Layout::VeryCompact);
    m_menuCuentas->setVisible(credito);
    if (open) {
        // For shift 57 the badge reads "#57" when very compact, "#57 ABIERTO" when compact and
        // "TURNO #57 ABIERTO" when wide. The very compact case has to be tested first.
        const QString id = QString::number(turno.turno()->id);
        m_shiftBadgeText->setText(m_layout == Layout::VeryCompact ? QStringLiteral("#") + id
                                  : compact() ? QStringLiteral("#") + id + QStringLiteral(" ABIERTO")
                                              : QStringLiteral("TURNO #") + id + QStringLiteral(" ABIERTO"));
    }
    // Shown, hidden and reworded items change the width the row needs, so the fitting comes after
    // all of them.
    fitTools();
    update();
}

// Sets every size that depends on the width class. m_layout must hold the new class before the
// call, and refresh comes last because several texts and visibilities depend on the class as well.
void TopHeaderBar::applyLayout() {
    const bool small = compact();
    const int side = small ? 10 : 14;
    m_content->layout()->setContentsMargins(side, 0, side, 0);
    const int logo = small ? 38 : 46;
    m_logo->setFixedSize(logo, logo);
    // The picture is decoded at the size it is shown in, so this has to follow the widget's size.
    m_logo->setDecodeSize(QSize(logo, logo));
    const int disc = small ? 38 : 44;
    m_appLogo->setFixedSize(disc, disc);
    m_appLogo->setPixmap(discLogo(disc));
    QFont titleFont = Theme::displayFont(small ? 15 : 18, 0.8);
    m_title->setFont(titleFont);
    // Both ends of the range are equal, so the title keeps one size per layout.
    m_title->setPixelSizeRange(small ? 15 : 18, small ? 15 : 18);
    m_title->setMaximumWidth(small ? 220 : 320);
    m_cashierRow->setVisible(m_layout != Layout::VeryCompact);
    m_generic->setText(small ? QStringLiteral("+ Varios") : QStringLiteral("+ Venta Libre / Varios"));
    // Tighter gaps and paddings in the compact layouts, so that at 1024 the whole row fits.
    static_cast<QHBoxLayout*>(m_content->layout())->setSpacing(small ? 8 : 12);
    m_toolsScroll->widget()->layout()->setSpacing(small ? 6 : 8);
    const int pad = small ? 10 : 14;
    // The padding depends on the layout, so the whole style sheet is rebuilt from each button's
    // stored fill. Buttons left out of this list would stay without the filled style.
    for (QPushButton* b : {m_generic, m_cierreZ, m_abrirCaja})
        b->setStyleSheet(Theme::filledButtonStyle(b->property("fill").value<QColor>(), Theme::White, 10) +
                         QStringLiteral("QPushButton { padding: 6px %1px; min-height: %2px; }")
                             .arg(pad)
                             .arg(b == m_generic ? 28 : 30));
    const bool veryCompact = m_layout == Layout::VeryCompact;
    // The menu and the direct sync and settings buttons replace each other, so both actions can be
    // reached in every layout.
    m_menuButton->setVisible(veryCompact);
    m_sync->setVisible(!veryCompact);
    m_settings->setVisible(!veryCompact);
    followWindow();
    refresh();
}

// The height follows the top-level window, not the bar itself: a window 680 high gives 56 whatever
// the width.
void TopHeaderBar::followWindow() {
    const int windowHeight = window() ? window()->height() : height();
    setFixedHeight(heightFor(windowHeight, m_layout));
}

// Stretches the three layers over the bar and then sees whether the new width falls in another
// class.
void TopHeaderBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_banner->setGeometry(rect());
    m_banner->setDecodeSize(size());
    m_veil->setGeometry(rect());
    m_content->setGeometry(rect());
    const Layout next = layoutFor(width());
    // The class depends on the width alone, so the height that applyLayout fixes does not start
    // another round here. Within the same class, sharing out the titles' width again is enough.
    if (next != m_layout) {
        m_layout = next;
        applyLayout();
    } else {
        fitTitles();
    }
}

void TopHeaderBar::paintEvent(QPaintEvent*) {
    // Painted beneath the banner: the branch's own colour, a fallback if its hex text cannot be
    // read, or navy while no configuration is loaded.
    QPainter p(this);
    const std::optional<ConfigModel>& config = m_pos.config();
    p.fillRect(rect(), config ? AppFormatters::hexToColor(config->backGroundColorHex, kConfigFallback)
                              : kHeaderNoConfigBackground);
}

// The final top-level window is known once the bar is shown in it, so the watch on its size is set
// up here and moved if the bar has changed windows since.
void TopHeaderBar::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (window() != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        // A bar that is its own window gets no filter on itself.
        if (m_window != this)
            m_window->installEventFilter(this);
    }
    followWindow();
}

bool TopHeaderBar::eventFilter(QObject* watched, QEvent* event) {
    // The window can change height without the bar being resized, so resizeEvent alone would miss
    // the low-window limit.
    if (watched == m_window && event->type() == QEvent::Resize)
        followWindow();
    return QWidget::eventFilter(watched, event);
}

void TopHeaderBar::showToolsMenu() {
    // popup returns at once, unlike exec, so no nested event loop runs. The menu opens at the
    // button's lower left corner.
    m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}

// Reloads the branches, then the selected branch's catalogue, then its shift, and finally asks the
// screen for its own refresh. The bar or the branch may change during each wait, so both are
// checked again before a result is shown.
QCoro::Task<> TopHeaderBar::handleSync() {
    // The button is off while a sync runs; the menu entry may start another alongside it.
    QPointer self(this);
    AuthViewModel* auth = &m_shell.authViewModel();
    TurnoViewModel* turno = &m_shell.turnoViewModel();
    PosViewModel* pos = &m_pos;
    // A counter and not a flag, because runs can overlap: with two runs it goes 1, 2, 1, 0, and
    // the button comes back after the last one ends.
    ++m_syncsRunning;
    showSyncing();
    try {
        co_await auth->loadSucursales();
        bool catalogOk = true;
        // Another branch chosen meanwhile is loaded by its own run: nothing of this one is applied.
        bool stillOurs = bool(self);
        // Read after the branches have been reloaded. With none selected, the catalogue and shift
        // steps are skipped.
        if (self && auth->selectedSucursal()) {
            const qint64 id = auth->selectedSucursal()->id;
            const auto sameBranch = [&] {
                return self && auth->selectedSucursal() && auth->selectedSucursal()->id == id;
            };
            // A failed catalogue does not stop the shift check; the result just selects the notice
            // shown at the end.
            catalogOk = co_await pos->loadCatalog(id);
            stillOurs = sameBranch();
            if (stillOurs)
                co_await turno->verificarTurnoActivo(id);
            stillOurs = sameBranch();
        }
        if (stillOurs) {
            // The screen answers with initData, which also offers to open a shift when the branch
            // has none.
            emit refreshRequested();
            SnackBarHost* snacks = SnackBarHost::of(this);
            if (catalogOk) {
                SnackBar snack;
                snack.text = QStringLiteral("¡Datos y catálogo sincronizados con éxito!");
                snack.background = kShiftGreen;
                snack.durationMs = 2000;
                snack.icon = gridIcon(GridIcon::Check, Theme::White, 22);
                snacks->show(snack);
            } else {
                snacks->show(QStringLiteral("Error al cargar catálogo."), Theme::RedDark, 4000);
            }
        }
    } catch (const std::exception& e) {
        // Failures end in this notice, so control reaches the lines below and the counter is
        // lowered after an error too. Otherwise the sync button would stay disabled.
        if (self)
            SnackBarHost::of(this)->show(
                QStringLiteral("Error al sincronizar: ") + QString::fromUtf8(e.what()), Theme::RedDark, 4000);
    }
    if (!self)
        co_return;
    --m_syncsRunning;
    showSyncing();
}

// The strip is fitted first, because fitTitles reads the width of the tools.
void TopHeaderBar::fitTools() {
    m_toolsScroll->fitTools();
    fitTitles();
}

// Gives the titles what remains once the margins, gaps, fixed items and tools are served. In a
// 1024 px compact bar with 20 of margins, five visible items (4 gaps of 8), 400 of fixed items and
// 420 of tools, room is 1024 - 20 - 400 - 32 - 420 = 152. A natural width of 200 is then cut to
// 152. With 500 of tools, room falls to 72, the titles stop at 96 and the strip has to make do
// with less.
void TopHeaderBar::fitTitles() {
    // The tools take what the fixed part leaves; the titles give up width before the tools scroll.
    auto* row = static_cast<QHBoxLayout*>(m_content->layout());
    const QMargins margins = row->contentsMargins();
    int others = 0;
    int shown = 0;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        // Hidden widgets count as empty and take neither width nor a gap, so the mode switch costs
        // nothing in branches without tables.
        if (item->isEmpty())
            continue;
        ++shown;
        if (item->widget() != m_titles && item->widget() != m_toolsScroll)
            others += item->sizeHint().width();
    }
    const int room = m_content->width() - margins.left() - margins.right() - others -
                     row->spacing() * std::max(0, shown - 1) - m_toolsScroll->toolsWidth();
    // The hint comes from the layout inside the titles, so the width fixed by an earlier call does
    // not feed back into it.
    const int natural = m_titles->sizeHint().width();
    // The inner min keeps the lower bound from exceeding the upper one, which std::clamp requires:
    // titles that need just 80 px give the bounds 80 and 80, not 96 and 80.
    m_titles->setFixedWidth(std::clamp(room, std::min(natural, kTitlesLeast), natural));
}

// Shows the state of m_syncsRunning. The icon is taken away while syncing because the spinner sits
// in the same place on the button.
void TopHeaderBar::showSyncing() {
    const bool syncing = isSyncing();
    m_sync->setEnabled(!syncing);
    m_sync->setIcon(syncing ? QIcon() : counterIcon(CounterIcon::Sync, kLightText, 22));
    m_syncSpinner->setVisible(syncing);
    fitTools();
}

// Waits for the printer service to report whether the drawer opened and shows that for one second.
// If the bar is gone by then, nothing is shown.
QCoro::Task<> TopHeaderBar::openDrawer() {
    QPointer self(this);
    const bool opened = co_await m_shell.printer().abrirGavetaDinero();
    if (!self)
        co_return;
    SnackBarHost::of(this)->show(opened ? QStringLiteral("Gaveta abierta.")
                                        : QStringLiteral("No se pudo abrir la gaveta."),
                                 opened ? kShiftGreen : Theme::RedDark, 1000);
}

// Asks first, then logs out and moves on to the page that Shell names. Cancelling, or closing
// without an answer, leaves the session as it is.
QCoro::Task<> TopHeaderBar::confirmLogout() {
    // The alert's barrier keeps further taps off the bar while it asks; the guard covers the logout.
    if (m_loggingOut)
        co_return;
    QPointer self(this);
    QList<AlertButton> buttons;
    buttons << AlertButton{QStringLiteral("Cancelar"), false, QColor(), Theme::Slate500,
                           QStringLiteral("logoutCancel")}
            << AlertButton{QStringLiteral("Cerrar Sesión"), true, kLogoutRed, Theme::White,
                           QStringLiteral("logoutConfirm")};
    const QVariant answer =
        co_await AlertDialog::ask(this, QStringLiteral("¿Cerrar sesión?"),
                                  QStringLiteral("Se cerrará la sesión actual en este terminal."), buttons);
    // The flag is tested again because another logout may have begun while this alert was waiting.
    if (!self || !answer.toBool() || m_loggingOut)
        co_return;
    // Set before the await, so that a second call during the logout returns at the top. It is not
    // cleared here, since the navigator leaves for another page afterwards.
    m_loggingOut = true;
    Shell& shell = m_shell;
    co_await shell.authViewModel().logout();
    if (!self)
        co_return;
    shell.navigator().clearTo(shell.pageAfterLogout());
}

// Makes a button for opening or closing the shift, without a parent or a fill style. The colour is
// stored in the fill property, from which applyLayout builds the style sheet.
QPushButton* TopHeaderBar::shiftButton(const QString& name, const QString& text, const QColor& background) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setFont(Theme::textFont(13, QFont::Bold));
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(18, 18));
    b->setProperty("fill", background);
    return b;
}

void TopHeaderBar::openMovimientoCaja() {
    m_shell.openCashMovement();
}

// The PIN dialog yields a staff member or nothing, and nothing opens no history. The member is
// used as proof of the PIN and is not passed on.
QCoro::Task<> TopHeaderBar::openHistory() {
    QPointer self(this);
    Shell& shell = m_shell;
    const std::optional<MozoModel> mozo = co_await PinAuthDialog::show(
        this, &shell.mesasViewModel(), &shell.authViewModel(), QStringLiteral("Historial de Ventas"),
        QStringLiteral("Ingrese su PIN para revisar ventas de la sucursal"));
    if (!self || !mozo)
        co_return;
    shell.openSalesHistory();
}

void TopHeaderBar::openCuentas() {
    m_shell.openAccounts();
}

void TopHeaderBar::openGenericItem() {
    PosViewModel* pos = &m_pos;
    // The view model, not the bar, is the connection's context, and the lambda captures nothing of
    // the bar, so a confirmed item reaches the cart even if the bar has been replaced meanwhile.
    // If no dialog is returned, nothing is connected.
    if (auto* dialog = GenericItemDialog::open(m_shell.navigator()))
        connect(dialog, &GenericItemDialog::confirmed, pos, [pos](const GenericItem& item) {
            pos->addGenericItemToCart(item.descripcion, item.unidadMedida, item.cantidad, item.precio);
        });
}

void TopHeaderBar::openSettings() {
    // No PIN: the settings are the terminal's own. The refresh runs only while the bar is there.
    QPointer self(this);
    m_shell.openSettings(this, [self] {
        if (self)
            emit self->refreshRequested();
    });
}

} // namespace orvia
