#pragma once

// The heartbeat answer's print jobs: remote kitchen-printer tests ordered from the back office
// (printed and reported back) and kitchen print orders for sales made elsewhere.

#include "core/utils/json_reader.h"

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
    QCoro::Task<> ejecutar(Json answer, QString uuid, QString nombre);

    QCoro::Task<> _procesarOrdenPruebaImpresora(Json job, QString nombre, QString uuid);
    // job is the caller's, which outlives the call: an order of thousands of lines is not copied.
    QCoro::Task<> _procesarOrdenCocina(const Json& job);

    // Jobs of one answer beyond these are not printed: as many again are logged one by one (the
    // printer tests among them reported failed), the rest counted in one line.
    static constexpr int kMaxPrinterTests = 32;
    static constexpr int kMaxKitchenPrints = 32;

private:
    // False once the device service is gone or closing.
    bool goingOn() const;
    // A printer test beyond the answer's limit, reported failed.
    QCoro::Task<> omitirPrueba(const Json& job, QString nombre, QString uuid);
    // The jobs of the list from the from-th object on, counted in one line.
    static void logOmitidos(const Json& jobs, int from, const QString& what, int limit);
    QCoro::Task<> reportarPrueba(QString jobId, bool ok, QString message, QString nombre, QString uuid);

    QPointer<DeviceService> m_device;
    QPointer<ApiService> m_api;
    KitchenPrinterService* m_kitchen;
};

} // namespace orvia
