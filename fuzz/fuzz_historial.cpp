// The branch's sales history: {"ventas": [...]} with each sale's lines, read as the history call
// reads it (the fast parser's document), and checked against the read of our own document.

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

// Every sale the list holds (or the value itself when it is none), written out, refusals included.
std::string written(json::JsonView value) {
    std::string out;
    auto one = [&out](json::JsonView v) {
        try {
            const VentaHistorialModel venta = VentaHistorialModel::fromJson(v);
            useVenta(venta);
            out += venta.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
        } catch (const std::runtime_error&) {
            out += "refused";
        }
        out += '\n';
    };
    if (value.isArray())
        value.forEachElement(one);
    else
        one(value);
    return out;
}

json::JsonView ventasOf(json::JsonView root) {
    return root.isObject() ? json::firstOf({root.find("ventas")}) : root;
}
} // namespace

void readHistorial(const QByteArray& bytes) {
    const std::optional<json::Document> document = json::Document::parse(bytes);
    const std::optional<Json> doc = parseAnswer(bytes);
    // Both parsers admit the same answers.
    if (document.has_value() != doc.has_value())
        fail("the parsers admit different answers");
    if (!doc)
        return;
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
