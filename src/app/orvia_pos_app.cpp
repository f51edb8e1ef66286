#include "app/orvia_pos_app.h"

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
#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "data/services/printer_service.h"
#include "data/services/storage_service.h"
#include "ui/auth/splash_screen.h"
#include "ui/common/display_hints.h"
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/network_image.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/shift/turno_view_model.h"
#include "viewmodels/tables/mesas_view_model.h"

#include <QDebug>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace orvia {

namespace {
// A cart, a catalogue, a shift and the tables' plan and staff belong to one cashier at one branch:
// another user, another branch or a logout starts the counter afresh, and loads still running for the
// previous one change nothing.
void resetCartOnSessionChange(AuthViewModel* auth, PosViewModel* pos, std::function<TurnoViewModel*()> turno,
                              std::function<MesasViewModel*()> mesas) {
    using Session = std::pair<std::optional<qint64>, std::optional<qint64>>;
    auto sessionOf = [auth]() -> Session {
        return {auth->user() ? std::optional<qint64>(auth->user()->id) : std::nullopt,
                auth->selectedSucursal() ? std::optional<qint64>(auth->selectedSucursal()->id)
                                         : std::nullopt};
    };
    auto last = std::make_shared<Session>(sessionOf());
    QObject::connect(auth, &AuthViewModel::changed, pos, [pos, last, sessionOf, turno, mesas] {
        Session now = sessionOf();
        if (now == *last)
            return;
        *last = std::move(now);
        // The shift first: the reload the cart's reset starts asks the new branch's shift afresh,
        // and until it answers no shift counts as open (no sale goes out with the old one's id).
        if (TurnoViewModel* t = turno())
            t->resetForSession();
        if (MesasViewModel* m = mesas())
            m->resetForSession();
        pos->resetForSession();
    });
}
} // namespace

OrviaPosApp::OrviaPosApp(Options options) : m_options(options) {
    // 1-3: storage, the server's address, the forced-logout callback and the REST client.
    m_storage = std::make_unique<StorageService>(m_options.storageDirectory);
    m_serverAddress = std::make_unique<AppConfig>(
        m_options.baseUrl ? *m_options.baseUrl : AppConfig::startupBaseUrl(m_storage->customBaseUrlNow()));
    m_onUnauthorized = [this] { forcedLogout(); };
    m_api = std::make_unique<ApiService>(m_storage.get(), m_serverAddress.get(), m_onUnauthorized);

    // 4: the receipt printer.
    m_printer = std::make_unique<PrinterService>(
        m_storage.get(), m_options.usbPort ? m_options.usbPort : UsbPort::createSystem(),
        OfficialPdfPrinter::createSystem(),
        m_options.spooler ? m_options.spooler : PrintSpooler::createSystem());
    // 5: the payment service.
    m_payments = std::make_unique<PaymentService>(m_api.get(), m_storage.get());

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

    // 10: what the screens may reach, with the pictures they show.
    m_pictures = std::make_unique<NetworkImageLoader>();
    m_context.setSharedObjects({m_storage.get(), m_device.get(), m_printer.get(), m_cuentas.get(),
                                m_payments.get(), m_kitchen.get(), m_serverAddress.get(), m_pictures.get()});
    m_context.auth.setFactory([this] {
        return std::make_unique<AuthViewModel>(m_authRepository.get(), m_device.get(), m_storage.get());
    });
    m_context.turno.setFactory(
        [this] { return std::make_unique<TurnoViewModel>(m_storage.get(), m_turnoRepository.get()); });
    m_context.pos.setFactory([this] {
        auto pos = std::make_unique<PosViewModel>(m_catalogRepository.get(), m_posRepository.get(),
                                                  m_storage.get(), m_device.get(), m_serverAddress.get());
        resetCartOnSessionChange(
            &m_context.authViewModel(), pos.get(),
            [this]() -> TurnoViewModel* {
                return m_context.turno.isCreated() ? &m_context.turnoViewModel() : nullptr;
            },
            [this]() -> MesasViewModel* {
                return m_context.mesas.isCreated() ? &m_context.mesasViewModel() : nullptr;
            });
        return pos;
    });
    m_context.mesas.setFactory([this] {
        auto mesas = std::make_unique<MesasViewModel>(m_mesaRepository.get());
        mesas->setPendientes(&m_payments->pendientes());
        return mesas;
    });

    // 11: the shell.
    m_navigator = std::make_unique<Navigator>(&m_navigatorKey);
    m_navigator->setWindowTitle(QStringLiteral("Orvia Pos"));
    m_navigator->setObjectName(QStringLiteral("mainWindow"));
    m_context.setNavigator(m_navigator.get());
    m_navigator->push(new SplashScreen(m_context, m_options.splash));
}

OrviaPosApp::~OrviaPosApp() {
    // The services' work still in flight (a heartbeat cycle printing its jobs, a registration, a
    // payment's sale posted again) stops and ends first, while every screen and view model it may
    // answer is still there: the loop runs only over live objects, no frame is left suspended, and
    // none resumes on a service already gone. New work gives up at its first step from here on.
    m_device->stopWork();
    m_kitchen->stopWork();
    m_payments->pendientes().stopWork();
    m_api->close();
    const std::initializer_list<const OwnedWork*> work = {&m_device->work(), &m_kitchen->work(),
                                                          &m_payments->pendientes().work()};
    if (!OwnedWork::settle(work, std::chrono::milliseconds(m_options.closeBoundMs)))
        qWarning().noquote() << QStringLiteral("[OrviaPosApp] Trabajo aún en curso al cerrar tras %1 ms.")
                                    .arg(m_options.closeBoundMs);
    // Then the screens, then the view models, then what they hold.
    m_navigator.reset();
    m_context.disposeViewModels();
}

void OrviaPosApp::show() {
    if (m_options.windowed)
        DisplayHints::showWindowed(m_navigator.get());
    else
        DisplayHints::showImmersive(m_navigator.get()); // the till: no frame, no visible system bars
}

void OrviaPosApp::forcedLogout() {
    Navigator* nav = m_navigatorKey.navigator();
    if (nav) {
        // The login screen becomes the whole stack; every dialog and sheet closes with the pages, and
        // a payment one of them holds is written down before the login goes.
        nav->clearTo(m_context.pageAfterLogout());
    }
    auto clear = m_storage->clearSession();
    Q_UNUSED(clear);
    // The user stays known until the next login, but the open ticket goes with the session.
    if (m_context.pos.isCreated())
        m_context.posViewModel().resetForSession();
    if (!nav)
        return;
    if (m_navigatorKey.context()) {
        SnackBar snack;
        snack.text = kSesionExpirada;
        snack.background = Theme::RedAccent;
        snack.durationMs = 4000;
        nav->snackBars()->show(snack);
    }
}

} // namespace orvia
