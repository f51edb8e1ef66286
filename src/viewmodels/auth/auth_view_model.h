/*
 * Holds the login state that other view models read: the user, the branches, the selected branch
 * and the last error, empty until a login or a restore fills them. The methods write these fields
 * and emit changed(), which carries no data, so listeners read the accessors again. The
 * repository, device and storage objects are plain pointers that this class does not delete, and
 * they must outlive it.
 */
#pragma once

#include "data/models/sucursal_model.h"
#include "data/models/user_model.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace orvia {

class AuthRepository;
class DeviceService;
class StorageService;

// Who works at the terminal and for which branch.
class AuthViewModel : public QObject {
    Q_OBJECT
public:
    AuthViewModel(AuthRepository* repository, DeviceService* device, StorageService* storage,
                  QObject* parent = nullptr);

    const std::optional<UserModel>& user() const { return m_user; }
    const QList<SucursalModel>& sucursales() const { return m_sucursales; }
    const std::optional<SucursalModel>& selectedSucursal() const { return m_selected; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // True when a complete stored login was restored (the token is not checked with the server).
    QCoro::Task<bool> checkExistingToken();
    QCoro::Task<bool> login(QString email, QString password);
    // On a refusal the former branch stays selected and errorMessage() holds the reason.
    QCoro::Task<bool> selectSucursal(SucursalModel sucursal);
    QCoro::Task<> loadSucursales();
    QCoro::Task<> logout();

    static inline const QString kUnexpectedPrefix = QStringLiteral("Error inesperado al iniciar sesión: ");
    static inline const QString kInvalidCredentials = QStringLiteral("Credenciales inválidas");

signals:
    void changed();

private:
    AuthRepository* m_repository;
    DeviceService* m_device;
    StorageService* m_storage;

    std::optional<UserModel> m_user;
    QList<SucursalModel> m_sucursales;
    std::optional<SucursalModel> m_selected;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
};

} // namespace orvia
