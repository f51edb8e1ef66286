#pragma once

// The heartbeat answer's print jobs: remote kitchen-printer tests ordered from the back office
// (printed and reported back) and kitchen print orders for sales made elsewhere.

#include "core/utils/json_reader.h"
#include "data/services/heartbeat_answer.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

namespace orvia {

class ApiService;
class DeviceService;
class KitchenPrinterService;

class HeartbeatPrintJobs {
public:
    HeartbeatPrintJobs(DeviceService* device, ApiService* api, KitchenPrinterService* kitchen);

    // Makes a runner the device service's heartbeat jobs handler. The API client and the kitchen
    // service must outlive the device service; jobs still running when the device service goes or
    // stops its work stop before their next step (no further printing, no report).
    static void install(DeviceService* device, ApiService* api, KitchenPrinterService* kitchen);

    // The jobs of one answer, one after the other; uuid and nombre are those the cycle sent.
    QCoro::Task<> ejecutar(HeartbeatJobs jobs, QString uuid, QString nombre);

    QCoro::Task<> _procesarOrdenPruebaImpresora(Json job, QString nombre, QString uuid);
    // The order's lines go to its dispatch.
    QCoro::Task<> _procesarOrdenCocina(HeartbeatKitchenOrder order);

    // Jobs of one answer beyond these are not printed: as many again are logged one by one (the
    // printer tests among them reported failed), the rest counted in one line.
    static constexpr int kMaxPrinterTests = heartbeat::kMaxPrinterTests;
    static constexpr int kMaxKitchenPrints = heartbeat::kMaxKitchenPrints;

private:
    // False once the device service is gone or closing.
    bool goingOn() const;
    // A printer test beyond the answer's limit, reported failed.
    QCoro::Task<> omitirPrueba(const Json& job, QString nombre, QString uuid);
    // The jobs past those logged one by one, counted in one line.
    static void logOmitidos(qsizetype rest, const QString& what, int limit);
    QCoro::Task<> reportarPrueba(QString jobId, bool ok, QString message, QString nombre, QString uuid);

    QPointer<DeviceService> m_device;
    QPointer<ApiService> m_api;
    KitchenPrinterService* m_kitchen;
};

} // namespace orvia
