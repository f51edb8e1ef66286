/*
 * Exchanges credentials for a token, user and branch list, and keeps them in local storage so that
 * the branch list is still available when the server is not. Login reads the whole answer first
 * and then stores its three parts; the later branch refresh updates the stored user and list, and
 * falls back to the stored list.
 */
#include "data/repositories/auth_repository.h"

#include "core/config/app_config.h"
#include "data/services/api_service.h"
#include "data/services/storage_service.h"

#include <stdexcept>

namespace orvia {

namespace {
// All or nothing: one entry that is not an object throws, and the caller gets no shortened list.
QList<SucursalModel> readSucursales(const Json& arr) {
    QList<SucursalModel> out;
    for (const Json& e : arr) {
        if (!e.is_object())
            throw std::runtime_error("una sucursal de la respuesta no es un objeto");
        out.append(SucursalModel::fromJson(e));
    }
    return out;
}
} // namespace

AuthRepository::AuthRepository(ApiService* api, StorageService* storage) : m_api(api), m_storage(storage) {}

// The arguments are taken by value because the coroutine suspends and may outlive the caller's
// strings.
QCoro::Task<LoginResult> AuthRepository::login(QString email, QString password) {
    Json body = Json::object();
    body["email"] = json::fromQString(email);
    body["password"] = json::fromQString(password);
    // The token belongs to the server that issued it, even if the address changes meanwhile.
    const QString url = m_api->config().loginUrl();
    const ApiResponse res = co_await m_api->post(url, std::move(body), false);

    // A 2xx answer of JSON null carries no login.
    if (!res.success || !res.data || res.data->is_null()) {
        LoginResult failed;
        failed.message = res.error && !res.error->isEmpty() ? *res.error : kLoginFallback;
        co_return failed;
    }

    // The whole answer is read before anything is stored, so a malformed one leaves no token behind.
    const Json& data = *res.data;
    if (!data.is_object())
        throw std::runtime_error("la respuesta del servidor no es un objeto JSON");
    const QString token = json::text(data, {"access_token"});
    const Json* userJson = json::find(data, "user");
    if (userJson && !userJson->is_null() && !userJson->is_object())
        throw std::runtime_error("\"user\" no es un objeto");
    // An absent or null "user" does not fail the login: the model is then built from an empty
    // object.
    const UserModel user =
        UserModel::fromJson(userJson && userJson->is_object() ? *userJson : Json::object());
    const Json* list = json::find(data, "sucursales");
    const QList<SucursalModel> sucursales =
        list && list->is_array() ? readSucursales(*list) : QList<SucursalModel>{};

    co_await m_storage->saveToken(token, ApiService::originOf(url));
    co_await m_storage->saveCurrentUser(user);
    co_await m_storage->saveSucursales(sucursales);

    LoginResult ok;
    ok.success = true;
    ok.user = user;
    ok.sucursales = sucursales;
    co_return ok;
}

QCoro::Task<> AuthRepository::logout() {
    co_await m_storage->clearSession();
}

// The stored list is the answer when the call fails, and also when a successful answer has no
// "sucursales" array.
QCoro::Task<QList<SucursalModel>> AuthRepository::fetchSucursales() {
    const ApiResponse res = co_await m_api->post(m_api->config().url(endpoints::kSucursales), Json::object());
    if (res.success && res.data) {
        const Json& data = *res.data;
        if (!data.is_object())
            throw std::runtime_error("la respuesta del servidor no es un objeto JSON");
        // The user is handled before the list, so a malformed branch that throws below can still
        // leave the new user stored.
        if (const Json* userJson = json::find(data, "user"); userJson && !userJson->is_null()) {
            try {
                if (userJson->is_object())
                    co_await m_storage->saveCurrentUser(UserModel::fromJson(*userJson));
            } catch (...) {
                // A user that cannot be kept does not spoil the branch list.
            }
        }
        if (const Json* list = json::find(data, "sucursales"); list && list->is_array()) {
            const QList<SucursalModel> sucursales = readSucursales(*list);
            // An empty list is returned as the server sent it but not written, so the branches
            // already stored remain for a later call that fails.
            if (!sucursales.isEmpty())
                co_await m_storage->saveSucursales(sucursales);
            co_return sucursales;
        }
    }
    co_return co_await m_storage->getSucursales();
}

} // namespace orvia
