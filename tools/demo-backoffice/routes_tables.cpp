// The dining room of the demo: zones and tables of a small restaurant in branch 1, the open orders
// of the tables and their charge. Kitchen tickets are printed by the terminal itself; the demo only
// keeps which lines were marked printed.
//
// s.state["mesas"] keeps:
//   "zonas": [{"id", "IdSucursal", "nombre", "orden", "activo"}]
//   "mesas": [{"id", "IdSucursal", "zona_id", "numero", "capacidad", "forma", "pos_x", "pos_y",
//              "estado" ("disponible", "ocupada", "precuenta", "reservada"), "comanda_id" (or null)}]
//   "comandas": [{"id", "IdSucursal", "mesa_id", "user_id", "codigo", "nombre_cliente", "comensales",
//                 "estado" ("abierta", "precuenta", "cerrada", "anulada"), "subtotal", "descuento",
//                 "propina_sugerida", "propina_pagada", "total", "fecha_apertura", "fecha_cierre",
//                 "notas", "garzon", "venta_id", "detalles": [{"id", "idComanda", "IdProducto",
//                 "cocina_id", "cantidad", "indicaciones", "cambios", "adicionales", "monto",
//                 "estado_cocina", "impreso_cocina", "mozo_id"}]}]
// The plan and the order answers add each line's catalogue product under "producto".

#include "core/utils/app_formatters.h"
#include "demo_sales.h"
#include "route_helpers.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace orvia::demo {

using namespace routes;

