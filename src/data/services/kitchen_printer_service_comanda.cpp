// Table orders: the not-yet-printed lines of a table's order, one ticket per kitchen station.

#include "data/services/kitchen_printer_service.h"

#include "core/utils/app_formatters.h"
#include "core/utils/pause.h"
#include "data/models/mesa_model.h"
#include "data/services/kitchen_ticket_parts.h"
#include "data/services/receipt_builder.h"

#include <QDebug>
#include <QSet>

namespace orvia {

using namespace kitchen;

namespace {

// A line without a product still prints, under a fixed text, so its quantity and note reach the
// kitchen. Absent cambios or adicionales become a null Json, the value TicketLine uses for nothing
// to print.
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

namespace kitchen {

// The line's own station wins over its product's, even when the two differ. With neither readable
// the answer is none, which despacharComanda treats as a station of its own ("Cocina General") and
// not as a reason to drop the line.
std::optional<qint64> cocinaDe(const DetalleComandaModel& linea) {
    if (linea.cocinaId)
        return *linea.cocinaId;
    if (linea.producto)
        return stationOf(linea.producto->cocina);
    return std::nullopt;
}

} // namespace kitchen

namespace {

// The table-order ticket, its time given: a dispatch reads its own copy of the clock, since it may
// outlive the service that started it.
QByteArray ticketBytes(const KitchenPrinterService::ComandaTicket& t, const QDateTime& hora) {
    ReceiptBuilder b(KitchenPrinterService::kTicketWidth);
    b.init();
    b.divider(QStringLiteral("="));
    b.textCenter(t.esAdicional ? QStringLiteral("*** NUEVO PEDIDO / ADICIONAL ***")
                               : QStringLiteral("*** COMANDA DE COCINA ***"),
                 true);
    if (!t.estacion.isEmpty())
        b.textCenter(QStringLiteral("ESTACION: ") + t.estacion.toUpper(), true);
    b.divider(QStringLiteral("="));
    b.row2Cols(QStringLiteral("MESA: ") + t.mesaNumero,
               QStringLiteral("ORDEN: #") + QString::number(t.comandaId), true);
    b.row2Cols(QStringLiteral("HORA: ") + AppFormatters::formatTime(hora),
               QStringLiteral("MOZO: ") + t.mozoNombre, true);
    b.divider();
    b.textLine(QStringLiteral("CANT  DESCRIPCION"), true);
    b.divider();
    for (const auto& l : t.lineas)
        appendLine(b, lineOf(l), false);
    b.divider(QStringLiteral("="));
    b.feed(2);
    b.cut();
    return b.bytes;
}

} // namespace

// Reads the clock through this object, so it needs a living service; despacharComanda calls
// ticketBytes with its own clock copy instead.
QByteArray KitchenPrinterService::buildKitchenTicketBytes(const ComandaTicket& t) const {
    return ticketBytes(t, now());
}

QCoro::Task<KitchenDispatchResult> KitchenPrinterService::despacharComanda(ComandaArgs a) {
    // The hold counts this dispatch among the work in flight until the coroutine ends, and its
    // token is how stopWork() reaches the loop below and collect.
    const OwnedWork::Hold hold = m_work.hold();
    const StopToken stop = hold.token();
    // Timings and clock are copied before the first co_await. After a suspension the service may
    // be gone, so nothing further down may read a member.
    const Timings t = timings;
    const auto clock = now;
    QList<DetalleComandaModel> pendientes;
    // Decided over the whole order, not per station: if a bar line was printed earlier and a
    // kitchen line is new, the kitchen's first ticket is already headed as an additional order.
    bool esAdicional = false;
    for (const auto& d : a.detalles) {
        if (d.impresoCocina)
            esAdicional = true;
        else
            pendientes.append(d);
    }
    if (pendientes.isEmpty()) {
        qDebug().noquote() << QStringLiteral("No hay items pendientes de impresion en cocina.");
        co_return KitchenDispatchResult{};
    }
    // The outer optional is filled for each line, so none is left out; a line without a station
    // carries an empty inner value and joins the station-less group.
    const auto groups = groupByStation(pendientes, [](const DetalleComandaModel& d) {
        return std::optional<std::optional<qint64>>(cocinaDe(d));
    });

    // A slow printer holds back no station of another printer.
    std::vector<PendingSend> sends;
    DispatchPrinters printers;
    BuildSlices slices;
    for (const auto& g : groups) {
        // stopWork() may have been called while the loop turned, hence the check right after the
        // pause. Returning an empty result is accurate here, because nothing is sent before
        // collect.
        if (slices.spent()) {
            co_await pauseFor(0);
            if (stop.stopRequested())
                co_return KitchenDispatchResult{};
        }
        const ChosenPrinter p = a.impresoras.elegir(g.cocina);
        const QString nombre =
            p.nombreCocina.value_or(g.cocina ? QStringLiteral("Cocina ") + QString::number(*g.cocina)
                                             : QStringLiteral("Cocina General"));
        QList<qint64> ids;
        // The indexes refer to pendientes, not to a.detalles: if the first of three lines was
        // already printed, index 0 is the order's second line.
        for (int i : g.indexes)
            ids.append(pendientes[i].id);
        // The station is still queued, without bytes or address, so that collect can report it and
        // its line ids.
        if (p.direccionIp.isEmpty()) {
            qDebug().noquote() << QStringLiteral("No hay impresora configurada para cocina_id: ") +
                                      stationNumber(g.cocina);
            sends.push_back({nombre + QStringLiteral(" (Sin IP configurada)"), {}, {}, 0, std::move(ids)});
            continue;
        }
        // Asked before the ticket is built, so a station past the printer limit costs no building
        // time. The address stays in its entry, which tells it apart from a station without an
        // address.
        const std::optional<int> printer = printers.numberOf(p.direccionIp, p.puerto);
        if (!printer) {
            sends.push_back(
                {stationLabel(nombre, p.direccionIp), {}, p.direccionIp, p.puerto, std::move(ids)});
            continue;
        }
        QList<DetalleComandaModel> lineas;
        for (int i : g.indexes)
            lineas.append(pendientes[i]);
        QByteArray bytes =
            ticketBytes({a.comandaId, esAdicional, lineas, a.mesaNumero, nombre, a.mozoNombre}, clock());
        sends.push_back({stationLabel(nombre, p.direccionIp), std::move(bytes), p.direccionIp, p.puerto,
                         std::move(ids), *printer});
    }
    KitchenDispatchResult result = co_await collect(std::move(sends), t, stop);
    // Stations are sent in groups; the caller marks lines in the order's own sequence.
    const QSet<qint64> impresas(result.printedLineIds.cbegin(), result.printedLineIds.cend());
    QList<qint64> enOrden;
    for (const auto& d : pendientes)
        if (impresas.contains(d.id))
            enOrden.append(d.id);
    result.printedLineIds = std::move(enOrden);
    co_return result;
}

} // namespace orvia
