#pragma once

#include "data/models/sucursal_model.h"
#include "data/models/user_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace orvia {

class ApiService;
class StorageService;

struct LoginResult {
    bool success = false;
    UserModel user;
    QList<SucursalModel> sucursales;
    QString message; // on failure
};

// The server's login and branch-list endpoints, and the login kept in the local store.
class AuthRepository {
public:
    AuthRepository(ApiService* api, StorageService* storage);

    // Throws std::runtime_error when a successful answer has the wrong shape; such an answer
    // stores nothing.
    QCoro::Task<LoginResult> login(QString email, QString password);
    QCoro::Task<> logout();
    // The server's list, or the stored one when the call fails. Throws on a malformed answer.
    QCoro::Task<QList<SucursalModel>> fetchSucursales();

    static inline const QString kLoginFallback = QStringLiteral("Error al iniciar sesión.");

private:
    ApiService* m_api;
    StorageService* m_storage;
};

} // namespace orvia
