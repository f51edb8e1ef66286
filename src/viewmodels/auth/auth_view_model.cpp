/*
 * Keeps the session in memory: the user, the branches and the selected branch, filled from the
 * stored login, from a login with the server or from a later refresh. Choosing a branch is tied to
 * registering the device for it: login() does so for the first branch and selectSucursal() for the
 * chosen one, and a refusal that gives a reason stops either. The methods are coroutines, so they
 * take a QPointer to this object, which may be destroyed while they wait.
 */
#include "viewmodels/auth/auth_view_model.h"

#include "data/repositories/auth_repository.h"
#include "data/services/device_service.h"
#include "data/services/storage_service.h"

#include <QPointer>
#include <exception>

namespace orvia {

AuthViewModel::AuthViewModel(AuthRepository* repository, DeviceService* device, StorageService* storage,
                             QObject* parent)
    : QObject(parent), m_repository(repository), m_device(device), m_storage(storage) {}

QCoro::Task<bool> AuthViewModel::checkExistingToken() {
    QPointer<AuthViewModel> self(this);
    const auto token = co_await m_storage->getToken();
    if (!token || token->isEmpty())
        co_return false;
    // Both are read into locals and assigned together after the guard check, with no wait between
    // the two assignments.
    auto user = co_await m_storage->getCurrentUser();
    auto sucursales = co_await m_storage->getSucursales();
    if (!self)
        co_return false;
    m_user = std::move(user);
    m_sucursales = std::move(sucursales);

    const auto id = co_await m_storage->getSelectedSucursalId();
    const auto nombre = co_await m_storage->getSelectedSucursalNombre();
    // The branch needs both its id and its name. With either missing the answer is false, though
    // the user and the branches set above stay in memory.
    if (!self || !id || !nombre)
        co_return false;
    // Only the id and the name are stored for the selected branch, so nothing else of it is
    // restored.
    SucursalModel restored;
    restored.id = *id;
    restored.nombre = *nombre;
    m_selected = restored;

    // Started and not awaited: a slow registration does not hold up the restore, and a refused one
    // does not undo it, unlike in login().
    auto registro = m_device->registrarDispositivo(*id);
    Q_UNUSED(registro);
    emit changed();
    co_return true;
}

QCoro::Task<bool> AuthViewModel::login(QString email, QString password) {
    QPointer<AuthViewModel> self(this);
    m_isLoading = true;
    m_errorMessage.reset();
    emit changed();

    bool result = false;
    QString unexpected;
    bool raised = false;
    try {
        const LoginResult r = co_await m_repository->login(email, password);
        if (!self)
            co_return false;
        if (!r.success) {
            // The message of the answer wins; the fixed text is used only when that one is empty.
            m_errorMessage = r.message.isEmpty() ? kInvalidCredentials : r.message;
        } else {
            m_user = r.user;
            m_sucursales = r.sucursales;
            result = true;
            if (m_sucursales.isEmpty()) {
                // No branch, not the one a forced logout left in memory for the previous cashier.
                m_selected.reset();
            } else {
                // A copy, not a reference, because m_sucursales may be replaced while the calls
                // below are awaited.
                const SucursalModel first = m_sucursales.first();
                m_selected = first;
                co_await m_storage->saveSelectedSucursal(first.id, first.nombre);
                const bool registrado = co_await m_device->registrarDispositivo(first.id);
                if (!self)
                    co_return false;
                // A registration refused with a reason undoes the login; one without a reason
                // (no device id in the answer) lets it go on.
                if (!registrado && m_device->lastError() && !m_device->lastError()->isEmpty()) {
                    m_errorMessage = *m_device->lastError();
                    // logout() clears the user, the branch and the list but not m_errorMessage, so
                    // the reason set just before is still there to show.
                    co_await logout();
                    if (!self)
                        co_return false;
                    result = false;
                }
            }
        }
    } catch (const std::exception& e) {
        // Only noted here. The members change after the guard check below, since the exception may
        // arrive when this object is already gone.
        raised = true;
        unexpected = QString::fromUtf8(e.what());
    } catch (...) {
        raised = true;
        unexpected = QStringLiteral("error desconocido");
    }
    if (!self)
        co_return false;
    if (raised) {
        m_errorMessage = kUnexpectedPrefix + unexpected;
        result = false;
    }
    m_isLoading = false;
    emit changed();
    co_return result;
}

QCoro::Task<bool> AuthViewModel::selectSucursal(SucursalModel sucursal) {
    QPointer<AuthViewModel> self(this);
    // Registered before anything changes, so a refusal leaves both the selected and the stored
    // branch as they were.
    const bool registrado = co_await m_device->registrarDispositivo(sucursal.id);
    if (!self)
        co_return false;
    if (!registrado && m_device->lastError() && !m_device->lastError()->isEmpty()) {
        m_errorMessage = *m_device->lastError();
        // The old branch stays, and so does the branch the heartbeat reports.
        m_device->setHeartbeatSucursalId(m_selected ? std::optional<qint64>(m_selected->id) : std::nullopt);
        emit changed();
        co_return false;
    }
    // A registration that failed without giving a reason does not stop the change, the same rule
    // as in login().
    m_selected = sucursal;
    co_await m_storage->saveSelectedSucursal(sucursal.id, sucursal.nombre);
    if (!self)
        co_return true;
    emit changed();
    co_return true;
}

QCoro::Task<> AuthViewModel::loadSucursales() {
    QPointer<AuthViewModel> self(this);
    // With nothing in memory the stored list is shown first, so the branches appear before the
    // server answers.
    if (m_sucursales.isEmpty()) {
        auto stored = co_await m_storage->getSucursales();
        if (!self)
            co_return;
        m_sucursales = std::move(stored);
        emit changed();
    }
    try {
        auto fresh = co_await m_repository->fetchSucursales();
        // An empty answer is taken as no news, so it does not wipe a list already shown.
        if (!self || fresh.isEmpty())
            co_return;
        auto storedUser = co_await m_storage->getCurrentUser();
        if (!self)
            co_return;
        m_sucursales = std::move(fresh);
        if (storedUser)
            m_user = std::move(storedUser);
        emit changed();
    } catch (...) {
        // A refresh never reports; the list stays as it was.
    }
}

QCoro::Task<> AuthViewModel::logout() {
    QPointer<AuthViewModel> self(this);
    // Stopped before the wait, so the heartbeat does not go on while the repository logs out.
    m_device->stopHeartbeat();
    co_await m_repository->logout();
    if (!self)
        co_return;
    // The three are dropped before the single changed(), so a listener does not find a branch
    // without its user.
    m_user.reset();
    m_selected.reset();
    m_sucursales.clear();
    emit changed();
}

} // namespace orvia
