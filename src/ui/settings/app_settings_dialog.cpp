/*
 * Builds the settings panel over a controller that holds the state and does the work. The
 * constructor builds the widgets, connects the controller's changed signal to refresh and then
 * starts the initial load, so data arriving later reaches widgets that already exist. Tabs and
 * pages are linked by position alone. Work that waits, such as saving or asking before closing the
 * program, runs in coroutines that check after each wait whether the panel is still there. Notices
 * go to a snack bar host, which can outlast the panel.
 */
#include "ui/settings/app_settings_dialog.h"

#include "data/services/kitchen_printer_service.h"
#include "ui/common/back_office_icons.h"
#include "ui/common/painted_pixmap.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"
#include "ui/settings/app_settings_parts.h"
#include "ui/settings/settings_tab_dispositivo.h"
#include "ui/settings/settings_tab_grilla.h"
#include "ui/settings/settings_tab_impresora.h"
#include "ui/settings/settings_tab_servidor.h"
#include "ui/settings/settings_tab_sucursal.h"
#include "viewmodels/auth/auth_view_model.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace orvia {

// Only gathers the shell's services and delegates, so both constructors share one setup path.
AppSettingsDialog::AppSettingsDialog(Shell& shell, std::function<void()> onRefresh, QWidget* parent)
    : AppSettingsDialog(AppSettingsController::Services{&shell.storage(), &shell.device(), &shell.printer(),
                                                        &shell.authViewModel(), &shell.posViewModel(),
                                                        &shell.kitchen(), &shell.serverAddress()},
                        std::move(onRefresh), parent) {}

AppSettingsDialog::AppSettingsDialog(AppSettingsController::Services services,
                                     std::function<void()> onRefresh, QWidget* parent)
    : ModalDialog(parent), m_c(new AppSettingsController(std::move(services), std::move(onRefresh), this)) {
    setObjectName(QStringLiteral("appSettingsDialog"));
    setFixedWidth(kWidth);
    // Must come before refresh, which uses the tab widgets, the save button and the error label
    // without null checks.
    build();
    tellWhenGone(m_c);
    connect(m_c, &AppSettingsController::changed, this, &AppSettingsDialog::refresh);
    refresh();
    // Started last: a QCoro task runs at once up to its first suspension, so a change reported
    // during this call already finds the connection in place. Dropping the handle lets the load
    // run on.
    auto load = m_c->loadInitialData();
    Q_UNUSED(load);
}

// Returns null when the context has no modal host. The host is looked up first, so no dialog is
// created that nobody would own.
AppSettingsDialog* AppSettingsDialog::open(QWidget* context, Shell& shell, std::function<void()> onRefresh) {
    ModalHost* host = ModalHost::of(context);
    if (!host)
        return nullptr;
    auto* dialog = new AppSettingsDialog(shell, std::move(onRefresh));
    ModalOptions options = ModalOptions::dialog(true);
    options.maxHeightFraction = kMaxHeightFraction;
    host->open(dialog, options);
    return dialog;
}

QSize AppSettingsDialog::sizeHint() const {
    return {kWidth, 720};
}

