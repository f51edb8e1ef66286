#pragma once

// The terminal's settings panel: device name and registration, receipt printer and kitchen printer
// tests, grid columns, working branch and server address. It lays out and binds what its
// controller holds; the controller does the work.

#include "ui/common/modal_host.h"
#include "ui/retail_pos/app_settings_controller.h"

#include <QCoroTask>
#include <QList>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace orvia {

class Shell;
class SnackBarHost;
class Spinner;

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
    static QPixmap gearIcon(int size, const QColor& color);
    QSize sizeHint() const override;
    // One height for every tab: the pages scroll inside it.
    bool hasHeightForWidth() const override { return false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildTabDispositivo();
    QWidget* buildTabImpresora();
    QWidget* buildTabGrilla();
    QWidget* buildTabSucursal();
    QWidget* buildTabServidor();
    void refresh();
    void rebuildSucursales();
    void rebuildKitchens();
    void rebuildUsbChoices();
    void notify(const std::optional<SettingsNotice>& notice);
    QLineEdit* selectAllOnTap(QLineEdit* field);

    QCoro::Task<> runSync();
    QCoro::Task<> runSave();
    QCoro::Task<> runPrintTest();
    QCoro::Task<> runDrawerTest();
    QCoro::Task<> runKitchenTest(Json entry);
    QCoro::Task<> runKitchenTestAll();

    AppSettingsController* m_c;
    QPointer<SnackBarHost> m_snacks;

    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_saveError = nullptr;
    QPushButton* m_save = nullptr;

    // Dispositivo / Caja
    QLabel* m_uuid = nullptr;
    QToolButton* m_copyUuid = nullptr;
    QLineEdit* m_nombre = nullptr;
    QPushButton* m_sync = nullptr;
    Spinner* m_syncSpinner = nullptr;
    QLabel* m_sucursalVinculada = nullptr;
    QLabel* m_terminalId = nullptr;

    // Grilla
    QList<QPushButton*> m_gridCards;

    // Sucursal
    QToolButton* m_reloadSucursales = nullptr;
    Spinner* m_reloadSpinner = nullptr;
    QStackedWidget* m_sucursalState = nullptr;
    QWidget* m_sucursalList = nullptr;
    QVBoxLayout* m_sucursalRows = nullptr;
    QString m_sucursalSignature;

    // Servidor
    QLineEdit* m_baseUrl = nullptr;

    // Impresora / POS
    QAbstractButton* m_enabled = nullptr;
    QPushButton* m_chipUsb = nullptr;
    QPushButton* m_chipNetwork = nullptr;
    QWidget* m_usbBlock = nullptr;
    QWidget* m_networkBlock = nullptr;
    QPushButton* m_scanUsb = nullptr;
    Spinner* m_scanSpinner = nullptr;
    QLabel* m_usbEmpty = nullptr;
    QWidget* m_usbPicker = nullptr;
    QComboBox* m_usbCombo = nullptr;
    QString m_usbSignature;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_port = nullptr;
    QPushButton* m_paper80 = nullptr;
    QPushButton* m_paper58 = nullptr;
    QCheckBox* m_autoDrawer = nullptr;
    QCheckBox* m_autoPrint = nullptr;
    QPushButton* m_printTest = nullptr;
    Spinner* m_printSpinner = nullptr;
    QPushButton* m_testAll = nullptr;
    Spinner* m_testAllSpinner = nullptr;
    QLabel* m_kitchenEmpty = nullptr;
    QVBoxLayout* m_kitchenRows = nullptr;
    QString m_kitchenSignature;
    struct KitchenButton {
        QString direccion;
        QPushButton* button;
        Spinner* spinner;
    };
    QList<KitchenButton> m_kitchenButtons;
};

} // namespace orvia
