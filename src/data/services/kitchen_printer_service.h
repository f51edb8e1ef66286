#pragma once

#include "core/utils/json_reader.h"
#include "core/utils/owned_work.h"
#include "data/models/cart_item_model.h"
#include "data/models/mesa_model.h"
#include "data/models/venta_historial_model.h"
#include "data/services/kitchen_order_lines.h"
#include "data/services/kitchen_printer_list.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

namespace orvia {

struct KitchenDispatchResult {
    QStringList printed;
    QStringList failed;
    // Of a table order: the ids of the lines whose station's ticket printed, in the order's sequence.
    QList<qint64> printedLineIds;
    // The stations without a printer address (also among the failed ones): nothing could ever print
    // them, so a table order's lines there count as sent.
    QStringList unaddressed;
    QList<qint64> unaddressedLineIds;
};

// An item of a counter, web or kiosk sale.
using KitchenSaleItem = std::variant<CartItemModel, VentaHistorialItemModel, Json>;

// Kitchen tickets (comandas) over raw TCP, one ticket per kitchen station. Holds no state between
// calls but the work in flight; a dispatch may outlive the service object that started it.
class KitchenPrinterService {
public:
    struct Timings {
        int connectTimeoutMs = 3000;
        int testConnectTimeoutMs = 4000;
        // A printer that accepts the connection but stops reading ends the send after this.
        int writeTimeoutMs = 5000;
        int settleMs = 150; // pause before closing so the printer takes the last bytes
    };

    // Inside a coroutine, build these as named values before awaiting the call: GCC 12 destroys a
    // braced temporary of an awaited call twice.

    // The lines of a table's order not yet printed, one ticket per station.
    struct ComandaArgs {
        qint64 comandaId = 0;
        QList<DetalleComandaModel> detalles; // all of the order's lines
        QString mesaNumero;
        QString mozoNombre;
        KitchenPrinterList impresoras;
    };

    // A counter, web or kiosk sale, one ticket per station. Its lines are items or, for an order
    // read from the back office, lineas (read when items is empty).
    struct VentaMostradorArgs {
        QList<KitchenSaleItem> items;
        QString cajero;
        std::optional<QString> comprador;
        KitchenPrinterList impresoras;
        qint64 ventaId = 0;
        QString tipoOrden = QStringLiteral("VENTA DIRECTA");
        KitchenOrderLines lineas = {};
    };

    // The kitchen printer test ticket.
    struct PruebaCocinaArgs {
        QString direccionIp;
        QString estacion;
        std::optional<QString> sucursal;
        QString origen;
        int puerto = 9100;
    };

    // One station's ticket of a table order.
    struct ComandaTicket {
        qint64 comandaId = 0;
        bool esAdicional = false; // a line of the order was printed before
        QList<DetalleComandaModel> lineas;
        QString mesaNumero;
        QString estacion;
        QString mozoNombre;
    };

    static constexpr int kTicketWidth = 42;
    // One dispatch holds at most this many printer connections at a time; the others wait their turn.
    static constexpr int kMaxConnectionsPerDispatch = 8;
    // The printers of one dispatch beyond this many get nothing: their stations are logged and
    // reported failed.
    static constexpr int kMaxPrintersPerDispatch = 32;

    QCoro::Task<KitchenDispatchResult> despacharComanda(ComandaArgs args);
    QCoro::Task<KitchenDispatchResult> despacharVentaMostrador(VentaMostradorArgs args);
    QCoro::Task<bool> imprimirPruebaCocina(PruebaCocinaArgs args);

    QByteArray buildKitchenTicketBytes(const ComandaTicket& ticket) const;

    // Sends one ticket; connection and write are both bounded. Never throws.
    QCoro::Task<bool> sendRawSocket(QByteArray bytes, QString direccionIp, int puerto,
                                    std::optional<int> timeoutMs = std::nullopt);

    // The terminal is closing: every dispatch and test in flight gives up at once (its connections
    // aborted, its stations not printed) and later ones print nothing. For good.
    void stopWork() { m_work.requestStop(); }
    // The dispatches and tests in flight, for whoever must let them end.
    const OwnedWork& work() const { return m_work; }

    Timings timings;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    OwnedWork m_work;
};

} // namespace orvia