void AppSettingsDialog::build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(buildHeader());

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("settingsTabBar"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->setFont(Theme::textFont(13, QFont::DemiBold));
    m_tabs->setStyleSheet(
        QStringLiteral("QTabBar::tab { background: transparent; color: %1; padding: 12px 6px; border: none;"
                       " border-bottom: 3px solid transparent; min-height: 22px; }"
                       "QTabBar::tab:selected { color: %2; border-bottom: 3px solid %3; }")
            .arg(settingsCss(Theme::Slate500), settingsCss(Theme::Navy), settingsCss(Theme::Amber)));
    // The order here must match the order of the addWidget calls on m_pages below, since only the
    // index joins a tab to its page: "Grilla Catálogo" is 2 in both. The tab number in a save
    // outcome uses the same index.
    for (const QString& t :
         {QStringLiteral("Dispositivo / Caja"), QStringLiteral("Impresora / POS"),
          QStringLiteral("Grilla Catálogo"), QStringLiteral("Sucursal"), QStringLiteral("Servidor")})
        m_tabs->addTab(t);
    col->addWidget(m_tabs);
    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(settingsCss(kSettingsCardBorder)));
    col->addWidget(rule);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("settingsPages"));
    // Two ways for a tab to report: a notice ready now, or a task that will yield one. Both
    // capture this, so they may be called only while the dialog lives.
    const SettingsNotices notices{[this](const std::optional<SettingsNotice>& n) { notify(n); },
                                  [this](QCoro::Task<std::optional<SettingsNotice>> wait) {
                                      auto run = notifyWhenDone(std::move(wait));
                                      Q_UNUSED(run);
                                  }};
    m_dispositivo = new SettingsTabDispositivo(&m_c->dispositivo(), &m_c->sucursal(), notices);
    m_impresora = new SettingsTabImpresora(m_c, notices);
    m_grilla = new SettingsTabGrilla(&m_c->grilla());
    m_sucursal = new SettingsTabSucursal(&m_c->sucursal());
    m_pages->addWidget(m_dispositivo);
    m_pages->addWidget(m_impresora);
    m_pages->addWidget(m_grilla);
    m_pages->addWidget(m_sucursal);
    // No member keeps this page, because refresh does not update it.
    m_pages->addWidget(new SettingsTabServidor(&m_c->servidor()));
    col->addWidget(m_pages, 1);
    // Connected after both sides are filled; each starts at index 0 by itself, so they agree
    // without a first signal.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("settingsActions"));
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(24, 10, 24, 18);
    row->setSpacing(10);
    // A till's full-screen program has no window frame to close it by: the administrator's way out.
    if (m_c->puedeCerrarAplicacion()) {
        auto* salir = new QPushButton(AppSettingsController::kCerrarAplicacion, bottom);
        salir->setObjectName(QStringLiteral("settingsCerrarAplicacion"));
        salir->setIcon(backOfficeIcon(BackOfficeIcon::Close, Theme::RedDark, 18));
        Theme::styleTextButton(salir, Theme::RedDark);
        connect(salir, &QPushButton::clicked, this, [this] {
            auto run = cerrarAplicacion();
            Q_UNUSED(run);
        });
        row->addWidget(salir);
    }
    // Starts empty; refresh fills it and shows it only while the controller holds a save error.
    m_saveError = settingsLabel(QString(), bottom, 13, QFont::DemiBold, Theme::RedDark,
                                QStringLiteral("settingsSaveError"));
    row->addWidget(m_saveError, 1);
    // Takes the free width only while there is no error to show.
    row->addStretch(0);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), bottom);
    cancel->setObjectName(QStringLiteral("settingsCancel"));
    Theme::styleTextButton(cancel, Theme::Slate500);
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    row->addWidget(cancel);
    m_save = new QPushButton(QStringLiteral("APLICAR Y GUARDAR"), bottom);
    m_save->setObjectName(QStringLiteral("settingsSave"));
    m_save->setFont(Theme::textFont(15, QFont::Bold));
    Theme::styleFilledButton(m_save, Theme::Navy, Theme::White);
    connect(m_save, &QPushButton::clicked, this, [this] {
        auto run = runSave();
        Q_UNUSED(run);
    });
    row->addWidget(m_save);
    col->addWidget(bottom);
}

// Asks for confirmation, then closes the window that holds the panel. The pointer to itself is
// taken before the wait because the dialog can be destroyed while the question is open.
QCoro::Task<> AppSettingsDialog::cerrarAplicacion() {
    QPointer self(this);
    QList<AlertButton> buttons;
    buttons.append(AlertButton{QStringLiteral("Cancelar"), QVariant(false), QColor(), Theme::Slate500,
                               QStringLiteral("cerrarAplicacionCancelar")});
    buttons.append(AlertButton{AppSettingsController::kCerrarAplicacion, QVariant(true), Theme::RedDark,
                               Theme::White, QStringLiteral("cerrarAplicacionConfirmar")});
    const QVariant v = co_await AlertDialog::ask(this, QStringLiteral("¿Cerrar la aplicación?"),
                                                 AppSettingsController::kCerrarAplicacionPregunta, buttons);
    // The null check comes first, as isDone is a call on this object. An invalid QVariant converts
    // to false, so only a clear yes goes on.
    if (!self || isDone() || !v.toBool())
        co_return;
    // The last window closing ends the program, as the window manager's close would.
    if (QWidget* w = window(); w && w != this)
        w->close();
}

