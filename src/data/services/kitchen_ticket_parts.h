#pragma once

// Internal pieces of the kitchen tickets, shared by the table-order and counter-sale dispatches.

#include "data/services/kitchen_printer_service.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QPair>
#include <unordered_map>
#include <vector>

namespace orvia {

class ReceiptBuilder;

namespace kitchen {

// What a ticket prints of one line, whatever kind of line it came from.
struct TicketLine {
    QString cantidad;
    QString nombre;
    Json cambios;
    Json adicionales;
    std::optional<QString> indicaciones;
};

// The bold item line, its modifiers, additions and note, and one empty line.
void appendLine(ReceiptBuilder& b, const TicketLine& line, bool trimNote);

// A station number read from a value that may be an integer or text.
std::optional<qint64> stationOf(const Json& value);

// Kitchen station of a line: an integer, parsed from text when needed; none when unreadable.
std::optional<qint64> cocinaDe(const DetalleComandaModel& linea);
std::optional<qint64> cocinaDe(const KitchenSaleItem& item);
// Of a line as the server sent it: "cocina_id", else "producto"."cocina".
std::optional<qint64> cocinaDe(const Json& line);

// Quantity as printed: whole numbers without decimals, others in their shortest decimal form.
QString cantidadTexto(double cantidad);

QString stationLabel(const QString& nombre, const QString& direccion);
QString stationNumber(std::optional<qint64> k);

QCoro::Task<bool> sendBounded(QByteArray bytes, QString ip, int port, int connectMs,
                              KitchenPrinterService::Timings t, StopToken stop);

// The distinct printers of one dispatch, numbered in the order its stations first name them. Only
// the first KitchenPrinterService::kMaxPrintersPerDispatch get a number: a station on any other
// printer gets no ticket, so the work of a dispatch ends with its printers.
class DispatchPrinters {
public:
    // The printer's number, or none past the limit.
    std::optional<int> numberOf(const QString& ip, int port);

private:
    QHash<QPair<QString, int>, int> m_numbers;
};

// A station's ticket for its printer, or its label alone when it had no printer or its printer is
// past the dispatch's limit.
struct PendingSend {
    QString label;
    QByteArray bytes;
    QString ip; // empty: no printer with an address
    int port = 9100;
    QList<qint64> lineIds; // the table-order lines the ticket carries
    int printer = -1;      // its printer's number in the dispatch (DispatchPrinters); -1: none
};
// Sends every ticket and answers the stations in order. Different printers are served at the same
// time, a few at once; the tickets of stations that share a printer go one after the other, since a
// printer may take only one connection at a time. A station with an address but no printer number
// is logged and reported failed.
QCoro::Task<KitchenDispatchResult> collect(std::vector<PendingSend> sends, KitchenPrinterService::Timings t,
                                           StopToken stop);

// The tickets of a long order are built a slice at a time, so the screen's loop turns between
// slices: spent() answers true once a slice is used up (and starts the next), and the caller then
// lets the loop turn (co_await pauseFor(0)) before it goes on.
class BuildSlices {
public:
    bool spent() {
        if (!m_slice.hasExpired())
            return false;
        m_slice.setRemainingTime(kSliceMs);
        return true;
    }

private:
    static constexpr int kSliceMs = 10;
    QDeadlineTimer m_slice{kSliceMs};
};

struct StationGroup {
    std::optional<qint64> cocina;
    QList<int> indexes;
};

// Groups in order of first appearance; key answers no value for a line that is left out. lines is a
// list of lines or an order's KitchenOrderLines.
template <class Lines, class KeyFn> QList<StationGroup> groupByStation(const Lines& lines, KeyFn key) {
    QList<StationGroup> groups;
    std::unordered_map<qint64, qsizetype> byStation;
    qsizetype withoutStation = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const std::optional<std::optional<qint64>> k = key(lines[i]);
        if (!k)
            continue;
        qsizetype* at = &withoutStation;
        if (*k)
            at = &byStation.try_emplace(**k, -1).first->second;
        if (*at < 0) {
            *at = groups.size();
            groups.append(StationGroup{*k, {i}});
        } else {
            groups[*at].indexes.append(i);
        }
    }
    return groups;
}

} // namespace kitchen
} // namespace orvia
