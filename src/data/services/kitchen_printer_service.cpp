/*
 * Builds kitchen tickets as printer bytes and sends them over TCP. A sale's lines are grouped by
 * station, each station gets a printer and a ticket, and only when all tickets are built does
 * collect send them and sort the stations into printed and failed. Tickets for one printer go out
 * in order, while different printers are served side by side by a limited number of senders. The
 * public methods take a hold on the service's work and copy the timings before their first wait,
 * and the hold's stop token travels down to every send.
 */
#include "data/services/kitchen_printer_service.h"
#include "data/services/kitchen_ticket_parts.h"

#include "core/utils/app_formatters.h"
#include "core/utils/pause.h"
#include "data/services/line_options_text.h"
#include "data/services/receipt_builder.h"
#include "data/services/tcp_raw_sender.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace orvia {

namespace kitchen {

namespace {

const QString kObs = QStringLiteral("      ! OBS: ");

// A note that is blank after trimming prints nothing, whichever way trimNote is set; the flag only
// decides whether the spaces around a real note are kept.
void appendDetails(ReceiptBuilder& b, const TicketLine& line, bool trimNote) {
    LineOptionsText::append(b, line.cambios, line.adicionales, LineOptionsText::Style::Kitchen);
    if (line.indicaciones && !line.indicaciones->trimmed().isEmpty()) {
        const QString note = trimNote ? line.indicaciones->trimmed() : *line.indicaciones;
        b.textLine(kObs + note.toUpper(), true);
    }
}

} // namespace

std::optional<qint64> stationOf(const Json& value) {
    if (value.is_null())
        return std::nullopt;
    return json::parseWhole(value);
}

void appendLine(ReceiptBuilder& b, const TicketLine& line, bool trimNote) {
    b.textLine(QStringLiteral("[ ") + line.cantidad + QStringLiteral(" ] ") + line.nombre, true);
    appendDetails(b, line, trimNote);
    b.feed(1);
}

namespace {

// Missing fields never drop a line from the ticket: an absent or unreadable quantity prints as 1,
// and the name falls back from nombre to nombre_item, then to the product's nombre, then to
// "Item".
TicketLine lineOf(const Json& line) {
    const Json* obj = &line;
    TicketLine l;
    const Json* qty = json::find(*obj, "cantidad");
    const std::optional<double> q = qty ? json::parseDecimal(*qty) : std::nullopt;
    l.cantidad = cantidadTexto(q.value_or(1.0));
    if (const Json* n = json::firstPresent(*obj, {"nombre", "nombre_item"}))
        l.nombre = json::toText(*n);
    else if (const Json* p = json::object(*obj, "producto"); p && json::firstPresent(*p, {"nombre"}))
        l.nombre = json::toText(*json::firstPresent(*p, {"nombre"}));
    else
        l.nombre = QStringLiteral("Item");
    if (const Json* c = json::find(*obj, "cambios"))
        l.cambios = *c;
    if (const Json* a = json::find(*obj, "adicionales"))
        l.adicionales = *a;
    if (const Json* i = json::firstPresent(*obj, {"indicaciones"}))
        l.indicaciones = json::toText(*i);
    return l;
}

TicketLine lineOf(const KitchenOrderLines::Line& line) {
    return lineOf(line.json());
}

TicketLine lineOf(const KitchenSaleItem& item) {
    if (const Json* obj = std::get_if<Json>(&item))
        return lineOf(*obj);
    TicketLine l;
    std::visit(
        [&l](const auto& m) {
            // The visitor is compiled for every alternative, and Json lacks these accessors, so
            // its case has to be discarded at compile time even though it has already returned
            // above.
            if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, Json>) {
                l.cantidad = cantidadTexto(m.cantidad());
                l.nombre = m.nombre();
                l.cambios = m.cambios();
                l.adicionales = m.adicionales();
                l.indicaciones = m.indicaciones();
            }
        },
        item);
    return l;
}

} // namespace

