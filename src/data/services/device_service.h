#pragma once

#include "core/utils/json_reader.h"
#include "core/utils/owned_work.h"
#include "data/services/heartbeat_answer.h"
#include "data/services/kitchen_printer_list.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QTimer;

namespace orvia {

class ApiService;
class StorageService;

// The terminal's identity towards the back office: its UUID, its registration for a branch and
// the heartbeat through which the server reaches the terminal.
//
// The kitchen printer service that prints the heartbeat's jobs is installed later through
// setHeartbeatJobsHandler; until then those jobs are ignored.
//
// The service owns what it starts and what its callers leave running on it (the heartbeat's cycles
// with their jobs, registrations, the UUID's creation): stopWork and work() end it all.
class DeviceService : public QObject {
    Q_OBJECT
public:
    struct Timings {
        int heartbeatIntervalMs = 5000;
    };

    DeviceService(StorageService* storage, ApiService* api, QObject* parent = nullptr);
    ~DeviceService() override;

    // The stored UUID, created and stored first when there is none. Overlapping calls share one
    // creation, so a terminal never makes two UUIDs. Store failures reach the caller.
    QCoro::Task<QString> getOrCreateUuid();

    // True when the server confirmed the registration with a device id; never throws. Every
    // outcome restarts the heartbeat.
    QCoro::Task<bool> registrarDispositivo(qint64 sucursalId, std::optional<QString> nombre = std::nullopt);

    // Does nothing once the service stopped its work.
    void startHeartbeat();
    void stopHeartbeat();
    bool heartbeatRunning() const;

    // The terminal is closing: the heartbeat stops, and every cycle, registration and UUID creation
    // in flight gives up at its next step (a cycle's jobs not yet begun are left). For good. What is
    // in flight ends from the event loop: work() says when.
    void stopWork();
    bool closing() const { return m_work.stopRequested(); }
    const OwnedWork& work() const { return m_work; }

    // Why the latest registration failed; none after a success or a success without device id.
    const std::optional<QString>& lastError() const { return m_lastError; }

    // The branch the heartbeat reports: the one of the latest registration attempt, unless the
    // caller kept its previous branch after a refused change and set it back here.
    std::optional<qint64> heartbeatSucursalId() const { return m_heartbeatSucursalId; }
    void setHeartbeatSucursalId(std::optional<qint64> sucursalId) { m_heartbeatSucursalId = sucursalId; }

    // The newest kitchen printer list, kept as the server sent it (the heartbeat and the catalogue
    // write it). Writers replace it whole; it is never stored. One shared value: a copy costs nothing.
    KitchenPrinterList latestImpresoras() const { return m_latestImpresoras; }
    void setLatestImpresoras(KitchenPrinterList impresoras);
    void setLatestImpresoras(Json impresoras) {
        setLatestImpresoras(KitchenPrinterList(std::move(impresoras)));
    }

    // Runs the heartbeat answer's "printer_tests" and "kitchen_prints" after the printer list of
    // the same answer is in place, with the UUID and terminal name the cycle sent. Failures are
    // swallowed by the cycle.
    using HeartbeatJobsHandler =
        std::function<QCoro::Task<>(HeartbeatJobs jobs, QString uuid, QString nombre)>;
    void setHeartbeatJobsHandler(HeartbeatJobsHandler handler) { m_jobsHandler = std::move(handler); }

    // Host name source; replaceable so the default terminal name can be checked.
    std::function<QString()> hostNameProvider;
    static QString defaultTerminalName(const QString& hostName);

    static QString _generateUuidV4();
    QCoro::Task<> _ejecutarCicloHeartbeat();

    Timings timings;

    static inline const QString kNombrePorDefecto = QStringLiteral("Caja POS");

signals:
    void latestImpresorasChanged();
    void uuidSettled(QString uuid, QString error);

private:
    QCoro::Task<QString> createOrReadUuid();
    QCoro::Task<bool> registrar(qint64 sucursalId, std::optional<QString> nombre);
    QString computeDefaultName() const;

    StorageService* m_storage;
    ApiService* m_api;
    QTimer* m_heartbeat = nullptr;
    std::optional<qint64> m_heartbeatSucursalId;
    std::optional<QString> m_lastError;
    bool m_uuidInFlight = false;
    bool m_cycleRunning = false;
    HeartbeatJobsHandler m_jobsHandler;
    OwnedWork m_work;
    KitchenPrinterList m_latestImpresoras;
};

} // namespace orvia
