// Table orders: the not-yet-printed lines of a table's order, one ticket per kitchen station.

#include "data/services/kitchen_printer_service.h"

#include "core/utils/app_formatters.h"
#include "data/models/mesa_model.h"
#include "data/services/kitchen_ticket_parts.h"
#include "data/services/receipt_builder.h"

#include <QDebug>

namespace orvia {

using namespace kitchen;

namespace {

TicketLine lineOf(const DetalleComandaModel& d) {
    TicketLine l;
    l.cantidad = QString::number(d.cantidad);
    l.nombre = d.producto ? d.producto->nombre : QStringLiteral("Item Comanda");
    l.cambios = d.cambios ? *d.cambios : Json();
    l.adicionales = d.adicionales ? *d.adicionales : Json();
    l.indicaciones = d.indicaciones;
    return l;
}

} // namespace

std::optional<qint64> KitchenPrinterService::cocinaDe(const DetalleComandaModel& linea) {
    if (linea.cocinaId)
        return *linea.cocinaId;
    if (linea.producto)
        return stationOf(linea.producto->cocina);
    return std::nullopt;
}

QByteArray KitchenPrinterService::buildKitchenTicketBytes(qint64 comandaId, bool esAdicional,
                                                          const QList<DetalleComandaModel>& lineas,
                                                          const QString& mesaNumero, const QString& estacion,
                                                          const QString& mozoNombre) const {
    ReceiptBuilder b(kTicketWidth);
    b.init();
    b.divider(QStringLiteral("="));
    b.textCenter(esAdicional ? QStringLiteral("*** NUEVO PEDIDO / ADICIONAL ***")
                             : QStringLiteral("*** COMANDA DE COCINA ***"),
                 true);
    if (!estacion.isEmpty())
        b.textCenter(QStringLiteral("ESTACION: ") + estacion.toUpper(), true);
    b.divider(QStringLiteral("="));
    b.row2Cols(QStringLiteral("MESA: ") + mesaNumero, QStringLiteral("ORDEN: #") + QString::number(comandaId),
               true);
    b.row2Cols(QStringLiteral("HORA: ") + AppFormatters::formatTime(now()),
               QStringLiteral("MOZO: ") + mozoNombre, true);
    b.divider();
    b.textLine(QStringLiteral("CANT  DESCRIPCION"), true);
    b.divider();
    for (const auto& l : lineas)
        appendLine(b, lineOf(l), false);
    b.divider(QStringLiteral("="));
    b.feed(2);
    b.cut();
    return b.bytes;
}

QCoro::Task<KitchenDispatchResult>
KitchenPrinterService::despacharComanda(qint64 comandaId, QList<DetalleComandaModel> detalles,
                                        QString mesaNumero, QString mozoNombre,
                                        QList<KitchenPrinterInfo> impresoras) {
    const Timings t = timings;
    QList<DetalleComandaModel> pendientes;
    bool esAdicional = false;
    for (const auto& d : detalles) {
        if (d.impresoCocina)
            esAdicional = true;
        else
            pendientes.append(d);
    }
    if (pendientes.isEmpty()) {
        qDebug().noquote() << QStringLiteral("No hay items pendientes de impresion en cocina.");
        co_return KitchenDispatchResult{};
    }
    const auto groups = groupByStation(pendientes, [](const DetalleComandaModel& d) {
        return std::optional<std::optional<qint64>>(cocinaDe(d));
    });

    // A slow printer holds back no station of another printer.
    std::vector<PendingSend> sends;
    for (const auto& g : groups) {
        const ChosenPrinter p = elegirImpresora(impresoras, g.cocina);
        const QString nombre =
            p.nombreCocina.value_or(g.cocina ? QStringLiteral("Cocina ") + QString::number(*g.cocina)
                                             : QStringLiteral("Cocina General"));
        if (p.direccionIp.isEmpty()) {
            qDebug().noquote() << QStringLiteral("No hay impresora configurada para cocina_id: ") +
                                      stationNumber(g.cocina);
            sends.push_back({nombre + QStringLiteral(" (Sin IP configurada)"), {}, {}, 0});
            continue;
        }
        QList<DetalleComandaModel> lineas;
        for (int i : g.indexes)
            lineas.append(pendientes[i]);
        QByteArray bytes =
            buildKitchenTicketBytes(comandaId, esAdicional, lineas, mesaNumero, nombre, mozoNombre);
        sends.push_back({stationLabel(nombre, p.direccionIp), std::move(bytes), p.direccionIp, p.puerto});
    }
    co_return co_await collect(std::move(sends), t);
}

} // namespace orvia
