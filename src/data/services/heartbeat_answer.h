#pragma once

// The heartbeat answer read into what the till does with it: the kitchen printer list, and the
// print jobs each in a compact form of its own. No tree of the whole answer, nor of a whole job, is
// ever built: an answer at its cap costs a few times its size, whatever it holds.

#include "core/utils/json_list_reader.h"
#include "data/services/kitchen_order_lines.h"
#include "data/services/kitchen_printer_list.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace orvia {

namespace heartbeat {
// The jobs of one answer that are carried out; as many again are only logged (the printer tests
// among them reported failed), and the rest only counted.
inline constexpr int kMaxPrinterTests = 32;
inline constexpr int kMaxKitchenPrints = 32;
} // namespace heartbeat

// A kitchen order of the answer; its lines only for the orders that are printed.
struct HeartbeatKitchenOrder {
    qint64 ventaId = 0;
    QString cajero;
    std::optional<QString> comprador;
    qint64 servirLlevar = 0;
    KitchenOrderLines lineas;
};

// The objects of "printer_tests" and "kitchen_prints" (their other elements are no jobs), the first
// twice the limit of each kept, the ones past them only counted.
struct HeartbeatJobs {
    // Each test with only the members it reads, as the server sent them.
    QList<Json> printerTests;
    qsizetype printerTestsPast = 0;
    QList<HeartbeatKitchenOrder> kitchenPrints;
    qsizetype kitchenPrintsPast = 0;
};

struct HeartbeatAnswer {
    // List for an object, read; TooLarge past the printer list's bound (nothing was built); anything
    // else is no answer to act on (TooDeep: nested past the parse's limit).
    json::ListRead read = json::ListRead::NotJson;
    // The answer's "impresoras" when it is a list.
    std::optional<KitchenPrinterList> impresoras;
    HeartbeatJobs jobs;
};

// Touches nothing shared: a worker reads a large answer.
HeartbeatAnswer readHeartbeatAnswer(const QByteArray& text);

} // namespace orvia
