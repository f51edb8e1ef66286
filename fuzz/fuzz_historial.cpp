// The branch's sales history: {"ventas": [...]} with each sale's lines, read from the fast parser's
// document and as the history call reads it (each sale streamed out of the text, shared through a
// pool), both checked against the read of our own document.

#include "core/utils/json_list_reader.h"
#include "core/utils/json_view.h"
#include "data/models/venta_historial_model.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <string>

namespace orvia::fuzz {

namespace {
void useVenta(const VentaHistorialModel& venta) {
    (void)venta.esAnulada();
    (void)venta.medioPagoNombre();
    for (const VentaHistorialItemModel& item : venta.items)
        (void)item.toJson();
}

// One sale written out, or its refusal.
void writeOne(std::string& out, json::JsonView v, json::ReadPool* pool) {
    try {
        const VentaHistorialModel venta = VentaHistorialModel::fromJson(v, pool);
        useVenta(venta);
        out += venta.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::runtime_error&) {
        out += "refused";
    }
    out += '\n';
}

// Every sale the list holds (or the value itself when it is none), written out, refusals included.
std::string written(json::JsonView value) {
    std::string out;
    auto one = [&out](json::JsonView v) { writeOne(out, v, nullptr); };
    if (value.isArray())
        value.forEachElement(one);
    else
        one(value);
    return out;
}

// The sales of the last list under "ventas", streamed out of the text.
std::string streamed(const QByteArray& bytes, json::ListRead* read) {
    json::ReadPool pool;
    std::string out;
    *read = json::readList(
        bytes, "ventas", [&out] { out.clear(); },
        [&](const Json& v) { writeOne(out, json::JsonView(&v), &pool); });
    return out;
}

json::JsonView ventasOf(json::JsonView root) {
    return root.isObject() ? json::firstOf({root.find("ventas")}) : root;
}
} // namespace

void readHistorial(const QByteArray& bytes) {
    const std::optional<json::Document> document = json::Document::parse(bytes);
    const std::optional<Json> doc = parseAnswer(bytes);
    json::ListRead read = json::ListRead::NotJson;
    const std::string stream = streamed(bytes, &read);
    // Both parsers admit the same answers, and the streamed read too.
    if (document.has_value() != doc.has_value())
        fail("the parsers admit different answers");
    if (doc.has_value() != (read != json::ListRead::NotJson && read != json::ListRead::TooDeep))
        fail("the streamed read admits other answers");
    if (!doc)
        return;
    const json::JsonView list =
        doc->is_object() ? json::JsonView(json::find(*doc, "ventas")) : json::JsonView();
    if ((read == json::ListRead::List) != list.isArray())
        fail("the streamed read finds another list");
    if (list.isArray() && stream != written(list))
        fail("the streamed read of the history differs from ours");
    const json::JsonView fast = ventasOf(document->root());
    const json::JsonView ours = ventasOf(json::JsonView(&*doc));
    if (fast.isMissing() != ours.isMissing())
        fail("the sales list is found in one document only");
    if (fast.isMissing())
        return;
    // The fast read keeps what the read of our own document keeps.
    if (written(fast) != written(ours))
        fail("the fast read of the history differs from ours");
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readHistorial)
