// MesaRepository against a fake back office on 127.0.0.1: what each endpoint sends, what counts as
// a success and which failure text wins.

#include "api_test_env.h"
#include "data/repositories/mesa_repository.h"
#include "support/terminal_fixture.h"
#include "wait_for.h"

#include <QTest>
#include <functional>
#include <map>
#include <qcoro/qcorotask.h>

using namespace orvia;
using namespace orvia::test;

// Runs real MesaRepository calls over local HTTP, folds each result into JSON and compares it with
// what a table row expects. The endpoint table reaches its calls by name through calls(), whose
// lambdas fix the arguments, so the body a row expects is tied to those values. Other tests cover
// what that table cannot express: plan texts sent byte for byte, answers that get lost, and what
// reaches the log. Each test run builds its own ApiTestEnv, so no server state passes between
// rows. The metatype declarations let Reply and Json serve as column types.
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(orvia::Json)

namespace {

// What the "cobrarComanda" row sends.
const char* const kCobroBody =
    R"({"comanda_id":8,"pago":{"medio":5,"propina":1500.0,"monto":16500.0,"idTurno":12,)"
    R"("cheque_numero":"000123","cheque_banco":""},"dte":{"tipo_dte":39}})";

// Order 8 charged in cash on a receipt (39).
CobroComandaArgs cobro8() {
    // Fields not set here keep their defaults, which chargeOutcome spells out in the body it
    // expects: medio 1, propina 0.0, idTurno null and no monto key.
    CobroComandaArgs a;
    a.comandaId = 8;
    a.tipoDte = TipoDte::Boleta;
    return a;
}

// A null id lets a row tell a success that carries no order from a success with one.
Json idOrNull(const std::optional<ComandaModel>& c) {
    return c ? Json(c->id) : Json(nullptr);
}

// Every result kind folded into one JSON summary, so one table covers every endpoint.
Json summary(bool ok) {
    // Calls that yield a bare bool have no failure text, so their rows can check the flag alone.
    return Json{{"ok", ok}};
}
Json summary(const ComandaResult& r) {
    // Only the fields that count for the outcome are shown: the order's id on success, the error
    // text on failure.
    return r.success ? Json{{"success", true}, {"comanda", idOrNull(r.comanda)}}
                     : Json{{"success", false}, {"error", r.error.toStdString()}};
}
Json summary(const SepararItemsResult& r) {
    return r.success ? Json{{"success", true},
                            {"origen", idOrNull(r.comandaOrigen)},
                            {"destino", idOrNull(r.comandaDestino)}}
                     : Json{{"success", false}, {"error", r.error.toStdString()}};
}
Json summary(const CobroComandaResult& r) {
    if (!r.success)
        return Json{{"success", false}, {"error", r.error.toStdString()}};
    // The dash marks a print mode that was not given, which keeps it apart from one given as JSON
    // null.
    return Json{{"success", true}, {"venta", r.venta}, {"modo", r.modoImpresionDte.value_or(Json("-"))}};
}
Json summary(const PinResult& r) {
    // The user is dereferenced without a check, so a successful PinResult must hold one. The row
    // with a user that is no object expects a failure for that reason.
    return r.success ? Json{{"success", true}, {"user", r.user->name.toStdString()}}
                     : Json{{"success", false}, {"error", r.error.toStdString()}};
}
Json summary(const MozosResult& r) {
    // The names are gathered before success is looked at, but a failure drops them and shows the
    // flag alone.
    Json names = Json::array();
    for (const MozoModel& m : r.mozos)
        names.push_back(m.name.toStdString());
    return r.success ? Json{{"success", true}, {"mozos", names}} : Json{{"success", false}};
}
Json summary(const MapaMesasResult& r) {
    // A fault takes precedence over the error text and appears here as a mere flag;
    // planReadFromItsText compares its wording separately.
    if (!r.success)
        return r.fault ? Json{{"success", false}, {"fault", true}}
                       : Json{{"success", false}, {"error", r.error.toStdString()}};
    // Zones and tables are reduced to their ids in the order received, so a change of order fails
    // the comparison too.
    Json zonas = Json::array();
    for (const ZonaMesaModel& z : r.zonas) {
        Json mesas = Json::array();
        for (const MesaModel& m : z.mesas)
            mesas.push_back(m.id);
        zonas.push_back(Json{{"id", z.id}, {"mesas", mesas}});
    }
    Json sinZona = Json::array();
    for (const MesaModel& m : r.mesasSinZona)
        sinZona.push_back(m.id);
    return Json{{"success", true}, {"zonas", zonas}, {"sin_zona", sinZona}};
}

Json summary(const ComandaServidorResult& r) {
    return r.success ? Json{{"success", true}, {"comanda", idOrNull(r.comanda)}}
                     : Json{{"success", false}, {"error", r.error.toStdString()}};
}

// The task is taken by value, so the coroutine frame owns it after the calling lambda has
// returned. The summary overload follows from T and is looked up where this template stands: an
// overload for a new result type must be declared above it, or it will not be found.
template <typename T> QCoro::Task<Json> summarised(QCoro::Task<T> task) {
    co_return summary(co_await std::move(task));
}

using Call = std::function<QCoro::Task<Json>(MesaRepository&)>;

// The calls of the table, each with fixed arguments.
const std::map<QString, Call>& calls() {
    // Built once, on first use. The static lifetime also matters to endpoints(), which compares an
    // iterator from one call of calls() with the end() of another.
    static const std::map<QString, Call> all = {
        {"fetchMapa", [](MesaRepository& r) { return summarised(r.fetchMapa(3)); }},
        {"fetchComanda", [](MesaRepository& r) { return summarised(r.fetchComanda(3, 8)); }},
        {"fetchMozos", [](MesaRepository& r) { return summarised(r.fetchMozos(3)); }},
        {"validatePin", [](MesaRepository& r) { return summarised(r.validatePin("0042", 3)); }},
        {"guardarMesa nueva",
         [](MesaRepository& r) {
             // The table's fields are sent in the order written here, after idSucursal.
             return summarised(
                 r.guardarMesa(Json{{"numero", "5"}, {"capacidad", 4}, {"forma", "redonda"}}, 3));
         }},
        {"guardarMesa existente",
         [](MesaRepository& r) {
             // The third argument is the id of an existing table; it becomes mesa_id in the body.
             return summarised(r.guardarMesa(Json{{"numero", "5"}, {"pos_x", 1.5}}, 3, 12));
         }},
        {"eliminarMesa", [](MesaRepository& r) { return summarised(r.eliminarMesa(3, 12)); }},
        {"guardarZona", [](MesaRepository& r) { return summarised(r.guardarZona("Terraza", 4, 3)); }},
        {"eliminarZona", [](MesaRepository& r) { return summarised(r.eliminarZona(3, 2)); }},
        {"abrirComanda completa",
         [](MesaRepository& r) {
             // Argument order is not body order: 4 goes out as comensales, 12 as mesa_id, 3 as
             // idSucursal and 7 as user_id.
             return summarised(
                 r.abrirComanda(4, 12, QStringLiteral("Pérez"), QStringLiteral("Sin sal"), 3, 7));
         }},
        {"abrirComanda",
         [](MesaRepository& r) {
             // The three nullopt arguments are the client's name, the notes and the user; their
             // keys must be absent from the body, not null.
             return summarised(r.abrirComanda(2, 12, std::nullopt, std::nullopt, 3, std::nullopt));
         }},
        {"agregarItems",
         [](MesaRepository& r) {
             return summarised(r.agregarItems(8, Json::array({Json{{"IdProducto", 1}, {"cantidad", 2}}})));
         }},
        {"eliminarItem", [](MesaRepository& r) { return summarised(r.eliminarItem(8, 30)); }},
        {"modificarCantidadItem",
         [](MesaRepository& r) { return summarised(r.modificarCantidadItem(8, -1, 30)); }},
        {"marcarItemsImpresos vacío",
         [](MesaRepository& r) { return summarised(r.marcarItemsImpresos(8, {})); }},
        {"marcarItemsImpresos",
         [](MesaRepository& r) {
             return summarised(r.marcarItemsImpresos(8, {30, 31}));
         }},
        {"solicitarPrecuenta", [](MesaRepository& r) { return summarised(r.solicitarPrecuenta(8)); }},
        {"cobrarComanda",
         [](MesaRepository& r) {
             // A cheque's texts go as given, an empty one too.
             CobroComandaArgs a = cobro8();
             // Goes out as medio 5 in kCobroBody.
             a.medio = MedioPago::Cheque;
             // Amounts are written with a decimal part even when whole, so 1500 is expected as
             // 1500.0 in the body.
             a.propina = 1500;
             a.monto = 16500;
             a.turnoId = 12;
             a.chequeNumero = QStringLiteral("000123");
             // A null QString still produces the cheque_banco key, with an empty text.
             a.chequeBanco = QString();
             return summarised(r.cobrarComanda(a));
         }},
        {"separarItems",
         [](MesaRepository& r) {
             // The lines come before the destination table here, while the body puts
             // mesa_destino_id 14 ahead of detalle_ids.
             return summarised(r.separarItems(8, {30, 31}, 14));
         }},
        {"liberarMesa", [](MesaRepository& r) { return summarised(r.liberarMesa(12)); }},
        {"unirMesas",
         [](MesaRepository& r) {
             return summarised(r.unirMesas(12, {13, 14}));
         }},
        {"cambiarMesa", [](MesaRepository& r) { return summarised(r.cambiarMesa(14, 12)); }},
    };
    return all;
}

// The text is parsed before it is served, so a literal may be broken over several lines. Repeated
// keys or broken JSON cannot be served this way; such replies go through Reply::text.
Reply answer(const char* text, int status = 200) {
    return Reply::json(Json::parse(text), status);
}

const char* const kComanda8 = R"({"success":true,"comanda":{"id":8,"detalles":[]}})";
// Carries a readable order, but success is a text instead of a boolean, so the calls given this
// reply must fail with their own default error.
const char* const kNoSuccess = R"({"success":"true","comanda":{"id":8}})";
// Holds both texts at once, so the expected result reveals which one an endpoint prefers.
const char* const kBoth422 = R"({"message":"Mensaje del servidor","error":"Error del cuerpo"})";

} // namespace

