// The states of the "Sucursal", "Dispositivo / Caja", "Grilla Catálogo" and "Servidor" tabs.

#include "viewmodels/settings/settings_tab_states.h"

#include "core/config/app_config.h"
#include "data/services/device_service.h"
#include "data/services/storage_service.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/settings/app_settings_controller.h"

#include <QPointer>

namespace orvia {

// ---- Sucursal ---------------------------------------------------------------------------------

SucursalSettings::SucursalSettings(AuthViewModel* auth, QObject* parent)
    : SettingsTabState(parent), m_auth(auth), m_selected(auth->selectedSucursal()) {}

// Changes only the panel's choice; the session keeps its branch until save() runs.
void SucursalSettings::setSelectedSucursal(const SucursalModel& sucursal) {
    m_selected = sucursal;
    emit changed();
}

// The list belongs to the auth view model and is returned by reference, so a reload there changes
// what the caller sees.
const QList<SucursalModel>& SucursalSettings::sucursales() const {
    return m_auth->sucursales();
}

QCoro::Task<> SucursalSettings::fetchSucursales() {
    if (m_isLoading)
        co_return;
    QPointer self(this);
    AuthViewModel* auth = m_auth;
    m_isLoading = true;
    emit changed();
    co_await auth->loadSucursales();
    if (!self || !screenShown())
        co_return;
    m_isLoading = false;
    // A branch is proposed only when none is chosen, so a choice made during the reload is kept.
    if (!m_selected && !auth->sucursales().isEmpty())
        m_selected = auth->sucursales().first();
    emit changed();
}

// The refresh after the save loads the branch in place, so the save waits for the change.
QCoro::Task<std::optional<QString>> SucursalSettings::save(AuthViewModel* auth,
                                                           std::optional<SucursalModel> elegida) {
    const std::optional<SucursalModel>& actual = auth->selectedSucursal();
    // Nothing chosen, or the branch already in use, counts as success without a call. If branch 3
    // is active and 3 is chosen, no switch takes place; choosing 4 goes on to selectSucursal().
    if (!elegida || (actual && actual->id == elegida->id))
        co_return std::nullopt;
    if (co_await auth->selectSucursal(*elegida))
        co_return std::nullopt;
    // The view model's own message is preferred; the general text covers a refusal that left none.
    const std::optional<QString>& error = auth->errorMessage();
    co_return error && !error->isEmpty() ? *error : AppSettingsController::kSucursalNoCambiada;
}

// ---- Dispositivo / Caja -----------------------------------------------------------------------

DispositivoSettings::DispositivoSettings(StorageService* storage, DeviceService* device, AuthViewModel* auth,
                                         const SucursalSettings* sucursal, QObject* parent)
    : SettingsTabState(parent), m_storage(storage), m_device(device), m_auth(auth), m_sucursal(sucursal) {}

// Fills the tab in stages: stored values first, then an identifier if none was stored, then a
// proposed name if that was empty. Each stage is announced, so the panel shows what is known
// without waiting for the rest.
QCoro::Task<> DispositivoSettings::load() {
    QPointer self(this);
    StorageService* storage = m_storage;
    DeviceService* device = m_device;
    // All stored values are read before any field is assigned, so closing the panel during these
    // reads leaves the tab untouched.
    const std::optional<QString> uuid = co_await storage->getDeviceUuid();
    const std::optional<QString> nombre = co_await storage->getDeviceNombre();
    const std::optional<qint64> deviceId = co_await storage->getDeviceId();
    if (!self || !screenShown())
        co_return;
    m_uuid = uuid.value_or(QString());
    m_savedNombre = nombre.value_or(QString());
    m_deviceId = deviceId;
    // The editable name starts equal to the saved one; changedNombre() later compares the two to
    // decide whether there is anything to write.
    deviceNombre = m_savedNombre;
    emit nombreLoaded();
    emit changed();

    if (m_uuid.isEmpty()) {
        try {
            const QString created = co_await device->getOrCreateUuid();
            if (!self || !screenShown())
                co_return;
            m_uuid = created;
            emit changed();
        } catch (...) {
            // The panel keeps "Generando identificador..."; the load goes on.
        }
        // Also covers the path through the catch, where the wait may have ended with the tab
        // already gone.
        if (!self || !screenShown())
            co_return;
    }

    if (deviceNombre.isEmpty()) {
        QString host;
        try {
            // The provider is optional and may throw; either way the name is then proposed from an
            // empty host.
            host = device->hostNameProvider ? device->hostNameProvider() : QString();
        } catch (...) {
            host.clear();
        }
        // Not stored yet: the save stores the proposal.
        deviceNombre = DeviceService::defaultTerminalName(host);
        emit nombreLoaded();
        emit changed();
    }
}

// Stores the name and registers the terminal right away, apart from the panel's general save. The
// name is written first, so it remains stored even when no branch is chosen or the server does not
// answer.
QCoro::Task<std::optional<SettingsNotice>> DispositivoSettings::actualizarRegistroDispositivo() {
    if (m_isRegistering)
        co_return std::nullopt;
    const QString nombre = deviceNombre.trimmed();
    if (nombre.isEmpty())
        co_return SettingsNotice{AppSettingsController::kNombreVacio, Palette::SnackBackground};
    QPointer self(this);
    StorageService* storage = m_storage;
    DeviceService* device = m_device;
    m_isRegistering = true;
    emit changed();
    try {
        co_await storage->saveDeviceNombre(nombre);
        if (!self || !screenShown())
            co_return std::nullopt;
        const std::optional<SucursalModel>& elegida = m_sucursal->selectedSucursal();
        if (!elegida) {
            m_isRegistering = false;
            emit changed();
            co_return SettingsNotice{AppSettingsController::kSinSucursal, Palette::SnackBackground};
        }
        // The id is copied before the wait because elegida refers to the branch tab's own choice,
        // which can change or disappear meanwhile.
        const qint64 sucursalId = elegida->id;
        const std::optional<QString> nombreRegistro = nombre;
        const bool ok = co_await device->registrarDispositivo(sucursalId, nombreRegistro);
        // Read again after the registration so the tab shows the id now in storage, whatever the
        // result was.
        const std::optional<qint64> id = co_await storage->getDeviceId();
        if (!self || !screenShown())
            co_return std::nullopt;
        m_isRegistering = false;
        m_savedNombre = nombre;
        m_deviceId = id;
        emit changed();
        co_return ok ? SettingsNotice{AppSettingsController::kRegistrado, Palette::Green}
                     : SettingsNotice{AppSettingsController::kSoloLocal, Palette::Orange};
    } catch (const std::exception& e) {
        // The exception may arrive after the tab was destroyed, so the same test comes before any
        // member is touched here too.
        if (!self || !screenShown())
            co_return std::nullopt;
        m_isRegistering = false;
        emit changed();
        co_return SettingsNotice{QStringLiteral("Error: ") + QString::fromUtf8(e.what()), Palette::Red};
    }
}

// Gives the trimmed name only if it needs saving. With "Caja 1" saved, "  Caja 1 " gives nothing
// and "Caja 2" gives "Caja 2". A blank field also gives nothing, so the general save keeps the old
// name rather than refusing.
std::optional<QString> DispositivoSettings::changedNombre() const {
    const QString nombre = deviceNombre.trimmed();
    if (nombre.isEmpty() || nombre == m_savedNombre)
        return std::nullopt;
    return nombre;
}

// False means only that the panel went away while the name was being written; guardarTodo() then
// stops before the later steps. A write that throws passes to the caller instead.
QCoro::Task<bool> DispositivoSettings::save(QString nombre, std::optional<SucursalModel> elegida) {
    QPointer self(this);
    StorageService* storage = m_storage;
    DeviceService* device = m_device;
    AuthViewModel* auth = m_auth;
    co_await storage->saveDeviceNombre(nombre);
    if (!self || !screenShown())
        co_return false;
    m_savedNombre = nombre;
    // The branch chosen in the panel comes first, since the save switches to it only in a later
    // step; the session's branch is the fallback. With neither, the name is stored but nothing is
    // registered.
    const std::optional<qint64> sucursalId =
        elegida
            ? std::optional<qint64>(elegida->id)
            : (auth->selectedSucursal() ? std::optional<qint64>(auth->selectedSucursal()->id) : std::nullopt);
    const std::optional<QString> nombreRegistro = nombre;
    // The answer is not looked at, so a registration that returns false does not hold back the
    // rest of the save.
    if (sucursalId)
        co_await device->registrarDispositivo(*sucursalId, nombreRegistro);
    co_return true;
}

// ---- Grilla Catálogo --------------------------------------------------------------------------

GrillaSettings::GrillaSettings(StorageService* storage, QObject* parent)
    : SettingsTabState(parent), m_storage(storage) {}

void GrillaSettings::setGridColumns(int columns) {
    // Accepts 3 to 5 columns. Other values and the current one are dropped without a signal, so a
    // widget that sets the same value again causes no extra update.
    if (columns < 3 || columns > 5 || columns == m_columns)
        return;
    m_columns = columns;
    emit changed();
}

// Replaces the column count with the stored one and signals even if it is the same. An edit made
// before the read completes is overwritten.
QCoro::Task<> GrillaSettings::load() {
    QPointer self(this);
    const int columns = co_await m_storage->getGridColumns();
    if (!self || !screenShown())
        co_return;
    m_columns = columns;
    emit changed();
}

// Takes the storage and the count as arguments, so it needs no living tab.
QCoro::Task<> GrillaSettings::save(StorageService* storage, int columns) {
    co_await storage->saveGridColumns(columns);
}

// ---- Servidor ---------------------------------------------------------------------------------

ServidorSettings::ServidorSettings(AppConfig* address, QObject* parent)
    : SettingsTabState(parent), baseUrl(address->baseUrl()), m_address(address) {}

// Compares the trimmed field with the address in use now. An empty field means no change, so
// clearing it keeps the current server.
std::optional<QString> ServidorSettings::changedUrl() const {
    const QString url = baseUrl.trimmed();
    if (url.isEmpty() || url == m_address->baseUrl())
        return std::nullopt;
    return url;
}

// Only a changed address is checked, so an untouched field cannot block a save of the other tabs.
std::optional<QString> ServidorSettings::validate() const {
    const std::optional<QString> url = changedUrl();
    if (url && !AppConfig::isValidBaseUrl(*url))
        return AppSettingsController::kUrlInvalida;
    return std::nullopt;
}

QCoro::Task<> ServidorSettings::save(AppConfig* address, StorageService* storage, QString url) {
    // The running configuration changes before the stored one, so the new address is already set
    // during the write. If that write throws, it stays set for this session while the storage step
    // counts as failed.
    address->setBaseUrl(url);
    co_await storage->saveCustomBaseUrl(url);
}

} // namespace orvia
