/*
 * Runs the print jobs that came with one heartbeat answer, one after another: first the printer
 * tests, then the kitchen orders. A test that has a job id and an address ends in a report posted
 * to the API, unless the device service closes first; a kitchen order is handed to the kitchen
 * service and its result goes no further. Jobs can suspend for as long as a printer takes, so the
 * run asks again whether the device service is still working before it starts the next one.
 */
#include "data/services/heartbeat_print_jobs.h"

#include "core/config/app_config.h"
#include "core/utils/worker.h"
#include "data/services/api_service.h"
#include "data/services/device_service.h"
#include "data/services/kitchen_printer_service.h"

#include <QDebug>
#include <exception>
#include <memory>

namespace orvia {

HeartbeatPrintJobs::HeartbeatPrintJobs(DeviceService* device, ApiService* api, KitchenPrinterService* kitchen)
    : m_device(device), m_api(api), m_kitchen(kitchen) {}

// The handler owns the runner, while the runner points back to the device service through a
// QPointer only, so the two form no ownership cycle.
void HeartbeatPrintJobs::install(DeviceService* device, ApiService* api, KitchenPrinterService* kitchen) {
    auto runner = std::make_shared<HeartbeatPrintJobs>(device, api, kitchen);
    device->setHeartbeatJobsHandler(
        [runner](HeartbeatJobs jobs, QString uuid, QString nombre) -> QCoro::Task<> {
            // Copied into the frame before anything waits: the handler holding the runner goes with
            // the device service, the jobs under way keep it.
            const std::shared_ptr<HeartbeatPrintJobs> held = runner;
            co_await held->ejecutar(std::move(jobs), std::move(uuid), std::move(nombre));
        });
}

// The QPointer turns null when the device service is destroyed, so it is tested before closing()
// is called. The answer holds only until the next co_await; code that goes on after a wait has to
// ask again.
bool HeartbeatPrintJobs::goingOn() const {
    return m_device && !m_device->closing();
}

QCoro::Task<> HeartbeatPrintJobs::ejecutar(HeartbeatJobs jobs, QString uuid, QString nombre) {
    int seen = 0;
    // The jobs stay in this coroutine's frame for the whole run, which is what lets omitirPrueba
    // take its job by reference across its own wait.
    for (const Json& job : std::as_const(jobs.printerTests)) {
        if (!goingOn())
            break;
        ++seen;
        // If the limit were 2 and the list held four tests, the first two would be printed and the
        // other two reported as failed.
        if (seen <= kMaxPrinterTests)
            co_await _procesarOrdenPruebaImpresora(job, nombre, uuid);
        else
            co_await omitirPrueba(job, nombre, uuid);
    }
    // These tests are known only as a number, so they can be logged but not reported.
    if (jobs.printerTestsPast > 0 && goingOn())
        logOmitidos(jobs.printerTestsPast, QStringLiteral("pruebas de impresora más no realizadas"),
                    kMaxPrinterTests);

    // Orders of an answer that leaves the printer list empty are dropped.
    const bool hayImpresoras = m_device && !m_device->latestImpresoras().empty();
    // The list is looked at after the tests, so one that arrived while they were waiting on
    // printers already counts.
    if (hayImpresoras) {
        seen = 0;
        for (HeartbeatKitchenOrder& order : jobs.kitchenPrints) {
            if (!goingOn())
                break;
            ++seen;
            // The order is moved away here. The other branch may still read ventaId because it
            // handles only orders that were not moved.
            if (seen <= kMaxKitchenPrints)
                co_await _procesarOrdenCocina(std::move(order));
            else
                qDebug().noquote() << QStringLiteral(
                                          "[DeviceService] Orden de cocina no impresa: la respuesta "
                                          "trae más de %1 órdenes: venta #%2")
                                          .arg(kMaxKitchenPrints)
                                          .arg(order.ventaId);
        }
        if (jobs.kitchenPrintsPast > 0 && goingOn())
            logOmitidos(jobs.kitchenPrintsPast, QStringLiteral("órdenes de cocina más no impresas"),
                        kMaxKitchenPrints);
    }
    // Long orders' lines would take the loop a while to free.
    releaseOnWorker(std::move(jobs));
}

void HeartbeatPrintJobs::logOmitidos(qsizetype rest, const QString& what, int limit) {
    qDebug().noquote() << QStringLiteral("[DeviceService] %1 %2: una respuesta trae a lo más %3.")
                              .arg(rest)
                              .arg(what)
                              .arg(limit);
}

// The parameters are values, so they live in this frame through both the print and the report. A
// job without an id or an address is dropped with neither a print nor a report.
QCoro::Task<> HeartbeatPrintJobs::_procesarOrdenPruebaImpresora(Json job, QString nombre, QString uuid) {
    const QString jobId = json::text(job, {"job_id"});
    const QString ip = json::text(job, {"direccion_ip"});
    const qint64 puerto = json::whole(job, {"puerto"}, 9100);
    const QString estacion = json::text(job, {"estacion"}, QStringLiteral("Cocina"));
    const QString sucursal = json::text(job, {"sucursal_nombre"});
    if (jobId.isEmpty() || ip.isEmpty())
        co_return;

    // With no estacion and no puerto in the job this reads "Cocina", then the address and :9100 in
    // brackets; the same text serves the log and the report.
    const QString destino = QStringLiteral("%1 (%2:%3)").arg(estacion, ip).arg(puerto);
    qDebug().noquote() << QStringLiteral("[DeviceService] Ejecutando prueba remota de impresora: ") + destino;
    KitchenPrinterService::PruebaCocinaArgs prueba{ip, estacion, sucursal,
                                                   QStringLiteral("WEB via ") + nombre, int(puerto)};
    const bool ok = co_await m_kitchen->imprimirPruebaCocina(std::move(prueba));
    if (!goingOn())
        co_return; // the terminal is closing: the back office hears nothing more from it
    const QString message = ok ? QStringLiteral("¡Ticket de prueba impreso con éxito en ") + destino +
                                     QStringLiteral(" a través de ") + nombre + u'!'
                               : QStringLiteral("No se pudo conectar con la impresora ") + destino +
                                     QStringLiteral(" desde ") + nombre + QStringLiteral(" en la red local.");

    co_await reportarPrueba(jobId, ok, message, nombre, uuid);
}

// Applies the same id and address checks as a printed test, so a skipped one is reported under the
// same conditions, only without contacting the printer.
QCoro::Task<> HeartbeatPrintJobs::omitirPrueba(const Json& job, QString nombre, QString uuid) {
    const QString jobId = json::text(job, {"job_id"});
    const QString ip = json::text(job, {"direccion_ip"});
    if (jobId.isEmpty() || ip.isEmpty())
        co_return;
    const QString destino = QStringLiteral("%1 (%2:%3)")
                                .arg(json::text(job, {"estacion"}, QStringLiteral("Cocina")), ip)
                                .arg(json::whole(job, {"puerto"}, 9100));
    const QString message =
        QStringLiteral(
            "Prueba no realizada en %1 desde %2: una respuesta trae a lo más %3 pruebas de impresora.")
            .arg(destino, nombre)
            .arg(kMaxPrinterTests);
    qDebug().noquote() << QStringLiteral("[DeviceService] ") + message;
    co_await reportarPrueba(jobId, false, message, nombre, uuid);
}

QCoro::Task<> HeartbeatPrintJobs::reportarPrueba(QString jobId, bool ok, QString message, QString nombre,
                                                 QString uuid) {
    Json body = Json::object();
    body["job_id"] = json::fromQString(jobId);
    body["success"] = ok;
    body["device_uuid"] = json::fromQString(uuid);
    body["device_nombre"] = json::fromQString(nombre);
    body["message"] = json::fromQString(message);
    // A report that fails is logged and goes no further: an exception leaving here would pass
    // through ejecutar and end the run before the remaining jobs. A destroyed API client takes the
    // same path by way of the throw.
    try {
        if (!m_api)
            throw std::runtime_error("cliente de la API no disponible");
        co_await m_api->post(m_api->config().dispositivosPrinterTestResultUrl(), std::move(body), false);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[DeviceService] Error reportando resultado de prueba: ") +
                                  QString::fromUtf8(e.what());
    }
}

QCoro::Task<> HeartbeatPrintJobs::_procesarOrdenCocina(HeartbeatKitchenOrder order) {
    if (order.lineas.isEmpty() || !goingOn())
        co_return;
    // Moved, not shared: the dispatch reads the lines of a list held once.
    KitchenPrinterService::VentaMostradorArgs venta;
    // The items list stays empty, and that is what makes despacharVentaMostrador read these
    // compact lines instead.
    venta.lineas = std::move(order.lineas);
    venta.cajero = order.cajero;
    venta.comprador = order.comprador;
    // Taken anew for each order, so a list that arrived during an earlier order's dispatch is the
    // one used.
    venta.impresoras = m_device->latestImpresoras();
    venta.ventaId = order.ventaId;
    venta.tipoOrden = order.servirLlevar != 0 ? QStringLiteral("PARA LLEVAR") : QStringLiteral("PARA SERVIR");
    co_await m_kitchen->despacharVentaMostrador(std::move(venta));
}

} // namespace orvia
