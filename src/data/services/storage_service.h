#pragma once

#include "data/models/pago_pendiente_model.h"
#include "data/models/sucursal_model.h"
#include "data/models/user_model.h"
#include "data/services/printer_config.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace orvia {

class SecureStore;

// The one access path to what the terminal keeps between runs: two stores in one folder. The root
// builds one and hands it to whoever needs it; two instances on the same folder see the same stores.
//
// Its calls never suspend: each one has finished (read or written the store) when its task is
// returned, so a caller's members are as valid after `co_await` on them as before, and they need no
// guard for this service's sake.
class StorageService {
public:
    // directory: where both stores live; empty means the user's configuration and data folders.
    explicit StorageService(const QString& directory);
    ~StorageService();
    StorageService(const StorageService&) = delete;
    StorageService& operator=(const StorageService&) = delete;

    // The folder given at construction (empty: the user's folders).
    const QString& directory() const { return m_directory; }

    // origin: the server (scheme, host and port) that issued the token; the token goes to no other.
    // Without one, the token is bound to the server of the first request that carries it.
    QCoro::Task<> saveToken(QString token, QString origin = QString());
    QCoro::Task<std::optional<QString>> getToken();
    QCoro::Task<std::optional<QString>> getTokenOrigin();
    QCoro::Task<> saveTokenOrigin(QString origin);
    QCoro::Task<> saveCurrentUser(UserModel user);
    QCoro::Task<std::optional<UserModel>> getCurrentUser();
    QCoro::Task<> saveSucursales(QList<SucursalModel> sucursales);
    QCoro::Task<QList<SucursalModel>> getSucursales();
    QCoro::Task<> saveSelectedSucursal(qint64 id, QString nombre);
    QCoro::Task<std::optional<qint64>> getSelectedSucursalId();
    QCoro::Task<std::optional<QString>> getSelectedSucursalNombre();
    QCoro::Task<> saveDeviceUuid(QString uuid);
    QCoro::Task<std::optional<QString>> getDeviceUuid();
    QCoro::Task<> saveDeviceId(qint64 id);
    QCoro::Task<std::optional<qint64>> getDeviceId();
    QCoro::Task<> saveDeviceNombre(QString nombre);
    QCoro::Task<std::optional<QString>> getDeviceNombre();
    QCoro::Task<> saveDeviceTipo();
    QCoro::Task<> savePosTerminalId(QString id);
    QCoro::Task<std::optional<QString>> getPosTerminalId();
    QCoro::Task<> saveGridColumns(int columns);
    QCoro::Task<int> getGridColumns();
    QCoro::Task<> saveCustomBaseUrl(QString url);
    // A PEM file of the authority the terminal trusts for the cash machine's certificate (a shop's
    // own CA), on top of the system's.
    QCoro::Task<> saveProsegurCaFile(QString path);
    QCoro::Task<std::optional<QString>> getProsegurCaFile();
    // The receipt printer's settings; an absent or unreadable value takes PrinterConfig's default, and
    // a paper width other than 58 reads as 80.
    QCoro::Task<PrinterConfig> getPrinterConfig();
    // Writes the nine values in a fixed order; throws std::runtime_error when the store cannot be
    // written.
    QCoro::Task<> savePrinterConfig(PrinterConfig config);
    QCoro::Task<> clearSession();
    // A fresh start of the terminal: the login and the pending-payment records go; the device's
    // identity and every setting stay. Throws std::runtime_error when the records cannot be removed.
    void startAfresh();

    // Payments no stored sale holds, until the cashier acknowledges them: a file of their own beside
    // the secure store, which a logout leaves alone. Always written whole (a new file takes the old
    // one's place), so a reader never sees half a list. A file that cannot be read, or larger than a
    // few hundred payments make, is set aside under another name (logged) before anything is parsed,
    // and reads as no payments: the next write cannot take its place, and the counter says so.
    // Synchronous, as they are written while dialogs are being closed.
    QList<PagoPendienteModel> pagosPendientes() const;
    // Throws std::runtime_error when the file cannot be written.
    void savePagosPendientes(const QList<PagoPendienteModel>& pagos);
    // The name a record was set aside under in this run, until the cashier has read it; empty when
    // none was.
    QString pagosPendientesApartados() const { return m_apartado; }
    void olvidarPagosPendientesApartados() { m_apartado.clear(); }

    static constexpr qint64 kMaxPagosPendientesBytes = 2 << 20;
    static constexpr qsizetype kMaxPagosPendientes = 500;

    // Synchronous read used once at start-up, before the event loop runs.
    std::optional<QString> customBaseUrlNow() const;

    // The preference store itself. The terminal reads and writes it only through the calls above.
    QSettings& preferences() const;

private:
    void forgetSession();
    QString pagosPendientesFile() const;
    void setPagosPendientesAside(const QString& why) const;

    QString m_directory;
    QString m_secureDir;
    std::unique_ptr<QSettings> m_prefs;
    std::unique_ptr<SecureStore> m_secure;
    mutable QString m_apartado;
};

} // namespace orvia