QString stationLabel(const QString& nombre, const QString& direccion) {
    return nombre + QStringLiteral(" (") + direccion + u')';
}

QString stationNumber(std::optional<qint64> k) {
    return k ? QString::number(*k) : QStringLiteral("null");
}

// Every failure becomes a log line and false, so callers handle one outcome per ticket. connectMs
// is separate from the timings because a test print and a raw send can use a connect limit of
// their own.
QCoro::Task<bool> sendBounded(QByteArray bytes, QString ip, int port, int connectMs,
                              KitchenPrinterService::Timings t, StopToken stop) {
    qDebug().noquote() << QStringLiteral("Conectando a impresora de cocina en %1:%2...").arg(ip).arg(port);
    // For example, 74636 cut to 16 bits would be 9100, a real printer port.
    if (port < 1 || port > 65535) {
        // Cut to 16 bits it would reach some other port.
        qDebug().noquote() << QStringLiteral(
                                  "Error al conectar con impresora de cocina (%1:%2): puerto inválido")
                                  .arg(ip)
                                  .arg(port);
        co_return false;
    }
    const TcpRawSender::Result r = co_await TcpRawSender::send(
        ip, quint16(port), std::move(bytes), {connectMs, t.writeTimeoutMs, t.settleMs}, stop);
    if (!r.ok) {
        qDebug().noquote() << QStringLiteral("Error al conectar con impresora de cocina (%1:%2): %3")
                                  .arg(ip)
                                  .arg(port)
                                  .arg(r.error);
        co_return false;
    }
    qDebug().noquote() << QStringLiteral("Ticket de cocina despachado exitosamente a ") + ip;
    co_return true;
}

namespace {

// One printer's tickets in order; answers one outcome per ticket.
QCoro::Task<QList<bool>> sendInOrder(std::vector<PendingSend> tickets, KitchenPrinterService::Timings t,
                                     StopToken stop) {
    QList<bool> outcomes;
    // Each send is awaited before the next begins, so a printer gets one connection at a time from
    // this dispatch. A failed ticket does not stop those behind it.
    for (PendingSend& s : tickets)
        outcomes.append(co_await sendBounded(std::move(s.bytes), s.ip, s.port, t.connectTimeoutMs, t, stop));
    co_return outcomes;
}

// The printers of one dispatch, taken in turn by a few senders.
struct PrinterQueue {
    std::vector<std::vector<PendingSend>> tickets; // per printer
    std::vector<QList<bool>> outcomes;             // per printer, once served
    size_t next = 0;
};

// Several of these run over one queue, each holding a share of it. A sender that finishes a
// printer takes the next unserved one, so a slow printer occupies one sender while the others go
// on.
QCoro::Task<> serveInTurn(std::shared_ptr<PrinterQueue> q, KitchenPrinterService::Timings t, StopToken stop) {
    while (q->next < q->tickets.size()) {
        // The index is claimed before the first suspension, so no two senders on the same thread
        // can take the same printer.
        const size_t c = q->next++;
        QList<bool> outcomes = co_await sendInOrder(std::move(q->tickets[c]), t, stop);
        q->outcomes[c] = std::move(outcomes);
    }
}

} // namespace

// Numbers run from 0 without gaps because each new one is the current count. Printers A, B and A
// again get 0, 1 and 0. Once the limit is reached, new printers get no number, but known ones are
// still found.
std::optional<int> DispatchPrinters::numberOf(const QString& ip, int port) {
    const QPair<QString, int> key(ip, port);
    if (const auto it = m_numbers.constFind(key); it != m_numbers.constEnd())
        return *it;
    if (m_numbers.size() >= KitchenPrinterService::kMaxPrintersPerDispatch)
        return std::nullopt;
    const int number = int(m_numbers.size());
    m_numbers.insert(key, number);
    return number;
}

