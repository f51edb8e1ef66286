#pragma once

// The root object: builds every long-lived object of the terminal once, hands what screens may reach
// to them through its AppContext (the shell), and owns the window with its navigator (splash first).

#include "app/app_context.h"
#include "core/config/app_config.h"
#include "ui/auth/splash_screen.h"
#include "ui/common/navigator.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace orvia {

class ApiService;
class AuthRepository;
class CatalogRepository;
class CuentaCorrienteService;
class DeviceService;
class KitchenPrinterService;
class MesaRepository;
class NetworkImageLoader;
class PaymentService;
class PosRepository;
class PrintSpooler;
class PrinterService;
class StorageService;
class TurnoRepository;
class UsbPort;

class OrviaPosApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Off: a full-screen frameless window for the till; on: a normal window for desktop use.
        bool windowed = false;
        SplashScreen::Timings splash;
        // Where the terminal keeps what it stores between runs; empty means the user's folders.
        QString storageDirectory;
        // The receipt printer's USB access and spooler; nothing means the system's (libusb, and
        // winspool or CUPS).
        std::shared_ptr<UsbPort> usbPort;
        std::shared_ptr<PrintSpooler> spooler;
        // The back office's address; nothing means ORVIA_BASE_URL, else a valid stored address, else
        // the build's default.
        std::optional<QString> baseUrl;
        // How long the work still in flight at close (its waits aborted) may take to end.
        int closeBoundMs = 5000;
    };

    explicit OrviaPosApp(Options options);
    OrviaPosApp() : OrviaPosApp(Options{}) {}
    ~OrviaPosApp() override;

    void show();

    Navigator* navigator() const { return m_navigator.get(); }
    AppContext& context() { return m_context; }
    AppConfig& serverAddress() { return *m_serverAddress; }
    StorageService* storage() const { return m_storage.get(); }
    ApiService* api() const { return m_api.get(); }
    DeviceService* device() const { return m_device.get(); }
    PrinterService* printer() const { return m_printer.get(); }
    PaymentService* payments() const { return m_payments.get(); }

    static inline const QString kSesionExpirada =
        QStringLiteral("Sesión expirada o credenciales inválidas. Por favor, inicia sesión nuevamente.");

private:
    void forcedLogout();

    Options m_options;
    // Built in this order and torn down in the reverse one.
    std::unique_ptr<StorageService> m_storage;
    std::unique_ptr<AppConfig> m_serverAddress;
    std::function<void()> m_onUnauthorized;
    std::unique_ptr<ApiService> m_api;
    std::unique_ptr<PrinterService> m_printer;
    std::unique_ptr<PaymentService> m_payments;
    // Declared before the device service, whose heartbeat prints through it.
    std::unique_ptr<KitchenPrinterService> m_kitchen;
    std::unique_ptr<DeviceService> m_device;
    std::unique_ptr<CuentaCorrienteService> m_cuentas;
    std::unique_ptr<AuthRepository> m_authRepository;
    std::unique_ptr<TurnoRepository> m_turnoRepository;
    std::unique_ptr<CatalogRepository> m_catalogRepository;
    std::unique_ptr<PosRepository> m_posRepository;
    std::unique_ptr<MesaRepository> m_mesaRepository;
    std::unique_ptr<NetworkImageLoader> m_pictures;
    AppContext m_context;
    // The forced logout reaches the navigator and its notices through it.
    NavigatorKey m_navigatorKey;
    std::unique_ptr<Navigator> m_navigator;
};

} // namespace orvia