class MesaRepositoryTest : public QObject {
    Q_OBJECT
private slots:
    void endpoints_data() {
        // The columns are declared in the order in which the row lambda streams its values, and
        // endpoints() fetches them by the same names and types. A new column needs all three
        // places changed.
        QTest::addColumn<QString>("call");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Json>("result");
        QTest::addColumn<int>("logouts");

        // The two rare conditions come last with defaults, so an ordinary row ends at its expected
        // result.
        auto row = [](const char* name, const char* call, Reply reply, const char* path, const char* body,
                      const char* result, int logouts = 0, bool unreachable = false) {
            // Names are decoded as UTF-8 so that a call with an accent, such as the one ending in
            // "vacío", matches its key in calls(). Paths are given without the /api/ prefix, which
            // is added here.
            QTest::newRow(name) << QString::fromUtf8(call) << reply << unreachable
                                << QStringLiteral("/api/") + QString::fromUtf8(path) << QByteArray(body)
                                << Json::parse(result) << logouts;
        };

        // The plan.
        row("plan", "fetchMapa",
            answer(R"({"success":true,"data":{"zonas":[{"id":1,"mesas":[{"id":5},{"id":6}]}],
                    "mesas_sin_zona":[{"id":7}]}})"),
            "mesas/mapa", R"({"idSucursal":3})",
            R"({"success":true,"zonas":[{"id":1,"mesas":[5,6]}],"sin_zona":[7]})");
        // One order as the plan has it: on a table of a zone, on one without a zone, on none.
        row("order on a zone's table", "fetchComanda",
            answer(R"({"success":true,"data":{"zonas":[{"id":1,"mesas":[{"id":5},
                    {"id":6,"comanda_activa":{"id":8,"total":100}}]}],"mesas_sin_zona":[]}})"),
            "mesas/mapa", R"({"idSucursal":3})", R"({"success":true,"comanda":8})");
        // The zone's table holds order 9, which must be passed over: the match is by order id, not
        // the first active order met, and the search goes on into the tables without a zone.
        row("order on a table without zone", "fetchComanda",
            answer(R"({"success":true,"data":{"zonas":[{"id":1,"mesas":[{"id":5,"comanda_activa":{"id":9}}]}],
                    "mesas_sin_zona":[{"id":7,"comanda_activa":{"id":8}}]}})"),
            "mesas/mapa", R"({"idSucursal":3})", R"({"success":true,"comanda":8})");
        // An order found nowhere in a readable plan is a success with null, so a caller can tell
        // it from a plan that could not be had.
        row("order open on no table", "fetchComanda",
            answer(R"({"success":true,"data":{"zonas":[{"id":1,"mesas":[{"id":5,"comanda_activa":{"id":9}}]}],
                    "mesas_sin_zona":[]}})"),
            "mesas/mapa", R"({"idSucursal":3})", R"({"success":true,"comanda":null})");
        row("order of a plan refused", "fetchComanda", answer(R"({"success":false})"), "mesas/mapa",
            R"({"idSucursal":3})", R"({"success":false,"error":"Error al obtener el mapa de mesas."})");
        // What fetchMapa reports as a fault reaches the caller of fetchComanda as an ordinary
        // error with the fault's text.
        row("order of a plan without data", "fetchComanda", answer(R"({"success":true})"), "mesas/mapa",
            R"({"idSucursal":3})", R"({"success":false,"error":"la respuesta no trae el mapa"})");
        // A list of the wrong type is read as an empty one and the plan still succeeds, unlike a
        // list holding an entry of the wrong type, which is a fault.
        row("plan lists that are no lists", "fetchMapa",
            answer(R"({"success":true,"data":{"zonas":{"id":1},"mesas_sin_zona":"7"}})"), "mesas/mapa",
            R"({"idSucursal":3})", R"({"success":true,"zonas":[],"sin_zona":[]})");
        // The server agreed but the plan is missing, so this is a fault and not a refusal.
        row("plan without data", "fetchMapa", answer(R"({"success":true})"), "mesas/mapa",
            R"({"idSucursal":3})", R"({"success":false,"fault":true})");
        // One bad table spoils the whole plan; no partial zone is handed over.
        row("plan with a table that is no object", "fetchMapa",
            answer(R"({"success":true,"data":{"zonas":[{"id":1,"mesas":[5]}]}})"), "mesas/mapa",
            R"({"idSucursal":3})", R"({"success":false,"fault":true})");
        // The data object is present here, so what fails is success itself: the text "true" does
        // not count as the boolean.
        row("plan success as text", "fetchMapa", answer(R"({"success":"true","data":{}})"), "mesas/mapa",
            R"({"idSucursal":3})", R"({"success":false,"error":"Error al obtener el mapa de mesas."})");
        // With a 2xx status the body's error is not passed on; the default text stands in.
        row("plan success false with error", "fetchMapa",
            answer(R"({"success":false,"error":"Sin permiso"})"), "mesas/mapa", R"({"idSucursal":3})",
            R"({"success":false,"error":"Error al obtener el mapa de mesas."})");
        // With an error status the body is read for its text, and message is preferred to error.
        row("plan server error", "fetchMapa", answer(kBoth422, 500), "mesas/mapa", R"({"idSucursal":3})",
            R"({"success":false,"error":"Mensaje del servidor"})");
        // The last value expects the unauthorized handler to run once, besides the failure with
        // the server's message.
        row("plan 401 logs out", "fetchMapa", answer(R"({"message":"Unauthenticated."})", 401), "mesas/mapa",
            R"({"idSucursal":3})", R"({"success":false,"error":"Unauthenticated."})", 1);
        // The empty body is a placeholder: nothing reaches the server, so endpoints() skips the
        // request checks for this row.
        row("plan unreachable", "fetchMapa", Reply(), "mesas/mapa", "",
            R"({"success":false,"error":"Error de conexión: No se pudo comunicar con el servidor."})", 0,
            true);

        // Staff and PIN.
        row("staff listed although success is false", "fetchMozos",
            answer(R"({"success":false,"personal":[{"id":1,"name":"Luis"},{"id":2,"nombre":"Eva"}]})"),
            "auth/lista-mozos", R"({"sucursal_id":3})", R"({"success":true,"mozos":["Luis","Personal"]})");
        // The list alone decides: an object in place of personal fails although success is true,
        // the reverse of the row before, where a list passed although success was false.
        row("staff without a list", "fetchMozos", answer(R"({"success":true,"personal":{"id":1}})"),
            "auth/lista-mozos", R"({"sucursal_id":3})", R"({"success":false})");
        // A single entry that is no object fails the whole list instead of being skipped.
        row("staff with an entry that is no object", "fetchMozos", answer(R"({"personal":[{"id":1},3]})"),
            "auth/lista-mozos", R"({"sucursal_id":3})", R"({"success":false})");
        // The PIN has to be sent as text; as a number, 0042 would arrive as 42.
        row("pin accepted keeps its zeros", "validatePin",
            answer(R"({"success":true,"user":{"id":4,"name":"Luis","rol":"mozo"}})"), "auth/validate-pin",
            R"({"sucursal_id":3,"pin":"0042"})", R"({"success":true,"user":"Luis"})");
        // No logout is expected: a 401 from this endpoint means a wrong PIN, not a lost session,
        // in contrast to the 401 of the plan or of freeing a table.
        row("pin 401 is a plain refusal", "validatePin", answer(R"({"message":"PIN incorrecto"})", 401),
            "auth/validate-pin", R"({"sucursal_id":3,"pin":"0042"})",
            R"({"success":false,"error":"PIN incorrecto"})");
        // A yes without a user object is turned into a refusal, which upholds what the PinResult
        // summary relies on.
        row("pin yes without a user object", "validatePin", answer(R"({"success":true,"user":"Luis"})"),
            "auth/validate-pin", R"({"sucursal_id":3,"pin":"0042"})",
            R"({"success":false,"error":"PIN inválido o no autorizado."})");
        row("pin refusal reads message, not error", "validatePin",
            answer(R"({"success":false,"error":"no leído"})"), "auth/validate-pin",
            R"({"sucursal_id":3,"pin":"0042"})",
            R"({"success":false,"error":"PIN inválido o no autorizado."})");
        // With an error status the error key does serve, once message is absent; in the 2xx
        // refusal above it was ignored.
        row("pin 422 with only error", "validatePin", answer(R"({"error":"Sucursal sin personal"})", 422),
            "auth/validate-pin", R"({"sucursal_id":3,"pin":"0042"})",
            R"({"success":false,"error":"Sucursal sin personal"})");

        // Layout flags.
        row("new table sends no id", "guardarMesa nueva", answer(R"({"success":true})"), "mesas/guardar-mesa",
            R"({"idSucursal":3,"numero":"5","capacidad":4,"forma":"redonda"})", R"({"ok":true})");
        // mesa_id is appended after the caller's own fields, and the byte comparison of the body
        // makes that position count.
        row("table id goes last", "guardarMesa existente", answer(R"({"success":true})"),
            "mesas/guardar-mesa", R"({"idSucursal":3,"numero":"5","pos_x":1.5,"mesa_id":12})",
            R"({"ok":true})");
        row("delete table success as text", "eliminarMesa", answer(R"({"success":"true"})"),
            "mesas/eliminar-mesa", R"({"idSucursal":3,"mesa_id":12})", R"({"ok":false})");
        // A number is no better than a text: the flag must be the JSON boolean true.
        row("delete table success as 1", "eliminarMesa", answer(R"({"success":1})"), "mesas/eliminar-mesa",
            R"({"idSucursal":3,"mesa_id":12})", R"({"ok":false})");
        // The call passes name, position and branch; 4 is the orden and 3 the idSucursal.
        row("zone", "guardarZona", answer(R"({"success":true})"), "mesas/guardar-zona",
            R"({"idSucursal":3,"nombre":"Terraza","orden":4})", R"({"ok":true})");
        // The server's reason is lost on the way, since this call returns only a bool.
        row("delete zone refused", "eliminarZona", answer(R"({"message":"Tiene mesas"})", 422),
            "mesas/eliminar-zona", R"({"idSucursal":3,"zona_id":2})", R"({"ok":false})");
        row("free table 401 logs out", "liberarMesa", answer(R"({"message":"Unauthenticated."})", 401),
            "mesas/liberar", R"({"mesa_id":12})", R"({"ok":false})", 1);

        // Orders.
        row("open with every key", "abrirComanda completa", answer(kComanda8), "mesas/comanda/abrir",
            R"({"idSucursal":3,"mesa_id":12,"user_id":7,"nombre_cliente":"Pérez","comensales":4,"notas":"Sin sal"})",
            R"({"success":true,"comanda":8})");
        row("open leaves out what is not given", "abrirComanda", answer(kComanda8), "mesas/comanda/abrir",
            R"({"idSucursal":3,"mesa_id":12,"comensales":2})", R"({"success":true,"comanda":8})");
        // The flag alone makes the order opened; callers must therefore cope with a success that
        // holds no order.
        row("open yes without the order is done", "abrirComanda", answer(R"({"success":true})"),
            "mesas/comanda/abrir", R"({"idSucursal":3,"mesa_id":12,"comensales":2})",
            R"({"success":true,"comanda":null})");
        row("open yes with an unreadable order is done", "abrirComanda",
            answer(R"({"success":true,"comanda":{"id":8,"detalles":[1]}})"), "mesas/comanda/abrir",
            R"({"idSucursal":3,"mesa_id":12,"comensales":2})", R"({"success":true,"comanda":null})");
        // Opening an order gives the default text for a 2xx refusal; joining tables, further down,
        // passes the body's error on.
        row("open 2xx refusal ignores the body's error", "abrirComanda",
            answer(R"({"success":false,"error":"Mesa ocupada"})"), "mesas/comanda/abrir",
            R"({"idSucursal":3,"mesa_id":12,"comensales":2})",
            R"({"success":false,"error":"Error al abrir la comanda."})");
        // On an error status message wins over error here. Splitting and moving choose the other
        // way round with the same reply.
        row("open 422 gives the message", "abrirComanda", answer(kBoth422, 422), "mesas/comanda/abrir",
            R"({"idSucursal":3,"mesa_id":12,"comensales":2})",
            R"({"success":false,"error":"Mensaje del servidor"})");
        row("add items", "agregarItems", answer(kComanda8), "mesas/comanda/agregar-items",
            R"({"comanda_id":8,"items":[{"IdProducto":1,"cantidad":2}]})", R"({"success":true,"comanda":8})");
        // An answer whose top level is an array has no success to read and counts as a plain
        // failure.
        row("add items answer that is no object", "agregarItems", answer("[true]"),
            "mesas/comanda/agregar-items", R"({"comanda_id":8,"items":[{"IdProducto":1,"cantidad":2}]})",
            R"({"success":false,"error":"Error al agregar productos a la comanda."})");
        row("remove line", "eliminarItem", answer(kNoSuccess), "mesas/comanda/eliminar-item",
            R"({"comanda_id":8,"detalle_id":30})", R"({"success":false,"error":"Error al eliminar ítem."})");
        // Without JSON there is no text to take over, so the status makes up the error. The x
        // delimiter is needed because the expected text contains a closing parenthesis followed by
        // a quote, which would end a plain raw string.
        row("remove line server error without JSON", "eliminarItem", Reply::text("caído", 500),
            "mesas/comanda/eliminar-item", R"({"comanda_id":8,"detalle_id":30})",
            R"x({"success":false,"error":"Error en el servidor (500)"})x");
        // The call is made as (8, -1, 30): the change comes before the line id, while the body
        // names detalle_id 30 first and delta -1 last.
        row("change quantity", "modificarCantidadItem", answer(kNoSuccess), "mesas/comanda/modificar-item",
            R"({"comanda_id":8,"detalle_id":30,"delta":-1})",
            R"({"success":false,"error":"Error al modificar cantidad."})");
        // An empty list leaves detalle_ids out altogether instead of sending an empty array.
        row("mark printed without lines", "marcarItemsImpresos vacío", answer(R"({"success":true})"),
            "mesas/comanda/marcar-impresos", R"({"comanda_id":8})", R"({"ok":true})");
        row("mark printed", "marcarItemsImpresos", answer(R"({"success":true})"),
            "mesas/comanda/marcar-impresos", R"({"comanda_id":8,"detalle_ids":[30,31]})", R"({"ok":true})");
        // The call gives just the order id, so the 10.0 percent is the value sent when the caller
        // names none.
        row("pre-bill", "solicitarPrecuenta", answer(kNoSuccess), "mesas/comanda/precuenta",
            R"({"comanda_id":8,"propina_porcentaje":10.0})",
            R"({"success":false,"error":"Error al generar la pre-cuenta."})");
        row("charge", "cobrarComanda",
            answer(R"({"success":true,"venta":{"Id":90,"folio":"55"},"modo_impresion_dte":"pdf_dtemite"})"),
            "mesas/comanda/cobrar", kCobroBody,
            R"({"success":true,"venta":{"Id":90,"folio":"55"},"modo":"pdf_dtemite"})");
        // A charge counts as done on the flag alone: venta comes back null and the dash shows that
        // no print mode was given.
        row("charge yes with nothing else", "cobrarComanda", answer(R"({"success":true})"),
            "mesas/comanda/cobrar", kCobroBody, R"({"success":true,"venta":null,"modo":"-"})");
        // A sale in the body does not make up for a missing success.
        row("charge without success", "cobrarComanda", answer(R"({"venta":{"Id":90}})"),
            "mesas/comanda/cobrar", kCobroBody, R"({"success":false,"error":"Error al cobrar la comanda."})");
        row("split", "separarItems",
            answer(R"({"success":true,"comanda_origen":{"id":8},"comanda_destino":{"id":9}})"),
            "mesas/comanda/separar-items",
            R"({"comanda_origen_id":8,"mesa_destino_id":14,"detalle_ids":[30,31]})",
            R"({"success":true,"origen":8,"destino":9})");
        // As with opening an order, missing orders in the answer do not undo the split.
        row("split yes without the orders is done", "separarItems", answer(R"({"success":true})"),
            "mesas/comanda/separar-items",
            R"({"comanda_origen_id":8,"mesa_destino_id":14,"detalle_ids":[30,31]})",
            R"({"success":true,"origen":null,"destino":null})");
        // The body's error is preferred to message here, the opposite of what opening an order
        // does with this reply.
        row("split 422 gives the body's error", "separarItems", answer(kBoth422, 422),
            "mesas/comanda/separar-items",
            R"({"comanda_origen_id":8,"mesa_destino_id":14,"detalle_ids":[30,31]})",
            R"({"success":false,"error":"Error del cuerpo"})");
        row("join 2xx refusal gives the body's error", "unirMesas",
            answer(R"({"success":false,"error":"Mesa 14 ocupada"})"), "mesas/unir",
            R"({"mesa_principal_id":12,"mesas_a_unir_ids":[13,14]})",
            R"({"success":false,"error":"Mesa 14 ocupada"})");
        // With no error in the body, message is the next choice before the default text.
        row("join 422 with only a message", "unirMesas", answer(R"({"message":"No se puede"})", 422),
            "mesas/unir", R"({"mesa_principal_id":12,"mesas_a_unir_ids":[13,14]})",
            R"({"success":false,"error":"No se puede"})");
        // A text of blanks counts as none, so the search goes on; with no message either, the
        // default text is reached.
        row("join blank error passes on", "unirMesas", answer(R"({"success":false,"error":" "})"),
            "mesas/unir", R"({"mesa_principal_id":12,"mesas_a_unir_ids":[13,14]})",
            R"({"success":false,"error":"Error al unir las mesas."})");
        // The method takes the destination first: cambiarMesa(14, 12) must send 12 as
        // mesa_origen_id and 14 as mesa_destino_id.
        row("move sends the source first", "cambiarMesa", answer(kComanda8), "mesas/cambiar-mesa",
            R"({"mesa_origen_id":12,"mesa_destino_id":14})", R"({"success":true,"comanda":8})");
        row("move 2xx without success or error", "cambiarMesa", answer("{}"), "mesas/cambiar-mesa",
            R"({"mesa_origen_id":12,"mesa_destino_id":14})",
            R"({"success":false,"error":"Error al trasladar la mesa."})");
        row("move 422 gives the body's error", "cambiarMesa", answer(kBoth422, 422), "mesas/cambiar-mesa",
            R"({"mesa_origen_id":12,"mesa_destino_id":14})",
            R"({"success":false,"error":"Error del cuerpo"})");
    }

    void endpoints() {
        QFETCH(QString, call);
        QFETCH(Reply, reply);
        QFETCH(bool, unreachable);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(Json, result);
        QFETCH(int, logouts);

        ApiTestEnv env;
        int forcedLogouts = 0;
        // Counts how often the client reports a lost session, which tells a 401 that ends the
        // session from one that merely refuses.
        env.api->setOnUnauthorized([&forcedLogouts] { ++forcedLogouts; });
        // Stored before the call so that the request can carry it; the Authorization check at the
        // end looks for this very token.
        orvia::test::waitFor(env.storage->saveToken(QStringLiteral("tok-1")));
        env.server.on("POST", path, reply);
        if (unreachable)
            env.pointAtClosedPort();

        // The repository works through the client owned by env, which is declared earlier and so
        // outlives it.
        MesaRepository repo(env.api.get());
        const auto it = calls().find(call);
        // A misspelt call name in a row fails here with that name, before the iterator is
        // dereferenced.
        QVERIFY2(it != calls().end(), qPrintable(call));
        const Json got = orvia::test::waitFor(it->second(repo));
        COMPARE_JSON(got, result);
        QCOMPARE(forcedLogouts, logouts);
        if (!unreachable) {
            // Exactly one request proves that nothing was sent twice, and it has to be checked
            // before first() is used below.
            QCOMPARE(env.server.requests().size(), 1);
            QCOMPARE(env.server.requests().first().path, path);
            // Compared as bytes, not as JSON, so key order and number form count: 10.0 and 10
            // would differ.
            QCOMPARE(env.lastBody(path), body);
            QCOMPARE(env.server.requests().first().header("Authorization"), QByteArray("Bearer tok-1"));
        }
    }

    // The plan is read out of the answer's text as it is parsed (a large one off the event loop), with
    // the rules of a whole parse: the last value of a repeated key counts, a text that breaks off is no
    // plan, and the zones' fault is the one told, wherever the tables without a zone stand.
    void planReadFromItsText_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Json>("result");
        QTest::addColumn<QString>("fault"); // the fault's text, when it is one
        const QByteArray json = "application/json";
        QByteArray zonas;
        Json expected = Json::array();
        // Zones are added until the text passes 600 KiB. A table takes about 100 bytes and a zone
        // about 2 KB, so this gives somewhat under 300 zones.
        for (int z = 1; zonas.size() < (600 << 10); ++z) {
            QByteArray mesas;
            Json ids = Json::array();
            for (int m = 1; m <= 20; ++m) {
                // Ids stay unique because a zone has 20 tables, fewer than 100: table 20 of zone 3
                // is 320, and zone 4 starts at 401.
                const int id = z * 100 + m;
                mesas += (m > 1 ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(id) +
                         ",\"numero\":\"M" + QByteArray::number(m) +
                         "\",\"pos_x\":12.5,\"estado\":\"ocupada\",\"comanda_activa\":{\"id\":" +
                         QByteArray::number(id) + R"(,"total":"15990"}})";
                ids.push_back(id);
            }
            zonas += (z > 1 ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(z) +
                     R"(,"nombre":"Terraza","mesas":[)" + mesas + "]}";
            expected.push_back(Json{{"id", z}, {"mesas", ids}});
        }
        // The tables without a zone are put ahead of the zones on purpose, so the reader cannot
        // count on the order of the two lists.
        const QByteArray large =
            R"({"success":true,"data":{"mesas_sin_zona":[{"id":7}],"zonas":[)" + zonas + "]}}";
        const Json none = Json::array();
        auto ok = [](const Json& zonas, const Json& sinZona) {
            return Json{{"success", true}, {"zonas", zonas}, {"sin_zona", sinZona}};
        };
        const Json refused = Json{{"success", false}, {"error", "Error al obtener el mapa de mesas."}};
        const Json fault = Json{{"success", false}, {"fault", true}};
        QTest::newRow("a large plan") << json << large << ok(expected, Json::array({7})) << "";
        // Only the last brace is missing, so every zone has gone by when the text breaks off;
        // still none of them may be kept.
        QTest::newRow("a large plan cut short") << json << large.chopped(1) << refused << "";
        // The Ñ and ú are single bytes that are not valid UTF-8 here, so the plan can be read only
        // if the charset in the header is followed.
        QTest::newRow("latin-1 named")
            << QByteArray("application/json; charset=ISO-8859-1")
            << QStringLiteral(R"({"success":true,"data":{"zonas":[{"id":1,"nombre":"Ñandú","mesas":[]}]}})")
                   .toLatin1()
            << ok(Json::array({Json{{"id", 1}, {"mesas", none}}}), none) << "";
        // The second data replaces the first as a whole and is not merged with it: zone 1
        // disappears although the later object names no zones.
        QTest::newRow("a later data replaces every list")
            << json
            << QByteArray(R"({"success":true,"data":{"zonas":[{"id":1}],"mesas_sin_zona":[{"id":7}]},)"
                          R"("data":{"mesas_sin_zona":[{"id":8}]}})")
            << ok(none, Json::array({8})) << "";
        // A null that comes later wipes out the data read before it and is treated like missing
        // data.
        QTest::newRow("a later null data")
            << json << QByteArray(R"({"success":true,"data":{"zonas":[]},"data":null})") << fault
            << "la respuesta no trae el mapa";
        // The fault found in the first list goes away with that list, so it must not be reported
        // as soon as it is met.
        QTest::newRow("a bad list replaced by a later one")
            << json
            << QByteArray(R"({"success":true,"data":{"mesas_sin_zona":[5],"mesas_sin_zona":[{"id":9}]}})")
            << ok(none, Json::array({9})) << "";
        // Success can be judged only at the end of the text, since a later value overrides the one
        // already seen.
        QTest::newRow("a later success false")
            << json << QByteArray(R"({"success":true,"data":{"zonas":[]},"success":false})") << refused << "";
        QTest::newRow("a later success true")
            << json << QByteArray(R"({"success":false,"data":{"zonas":[]},"success":true})") << ok(none, none)
            << "";
        // The bad table comes first in the text, yet the zone's fault is told, so the choice
        // cannot be made by order of discovery.
        QTest::newRow("the zones' fault told, after the tables'")
            << json << QByteArray(R"({"success":true,"data":{"mesas_sin_zona":[5],"zonas":[{"id":1},2]}})")
            << fault << "una zona no es un objeto JSON";
        QTest::newRow("the tables' fault")
            << json << QByteArray(R"({"success":true,"data":{"zonas":[{"id":1}],"mesas_sin_zona":[5]}})")
            << fault << "una mesa no es un objeto JSON";
        // The nested arrays alone use up kMaxDepth, and the two objects and the list around them
        // push the text beyond it. This ends in the connection error text, not in the refusal that
        // other unreadable bodies give.
        QTest::newRow("nested too deep")
            << json << R"({"success":true,"data":{"zonas":[)" + nestedArrays(json::kMaxDepth) + "]}}"
            << Json{{"success", false}, {"error", ApiService::kConnectionError.toStdString()}} << "";
        QTest::newRow("not json") << QByteArray("text/html") << QByteArray("<html>") << refused << "";
        // Valid JSON that is no object has no success to read, so it is a refusal and not a fault.
        QTest::newRow("json null") << json << QByteArray("null") << refused << "";
    }
    void planReadFromItsText() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(Json, result);
        QFETCH(QString, fault);
        ApiTestEnv env;
        // Sent as raw text so that repeated keys, the cut end and the charset reach the client
        // unchanged.
        env.server.on("POST", "/api/mesas/mapa", Reply::text(body, 200, contentType));
        // The temporary repository lives until the end of this full expression, so it is still
        // there while waitFor runs the task. Keeping the task for a later statement would leave it
        // without its repository.
        const MapaMesasResult plan = orvia::test::waitFor(MesaRepository(env.api.get()).fetchMapa(3));
        COMPARE_JSON(summary(plan), result);
        QCOMPARE(plan.fault.value_or(QString()), fault);
        // A plan that failed in either way must come with empty lists, so nothing half-read can be
        // shown.
        if (!fault.isEmpty() || !plan.success)
            QVERIFY(plan.zonas.isEmpty() && plan.mesasSinZona.isEmpty());
    }

    // A charge whose answer never came may have been recorded: it is posted again at once with its
    // key, and the server's answer settles it; one that says nothing of the charge (no answer again, the
    // login gone) leaves it unknown, with the request kept to post again. A refusal or no connection
    // at all is no unknown outcome.
    void chargeOutcome_data() {
        QTest::addColumn<int>("perdidas"); // answers lost before the standing one
        QTest::addColumn<int>("status");   // of the standing answer; 0: lost too
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<int>("posts");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("unknown");
        // The key to the rows is the count of posts: one lost answer leads to a second post, and
        // its answer decides the result.
        QTest::newRow("lost, then answered") << 1 << 200 << false << 2 << true << false;
        QTest::newRow("lost, then refused") << 1 << 503 << false << 2 << false << false;
        QTest::newRow("lost twice") << 1 << 0 << false << 2 << false << true;
        // A 401 on the second post says nothing about the first, which may have gone through, so
        // the charge stays unknown.
        QTest::newRow("lost, then the login gone") << 1 << 401 << false << 2 << false << true;
        QTest::newRow("refused") << 0 << 503 << false << 1 << false << false;
        // The status is not used here: no request arrives, so nothing can have been charged and
        // the failure is certain.
        QTest::newRow("no connection") << 0 << 200 << true << 0 << false << false;
    }
    void chargeOutcome() {
        QFETCH(int, perdidas);
        QFETCH(int, status);
        QFETCH(bool, unreachable);
        QFETCH(int, posts);
        QFETCH(bool, success);
        QFETCH(bool, unknown);
        ApiTestEnv env;
        const QString path = QStringLiteral("/api/mesas/comanda/cobrar");
        Reply lost = answer(R"({"success":true})");
        // The callback is dropped without being run, so the answer is held for good and the client
        // runs into its timeout, although the body says yes.
        lost.hold = [](std::function<void()>) {};
        // The lost answers are queued and used up first; the reply set by on() below answers what
        // comes after them.
        for (int i = 0; i < perdidas; ++i)
            env.server.enqueue("POST", path, lost);
        env.server.on("POST", path,
                      status == 0     ? lost
                      : status == 200 ? answer(R"({"success":true,"venta":{"Id":90}})")
                                      : answer(R"({"success":false,"message":"Caja cerrada"})", status));
        // Short only while an answer is to be lost; the one that comes waits as usual.
        const int usual = env.api->timings.postTimeoutMs;
        // Without the shorter limit, each lost answer would cost the full usual wait.
        if (perdidas > 0)
            env.api->timings.postTimeoutMs = 300;
        QObject scope; // ends the connection before the locals it writes
        QObject::connect(&env.server, &FakeBackOffice::requestReceived, &scope, [&](const QString&) {
            // Once the requests to be lost have been counted, later posts get the usual limit
            // back. With a standing status of 0 it stays at 300 ms, since the second answer is
            // lost as well.
            if (env.server.countTo(path) >= perdidas && status != 0)
                env.api->timings.postTimeoutMs = usual;
        });
        if (unreachable)
            env.pointAtClosedPort();
        MesaRepository repo(env.api.get());
        const CobroComandaResult r = orvia::test::waitFor(repo.cobrarComanda(cobro8(), "clave-1"));
        QCOMPARE(r.success, success);
        QCOMPARE(r.outcomeUnknown, unknown);
        QCOMPARE(env.server.countTo(path), posts);
        // The repeated post must carry the same key as the first; that is what lets a server
        // recognise the two as one charge.
        for (const Request& req : env.server.requestsTo(path))
            QCOMPARE(req.header("Idempotency-Key"), QByteArray("clave-1"));
        // The request is kept exactly when the outcome is unknown, and is absent after a success,
        // a refusal or a failed connection.
        QCOMPARE(bool(r.sinConfirmar), unknown);
        if (r.sinConfirmar) {
            QCOMPARE(r.sinConfirmar->url, env.server.baseUrl() + path);
            QCOMPARE(r.sinConfirmar->clave, QByteArray("clave-1"));
            // The kept body is the complete charge with the defaults of cobro8() filled in, so
            // posting it again needs nothing from the original arguments.
            COMPARE_JSON(r.sinConfirmar->body,
                         Json::parse(R"({"comanda_id":8,"pago":{"medio":1,"propina":0.0,"idTurno":null},)"
                                     R"("dte":{"tipo_dte":39}})"));
        }
    }

    // The PIN travels and comes back only masked in the log.
    void pinNeverLoggedInTheClear() {
        ApiTestEnv env;
        LogCapture log;
        MesaRepository repo(env.api.get());
        // The PIN appears twice, as a text at the top and as a number inside user, so masking has
        // to handle both forms and more than one level.
        env.server.enqueue(
            "POST", "/api/auth/validate-pin",
            answer(R"({"success":true,"pin":"4821","user":{"id":4,"name":"Luis","pin":4821}})"));
        // The refused answer nests the PIN under data, which covers the log of an error status
        // too.
        env.server.enqueue("POST", "/api/auth/validate-pin",
                           answer(R"({"message":"PIN incorrecto","data":{"pin":"4821"}})", 401));
        QVERIFY(orvia::test::waitFor(repo.validatePin("4821", 3)).success);
        QVERIFY(!orvia::test::waitFor(repo.validatePin("4821", 3)).success);
        // Makes sure the calls were logged at all; with an empty log the loop below would pass
        // without checking anything.
        QVERIFY(log.contains("/api/auth/validate-pin"));
        // The digits are looked for in lines that name a quoted pin key, whether they log a
        // request or an answer.
        for (const QString& line : log.lines())
            if (line.contains("\"pin\""))
                QVERIFY2(!line.contains("4821"), qPrintable(line));
    }
};

// The calls need a running event loop for network and coroutines but no display, so the main
// without a GUI is enough. The moc include that follows is required because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(MesaRepositoryTest)
#include "test_mesa_repository.moc"