// Works in three steps: gather the station indexes of each printer, serve the printers, then map
// the outcomes back to the stations. Stations without an address or a printer number are never
// sent but still appear in the result.
QCoro::Task<KitchenDispatchResult> collect(std::vector<PendingSend> sends, KitchenPrinterService::Timings t,
                                           StopToken stop) {
    struct Printer {
        std::vector<size_t> stations;
    };
    std::vector<Printer> printers;
    for (size_t i = 0; i < sends.size(); ++i) {
        if (sends[i].ip.isEmpty())
            continue;
        // An order naming more printers than a kitchen has gets the first ones; the rest is not printed.
        if (sends[i].printer < 0) {
            qDebug().noquote() << QStringLiteral(
                                      "[KitchenPrinterService] Ticket de cocina no impreso: la orden "
                                      "nombra más de %1 impresoras: %2")
                                      .arg(KitchenPrinterService::kMaxPrintersPerDispatch)
                                      .arg(sends[i].label);
            continue;
        }
        const size_t c = size_t(sends[i].printer);
        // The printer number is the position in this list, so stations that share an address and
        // port end up in one entry, in station order.
        if (c >= printers.size())
            printers.resize(c + 1);
        printers[c].stations.push_back(i);
    }

    // Different printers are served at the same time, but only a few connections at once: the
    // others wait their turn, so that one order cannot use up the till's open files.
    auto queue = std::make_shared<PrinterQueue>();
    for (const Printer& p : printers) {
        std::vector<PendingSend> tickets;
        // Copied rather than moved, since the labels and line ids in sends are needed again for
        // the result.
        for (size_t i : p.stations)
            tickets.push_back(sends[i]);
        queue->tickets.push_back(std::move(tickets));
    }
    // Has to be sized before the senders are made: a QCoro task starts running when it is created,
    // and it writes its outcomes by index.
    queue->outcomes.resize(printers.size());
    std::vector<QCoro::Task<>> senders;
    const size_t senderCount =
        std::min(printers.size(), size_t(KitchenPrinterService::kMaxConnectionsPerDispatch));
    for (size_t k = 0; k < senderCount; ++k)
        senders.push_back(serveInTurn(queue, t, stop));
    // All senders are already under way, so awaiting them one by one only waits for the last to
    // finish and does not put them in sequence.
    for (QCoro::Task<>& sender : senders)
        co_await std::move(sender);
    std::vector<std::optional<bool>> outcome(sends.size());
    // If printer 0 serves stations 0 and 2 and its outcomes are true and false, station 0 is
    // marked true and station 2 false.
    for (size_t c = 0; c < printers.size(); ++c)
        for (size_t j = 0; j < printers[c].stations.size(); ++j)
            outcome[printers[c].stations[j]] = queue->outcomes[c].value(qsizetype(j), false);
    KitchenDispatchResult result;
    // Walks the stations in their original order, so the result does not depend on which printer
    // finished first. A station that was never sent has no outcome and counts as failed; one
    // without an address is listed as failed and as unaddressed.
    for (size_t i = 0; i < sends.size(); ++i) {
        const bool ok = outcome[i].value_or(false);
        (ok ? result.printed : result.failed).append(sends[i].label);
        if (ok)
            result.printedLineIds.append(sends[i].lineIds);
        if (sends[i].ip.isEmpty()) {
            result.unaddressed.append(sends[i].label);
            result.unaddressedLineIds.append(sends[i].lineIds);
        }
    }
    co_return result;
}

std::optional<qint64> cocinaDe(const KitchenSaleItem& item) {
    if (const auto* cart = std::get_if<CartItemModel>(&item))
        return stationOf(cart->producto().cocina);
    if (const auto* past = std::get_if<VentaHistorialItemModel>(&item))
        return past->cocinaId();
    return cocinaDe(std::get<Json>(item));
}

// A cocina_id that is present decides alone: if it cannot be read as a whole number the line has
// no station, and the product's own cocina is not tried.
std::optional<qint64> cocinaDe(const Json& obj) {
    if (const Json* c = json::firstPresent(obj, {"cocina_id"}))
        return stationOf(*c);
    if (const Json* p = json::object(obj, "producto"))
        if (const Json* c = json::find(*p, "cocina"))
            return stationOf(*c);
    return std::nullopt;
}

