// The branch's sales history: {"ventas": [...]} with each sale's lines, read from the fast parser's
// document and as the history call reads it (each sale streamed out of the text, shared through a
// pool), both checked against the read of our own document. The lists streamed out of an object on
// a path with a value beside them (the floor plan's form) are checked against the document too.

#include "core/utils/json_list_reader.h"
#include "core/utils/json_view.h"
#include "data/models/venta_historial_model.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The bounded read of the floor plan's form (no bound reached) gives what the plain read gives, and its
// count is the document's: each list's size, and the sizes of its elements' inner lists.
void checkBoundedForm(const QByteArray& bytes, const json::ListsRead& read, const std::vector<Json>& kept,
                      const Json* data) {
    static const std::vector<std::string_view> kLists = {"zonas", "mesas_sin_zona"};
    const json::ListPlace place{.path = {"data"},
                                .lists = kLists,
                                .values = {"success"},
                                .bounds = {{.inner = "mesas"}, {.inner = "x"}}};
    std::vector<Json> got(kLists.size(), Json::array());
    std::optional<json::ListCount> count;
    const json::ListsRead bounded =
        json::readBoundedLists(bytes, place,
                               {.onStart = [&](std::size_t l) { got[l] = Json::array(); },
                                .onElement = [&](std::size_t l, const Json& e) { got[l].push_back(e); },
                                .onValue = {},
                                .onCounted = [&](const json::ListCount& c) { count = c; }});
    if (bounded.at != read.at || bounded.lists != read.lists)
        fail("the bounded read finds other lists than the plain one");
    if (read.at == json::ListRead::NotJson || read.at == json::ListRead::TooDeep)
        return;
    if (got != kept)
        fail("the bounded read builds other elements than the plain one keeps");
    if (!count || !data)
        return;
    for (std::size_t l = 0; l < kLists.size(); ++l) {
        const Json* list = json::find(*data, kLists[l]);
        const bool isList = list && list->is_array();
        std::size_t most = 0;
        std::size_t total = 0;
        for (const Json& e : isList ? *list : Json::array()) {
            const Json* inner = e.is_object() ? json::find(e, place.bounds[l].inner) : nullptr;
            const std::size_t n = inner && inner->is_array() ? inner->size() : 0;
            most = std::max(most, n);
            total += n;
        }
        if (count->elements[l] != (isList ? list->size() : 0) || count->innerMost[l] != most ||
            count->inner[l] != total)
            fail("the count of a list or of its inner lists differs from the document's");
    }
}

// The floor plan's form: two lists under "data" and "success" at the root, streamed out of the text,
// give what the document holds under the same keys.
void checkPathForm(const QByteArray& bytes, const std::optional<Json>& doc) {
    static const std::vector<std::string_view> kLists = {"zonas", "mesas_sin_zona"};
    const json::ListPlace place{.path = {"data"}, .lists = kLists, .values = {"success"}};
    std::vector<Json> kept(kLists.size(), Json::array());
    std::optional<Json> success;
    const json::ListsRead read =
        json::readLists(bytes, place,
                        {.onStart = [&](std::size_t l) { kept[l] = Json::array(); },
                         .onElement = [&](std::size_t l, const Json& e) { kept[l].push_back(e); },
                         .onValue = [&](std::size_t, const Json& v) { success = v; }});
    if (doc.has_value() != (read.at != json::ListRead::NotJson && read.at != json::ListRead::TooDeep))
        fail("the streamed read of a path admits other answers");
    if (!doc)
        return;
    const Json* data = doc->is_object() ? json::find(*doc, "data") : nullptr;
    const bool placed = data && data->is_object();
    if ((read.at == json::ListRead::List) != placed)
        fail("the streamed read finds another object on the path");
    for (std::size_t l = 0; l < kLists.size(); ++l) {
        const Json* list = placed ? json::find(*data, kLists[l]) : nullptr;
        const bool isList = list && list->is_array();
        if ((read.lists[l] == json::ListRead::List) != isList)
            fail("the streamed read finds another list on the path");
        if (isList && kept[l] != *list)
            fail("the streamed list on the path differs from the document's");
    }
    const Json* value = doc->is_object() ? json::find(*doc, "success") : nullptr;
    if (bool(value) != success.has_value() || (value && *value != *success))
        fail("the value streamed beside the lists differs from the document's");
    checkBoundedForm(bytes, read, kept, placed ? data : nullptr);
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
    checkPathForm(bytes, doc);
    if (!doc)
        return;
    const json::JsonView list =
        doc->is_object() ? json::JsonView(json::find(*doc, "ventas")) : json::JsonView();
    if ((read == json::ListRead::List) != list.isArray())
        fail("the streamed read finds another list");
    const json::JsonView fast = ventasOf(document->root());
    const json::JsonView ours = ventasOf(json::JsonView(&*doc));
    if (fast.isMissing() != ours.isMissing())
        fail("the sales list is found in one document only");
    if (ours.isMissing())
        return;
    // Our document's sales, written once: a list under "ventas" is the one ours finds there.
    const std::string kept = written(ours);
    if (list.isArray() && stream != kept)
        fail("the streamed read of the history differs from ours");
    // The fast read keeps what the read of our own document keeps.
    if (written(fast) != kept)
        fail("the fast read of the history differs from ours");
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readHistorial)
