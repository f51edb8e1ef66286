#pragma once

// The terminal's settings panel: device name and registration, receipt printer and kitchen printer
// tests, grid columns, working branch and server address. It puts one widget per tab over its
// controller, with the save below them; the controller does the work.

#include "ui/common/modal_host.h"
#include "viewmodels/settings/app_settings_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace orvia {

class SettingsTabDispositivo;
class SettingsTabGrilla;
class SettingsTabImpresora;
class SettingsTabSucursal;
class Shell;
class SnackBarHost;

class AppSettingsDialog : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 740;
    static constexpr qreal kMaxHeightFraction = 0.9;
    static inline const QString kVersion = QStringLiteral("v1.0.11");

    AppSettingsDialog(Shell& shell, std::function<void()> onRefresh, QWidget* parent = nullptr);
    // As above, with the services given (the kitchen tests' service among them).
    AppSettingsDialog(AppSettingsController::Services services, std::function<void()> onRefresh,
                      QWidget* parent = nullptr);

    // Shows the panel over the window of `context` without waiting for it; a tap outside closes it.
    static AppSettingsDialog* open(QWidget* context, Shell& shell, std::function<void()> onRefresh);

    AppSettingsController* controller() const { return m_c; }
    // The settings cog, also on the header's button and menu entry.
    QSize sizeHint() const override;
    // One height for every tab: the pages scroll inside it.
    bool hasHeightForWidth() const override { return false; }

private:
    void build();
    QWidget* buildHeader();
    void refresh();
    void notify(const std::optional<SettingsNotice>& notice);
    QCoro::Task<> notifyWhenDone(QCoro::Task<std::optional<SettingsNotice>> wait);
    QCoro::Task<> runSave();
    QCoro::Task<> cerrarAplicacion();

    AppSettingsController* m_c;
    QPointer<SnackBarHost> m_snacks;

    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_saveError = nullptr;
    QPushButton* m_save = nullptr;
    SettingsTabDispositivo* m_dispositivo = nullptr;
    SettingsTabImpresora* m_impresora = nullptr;
    SettingsTabGrilla* m_grilla = nullptr;
    SettingsTabSucursal* m_sucursal = nullptr;
};

} // namespace orvia
