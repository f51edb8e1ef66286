#include "data/services/heartbeat_answer.h"

#include "core/config/answer_bounds.h"
#include "core/utils/worker.h"

#include <array>
#include <exception>
#include <string>
#include <string_view>

namespace orvia {

namespace {

constexpr std::size_t kImpresoras = 0, kPruebas = 1, kOrdenes = 2;
constexpr std::size_t kLongJob = std::size_t(1) << 20;

// The members of an object's text under keys (each by its last value, as a tree keeps it), and the
// elements of its list under list (when given) handed to onLine. The text is one the reader wrote.
Json membersOf(const std::string& text, std::vector<std::string_view> keys, std::string_view list = {},
               const std::function<void()>& onListStart = {},
               const std::function<void(const Json&)>& onLine = {}) {
    Json fields = Json::object();
    const QByteArray bytes = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
    json::ListPlace place{.path = {}, .lists = {}, .values = keys};
    if (!list.empty())
        place.lists.push_back(list);
    const json::ListSink sink{
        .onStart =
            [&](std::size_t) {
                if (onListStart)
                    onListStart();
            },
        .onElement =
            [&](std::size_t, const Json& line) {
                if (onLine)
                    onLine(line);
            },
        .onValue = [&](std::size_t v, const Json& value) { fields[std::string(keys[v])] = value; }};
    json::readLists(bytes, place, sink);
    return fields;
}

HeartbeatKitchenOrder orderOf(const std::string& text, bool printed) {
    HeartbeatKitchenOrder order;
    if (printed)
        order.lineas.reserve(text.size());
    const Json fields = printed ? membersOf(
                                      text, {"venta_id", "cajero", "comprador", "servir_llevar"}, "items",
                                      [&order] { order.lineas.clear(); },
                                      [&order](const Json& line) {
                                          if (line.is_object())
                                              order.lineas.append(line);
                                      })
                                : membersOf(text, {"venta_id"});
    order.ventaId = json::whole(fields, {"venta_id"}, 0);
    order.cajero = json::text(fields, {"cajero"}, QStringLiteral("Caja Web"));
    order.comprador = json::optText(fields, {"comprador"});
    order.servirLlevar = json::whole(fields, {"servir_llevar"}, 0);
    return order;
}

} // namespace

HeartbeatAnswer readHeartbeatAnswer(const QByteArray& text) {
    HeartbeatAnswer out;
    Json impresoras = Json::array();
    HeartbeatJobs& jobs = out.jobs;
    // Objects of each job list seen so far.
    std::array<qsizetype, 3> seen{};
    const json::ListPlace place{.path = {},
                                .lists = {"impresoras", "printer_tests", "kitchen_prints"},
                                .values = {},
                                .bounds = {{.most = answer_bounds::kImpresorasCocina}}};
    const json::ListSink sink{
        .onStart =
            [&](std::size_t list) {
                seen[list] = 0;
                if (list == kImpresoras) {
                    impresoras.get_ref<Json::array_t&>().clear();
                } else if (list == kPruebas) {
                    jobs.printerTests.clear();
                    jobs.printerTestsPast = 0;
                } else {
                    jobs.kitchenPrints.clear();
                    jobs.kitchenPrintsPast = 0;
                }
            },
        .onElement = [&](std::size_t, const Json& printer) { impresoras.push_back(printer); },
        .onValue = {},
        .onCounted =
            [&](const json::ListCount& count) {
                impresoras.get_ref<Json::array_t&>().reserve(count.elements[0]);
            },
        // The printers as trees; of the jobs, the objects that are kept as text, the rest passed over.
        .formOf =
            [&](std::size_t list, bool object) {
                if (list == kImpresoras)
                    return json::ElementForm::Tree;
                if (!object)
                    return json::ElementForm::Skip;
                const int limit =
                    list == kPruebas ? heartbeat::kMaxPrinterTests : heartbeat::kMaxKitchenPrints;
                if (++seen[list] <= 2 * limit)
                    return json::ElementForm::Text;
                ++(list == kPruebas ? jobs.printerTestsPast : jobs.kitchenPrintsPast);
                return json::ElementForm::Skip;
            },
        // Each job read into its compact form at once: the text of a long order goes as it came.
        .onElementText =
            [&](std::size_t list, std::string job) {
                if (list == kPruebas)
                    jobs.printerTests.append(
                        membersOf(job, {"job_id", "direccion_ip", "puerto", "estacion", "sucursal_nombre"}));
                else
                    jobs.kitchenPrints.append(orderOf(job, seen[list] <= heartbeat::kMaxKitchenPrints));
                // A long order's text goes back to the system before the next job is read, and
                // before its tickets are made on the loop.
                if (job.size() > kLongJob) {
                    job = std::string();
                    releaseFreedMemory();
                }
            }};
    try {
        const json::ListsRead read = json::readBoundedLists(text, place, sink);
        out.read = read.at;
        if (read.at == json::ListRead::List && read.lists[kImpresoras] == json::ListRead::List)
            out.impresoras = KitchenPrinterList(std::move(impresoras));
    } catch (const std::exception&) {
        out = HeartbeatAnswer();
    }
    if (out.read != json::ListRead::List)
        out.jobs = HeartbeatJobs();
    return out;
}

} // namespace orvia