namespace {

// The dining room sits under the top-level key "mesas", and its table list is again called
// "mesas", so a table's full path is state["mesas"]["mesas"][i]. Since [] on a non-const object
// adds a missing key, a first call creates the entry.
Json& area(DemoServer& s) {
    return s.state["mesas"];
}

// Indexes, not references: the state is vector-backed and moves when it grows.
qsizetype indexById(const Json& list, qint64 id) {
    // A list that is not there yet reads as not found instead of failing. Callers pass 0 for an id
    // that is missing or unreadable in the body, so such a request normally ends up here as -1
    // too.
    if (!list.is_array())
        return -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (whole(valueAt(list[i], "id")).value_or(0) == id)
            return qsizetype(i);
    return -1;
}

// The caller must have checked the index first: -1 cast to std::size_t would become a huge
// position. The reference lasts only until the table list or the state around it grows or shrinks,
// so handlers keep the index and call this again.
Json& mesaAt(DemoServer& s, qsizetype i) {
    return area(s)["mesas"][std::size_t(i)];
}
// Same terms as mesaAt. Orders are appended and never erased in these routes, so an order's index
// stays right for the whole request even when a reference to it does not.
Json& comandaAt(DemoServer& s, qsizetype i) {
    return area(s)["comandas"][std::size_t(i)];
}

// The table an order sits at, or -1.
qsizetype mesaOfComanda(DemoServer& s, const Json& c) {
    return indexById(area(s)["mesas"], whole(valueAt(c, "mesa_id")).value_or(0));
}

// The entry of list (tables or zones) the body names by key within its branch, or a 404 refusal.
std::variant<qsizetype, Reply> findInBranch(DemoServer& s, const char* list, const Json& body,
                                            const char* key, const char* missing) {
    const qsizetype i = indexById(area(s)[list], wholeAt(body, key).value_or(0));
    // A table of another branch gets the same 404 as an unknown one. The bounds test comes first
    // because the right-hand side already indexes the list. A body without idSucursal gives an
    // empty optional, which differs from any stored branch, so it is refused as well.
    if (i < 0 || whole(area(s)[list][std::size_t(i)]["IdSucursal"]) != wholeAt(body, "idSucursal"))
        return refused(404, missing);
    return i;
}

// Runs then on the index found, or answers the refusal.
template <typename F> Reply withFound(std::variant<qsizetype, Reply> found, F then) {
    // The refusal is moved out and then never runs, so code inside the callback may take its index
    // as valid. The callback has to return a Reply on every path.
    if (auto* r = std::get_if<Reply>(&found))
        return std::move(*r);
    return then(std::get<qsizetype>(found));
}

// True when ids (an array) lists the id of d.
bool listsId(const Json& ids, const Json& d) {
    // Anything but an array is treated as an empty list and matches nothing. Both sides are
    // compared as whole numbers, so the result does not hang on how the number is held in the
    // JSON.
    for (const Json& id : ids.is_array() ? ids : Json::array())
        if (whole(id) == whole(valueAt(d, "id")))
            return true;
    return false;
}

// Walks every category until the product turns up and returns a copy of its catalogue entry, or
// null when it is unknown. Orders store only IdProducto, so names and prices are looked up here
// again each time they are needed.
Json productoDe(const DemoServer& s, qint64 productoId) {
    const Json categorias = valueAt(valueAt(s.state, "catalog"), "categorias");
    if (!categorias.is_array())
        return nullptr;
    for (const Json& c : categorias) {
        const Json productos = valueAt(c, "productos");
        if (!productos.is_array())
            continue;
        for (const Json& p : productos)
            if (whole(valueAt(p, "producto_id")).value_or(0) == productoId)
                return p;
    }
    return nullptr;
}

// The server's sums: the order's lines make its subtotal; the total is the subtotal less discount.
void recompute(Json& c) {
    // Each line's "monto" is already the amount for its whole quantity, so it is added as it
    // stands: lines of 3980 and 1500 with a discount of 480 give a subtotal of 5480 and a total of
    // 5000. Nothing else updates these two fields, so every change to the lines of an order that
    // goes on must be followed by this call.
    double subtotal = 0;
    for (const Json& d : c["detalles"])
        subtotal += amount(valueAt(d, "monto")).value_or(0.0);
    c["subtotal"] = subtotal;
    c["total"] = subtotal - amount(valueAt(c, "descuento")).value_or(0.0);
}

// Builds the order as the terminal sees it, on a copy, so the catalogue entries and the table
// never get written into the stored order. A product that has left the catalogue shows as null
// under "producto".
Json comandaOut(const DemoServer& s, const Json& c) {
    Json out = c;
    for (Json& d : out["detalles"]) {
        const Json p = productoDe(s, whole(valueAt(d, "IdProducto")).value_or(0));
        d["producto"] = p;
    }
    // An order whose table has since been deleted is still answered, just without a "mesa" member.
    if (const auto mesaId = whole(valueAt(c, "mesa_id"))) {
        const Json& mesas = const_cast<DemoServer&>(s).state["mesas"]["mesas"];
        const qsizetype i = indexById(mesas, *mesaId);
        if (i >= 0) {
            Json m = mesas[std::size_t(i)];
            // The table is nested inside its own order here, so its pointer back to that order is
            // left out.
            m.erase("comanda_id");
            out["mesa"] = m;
        }
    }
    return out;
}

// The reverse view of comandaOut: the table with its open order nested under "comanda_activa", or
// null there when the table is free. The stored "comanda_id" is replaced by that member in the
// answer.
Json mesaOut(DemoServer& s, const Json& m) {
    Json out = m;
    out.erase("comanda_id");
    out["comanda_activa"] = nullptr;
    if (const auto cid = whole(valueAt(m, "comanda_id"))) {
        const Json& comandas = area(s)["comandas"];
        const qsizetype i = indexById(comandas, *cid);
        if (i >= 0) {
            Json c = comandaOut(s, comandas[std::size_t(i)]);
            // comandaOut has added the table to the order; it is dropped because the order is
            // already inside that table.
            c.erase("mesa");
            out["comanda_activa"] = std::move(c);
        }
    }
    return out;
}

// Either mark is enough: the role "admin" or type 0. An empty optional does not equal 0, so a user
// whose type cannot be read as a number does not pass by the second test.
bool isAdmin(const Json& user) {
    return valueAt(user, "rol") == Json("admin") || whole(valueAt(user, "type")) == 0;
}

// An administrator passes without a look at the list. For the others the key must be listed by its
// exact text, or "*" must be there, which grants every key.
bool hasPermiso(const Json& user, const char* key) {
    if (user.is_null())
        return false;
    if (isAdmin(user))
        return true;
    const Json permisos = valueAt(user, "permisos");
    if (!permisos.is_array())
        return false;
    for (const Json& p : permisos)
        if (p == Json("*") || p == Json(key))
            return true;
    return false;
}

// The user of the request, or null when the demo runs without logins.
Json userOf(const DemoServer& s, const Request& req) {
    return s.currentUser ? s.currentUser(req) : Json(nullptr);
}

// Holding one of the listed permissions is enough, not all of them. When no currentUser function
// is set, the demo runs without logins and everything is allowed.
bool allowed(const DemoServer& s, const Request& req, std::initializer_list<const char*> anyOf) {
    if (!s.currentUser)
        return true;
    const Json user = userOf(s, req);
    for (const char* k : anyOf)
        if (hasPermiso(user, k))
            return true;
    return false;
}

// A new table starts free and without an order, and always in branch 1; guardar-mesa overwrites
// the branch and the visible fields afterwards.
Json mesa(qint64 id, Json zona, const char* numero, qint64 capacidad, const char* forma, double x, double y) {
    return {{"id", id},
            {"IdSucursal", 1},
            {"zona_id", std::move(zona)},
            {"numero", numero},
            {"capacidad", capacidad},
            {"forma", forma},
            {"pos_x", x},
            {"pos_y", y},
            {"estado", "disponible"},
            {"comanda_id", nullptr}};
}

// Replaces the whole dining room, so it belongs at registration, before any request is served.
// Zones are written with the ids 1 and 2 that the tables refer to; the last table has no zone and
// comes out under "mesas_sin_zona" in the plan.
void seedDiningRoom(DemoServer& s) {
    Json& a = area(s);
    a["zonas"] = Json::array({
        {{"id", 1}, {"IdSucursal", 1}, {"nombre", "Salón"}, {"orden", 1}, {"activo", true}},
        {{"id", 2}, {"IdSucursal", 1}, {"nombre", "Terraza"}, {"orden", 2}, {"activo", true}},
    });
    a["mesas"] = Json::array({
        mesa(1, 1, "Mesa 1", 4, "cuadrada", 120, 120),
        mesa(2, 1, "Mesa 2", 4, "cuadrada", 320, 120),
        mesa(3, 1, "Mesa 3", 6, "rectangular", 520, 120),
        mesa(4, 1, "Mesa 4", 2, "redonda", 120, 320),
        mesa(5, 2, "Terraza 1", 4, "redonda", 120, 560),
        mesa(6, 2, "Terraza 2", 4, "redonda", 320, 560),
        mesa(7, 2, "Terraza 3", 8, "rectangular", 520, 560),
        mesa(8, nullptr, "Barra 1", 2, "redonda", 800, 600),
    });
    // Position 6 is the seventh entry, the table with id 7, "Terraza 3".
    a["mesas"][6]["estado"] = "reservada";
    a["comandas"] = Json::array();
}

// Reads the order again by its index, so callers must have run recompute before this for the
// answer to carry the new sums.
Reply comandaReply(DemoServer& s, qsizetype ci) {
    return Reply::json({{"success", true}, {"comanda", comandaOut(s, comandaAt(s, ci))}});
}

// The open order a request names by key, or a refusal.
std::variant<qsizetype, Reply> openComanda(DemoServer& s, const Json& body, const char* key) {
    const qsizetype ci = indexById(area(s)["comandas"], wholeAt(body, key).value_or(0));
    if (ci < 0)
        return refused(404, "Comanda no encontrada.");
    // An order in pre-bill still counts as open: its lines can change and it can be charged. Only
    // "cerrada" and "anulada" orders are turned away here.
    const QString estado = text(comandaAt(s, ci)["estado"]);
    if (estado != QLatin1String("abierta") && estado != QLatin1String("precuenta"))
        return refused(422, "La comanda ya está cerrada.");
    return ci;
}

// Registers a logged-in POST route on the open order the body names by key.
template <typename F> void routeOnComanda(DemoServer& s, const QString& path, const char* key, F handler) {
    // The key is kept as a bare pointer for as long as the route lives, so pass a string literal.
    // The order is looked up anew on each request and handed over as an index, which stays usable
    // when the handler makes the state grow.
    routeWithLogin(
        s, "POST", path, [&s, key, handler = std::move(handler)](const Request&, const Json& body) {
            return withFound(openComanda(s, body, key), [&](qsizetype ci) { return handler(body, ci); });
        });
}

// The line of order ci the body names, or a 404 refusal.
std::variant<qsizetype, Reply> findDetalle(DemoServer& s, qsizetype ci, const Json& body) {
    // The search covers only this order's lines, so the id of a line that belongs to another order
    // is answered as not found.
    const qsizetype di = indexById(comandaAt(s, ci)["detalles"], wholeAt(body, "detalle_id").value_or(0));
    if (di < 0)
        return refused(404, "El producto no está en la comanda.");
    return di;
}

// Opens an order on table mi, ties the two together and returns the order's index. The caller must
// have made sure the table has no open order, since "comanda_id" is overwritten. From body it
// takes only the customer name, the number of guests and the notes; with a null garzon the order
// goes to user 1.
qsizetype newComanda(DemoServer& s, qsizetype mi, const Json& body, const Json& garzon) {
    // The number is taken before the reference to the table, because counting may move the state
    // that the reference would point into.
    const qint64 id = s.nextId("comanda");
    Json& m = mesaAt(s, mi);
    Json c = {{"id", id},
              {"IdSucursal", m["IdSucursal"]},
              {"mesa_id", m["id"]},
              {"user_id", garzon.is_null() ? Json(1) : garzon["id"]},
              {"codigo", "C-" + std::to_string(id)},
              {"nombre_cliente", valueAt(body, "nombre_cliente")},
              {"comensales", wholeAt(body, "comensales").value_or(1)},
              {"estado", "abierta"},
              {"subtotal", 0.0},
              {"descuento", 0.0},
              {"propina_sugerida", 0.0},
              {"propina_pagada", 0.0},
              {"total", 0.0},
              {"fecha_apertura", now()},
              {"fecha_cierre", nullptr},
              {"notas", valueAt(body, "notas")},
              {"garzon", garzon},
              {"venta_id", nullptr},
              {"detalles", Json::array()}};
    // Table and order point at each other, through "comanda_id" here and "mesa_id" in the order.
    // Routes that move or end an order have to keep both sides in step.
    m["estado"] = "ocupada";
    m["comanda_id"] = id;
    area(s)["comandas"].push_back(std::move(c));
    return qsizetype(area(s)["comandas"].size() - 1);
}

// Ends an order and frees its table.
void closeComanda(DemoServer& s, qsizetype ci, const char* estado) {
    // The order stays in the list with its final state and closing time; only the table lets go of
    // it. The sums are left as they are.
    Json& c = comandaAt(s, ci);
    c["estado"] = estado;
    c["fecha_cierre"] = now();
    const qsizetype mi = mesaOfComanda(s, c);
    if (mi >= 0) {
        Json& m = mesaAt(s, mi);
        // The table is freed only while it still points at this order, so closing an order cannot
        // release a table that another one has taken.
        if (whole(m["comanda_id"]) == whole(c["id"])) {
            m["comanda_id"] = nullptr;
            m["estado"] = "disponible";
        }
    }
}

// Returns a copy of the staff entry, or null when the id is empty or unknown. Orders store this
// copy under "garzon", so it also goes out in every answer about the order.
Json staffMember(const DemoServer& s, std::optional<qint64> id) {
    // Needed because two empty optionals compare equal: without this exit, an empty id would match
    // a staff entry whose own id cannot be read.
    if (!id)
        return nullptr;
    for (Json m : const_cast<DemoServer&>(s).state["auth"]["mozos"])
        if (whole(valueAt(m, "id")) == id) {
            // The PIN must go before the entry leaves this function, or it would be stored in the
            // order and sent to the terminals.
            m.erase("pin");
            return m;
        }
    return nullptr;
}

// Builds one order line from a posted item that itemError has already accepted. It takes a number
// from the counter, so finish this call before fetching a reference to the order the line goes
// into.
Json detalle(DemoServer& s, qint64 comandaId, const Json& item, std::optional<qint64> mozoId) {
    const qint64 productoId = wholeAt(item, "idProducto").value_or(0);
    const Json producto = productoDe(s, productoId);
    const qint64 cantidad = wholeAt(item, "cantidad").value_or(1);
    // A posted "monto" is the amount of the whole line and wins over the catalogue. Without one
    // the price is multiplied by the quantity: 2 of a product at 1990 make 3980.
    std::optional<double> monto = amountAt(item, "monto");
    if (!monto)
        monto = amount(valueAt(producto, "producto_precio")).value_or(0.0) * double(cantidad);
    Json cocina = valueAt(producto, "cocina");
    return {{"id", s.nextId("detalle_comanda")},
            {"idComanda", comandaId},
            {"IdProducto", productoId},
            {"cocina_id", cocina.is_number() ? cocina : Json(nullptr)},
            {"cantidad", cantidad},
            {"indicaciones", valueAt(item, "indicaciones")},
            {"cambios", valueAt(item, "cambios")},
            {"adicionales", valueAt(item, "adicionales")},
            {"monto", *monto},
            {"estado_cocina", "pendiente"},
            {"impreso_cocina", false},
            {"mozo_id", mozoId ? Json(*mozoId) : Json(nullptr)}};
}

// One more of the printed line at `di`, pending for the kitchen.
void addPending(DemoServer& s, Json& detalles, std::size_t di, double unit) {
    // A copy, because the insert at the end shifts the lines and may move the whole array.
    const Json printed = detalles[di];
    auto sameDish = [&](const Json& d) {
        // A line the kitchen already has cannot absorb the extra dish, since the kitchen would not
        // be told about it.
        if (d["impreso_cocina"] == Json(true))
            return false;
        // The same product with other changes, extras or instructions is a different dish to the
        // kitchen and must not be merged.
        for (const char* k : {"IdProducto", "cambios", "adicionales", "indicaciones"})
            if (valueAt(d, k) != valueAt(printed, k))
                return false;
        const qint64 n = whole(d["cantidad"]).value_or(1);
        // The unit price has to agree as well, within half a peso to absorb the rounding of
        // divisions. With a unit of 1990, a waiting line of 2 at 3980 matches and becomes 3 at
        // 5970, while 2 at 3000 is 980 away and is left alone.
        return std::abs(amount(d["monto"]).value_or(0.0) - unit * double(n)) < 0.5;
    };
    for (Json& d : detalles)
        if (sameDish(d)) {
            const qint64 n = whole(d["cantidad"]).value_or(1) + 1;
            d["cantidad"] = n;
            d["monto"] = unit * double(n);
            return;
        }
    // No waiting line fits, so a copy of the printed one is queued right behind it with a quantity
    // of 1. It needs its own id, because lines are deleted, marked and split by id, and both marks
    // are reset so that it counts as not yet sent.
    Json added = printed;
    added["id"] = s.nextId("detalle_comanda");
    added["cantidad"] = 1;
    added["monto"] = unit;
    added["impreso_cocina"] = false;
    added["estado_cocina"] = "pendiente";
    detalles.insert(detalles.begin() + std::ptrdiff_t(di) + 1, std::move(added));
}

// Returns the message to refuse the item with, or nothing when it can be added. detalle relies on
// these checks and does not repeat them.
std::optional<QString> itemError(const DemoServer& s, const Json& item) {
    if (!item.is_object())
        return QStringLiteral("Producto inválido.");
    const auto productoId = wholeAt(item, "idProducto");
    if (!productoId || productoDe(s, *productoId).is_null())
        return QStringLiteral("El producto no existe en el catálogo.");
    const auto cantidad = wholeAt(item, "cantidad");
    if (!cantidad || *cantidad < 1)
        return QStringLiteral("La cantidad debe ser al menos 1.");
    // A missing or null amount is fine, as detalle then works it out from the catalogue. One that
    // is sent must be a number and not negative; zero is accepted.
    if (const Json m = valueAt(item, "monto"); !m.is_null() && (!amount(m) || *amount(m) < 0))
        return QStringLiteral("El monto del producto no es válido.");
    return std::nullopt;
}

// Applies to every save of a table, a plain move on the plan included, so even a layout request
// has to send the number and the capacity.
std::optional<QString> mesaDataError(const Json& body) {
    if (textAt(body, "numero").trimmed().isEmpty())
        return QStringLiteral("El número de la mesa es obligatorio.");
    const auto capacidad = wholeAt(body, "capacidad");
    if (!capacidad || *capacidad < 1 || *capacidad > 50)
        return QStringLiteral("La capacidad debe estar entre 1 y 50.");
    return std::nullopt;
}

} // namespace

