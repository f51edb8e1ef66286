#include "app/orvia_pos_app.h"

#include "app/navigator.h"
#include "data/repositories/auth_repository.h"
#include "data/repositories/catalog_repository.h"
#include "data/repositories/mesa_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/repositories/turno_repository.h"
#include "data/services/api_service.h"
#include "data/services/cuenta_corriente_service.h"
#include "data/services/device_service.h"
#include "data/services/heartbeat_print_jobs.h"
#include "data/services/kitchen_printer_service.h"
#include "data/services/printer_service.h"
#include "data/services/storage_service.h"
#include "ui/auth/auth_view_model.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/splash_screen.h"
#include "ui/common/modal_host.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"
#include "ui/mesas/mesas_view_model.h"
#include "ui/turnos/turno_view_model.h"

#include <QDebug>

namespace orvia {

NavigatorKey& OrviaPosApp::navigatorKey() {
    static NavigatorKey key;
    return key;
}

OrviaPosApp::OrviaPosApp(Options options) : m_options(options) {
    // 1-3: storage, the forced-logout callback and the REST client.
    m_storage = std::make_unique<StorageService>();
    m_onUnauthorized = [this] { forcedLogout(); };
    m_api = std::make_unique<ApiService>(m_storage.get(), m_onUnauthorized);

    // 4: the receipt printer.
    m_printer = std::make_unique<PrinterService>();
    // 5: a second StorageService and the PaymentService join here.

    // 6: the device service, whose heartbeat prints remote tests and web orders in the kitchen.
    m_kitchen = std::make_unique<KitchenPrinterService>();
    m_device = std::make_unique<DeviceService>(m_storage.get(), m_api.get());
    HeartbeatPrintJobs::install(m_device.get(), m_api.get(), m_kitchen.get());

    // 7: customer credit accounts.
    m_cuentas = std::make_unique<CuentaCorrienteService>(m_api.get());

    // 8: the UUID exists (or is made) long before the first registration asks for it.
    auto uuid = [](DeviceService* device) -> QCoro::Task<> {
        try {
            co_await device->getOrCreateUuid();
        } catch (const std::exception& e) {
            qDebug().noquote() << QStringLiteral("[DeviceService] No se pudo preparar el UUID: ") +
                                      QString::fromUtf8(e.what());
        }
    }(m_device.get());
    Q_UNUSED(uuid);

    // 9: repositories.
    m_authRepository = std::make_unique<AuthRepository>(m_api.get(), m_storage.get());
    m_turnoRepository = std::make_unique<TurnoRepository>(m_api.get());
    m_catalogRepository = std::make_unique<CatalogRepository>(m_api.get());
    m_posRepository = std::make_unique<PosRepository>(m_api.get());
    m_mesaRepository = std::make_unique<MesaRepository>(m_api.get());

    // 10: what the screens may reach.
    m_context.storage = m_storage.get();
    m_context.device = m_device.get();
    m_context.printer = m_printer.get();
    m_context.cuentas = m_cuentas.get();
    m_context.navigatorKey = &navigatorKey();
    m_context.auth.setFactory([this] {
        return std::make_unique<AuthViewModel>(m_authRepository.get(), m_device.get(), m_storage.get());
    });
    m_context.turno.setFactory(
        [this] { return std::make_unique<TurnoViewModel>(m_storage.get(), m_turnoRepository.get()); });
    m_context.mesas.setFactory([this] { return std::make_unique<MesasViewModel>(m_mesaRepository.get()); });

    // 11: the shell.
    m_navigator = std::make_unique<Navigator>(&navigatorKey());
    m_navigator->setWindowTitle(QStringLiteral("Orvia Pos"));
    m_navigator->setObjectName(QStringLiteral("mainWindow"));
    m_navigator->push(new SplashScreen());
}

OrviaPosApp::~OrviaPosApp() {
    // Screens first, then the view models, then what they hold.
    m_navigator.reset();
    m_context.disposeViewModels();
    if (m_device)
        m_device->stopHeartbeat();
}

void OrviaPosApp::show() {
    if (m_options.windowed) {
        m_navigator->resize(1280, 800);
        m_navigator->show();
        return;
    }
    // The till: no window frame, the whole screen, no visible system bars.
    m_navigator->setWindowFlag(Qt::FramelessWindowHint, true);
    m_navigator->showFullScreen();
}

void OrviaPosApp::forcedLogout() {
    auto clear = m_storage->clearSession();
    Q_UNUSED(clear);
    Navigator* nav = navigatorKey().navigator();
    if (!nav)
        return;
    // The login screen becomes the whole stack; every dialog and sheet closes with the pages.
    nav->clearTo(new LoginScreen());
    if (navigatorKey().context()) {
        SnackBar snack;
        snack.text = kSesionExpirada;
        snack.background = Theme::RedAccent;
        snack.durationMs = 4000;
        nav->snackBars()->show(snack);
    }
}

} // namespace orvia