// Returns a child of the dialog, which build places at the top of the column.
QWidget* AppSettingsDialog::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("settingsHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 20, 24, 12);
    row->setSpacing(14);
    auto* icon = new PlainLabel(header);
    icon->setFixedSize(48, 48);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(settingsGearIcon(28, Theme::White));
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(settingsCss(Theme::Navy)));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* title = new PlainLabel(QStringLiteral("PANEL DE CONFIGURACIÓN POS"), header);
    title->setObjectName(QStringLiteral("settingsTitle"));
    title->setFont(Theme::displayFont(26, 1));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(settingsCss(Theme::Navy)));
    titleRow->addWidget(title);
    auto* version = new PlainLabel(kVersion, header);
    version->setObjectName(QStringLiteral("settingsVersion"));
    version->setFont(Theme::textFont(11, QFont::Bold));
    version->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                               .arg(settingsCss(Theme::Primary), settingsCss(Theme::PrimaryContainer)));
    titleRow->addWidget(version, 0, Qt::AlignVCenter);
    // Takes the spare width, so the version pill stays next to the title and does not drift to the
    // right edge.
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(settingsLabel(QStringLiteral("Impresora USB/Red, Sucursal, Pantalla y Parámetros"),
                                   header, 13, QFont::Normal, Theme::Slate500,
                                   QStringLiteral("settingsSubtitle")));
    row->addLayout(texts, 1);
    return header;
}
// Copies the controller's state into the widgets. It runs once from the constructor and again on
// each changed signal, so it must stay repeatable and must not start work of its own.
void AppSettingsDialog::refresh() {
    m_dispositivo->refresh();
    m_grilla->refresh();
    m_sucursal->refresh();
    m_impresora->refresh();

    // The save.
    m_save->setEnabled(!m_c->isSaving());
    m_saveError->setText(m_c->saveError().value_or(QString()));
    m_saveError->setVisible(m_c->saveError().has_value());
}

void AppSettingsDialog::notify(const std::optional<SettingsNotice>& notice) {
    // An empty optional means there is nothing to tell, so callers can pass a result on unchecked.
    if (!notice)
        return;
    // Prefers the host remembered by runSave. Before the first save, or once that host is
    // destroyed, the QPointer is null and the host is looked up from the dialog.
    SnackBarHost* snacks = m_snacks ? m_snacks.data() : SnackBarHost::of(this);
    if (!snacks)
        return;
    SnackBar snack;
    snack.text = notice->text;
    snack.background = notice->background;
    snack.durationMs = notice->durationMs;
    snacks->show(snack);
}
// Takes the task by value so that it lives in this coroutine's frame for the whole wait. A result
// that arrives after the panel has closed is dropped.
QCoro::Task<> AppSettingsDialog::notifyWhenDone(QCoro::Task<std::optional<SettingsNotice>> wait) {
    QPointer self(this);
    const std::optional<SettingsNotice> n = co_await std::move(wait);
    if (!self || isDone())
        co_return;
    notify(n);
}

// Saves everything through the controller, then either leads the user to the tab at fault or
// closes the panel and shows the notice.
QCoro::Task<> AppSettingsDialog::runSave() {
    QPointer self(this);
    // The notices go on after the panel has closed.
    m_snacks = SnackBarHost::of(this);
    const AppSettingsController::SaveOutcome outcome = co_await m_c->guardarTodo();
    if (!self || isDone())
        co_return;
    using Kind = AppSettingsController::SaveOutcome::Kind;
    // A negative tab means the problem belongs to no single page, so the current one stays.
    // Otherwise the tab bar's signal turns the page too: 3 opens "Sucursal".
    if ((outcome.kind == Kind::Refused || outcome.kind == Kind::Failed) && outcome.tab >= 0)
        m_tabs->setCurrentIndex(outcome.tab);
    if (outcome.kind == Kind::Saved) {
        // Copied to a local before done(), since the dialog's members may not be usable after it.
        // From there on only this pointer and outcome are used, and both live in the coroutine's
        // frame.
        QPointer<SnackBarHost> snacks = m_snacks;
        done();
        if (snacks && outcome.notice) {
            SnackBar snack;
            snack.text = outcome.notice->text;
            snack.background = outcome.notice->background;
            snack.durationMs = outcome.notice->durationMs;
            snacks->show(snack);
        }
    }
}
} // namespace orvia