// Whole quantities print without decimals, so 2.0 gives "2" and 2.5 gives "2.5". The 1e15 bound
// keeps the cast well inside qint64; larger values take the general form.
QString cantidadTexto(double cantidad) {
    if (std::isfinite(cantidad) && cantidad == std::trunc(cantidad) && std::fabs(cantidad) < 1e15)
        return QString::number(qint64(cantidad));
    return QString::number(cantidad, 'g', QLocale::FloatingPointShortest);
}

} // namespace kitchen

using namespace kitchen;

QCoro::Task<bool> KitchenPrinterService::sendRawSocket(QByteArray bytes, QString direccionIp, int puerto,
                                                       std::optional<int> timeoutMs) {
    // The hold stays in this frame until the send is done, and its token is what the send watches
    // for a stop.
    const OwnedWork::Hold hold = m_work.hold();
    const StopToken stop = hold.token();
    const Timings t = timings;
    co_return co_await sendBounded(std::move(bytes), std::move(direccionIp), puerto,
                                   timeoutMs.value_or(t.connectTimeoutMs), t, stop);
}

// Builds every ticket before sending any, so a stop during the building leaves nothing half
// printed. A sale with no lines, or with no line that gets a station, returns an empty result.
QCoro::Task<KitchenDispatchResult> KitchenPrinterService::despacharVentaMostrador(VentaMostradorArgs a) {
    const OwnedWork::Hold hold = m_work.hold();
    const StopToken stop = hold.token();
    const Timings t = timings;
    // The clock is copied along with the timings, so the steps after a pause work from this frame
    // and not from the service's members.
    const auto clock = now;
    KitchenDispatchResult result;
    // When both lists are filled, items is used and lineas is ignored.
    const bool compactas = a.items.isEmpty();
    if (compactas && a.lineas.isEmpty())
        co_return result;
    const bool hayImpresoras = a.impresoras.hasEntries();
    // The outer optional says whether the line gets a station at all, the inner one which. Station
    // 3 stays 3; a missing or zero station becomes 0, the general kitchen, if the list has
    // entries, and otherwise the outer optional is empty.
    auto stationKey = [hayImpresoras](const std::optional<qint64>& k) {
        if (k && *k >= 1)
            return std::optional<std::optional<qint64>>(k);
        if (hayImpresoras)
            return std::optional<std::optional<qint64>>(std::optional<qint64>(0));
        return std::optional<std::optional<qint64>>();
    };
    const auto groups =
        compactas
            ? groupByStation(a.lineas,
                             [&](const KitchenOrderLines::Line& line) { return stationKey(line.cocina()); })
            : groupByStation(a.items,
                             [&](const KitchenSaleItem& item) { return stationKey(cocinaDe(item)); });
    if (groups.isEmpty()) {
        qDebug().noquote() << QStringLiteral(
            "[KitchenPrinterService] Ningún producto de la venta tiene cocina asignada.");
        co_return result;
    }

    // A slow printer holds back no station of another printer.
    std::vector<PendingSend> sends;
    DispatchPrinters printers;
    BuildSlices slices;
    for (const auto& g : groups) {
        // A large order is built in slices, giving the event loop a turn between stations.
        // Stopping here returns the empty result, as no ticket has been sent yet.
        if (slices.spent()) {
            co_await pauseFor(0);
            if (stop.stopRequested())
                co_return result;
        }
        const qint64 k = g.cocina.value_or(0);
        const ChosenPrinter p = a.impresoras.elegir(k);
        // The chosen printer's kitchen name comes first; without one, station 3 is called "Cocina
        // 3" and station 0 "Cocina General".
        const QString nombre = p.nombreCocina.value_or(k > 0 ? QStringLiteral("Cocina ") + QString::number(k)
                                                             : QStringLiteral("Cocina General"));
        if (p.direccionIp.isEmpty()) {
            qDebug().noquote()
                << QStringLiteral(
                       "[KitchenPrinterService] No hay impresora de red configurada para cocina #") +
                       QString::number(k);
            // Added without bytes or an address so that collect reports the station instead of
            // losing it.
            sends.push_back({nombre + QStringLiteral(" (Sin IP configurada)"), {}, {}, 0, {}});
            continue;
        }
        const std::optional<int> printer = printers.numberOf(p.direccionIp, p.puerto);
        // The dispatch already names as many printers as it may, so no ticket is built, but the
        // station keeps its label for the result.
        if (!printer) {
            sends.push_back({stationLabel(nombre, p.direccionIp), {}, p.direccionIp, p.puerto, {}});
            continue;
        }
        ReceiptBuilder b(kTicketWidth);
        b.init();
        b.divider(QStringLiteral("="));
        b.textCenter(QStringLiteral("*** COMANDA DE COCINA ***"), true);
        b.textCenter(QStringLiteral("ESTACION: ") + nombre.toUpper(), true);
        b.divider(QStringLiteral("="));
        b.row2Cols(QStringLiteral("TICKET: #") + QString::number(a.ventaId), a.tipoOrden, true);
        // The time is read for each ticket, so stations built after a pause can show a later one.
        b.row2Cols(QStringLiteral("HORA: ") + AppFormatters::formatTime(clock()),
                   QStringLiteral("CAJA: ") + a.cajero, true);
        if (a.comprador && !a.comprador->trimmed().isEmpty())
            b.textLine(QStringLiteral("CLIENTE: ") + a.comprador->trimmed().toUpper(), true);
        b.divider();
        b.textLine(QStringLiteral("CANT  DESCRIPCION"), true);
        b.divider();
        // Read through a const list: a list shared with the caller is never copied for it.
        for (int i : g.indexes)
            appendLine(b, compactas ? lineOf(a.lineas[i]) : lineOf(std::as_const(a.items)[i]), true);
        b.divider(QStringLiteral("="));
        b.feed(2);
        b.cut();
        sends.push_back(
            {stationLabel(nombre, p.direccionIp), b.bytes, p.direccionIp, p.puerto, {}, *printer});
    }
    co_return co_await collect(std::move(sends), t, stop);
}

