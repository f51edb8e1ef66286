#include "data/services/heartbeat_print_jobs.h"

#include "core/config/app_config.h"
#include "core/utils/pause.h"
#include "core/utils/worker.h"
#include "data/services/api_service.h"
#include "data/services/device_service.h"
#include "data/services/kitchen_printer_service.h"
#include "data/services/kitchen_ticket_parts.h"

#include <QDebug>
#include <exception>
#include <memory>

namespace orvia {

HeartbeatPrintJobs::HeartbeatPrintJobs(DeviceService* device, ApiService* api, KitchenPrinterService* kitchen)
    : m_device(device), m_api(api), m_kitchen(kitchen) {}

void HeartbeatPrintJobs::install(DeviceService* device, ApiService* api, KitchenPrinterService* kitchen) {
    auto runner = std::make_shared<HeartbeatPrintJobs>(device, api, kitchen);
    device->setHeartbeatJobsHandler([runner](Json answer, QString uuid, QString nombre) -> QCoro::Task<> {
        // Copied into the frame before anything waits: the handler holding the runner goes with
        // the device service, the jobs under way keep it.
        const std::shared_ptr<HeartbeatPrintJobs> jobs = runner;
        co_await jobs->ejecutar(std::move(answer), std::move(uuid), std::move(nombre));
    });
}

bool HeartbeatPrintJobs::goingOn() const {
    return m_device && !m_device->closing();
}

QCoro::Task<> HeartbeatPrintJobs::ejecutar(Json answer, QString uuid, QString nombre) {
    if (const Json* tests = json::find(answer, "printer_tests"); tests && tests->is_array()) {
        int seen = 0;
        for (const Json& job : *tests) {
            if (!goingOn())
                break;
            if (!job.is_object())
                continue;
            ++seen;
            if (seen <= kMaxPrinterTests) {
                co_await _procesarOrdenPruebaImpresora(job, nombre, uuid);
            } else if (seen <= 2 * kMaxPrinterTests) {
                co_await omitirPrueba(job, nombre, uuid);
            } else {
                // Nothing more is done for the rest: each would cost the loop its own step.
                logOmitidos(*tests, seen, QStringLiteral("pruebas de impresora más no realizadas"),
                            kMaxPrinterTests);
                break;
            }
        }
    }

    // Orders of an answer that leaves the printer list empty are dropped.
    if (const Json* prints = json::find(answer, "kitchen_prints"); prints && prints->is_array()) {
        const bool hayImpresoras = m_device && !m_device->latestImpresoras().empty();
        int seen = 0;
        if (hayImpresoras)
            for (const Json& job : *prints) {
                if (!goingOn())
                    break;
                if (!job.is_object())
                    continue;
                ++seen;
                if (seen <= kMaxKitchenPrints) {
                    co_await _procesarOrdenCocina(job);
                } else if (seen <= 2 * kMaxKitchenPrints) {
                    qDebug().noquote()
                        << QStringLiteral("[DeviceService] Orden de cocina no impresa: la respuesta "
                                          "trae más de %1 órdenes: venta #%2")
                               .arg(kMaxKitchenPrints)
                               .arg(json::whole(job, {"venta_id"}, 0));
                } else {
                    logOmitidos(*prints, seen, QStringLiteral("órdenes de cocina más no impresas"),
                                kMaxKitchenPrints);
                    break;
                }
            }
    }
    // An answer of megabytes would take the loop a while to free.
    releaseOnWorker(std::move(answer));
}

void HeartbeatPrintJobs::logOmitidos(const Json& jobs, int from, const QString& what, int limit) {
    qsizetype rest = 0;
    int at = 0;
    for (const Json& job : jobs)
        if (job.is_object() && ++at >= from)
            ++rest;
    qDebug().noquote() << QStringLiteral("[DeviceService] %1 %2: una respuesta trae a lo más %3.")
                              .arg(rest)
                              .arg(what)
                              .arg(limit);
}

QCoro::Task<> HeartbeatPrintJobs::_procesarOrdenPruebaImpresora(Json job, QString nombre, QString uuid) {
    const QString jobId = json::text(job, {"job_id"});
    const QString ip = json::text(job, {"direccion_ip"});
    const qint64 puerto = json::whole(job, {"puerto"}, 9100);
    const QString estacion = json::text(job, {"estacion"}, QStringLiteral("Cocina"));
    const QString sucursal = json::text(job, {"sucursal_nombre"});
    if (jobId.isEmpty() || ip.isEmpty())
        co_return;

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
    try {
        if (!m_api)
            throw std::runtime_error("cliente de la API no disponible");
        co_await m_api->post(m_api->config().dispositivosPrinterTestResultUrl(), std::move(body), false);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[DeviceService] Error reportando resultado de prueba: ") +
                                  QString::fromUtf8(e.what());
    }
}

QCoro::Task<> HeartbeatPrintJobs::_procesarOrdenCocina(const Json& job) {
    const qint64 ventaId = json::whole(job, {"venta_id"}, 0);
    const QString cajero = json::text(job, {"cajero"}, QStringLiteral("Caja Web"));
    const std::optional<QString> comprador = json::optText(job, {"comprador"});
    const qint64 servirLlevar = json::whole(job, {"servir_llevar"}, 0);
    // Read where they are: each item is copied once, into its line, a slice at a time, as an order
    // of thousands of lines would hold the screen's loop. job stays with the caller's answer.
    QList<KitchenSaleItem> items;
    if (const Json* lista = json::find(job, "items"); lista && lista->is_array()) {
        items.reserve(qsizetype(lista->size()));
        kitchen::BuildSlices slices;
        for (const Json& item : *lista) {
            if (slices.spent()) {
                co_await pauseFor(0);
                if (!goingOn())
                    co_return;
            }
            if (item.is_object())
                items.append(item);
        }
    }
    if (items.isEmpty() || !goingOn())
        co_return;
    // Moved, not shared: the dispatch reads the lines of a list held once.
    KitchenPrinterService::VentaMostradorArgs venta{
        std::move(items), cajero,
        comprador,        m_device->latestImpresoras(),
        ventaId,          servirLlevar != 0 ? QStringLiteral("PARA LLEVAR") : QStringLiteral("PARA SERVIR")};
    co_await m_kitchen->despacharVentaMostrador(std::move(venta));
}

} // namespace orvia