// Seeds the room and then registers the routes. Most handlers follow one pattern: find indexes,
// refuse whatever is wrong before changing anything, change the state, recompute the order and
// answer with it.
void registerTablesRoutes(DemoServer& s) {
    seedDiningRoom(s);

    routeWithLogin(s, "POST", "/api/mesas/mapa", [&s](const Request&, const Json& body) {
        const qint64 sid = wholeAt(body, "idSucursal").value_or(0);
        Json zonas = Json::array();
        Json sinZona = Json::array();
        // Sorted as a copy, so the stored zones keep the order they were created in. The sort is
        // stable: zones with an equal "orden" stay in that order too.
        Json zonasState = area(s)["zonas"];
        std::stable_sort(zonasState.begin(), zonasState.end(), [](const Json& a, const Json& b) {
            return whole(valueAt(a, "orden")).value_or(0) < whole(valueAt(b, "orden")).value_or(0);
        });
        for (const Json& z : zonasState) {
            if (whole(valueAt(z, "IdSucursal")) != sid)
                continue;
            Json zona = z;
            zona["mesas"] = Json::array();
            zonas.push_back(std::move(zona));
        }
        const Json mesas = area(s)["mesas"];
        for (const Json& m : mesas) {
            if (whole(valueAt(m, "IdSucursal")) != sid)
                continue;
            // The zone is looked up among the zones already gathered for the answer, not in the
            // state. A table without a zone, or with one that is not in this branch's list,
            // therefore lands in "mesas_sin_zona" instead of vanishing from the plan.
            const auto zonaId = whole(valueAt(m, "zona_id"));
            const qsizetype zi = zonaId ? indexById(zonas, *zonaId) : -1;
            if (zi >= 0)
                zonas[std::size_t(zi)]["mesas"].push_back(mesaOut(s, m));
            else
                sinZona.push_back(mesaOut(s, m));
        }
        return Reply::json({{"success", true},
                            {"data", {{"zonas", std::move(zonas)}, {"mesas_sin_zona", std::move(sinZona)}}}});
    });

    routeWithLogin(s, "POST", "/api/mesas/guardar-mesa", [&s](const Request& req, const Json& body) {
        // A mesa_id makes this an edit and its absence a creation. An edit with "is_layout" set to
        // true asks for the layout permission, any other edit for the editing one.
        const auto mesaId = wholeAt(body, "mesa_id");
        const bool layout = valueAt(body, "is_layout") == Json(true);
        if (!mesaId && !allowed(s, req, {"mesas.crear"}))
            return refused(403, "No tienes permisos para crear mesas.");
        if (mesaId && layout && !allowed(s, req, {"mesas.layout"}))
            return refused(403, "No tienes permisos para mover mesas.");
        if (mesaId && !layout && !allowed(s, req, {"mesas.editar"}))
            return refused(403, "No tienes permisos para modificar mesas.");
        if (const auto e = mesaDataError(body))
            return refused(422, *e);
        const qint64 sid = wholeAt(body, "idSucursal").value_or(0);
        if (sid <= 0)
            return refused(422, "Falta la sucursal de la mesa.");
        const Json zona = valueAt(body, "zona_id");
        // The zone must exist and lie in the same branch as the table. A zona_id that is not a
        // whole number is looked up as 0 and refused the same way, which the dereference of
        // whole(zona) below depends on.
        if (!zona.is_null()) {
            const qsizetype zi = indexById(area(s)["zonas"], whole(zona).value_or(0));
            if (zi < 0 || whole(area(s)["zonas"][std::size_t(zi)]["IdSucursal"]) != sid)
                return refused(422, "La zona no existe en esta sucursal.");
        }
        // Positions are held inside a plan of 1600 by 1200: an x of 1700 is stored as 1600 and a
        // negative one as 0. A position that is not sent becomes 0.
        const double x = std::clamp(amountAt(body, "pos_x").value_or(0.0), 0.0, 1600.0);
        const double y = std::clamp(amountAt(body, "pos_y").value_or(0.0), 0.0, 1200.0);
        // The full set is written on every save, so a request without zona_id takes the table out
        // of its zone and one without a shape makes it "cuadrada". State and order are not in the
        // set: merging it leaves an occupied table occupied.
        Json fields = {{"numero", textAt(body, "numero").trimmed().toStdString()},
                       {"zona_id", zona.is_null() ? Json(nullptr) : Json(*whole(zona))},
                       {"capacidad", *wholeAt(body, "capacidad")},
                       {"forma", textAt(body, "forma").isEmpty() ? std::string("cuadrada")
                                                                 : textAt(body, "forma").toStdString()},
                       {"pos_x", x},
                       {"pos_y", y}};
        if (!mesaId) {
            Json m = mesa(s.nextId("mesa"), nullptr, "", 4, "cuadrada", 0, 0);
            m["IdSucursal"] = sid;
            m.update(fields);
            area(s)["mesas"].push_back(std::move(m));
            return Reply::json({{"success", true}, {"message", "Mesa creada correctamente."}}, 201);
        }
        return withFound(findInBranch(s, "mesas", body, "mesa_id", "Mesa no encontrada."), [&](qsizetype mi) {
            mesaAt(s, mi).update(fields);
            return Reply::json({{"success", true}, {"message", "Mesa guardada correctamente."}});
        });
    });

    routeWithLogin(s, "POST", "/api/mesas/eliminar-mesa", [&s](const Request& req, const Json& body) {
        if (!allowed(s, req, {"mesas.eliminar"}))
            return refused(403, "No tienes permisos para eliminar mesas.");
        return withFound(findInBranch(s, "mesas", body, "mesa_id", "Mesa no encontrada."), [&](qsizetype mi) {
            // Deleting the table would leave its open order without a table to be charged or
            // released from.
            if (!mesaAt(s, mi)["comanda_id"].is_null())
                return refused(422,
                               "La mesa tiene una comanda abierta; cóbrela o libérela antes de eliminarla.");
            area(s)["mesas"].erase(std::size_t(mi));
            return Reply::json({{"success", true}, {"message", "Mesa eliminada."}});
        });
    });

    routeWithLogin(s, "POST", "/api/mesas/guardar-zona", [&s](const Request& req, const Json& body) {
        // This route only creates zones, and either of the two permissions will do.
        if (!allowed(s, req, {"mesas.layout", "mesas.crear"}))
            return refused(403, "No tienes permisos para crear zonas.");
        const QString nombre = textAt(body, "nombre").trimmed();
        const qint64 sid = wholeAt(body, "idSucursal").value_or(0);
        if (nombre.isEmpty())
            return refused(422, "El nombre de la zona es obligatorio.");
        if (sid <= 0)
            return refused(422, "Falta la sucursal de la zona.");
        area(s)["zonas"].push_back({{"id", s.nextId("zona")},
                                    {"IdSucursal", sid},
                                    {"nombre", nombre.toStdString()},
                                    {"orden", wholeAt(body, "orden").value_or(1)},
                                    {"activo", true}});
        return Reply::json({{"success", true}, {"message", "Zona creada correctamente."}}, 201);
    });

    routeWithLogin(s, "POST", "/api/mesas/eliminar-zona", [&s](const Request& req, const Json& body) {
        if (!allowed(s, req, {"mesas.layout", "mesas.eliminar"}))
            return refused(403, "No tienes permisos para eliminar zonas.");
        return withFound(findInBranch(s, "zonas", body, "zona_id", "Zona no encontrada."), [&](qsizetype zi) {
            // Its tables stay, without a zone.
            const auto zonaId = whole(area(s)["zonas"][std::size_t(zi)]["id"]);
            // The zone's id was read before this loop because the zone itself is erased
            // afterwards. Tables that kept the id would point at a zone that no longer exists.
            for (Json& m : area(s)["mesas"])
                if (whole(valueAt(m, "zona_id")) == zonaId)
                    m["zona_id"] = nullptr;
            area(s)["zonas"].erase(std::size_t(zi));
            return Reply::json({{"success", true}, {"message", "Zona eliminada."}});
        });
    });

    routeWithLogin(s, "POST", "/api/mesas/comanda/abrir", [&s](const Request&, const Json& body) {
        return withFound(findInBranch(s, "mesas", body, "mesa_id", "Mesa no encontrada."), [&](qsizetype mi) {
            // Only the order is tested, not the state, so a reserved table can be opened and then
            // turns "ocupada".
            if (!mesaAt(s, mi)["comanda_id"].is_null())
                return refused(422, "La mesa ya tiene una comanda abierta.");
            const auto comensales = wholeAt(body, "comensales");
            if (!comensales || *comensales < 1 || *comensales > 99)
                return refused(422, "El número de comensales debe estar entre 1 y 99.");
            Json garzon = nullptr;
            // The waiter is optional: without user_id the order has a null "garzon". An id that is
            // sent but unknown is refused instead of being dropped silently.
            if (const Json uid = valueAt(body, "user_id"); !uid.is_null()) {
                garzon = staffMember(s, whole(uid));
                if (garzon.is_null())
                    return refused(422, "El mozo indicado no existe.");
            }
            return comandaReply(s, newComanda(s, mi, body, garzon));
        });
    });

    routeOnComanda(s, "/api/mesas/comanda/agregar-items", "comanda_id", [&s](const Json& body, qsizetype ci) {
        const Json items = valueAt(body, "items");
        if (!items.is_array() || items.empty())
            return refused(422, "No hay productos para agregar.");
        // All items are checked before the first is added, so one bad item leaves the order
        // untouched.
        for (const Json& item : items)
            if (const auto e = itemError(s, item))
                return refused(422, *e);
        const qint64 comandaId = whole(comandaAt(s, ci)["id"]).value_or(0);
        const auto mozoId = whole(valueAt(comandaAt(s, ci)["garzon"], "id"));
        for (const Json& item : items) {
            // The line is built first and the order fetched after it, in two statements, because
            // building takes a number and that may move the state.
            Json d = detalle(s, comandaId, item, mozoId);
            comandaAt(s, ci)["detalles"].push_back(std::move(d));
        }
        Json& c = comandaAt(s, ci);
        // New dishes reopen an order that was in pre-bill.
        if (c["estado"] == Json("precuenta")) {
            c["estado"] = "abierta";
            // The table shows the state of its order, so both have to leave the pre-bill together.
            const qsizetype mi = mesaOfComanda(s, c);
            if (mi >= 0)
                mesaAt(s, mi)["estado"] = "ocupada";
        }
        recompute(comandaAt(s, ci));
        return comandaReply(s, ci);
    });

    routeOnComanda(s, "/api/mesas/comanda/eliminar-item", "comanda_id", [&s](const Json& body, qsizetype ci) {
        return withFound(findDetalle(s, ci, body), [&](qsizetype di) {
            // Removing the last line does not end the order: it stays open with a total of 0 until
            // it gets new dishes or its table is released.
            comandaAt(s, ci)["detalles"].erase(std::size_t(di));
            recompute(comandaAt(s, ci));
            return comandaReply(s, ci);
        });
    });

    routeOnComanda(
        s, "/api/mesas/comanda/modificar-item", "comanda_id", [&s](const Json& body, qsizetype ci) {
            const auto delta = wholeAt(body, "delta");
            // One step at a time, which addPending counts on: it always adds exactly one dish.
            if (!delta || (*delta != 1 && *delta != -1))
                return refused(422, "El cambio de cantidad debe ser +1 o -1.");
            return withFound(findDetalle(s, ci, body), [&](qsizetype di) {
                Json& detalles = comandaAt(s, ci)["detalles"];
                Json& d = detalles[std::size_t(di)];
                const qint64 cantidad = whole(d["cantidad"]).value_or(1);
                if (cantidad + *delta < 1)
                    return refused(422, "La cantidad mínima es 1; elimine el producto de la comanda.");
                // The price of one dish comes from the line, not the catalogue, so an amount that
                // was posted with extras is kept. A line of 2 at 3980 gives 1990, and one more
                // makes it 3 at 5970.
                const double unit = amount(d["monto"]).value_or(0.0) / double(qMax<qint64>(cantidad, 1));
                // Taking one off is done on the line itself, even when it was printed. After
                // addPending the reference d may no longer point at this line, so the code below
                // goes back to the indexes.
                if (*delta > 0 && d["impreso_cocina"] == Json(true)) {
                    // The kitchen has the line already: only the added dish is a new order to it, on
                    // the same dish still waiting to be sent, else on a line of its own.
                    addPending(s, detalles, std::size_t(di), unit);
                } else {
                    d["cantidad"] = cantidad + *delta;
                    d["monto"] = unit * double(cantidad + *delta);
                }
                recompute(comandaAt(s, ci));
                return comandaReply(s, ci);
            });
        });

    routeOnComanda(s, "/api/mesas/comanda/marcar-impresos", "comanda_id",
                   [&s](const Json& body, qsizetype ci) {
                       const Json ids = valueAt(body, "detalle_ids");
                       // Leaving the list out means every line of the order, while an empty list
                       // marks none. Ids that match no line are ignored.
                       if (!ids.is_null() && !ids.is_array())
                           return refused(422, "La lista de productos no es válida.");
                       for (Json& d : comandaAt(s, ci)["detalles"]) {
                           if (ids.is_null() || listsId(ids, d)) {
                               d["impreso_cocina"] = true;
                               d["estado_cocina"] = "enviado";
                           }
                       }
                       return Reply::json(
                           {{"success", true}, {"message", "Productos marcados como enviados a cocina."}});
                   });

    routeOnComanda(s, "/api/mesas/comanda/precuenta", "comanda_id", [&s](const Json& body, qsizetype ci) {
        Json& c = comandaAt(s, ci);
        if (c["detalles"].empty())
            return refused(422, "La comanda no tiene productos.");
        // The tip is 10 percent unless the request says otherwise, and is held between 0 and 100.
        const double pct = std::clamp(amountAt(body, "propina_porcentaje").value_or(10.0), 0.0, 100.0);
        c["estado"] = "precuenta";
        // Worked out on the subtotal, before any discount, and rounded to whole pesos: 10 percent
        // of 3985 is 398.5 and becomes 399. It is only a suggestion; what was really paid is
        // written by the charge into "propina_pagada".
        c["propina_sugerida"] = std::round(amount(c["subtotal"]).value_or(0.0) * pct / 100.0);
        const qsizetype mi = mesaOfComanda(s, c);
        if (mi >= 0)
            mesaAt(s, mi)["estado"] = "precuenta";
        return comandaReply(s, ci);
    });

    routeOnComanda(s, "/api/mesas/comanda/cobrar", "comanda_id", [&s](const Json& body, qsizetype ci) {
        const Json pago = valueAt(body, "pago");
        const Json dte = valueAt(body, "dte");
        // A copy on purpose: recording the sale takes numbers and grows the state, and the order's
        // figures are still read while the sale is being put together.
        const Json c = comandaAt(s, ci);
        if (c["detalles"].empty())
            return refused(422, "No hay productos en la comanda para cobrar.");
        // Lines get this mark through marcar-impresos, so that route has to run before an order
        // can be charged. A single waiting line blocks the whole charge.
        for (const Json& d : c["detalles"])
            if (valueAt(d, "impreso_cocina") != Json(true))
                return refused(422, "Hay platos sin enviar a la cocina.");
        // A missing payment means reads as 0 and is refused. A sale on account is not among the
        // accepted ones, so this route has no debt to post.
        const qint64 medio = wholeAt(pago, "medio").value_or(0);
        if (medio != kMedioEfectivo && medio != kMedioTarjeta && medio != kMedioTransferencia &&
            medio != kMedioCheque && medio != kMedioCortesia)
            return refused(422, "Medio de pago no válido para una mesa.");
        // No tip at all counts as 0, but one that is sent and cannot be read as a number is
        // refused.
        const auto propina = amount(valueAt(pago, "propina").is_null() ? Json(0) : valueAt(pago, "propina"));
        if (!propina || *propina < 0)
            return refused(422, "La propina no es válida.");
        // A courtesy is recorded without a tax document, whatever type the request asks for.
        const qint64 tipoDte = medio == kMedioCortesia ? 0 : wholeAt(dte, "tipo_dte").value_or(0);
        if (tipoDte != 0 && tipoDte != 33 && tipoDte != 39)
            return refused(422, "Tipo de documento no válido.");
        // What the terminal says it charged must be what the order comes to now: a dish added from
        // another device after the card was charged must not be recorded as paid. A charge without
        // the amount (an older terminal) is taken as before.
        const Json monto = valueAt(pago, "monto");
        if (!monto.is_null()) {
            const double debido = medio == kMedioCortesia ? 0.0 : amount(c["total"]).value_or(0.0) + *propina;
            const auto cobrado = amount(monto);
            // Compared in whole pesos so that fractions do not matter. With a total of 15990 and a
            // tip of 1599 the amount due is 17589: 17589.4 passes and 17500 is refused. For a
            // courtesy the amount due is 0.
            if (!cobrado || std::llround(*cobrado) != std::llround(debido))
                return refused(422,
                               QStringLiteral("El monto cobrado (") +
                                   (cobrado ? AppFormatters::formatCurrency(*cobrado) : text(monto)) +
                                   QStringLiteral(") no corresponde al total de la comanda con propina (") +
                                   AppFormatters::formatCurrency(debido) +
                                   QStringLiteral("). Anule el pago y cobre de nuevo."));
        }

        // The order's lines are rewritten in the form counter sales post, which the sales history
        // reads. The unit price is worked back from the line, 3980 for 2 giving 1990, and a
        // product gone from the catalogue is named "Plato".
        Json lineas = Json::array();
        for (const Json& d : c["detalles"]) {
            const Json p = productoDe(s, whole(valueAt(d, "IdProducto")).value_or(0));
            const qint64 cantidad = whole(valueAt(d, "cantidad")).value_or(1);
            const double monto = amount(valueAt(d, "monto")).value_or(0.0);
            lineas.push_back({{"producto", valueAt(d, "IdProducto")},
                              {"cantidad", double(cantidad)},
                              {"monto", monto},
                              {"precio_unitario", cantidad > 0 ? monto / double(cantidad) : monto},
                              {"es_mayoreo", false},
                              {"indicaciones", valueAt(d, "indicaciones")},
                              {"cambios", valueAt(d, "cambios")},
                              {"adicionales", valueAt(d, "adicionales")},
                              {"nombre_item", p.is_null() ? Json("Plato") : valueAt(p, "producto_nombre")},
                              {"unidad_medida", "un"},
                              {"es_pesable", false}});
        }
        const Json mesaNumero = valueAt(valueAt(comandaOut(s, c), "mesa"), "numero");
        // The member names must be those recordVenta reads, such as "idTurno" and "detalle". The
        // shift comes from the payment, and the sale counts in that shift's figures. A courtesy
        // has a total and a tip of 0, though its lines keep their amounts.
        Json venta = {{"IdSucursal", c["IdSucursal"]},
                      {"total", medio == kMedioCortesia ? 0.0 : amount(c["total"]).value_or(0.0)},
                      {"medio", medio},
                      {"idTurno", valueAt(pago, "idTurno")},
                      {"tipo_dte", tipoDte},
                      {"propina", medio == kMedioCortesia ? 0.0 : *propina},
                      {"comprador", mesaNumero.is_string() ? mesaNumero : Json(nullptr)},
                      {"cheque_numero", valueAt(pago, "cheque_numero")},
                      {"cheque_banco", valueAt(pago, "cheque_banco")},
                      {"motivo_cortesia", valueAt(pago, "motivo_cortesia")},
                      {"detalle", std::move(lineas)}};
        // From here on the charge is recorded, so every refusal has to come before this line.
        // Otherwise a request could fail and still leave a sale behind.
        const Json v = recordVenta(s, venta);
        // Fetched only now, because recording the sale may have moved the state.
        Json& closing = comandaAt(s, ci);
        closing["propina_pagada"] = medio == kMedioCortesia ? 0.0 : *propina;
        closing["venta_id"] = v["Id"];
        // Comes after the tip and the sale's id are stored, and frees the table for the next
        // guests.
        closeComanda(s, ci, "cerrada");
        return Reply::json({{"success", true},
                            {"message", "Mesa cobrada correctamente."},
                            {"venta",
                             {{"Id", v["Id"]},
                              {"total", v["total"]},
                              {"propina", v["propina"]},
                              {"medio_pago", v["medio_pago"]},
                              {"tipo_dte", v["tipo_dte"]},
                              {"folio", v["folio"]},
                              {"folio_dte", v["folio_dte"]},
                              {"dte_link_pdf", v["dte_link_pdf"]},
                              {"link_pdf", v["dte_link_pdf"]}}},
                            {"modo_impresion_dte", v["folio"].is_null() ? "ticket_local" : "timbre_ted"}});
    });

    routeOnComanda(
        s, "/api/mesas/comanda/separar-items", "comanda_origen_id", [&s](const Json& body, qsizetype oi) {
            const Json ids = valueAt(body, "detalle_ids");
            if (!ids.is_array() || ids.empty())
                return refused(422, "Seleccione los productos a separar.");
            const qsizetype mi = indexById(area(s)["mesas"], wholeAt(body, "mesa_destino_id").value_or(0));
            if (mi < 0)
                return refused(404, "Mesa de destino no encontrada.");
            // A free table has an empty id here, which does not equal the order's, so it passes
            // and gets an order of its own below.
            if (whole(mesaAt(s, mi)["comanda_id"]) == whole(comandaAt(s, oi)["id"]))
                return refused(422, "La mesa de destino es la misma mesa.");
            // Every listed line must belong to the source order.
            Json moved = Json::array();
            Json kept = Json::array();
            // Sorts the lines into those that leave and those that stay, on copies and in their
            // present order, so a refusal below changes nothing.
            for (const Json& d : comandaAt(s, oi)["detalles"])
                (listsId(ids, d) ? moved : kept).push_back(d);
            // Counting catches unknown ids and repeated ones alike: the list 5, 5 asks for two
            // lines but finds one.
            if (moved.size() != ids.size())
                return refused(422, "Algún producto no pertenece a la comanda de origen.");
            qsizetype di = -1;
            // The lines join the order already open at the target table. If there is none, a new
            // one is opened for one guest with the same waiter.
            if (const auto cid = whole(mesaAt(s, mi)["comanda_id"]))
                di = indexById(area(s)["comandas"], *cid);
            if (di < 0)
                di = newComanda(s, mi, Json{{"comensales", 1}}, comandaAt(s, oi)["garzon"]);
            // Opening the order may have added it to the end of the list, which leaves the source
            // order's index as it was.
            const Json destinoId = comandaAt(s, di)["id"];
            for (Json d : moved) {
                // The line keeps its id and its kitchen marks, so a dish already sent is not sent
                // again. Only its owner changes.
                d["idComanda"] = destinoId;
                comandaAt(s, di)["detalles"].push_back(std::move(d));
            }
            comandaAt(s, oi)["detalles"] = std::move(kept);
            // Both orders have changed their lines, so both need new sums.
            recompute(comandaAt(s, oi));
            recompute(comandaAt(s, di));
            return Reply::json({{"success", true},
                                {"comanda_origen", comandaOut(s, comandaAt(s, oi))},
                                {"comanda_destino", comandaOut(s, comandaAt(s, di))}});
        });

    routeWithLogin(s, "POST", "/api/mesas/liberar", [&s](const Request&, const Json& body) {
        const qsizetype mi = indexById(area(s)["mesas"], wholeAt(body, "mesa_id").value_or(0));
        if (mi < 0)
            return refused(404, "Mesa no encontrada.");
        if (const auto cid = whole(mesaAt(s, mi)["comanda_id"])) {
            const qsizetype ci = indexById(area(s)["comandas"], *cid);
            // An open order is voided, not charged: no sale is recorded and its lines stay in it.
            if (ci >= 0)
                closeComanda(s, ci, "anulada");
        }
        // closeComanda does the same for a table it finds tied to its order. These two lines cover
        // the rest, such as a reserved table without an order.
        mesaAt(s, mi)["comanda_id"] = nullptr;
        mesaAt(s, mi)["estado"] = "disponible";
        return Reply::json({{"success", true}, {"message", "Mesa liberada."}});
    });

    routeWithLogin(s, "POST", "/api/mesas/unir", [&s](const Request&, const Json& body) {
        const qsizetype pi = indexById(area(s)["mesas"], wholeAt(body, "mesa_principal_id").value_or(0));
        if (pi < 0)
            return refused(404, "Mesa principal no encontrada.");
        const auto principalComanda = whole(mesaAt(s, pi)["comanda_id"]);
        if (!principalComanda)
            return refused(422, "La mesa principal no tiene una comanda abierta.");
        const qsizetype ci = indexById(area(s)["comandas"], *principalComanda);
        const Json ids = valueAt(body, "mesas_a_unir_ids");
        if (ci < 0 || !ids.is_array() || ids.empty())
            return refused(422, "Seleccione las mesas a unir.");
        // A first pass that only checks. Were it merged with the next loop, a bad table late in
        // the list would stop the work with some orders already joined.
        for (const Json& id : ids) {
            const qsizetype mi = indexById(area(s)["mesas"], whole(id).value_or(0));
            if (mi < 0 || mi == pi)
                return refused(422, "Una de las mesas a unir no es válida.");
            if (mesaAt(s, mi)["estado"] == Json("reservada"))
                return refused(422, "Una mesa reservada no se puede unir.");
        }
        for (const Json& id : ids) {
            const qsizetype mi = indexById(area(s)["mesas"], whole(id).value_or(0));
            const auto otra = whole(mesaAt(s, mi)["comanda_id"]);
            // Free tables are passed over and stay as they are. A table listed twice is harmless
            // too, since its order is closed the first time and it has none the second.
            if (!otra)
                continue;
            const qsizetype oi = indexById(area(s)["comandas"], *otra);
            if (oi < 0)
                continue;
            const Json lines = comandaAt(s, oi)["detalles"];
            const qint64 comensales = whole(comandaAt(s, oi)["comensales"]).value_or(0);
            for (Json d : lines) {
                d["idComanda"] = comandaAt(s, ci)["id"];
                comandaAt(s, ci)["detalles"].push_back(std::move(d));
            }
            Json& main = comandaAt(s, ci);
            // The guests add up: a main table of 4 joined with one of 2 becomes an order for 6.
            main["comensales"] = whole(main["comensales"]).value_or(0) + comensales;
            // The lines now belong to the main order, so the voided one must not keep them as
            // well.
            comandaAt(s, oi)["detalles"] = Json::array();
            // Also frees the joined table, which can take a new order at once.
            closeComanda(s, oi, "anulada");
        }
        // One pass after all tables are joined is enough, as the sums always start again from the
        // lines.
        recompute(comandaAt(s, ci));
        return comandaReply(s, ci);
    });

    routeWithLogin(s, "POST", "/api/mesas/cambiar-mesa", [&s](const Request&, const Json& body) {
        const qsizetype oi = indexById(area(s)["mesas"], wholeAt(body, "mesa_origen_id").value_or(0));
        const qsizetype di = indexById(area(s)["mesas"], wholeAt(body, "mesa_destino_id").value_or(0));
        if (oi < 0 || di < 0)
            return refused(404, "Mesa no encontrada.");
        const auto cid = whole(mesaAt(s, oi)["comanda_id"]);
        if (!cid)
            return refused(422, "La mesa de origen no tiene una comanda abierta.");
        const Json& destino = mesaAt(s, di);
        // The target must have no order and be in the free state, so a reserved table is refused.
        // This also catches a move to the same table, which has an order by now.
        if (!destino["comanda_id"].is_null() || destino["estado"] != Json("disponible"))
            return refused(422, "La mesa de destino no está disponible.");
        const qsizetype ci = indexById(area(s)["comandas"], *cid);
        // Tested before the tables are touched, so a missing order leaves both as they were.
        if (ci < 0)
            return refused(404, "Comanda no encontrada.");
        // The state travels with the order: a table in pre-bill stays in pre-bill at its new
        // place.
        const Json estado = mesaAt(s, oi)["estado"];
        mesaAt(s, di)["comanda_id"] = *cid;
        mesaAt(s, di)["estado"] = estado;
        mesaAt(s, oi)["comanda_id"] = nullptr;
        mesaAt(s, oi)["estado"] = "disponible";
        // The order has to learn its new table. With the old id, closeComanda would look at the
        // table it left and the new one would stay taken after the charge.
        comandaAt(s, ci)["mesa_id"] = mesaAt(s, di)["id"];
        return comandaReply(s, ci);
    });
}

} // namespace orvia::demo