// Nothing suspends before the ticket is complete, so the clock can be read straight from the
// service here.
QCoro::Task<bool> KitchenPrinterService::imprimirPruebaCocina(PruebaCocinaArgs a) {
    const OwnedWork::Hold hold = m_work.hold();
    const StopToken stop = hold.token();
    const Timings t = timings;
    ReceiptBuilder b(kTicketWidth);
    b.init();
    b.divider(QStringLiteral("="));
    b.textCenter(QStringLiteral("*** PRUEBA IMPRESORA COCINA ***"), true);
    b.textCenter(QStringLiteral("ESTACION: ") + a.estacion.toUpper(), true);
    b.divider(QStringLiteral("="));
    if (a.sucursal && !a.sucursal->trimmed().isEmpty())
        b.textLine(QStringLiteral("SUCURSAL : ") + a.sucursal->trimmed().toUpper(), true);
    b.textLine(QStringLiteral("IP RED   : ") + a.direccionIp + u':' + QString::number(a.puerto), true);
    if (!a.origen.trimmed().isEmpty())
        b.textLine(QStringLiteral("ORIGEN   : ") + a.origen);
    b.textLine(QStringLiteral("FECHA    : ") + AppFormatters::formatDateTime(now()));
    b.divider();
    // Printed before the outcome is known, yet true whenever it is read: the paper comes out only
    // if the connection worked.
    b.textCenter(QStringLiteral("CONEXION TCP/IP ESC/POS EXITOSA"), true);
    b.divider(QStringLiteral("="));
    b.feed(2);
    b.cut();
    co_return co_await sendBounded(b.bytes, a.direccionIp, a.puerto, t.testConnectTimeoutMs, t, stop);
}

} // namespace orvia
