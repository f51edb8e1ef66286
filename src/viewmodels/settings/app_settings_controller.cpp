#include "viewmodels/settings/app_settings_controller.h"

#include "core/config/app_config.h"
#include "data/services/device_service.h"
#include "data/services/storage_service.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/counter/pos_view_model.h"

#include <QPointer>

#include <algorithm>

namespace orvia {

namespace {

const QString kUsb = QStringLiteral("usb");
const QString kNetwork = QStringLiteral("network");

QString nonEmptyOr(const std::optional<QString>& text, const QString& fallback) {
    return text && !text->isEmpty() ? *text : fallback;
}

} // namespace

QString UsbChoice::label() const {
    if (!conectado)
        return nonEmptyOr(device.productName, device.identifier) + AppSettingsController::kNoConectado;
    QString label = nonEmptyOr(device.productName,
                               nonEmptyOr(device.manufacturerName, QStringLiteral("Dispositivo USB")));
    if (device.vendorId > 0)
        label += QStringLiteral(" [VID: %1, PID: %2]").arg(device.vendorId).arg(device.productId);
    else
        label += QStringLiteral(" (") + nonEmptyOr(device.manufacturerName, QStringLiteral("Impresora")) +
                 QStringLiteral(")");
    return label;
}

AppSettingsController::AppSettingsController(Services services, std::function<void()> onRefresh,
                                             QObject* parent)
    : QObject(parent), m_s(services), m_onRefresh(std::move(onRefresh)) {
    baseUrl = m_s.serverAddress->baseUrl();
    const PrinterConfig c = m_s.printer->config();
    m_connectionType = c.connectionType;
    printerIp = c.ip;
    printerPort = QString::number(c.port);
    m_usbDeviceId = c.usbDeviceId;
    m_usbDeviceName = c.usbDeviceName;
    m_paperWidth = c.paperWidth == 58 ? 58 : 80;
    m_autoDrawer = c.autoDrawer;
    m_autoPrint = c.autoPrint;
    m_printerEnabled = c.enabled;
    m_selectedSucursal = m_s.auth->selectedSucursal();
    // The branch list follows the view model; the kitchen box follows the counter and the heartbeat.
    connect(m_s.auth, &AuthViewModel::changed, this, &AppSettingsController::changed);
    connect(m_s.pos, &PosViewModel::changed, this, &AppSettingsController::changed);
    connect(m_s.device, &DeviceService::latestImpresorasChanged, this, &AppSettingsController::changed);
}

void AppSettingsController::markClosed() {
    m_shown = false;
}

SettingsNotice AppSettingsController::notice(const QString& text, const QColor& background) {
    return SettingsNotice{text, background, 4000};
}

void AppSettingsController::setGridColumns(int columns) {
    if (columns < 3 || columns > 5 || columns == m_gridColumns)
        return;
    m_gridColumns = columns;
    emit changed();
}

void AppSettingsController::setSelectedSucursal(const SucursalModel& sucursal) {
    m_selectedSucursal = sucursal;
    emit changed();
}

const QList<SucursalModel>& AppSettingsController::sucursales() const {
    return m_s.auth->sucursales();
}

void AppSettingsController::setPrinterEnabled(bool on) {
    m_printerEnabled = on;
    emit changed();
}

void AppSettingsController::setConnectionType(const QString& type) {
    m_connectionType = type == kUsb ? kUsb : kNetwork;
    emit changed();
}

void AppSettingsController::setPaperWidth(int mm) {
    m_paperWidth = mm == 58 ? 58 : 80;
    emit changed();
}

void AppSettingsController::setAutoDrawer(bool on) {
    m_autoDrawer = on;
    emit changed();
}

void AppSettingsController::setAutoPrint(bool on) {
    m_autoPrint = on;
    emit changed();
}

int AppSettingsController::usbChoiceIndex() const {
    for (int i = 0; i < m_usbChoices.size(); ++i)
        if (m_usbChoices[i].device.identifier == m_usbDeviceId)
            return i;
    return 0;
}

QString AppSettingsController::choiceName(const UsbDeviceInfo& device, const QString& fallback) {
    return nonEmptyOr(device.productName, nonEmptyOr(device.manufacturerName, fallback));
}

void AppSettingsController::chooseUsbDevice(int index) {
    if (index < 0 || index >= m_usbChoices.size())
        return;
    const UsbChoice& choice = m_usbChoices[index];
    m_usbDeviceId = choice.device.identifier;
    // The stored device keeps the name it was stored with.
    if (choice.conectado)
        m_usbDeviceName = choiceName(choice.device, QStringLiteral("Impresora USB"));
    emit changed();
}

KitchenRow AppSettingsController::kitchenRowOf(const Json& entry) {
    const KitchenPrinterInfo info(entry);
    KitchenRow row;
    row.entry = entry;
    row.direccion = info.direccionIp();
    row.puerto = info.puerto();
    if (const std::optional<QString> nombre = info.nombreCocina(); nombre && !nombre->isEmpty())
        row.nombre = *nombre;
    else if (const Json* id = json::find(entry, "id_cocina");
             id && !id->is_null() && !json::toText(*id).isEmpty())
        row.nombre = QStringLiteral("Cocina #") + json::toText(*id);
    else
        row.nombre = QStringLiteral("Cocina");
    return row;
}

QList<KitchenRow> AppSettingsController::kitchenRows() const {
    QList<KitchenRow> rows;
    const Json list = m_s.pos->impresoras();
    if (!list.is_array())
        return rows;
    for (const Json& entry : list)
        if (entry.is_object())
            rows << kitchenRowOf(entry);
    return rows;
}

std::optional<PrinterConfig> AppSettingsController::printerConfigFromFields() const {
    PrinterConfig c;
    c.connectionType = m_connectionType;
    c.ip = printerIp.trimmed();
    // Blank or not a number: the printers' usual port. A port is plain digits within the TCP range;
    // any other number ("9100.5", "1e20", "-1") is refused rather than read as some other port.
    const QString portText = printerPort.trimmed();
    bool isNumber = false;
    portText.toDouble(&isNumber);
    const bool digitsOnly =
        !portText.isEmpty() &&
        std::all_of(portText.begin(), portText.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
    std::optional<qint64> port;
    if (digitsOnly)
        port = json::parseWholeText(portText);
    if ((isNumber && !digitsOnly) || (digitsOnly && (!port || *port < 1 || *port > 65535)))
        return std::nullopt;
    c.port = port ? int(*port) : 9100;
    c.usbDeviceId = m_usbDeviceId;
    c.usbDeviceName = m_usbDeviceName;
    c.paperWidth = m_paperWidth;
    c.autoDrawer = m_autoDrawer;
    c.autoPrint = m_autoPrint;
    c.enabled = m_printerEnabled;
    return c;
}

QCoro::Task<> AppSettingsController::loadInitialData() {
    QPointer self(this);
    StorageService* storage = m_s.storage;
    DeviceService* device = m_s.device;
    const int columns = co_await storage->getGridColumns();
    const std::optional<QString> uuid = co_await storage->getDeviceUuid();
    const std::optional<QString> nombre = co_await storage->getDeviceNombre();
    const std::optional<qint64> deviceId = co_await storage->getDeviceId();
    if (!self || !m_shown)
        co_return;
    m_gridColumns = columns;
    m_deviceUuid = uuid.value_or(QString());
    m_savedDeviceNombre = nombre.value_or(QString());
    m_deviceId = deviceId;
    deviceNombre = m_savedDeviceNombre;
    emit deviceNombreLoaded();
    emit changed();

    if (m_deviceUuid.isEmpty()) {
        try {
            const QString created = co_await device->getOrCreateUuid();
            if (!self || !m_shown)
                co_return;
            m_deviceUuid = created;
            emit changed();
        } catch (...) {
            // The panel keeps "Generando identificador..."; the load goes on.
        }
        if (!self || !m_shown)
            co_return;
    }

    if (deviceNombre.isEmpty()) {
        QString host;
        try {
            host = device->hostNameProvider ? device->hostNameProvider() : QString();
        } catch (...) {
            host.clear();
        }
        // Not stored yet: the save stores the proposal.
        deviceNombre = DeviceService::defaultTerminalName(host);
        emit deviceNombreLoaded();
        emit changed();
    }

    auto scan = scanUsbPrinters();
    Q_UNUSED(scan);
    auto branches = fetchSucursales();
    Q_UNUSED(branches);
}

QCoro::Task<> AppSettingsController::fetchSucursales() {
    if (m_isLoadingSucursales)
        co_return;
    QPointer self(this);
    AuthViewModel* auth = m_s.auth;
    m_isLoadingSucursales = true;
    emit changed();
    co_await auth->loadSucursales();
    if (!self || !m_shown)
        co_return;
    m_isLoadingSucursales = false;
    if (!m_selectedSucursal && !auth->sucursales().isEmpty())
        m_selectedSucursal = auth->sucursales().first();
    emit changed();
}

QCoro::Task<std::optional<SettingsNotice>> AppSettingsController::actualizarRegistroDispositivo() {
    if (m_isRegistering)
        co_return std::nullopt;
    const QString nombre = deviceNombre.trimmed();
    if (nombre.isEmpty())
        co_return notice(kNombreVacio, Palette::SnackBackground);
    QPointer self(this);
    StorageService* storage = m_s.storage;
    DeviceService* device = m_s.device;
    m_isRegistering = true;
    emit changed();
    try {
        co_await storage->saveDeviceNombre(nombre);
        if (!self || !m_shown)
            co_return std::nullopt;
        if (!m_selectedSucursal) {
            m_isRegistering = false;
            emit changed();
            co_return notice(kSinSucursal, Palette::SnackBackground);
        }
        const qint64 sucursalId = m_selectedSucursal->id;
        const std::optional<QString> nombreRegistro = nombre;
        const bool ok = co_await device->registrarDispositivo(sucursalId, nombreRegistro);
        const std::optional<qint64> id = co_await storage->getDeviceId();
        if (!self || !m_shown)
            co_return std::nullopt;
        m_isRegistering = false;
        m_savedDeviceNombre = nombre;
        m_deviceId = id;
        emit changed();
        co_return ok ? notice(kRegistrado, Palette::Green) : notice(kSoloLocal, Palette::Orange);
    } catch (const std::exception& e) {
        if (!self || !m_shown)
            co_return std::nullopt;
        m_isRegistering = false;
        emit changed();
        co_return notice(QStringLiteral("Error: ") + QString::fromUtf8(e.what()), Palette::Red);
    }
}

// Stores the terminal's name and registers it again with the branch. False when the panel went away
// while the name was stored; the registration after it goes on without the panel.
QCoro::Task<bool> AppSettingsController::guardarNombre(Services s, QString nombre,
                                                       std::optional<SucursalModel> elegida) {
    QPointer self(this);
    co_await s.storage->saveDeviceNombre(nombre);
    if (!self || !m_shown) {
        if (self)
            m_saving = false;
        co_return false;
    }
    m_savedDeviceNombre = nombre;
    const std::optional<qint64> sucursalId =
        elegida ? std::optional<qint64>(elegida->id)
                : (s.auth->selectedSucursal() ? std::optional<qint64>(s.auth->selectedSucursal()->id)
                                              : std::nullopt);
    const std::optional<QString> nombreRegistro = nombre;
    if (sucursalId)
        co_await s.device->registrarDispositivo(*sucursalId, nombreRegistro);
    co_return true;
}

// Changes to the chosen branch, if it is another one; the refresh after the save loads the branch
// in place, so it waits for the change. Answers the text to show when the change was refused.
QCoro::Task<std::optional<QString>>
AppSettingsController::cambiarSucursal(Services s, std::optional<SucursalModel> elegida) {
    const std::optional<SucursalModel>& actual = s.auth->selectedSucursal();
    if (!elegida || (actual && actual->id == elegida->id))
        co_return std::nullopt;
    if (co_await s.auth->selectSucursal(*elegida))
        co_return std::nullopt;
    const std::optional<QString>& error = s.auth->errorMessage();
    co_return error && !error->isEmpty() ? *error : kSucursalNoCambiada;
}

QCoro::Task<AppSettingsController::SaveOutcome> AppSettingsController::guardarTodo() {
    using Kind = SaveOutcome::Kind;
    if (m_saving)
        co_return SaveOutcome{};

    // Every check comes before the first write, so a refused field leaves everything as it was.
    const std::optional<PrinterConfig> printerConfig = printerConfigFromFields();
    if (!printerConfig) {
        m_saveError = kPuertoFueraDeRango;
        emit changed();
        co_return SaveOutcome{Kind::Refused, kPuertoFueraDeRango, TabImpresora, std::nullopt};
    }
    const QString url = baseUrl.trimmed();
    const bool urlChanged = !url.isEmpty() && url != m_s.serverAddress->baseUrl();
    if (urlChanged && !AppConfig::isValidBaseUrl(url)) {
        m_saveError = kUrlInvalida;
        emit changed();
        co_return SaveOutcome{Kind::Refused, kUrlInvalida, TabServidor, std::nullopt};
    }

    // What the save needs, taken now: steps after the name go on if the panel closes meanwhile.
    QPointer self(this);
    const Services s = m_s;
    const std::function<void()> onRefresh = m_onRefresh;
    const QString nombre = deviceNombre.trimmed();
    const bool nombreChanged = !nombre.isEmpty() && nombre != m_savedDeviceNombre;
    const int columns = m_gridColumns;
    const std::optional<SucursalModel> elegida = m_selectedSucursal;
    m_saving = true;
    m_saveError.reset();
    emit changed();

    auto fail = [&](const QString& message, int tab) {
        if (!self || !m_shown)
            return SaveOutcome{Kind::Abandoned, message, tab, std::nullopt};
        m_saving = false;
        m_saveError = message;
        emit changed();
        return SaveOutcome{Kind::Failed, message, tab, std::nullopt};
    };

    try {
        // 1. The terminal's name, registered again with it.
        if (nombreChanged && !co_await guardarNombre(s, nombre, elegida))
            co_return SaveOutcome{Kind::Abandoned, QString(), -1, std::nullopt};

        // 2. The receipt printer.
        if (!co_await s.printer->saveSettings(*printerConfig))
            co_return fail(kImpresoraNoGuardada, TabImpresora);

        // 3. The grid.
        co_await s.storage->saveGridColumns(columns);

        // 4. The server: used by the very next request, and stored for the next start.
        if (urlChanged) {
            s.serverAddress->setBaseUrl(url);
            co_await s.storage->saveCustomBaseUrl(url);
        }

        // 5. The branch.
        if (const std::optional<QString> error = co_await cambiarSucursal(s, elegida))
            co_return fail(*error, TabSucursal);
    } catch (const std::exception& e) {
        co_return fail(QStringLiteral("Error: ") + QString::fromUtf8(e.what()), -1);
    }

    // 6. The opener's refresh.
    if (onRefresh)
        onRefresh();

    // 7.
    if (!self || !m_shown)
        co_return SaveOutcome{Kind::Abandoned, QString(), -1, std::nullopt};
    m_saving = false;
    emit changed();
    co_return SaveOutcome{Kind::Saved, QString(), -1, notice(kGuardado, Palette::Green)};
}

QCoro::Task<> AppSettingsController::scanUsbPrinters() {
    if (m_isScanningUsb)
        co_return;
    QPointer self(this);
    PrinterService* printer = m_s.printer;
    m_isScanningUsb = true;
    emit changed();
    const QList<UsbDeviceInfo> found = co_await printer->scanUsbDevices();
    if (!self || !m_shown)
        co_return;
    m_isScanningUsb = false;
    m_usbChoices.clear();
    for (const UsbDeviceInfo& d : found)
        m_usbChoices << UsbChoice{d, true};
    const bool listed = std::any_of(found.cbegin(), found.cend(),
                                    [&](const UsbDeviceInfo& d) { return d.identifier == m_usbDeviceId; });
    if (!m_usbDeviceId.isEmpty() && !listed) {
        // The stored printer is not plugged in now: it stays the choice, shown as such, first.
        UsbDeviceInfo stored;
        stored.identifier = m_usbDeviceId;
        stored.productName =
            m_usbDeviceName.isEmpty() ? std::nullopt : std::optional<QString>(m_usbDeviceName);
        m_usbChoices.prepend(UsbChoice{stored, false});
    } else if (m_usbDeviceId.isEmpty() && !found.isEmpty()) {
        m_usbDeviceId = found.first().identifier;
        m_usbDeviceName = choiceName(found.first(), QStringLiteral("Impresora"));
    }
    emit changed();
}

QCoro::Task<std::optional<SettingsNotice>> AppSettingsController::probarImpresion() {
    if (m_isPrintingTest)
        co_return std::nullopt;
    QPointer self(this);
    PrinterService* printer = m_s.printer;
    m_isPrintingTest = true;
    emit changed();
    if (m_connectionType == kUsb && !m_usbDeviceId.isEmpty()) {
        // The chosen device becomes the receipt printer at once; one not plugged in is left alone.
        for (const UsbChoice& c : std::as_const(m_usbChoices))
            if (c.conectado && c.device.identifier == m_usbDeviceId) {
                const UsbDeviceInfo device = c.device;
                co_await printer->connectUsbDevice(device);
                break;
            }
    }
    PrinterService::PruebaArgs args;
    if (self) {
        args.logoUrl = m_s.pos->logoUrl();
        args.empresaNombre = m_s.pos->empresaNombre();
    }
    const bool ok = co_await printer->imprimirPrueba(args);
    if (!self || !m_shown)
        co_return std::nullopt;
    m_isPrintingTest = false;
    emit changed();
    co_return ok ? notice(kPruebaOk, Palette::Green) : notice(kPruebaFallo, Palette::Red);
}

QCoro::Task<std::optional<SettingsNotice>> AppSettingsController::probarGaveta() {
    QPointer self(this);
    const bool ok = co_await m_s.printer->abrirGavetaDinero();
    if (!self || !m_shown)
        co_return std::nullopt;
    co_return ok ? notice(kGavetaOk, Palette::Green) : notice(kGavetaFallo, Palette::Red);
}

KitchenPrinterService::PruebaCocinaArgs AppSettingsController::pruebaArgs(const KitchenRow& row) const {
    KitchenPrinterService::PruebaCocinaArgs a;
    a.direccionIp = row.direccion;
    a.estacion = row.nombre;
    a.sucursal = m_selectedSucursal ? std::optional<QString>(m_selectedSucursal->nombre) : std::nullopt;
    const QString origen = deviceNombre.trimmed();
    a.origen = origen.isEmpty() ? kCajaPos : origen;
    a.puerto = row.puerto;
    return a;
}

namespace {
QString printerText(const KitchenRow& row) {
    return row.nombre + QStringLiteral(" (") + row.direccion + u':' + QString::number(row.puerto) + u')';
}
} // namespace

QCoro::Task<std::optional<SettingsNotice>>
AppSettingsController::probarImpresoraCocinaIndividual(Json entry) {
    const KitchenRow row = kitchenRowOf(entry);
    if (row.direccion.isEmpty() || m_testingKitchenIps.contains(row.direccion))
        co_return std::nullopt;
    QPointer self(this);
    KitchenPrinterService* const kitchen = m_s.kitchen;
    const KitchenPrinterService::PruebaCocinaArgs args = pruebaArgs(row);
    m_testingKitchenIps.insert(row.direccion);
    emit changed();
    const bool ok = co_await kitchen->imprimirPruebaCocina(args);
    if (!self || !m_shown)
        co_return std::nullopt;
    m_testingKitchenIps.remove(row.direccion);
    emit changed();
    co_return ok ? notice(QStringLiteral("✅ Ticket de prueba impreso en ") + printerText(row), Palette::Green)
                 : notice(QStringLiteral("❌ Error al conectar con ") + printerText(row), Palette::Red);
}

QCoro::Task<std::optional<SettingsNotice>> AppSettingsController::probarTodasImpresorasCocina() {
    const QList<KitchenRow> rows = kitchenRows();
    if (rows.isEmpty() || m_isTestingAllKitchens)
        co_return std::nullopt;
    QPointer self(this);
    KitchenPrinterService* const kitchen = m_s.kitchen;
    m_isTestingAllKitchens = true;
    emit changed();
    int exitosas = 0;
    int fallidas = 0;
    for (const KitchenRow& row : rows) {
        if (row.direccion.isEmpty())
            continue;
        // Branch and terminal name as on screen now; an entry is not retried.
        KitchenPrinterService::PruebaCocinaArgs args;
        if (self)
            args = pruebaArgs(row);
        else
            args = KitchenPrinterService::PruebaCocinaArgs{row.direccion, row.nombre, std::nullopt, kCajaPos,
                                                           row.puerto};
        if (co_await kitchen->imprimirPruebaCocina(args))
            ++exitosas;
        else
            ++fallidas;
    }
    if (!self || !m_shown)
        co_return std::nullopt;
    m_isTestingAllKitchens = false;
    emit changed();
    const QColor color = fallidas == 0 ? Palette::Green : exitosas > 0 ? Palette::Orange : Palette::Red;
    co_return notice(
        QStringLiteral("Resultado prueba cocinas: %1 exitosas, %2 fallidas.").arg(exitosas).arg(fallidas),
        color);
}

bool AppSettingsController::puedeCerrarAplicacion() const {
    return m_s.auth && m_s.auth->user() && m_s.auth->user()->isAdmin();
}

} // namespace orvia
