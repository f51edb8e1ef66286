/*
 * Carries out the floor's operations against the server: reading the plan, editing tables and
 * zones, running orders and charging them. Each operation builds a JSON body, posts it and reduces
 * the answer to a bool or a result object. Results that track an unknown outcome keep three
 * endings apart: done, refused, and sent without a whole answer. The plan is the one answer read
 * as a stream, with bounds on its lists. The charge has its own path, since it may be posted twice
 * under one key.
 */
#include "data/repositories/mesa_repository.h"

#include "core/config/answer_bounds.h"
#include "core/config/app_config.h"
#include "core/utils/error_text.h"
#include "core/utils/json_list_reader.h"
#include "data/services/api_service.h"
#include "data/services/idempotency_key.h"
#include "data/services/streamed_answer.h"

#include <QDebug>
#include <exception>
#include <vector>

namespace orvia {

namespace {

QString urlOf(const ApiService* api, const Endpoint& endpoint) {
    return api->config().url(endpoint);
}

// Only the JSON value true counts: 1, "1" or "true" are no yes.
bool succeeded(const ApiResponse& r) {
    // A true result also guarantees that r.data holds an object, which is why callers dereference
    // it without checking again.
    if (!r.success || !r.dataIsObject())
        return false;
    const Json* ok = json::find(*r.data, "success");
    return ok && ok->is_boolean() && ok->get<bool>();
}

// The body's own text first where the operation reads one (a blank one says nothing), then the
// call's error, then the operation's fixed text.
QString failureText(const ApiResponse& r, const QString& fallback, const char* bodyKey = nullptr) {
    // With no bodyKey the body is ignored, even if it has a text. The blank check trims, but the
    // text is returned untrimmed.
    if (bodyKey && r.dataIsObject()) {
        if (const Json* v = json::firstPresent(*r.data, {bodyKey})) {
            const QString text = json::toText(*v);
            if (!text.trimmed().isEmpty())
                return text;
        }
    }
    return r.error.value_or(fallback);
}

Json idList(const QList<qint64>& ids) {
    // Starting from an array makes an empty list go out as [] instead of null.
    Json list = Json::array();
    for (qint64 id : ids)
        list.push_back(id);
    return list;
}

// An order in a successful answer. One that cannot be read is dropped (the change is done; the
// caller reloads the plan), not reported as a failure that would invite a second try.
std::optional<ComandaModel> comandaOf(const ApiResponse& r, std::string_view key) {
    // Call this only after succeeded(r) was true: r.data is dereferenced here unchecked.
    const Json* c = json::firstPresent(*r.data, {key});
    if (!c)
        return std::nullopt;
    // The throw is caught just below, so an order of the wrong type and one that fromJson rejects
    // end the same way: a log line and no order.
    try {
        if (!c->is_object())
            throw std::runtime_error("no es un objeto JSON");
        return ComandaModel::fromJson(*c);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[MesaRepository] No se pudo leer \"%1\" de la respuesta: %2")
                                  .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), whatText(e));
    }
    return std::nullopt;
}

// A change that went out without a whole answer may have been done: the result says so, never that
// it was not done.
template <typename Result> bool unknownIn(const ApiResponse& r, Result& out, const QString& sinConfirmar) {
    // Ask this before succeeded(): an answer that never came whole fails that test too, and would
    // be reported as an ordinary refusal.
    if (!r.outcomeUnknown)
        return false;
    out.outcomeUnknown = true;
    out.error = sinConfirmar;
    return true;
}

// Success can come without a comanda, when the answer has none or it could not be read, so callers
// must check for it.
ComandaResult comandaResultOf(const ApiResponse& r, const QString& fallback, const QString& sinConfirmar,
                              const char* bodyKey = nullptr) {
    ComandaResult out;
    if (unknownIn(r, out, sinConfirmar))
        return out;
    if (!succeeded(r)) {
        out.error = failureText(r, fallback, bodyKey);
        return out;
    }
    out.success = true;
    out.comanda = comandaOf(r, "comanda");
    return out;
}

// What the worker hands back: the plan, as fetchMapa gives it.
struct PlanOutcome {
    MapaMesasResult result;
    bool tooDeep = false;
};

// Touches nothing shared: it runs on a worker for a large plan. The zones and the tables without one
// are built as the text is parsed, each from its own small tree.
PlanOutcome readPlan(QByteArray text) {
    PlanOutcome out;
    MapaMesasResult& plan = out.result;
    bool said = false; // "success" is the JSON value true
    StreamedList<ZonaMesaModel> zonas;
    StreamedList<MesaModel> mesas;
    const json::ListPlace place{.path = {"data"},
                                .lists = {"zonas", "mesas_sin_zona"},
                                .values = {"success"},
                                .bounds = {{.most = answer_bounds::kZonas,
                                            .modelBytes = sizeof(ZonaMesaModel),
                                            .inner = "mesas",
                                            .innerTotal = answer_bounds::kMesas,
                                            .innerModelBytes = sizeof(MesaModel)},
                                           {.most = answer_bounds::kMesas, .modelBytes = sizeof(MesaModel)}}};
    // List 0 is "zonas" and list 1 is "mesas_sin_zona", by their position in place.lists; the
    // bounds follow the same order. Reordering one means changing the others and these indexes.
    const json::ListSink sink{
        .onStart = [&](std::size_t list) { list == 0 ? zonas.restart() : mesas.restart(); },
        .onElement =
            [&](std::size_t list, const Json& e) {
                if (list == 0)
                    zonas.add([&] { return ZonaMesaModel::fromJson(e); });
                else
                    mesas.add([&] { return MesaModel::fromJson(e); });
            },
        .onValue = [&](std::size_t, const Json& v) { said = v.is_boolean() && v.get<bool>(); },
        .onCounted =
            [&](const json::ListCount& count) {
                zonas.expect(count.elements[0]);
                mesas.expect(count.elements[1]);
            }};
    json::ListsRead read;
    try {
        read = json::readBoundedLists(text, place, sink);
    } catch (const std::exception& e) {
        plan.error = ApiService::kConnectionError;
        qDebug().noquote() << QStringLiteral("API Service Error: ") + whatText(e);
        return out;
    }
    // The models no longer need the text, so this copy of the bytes is dropped here.
    text = QByteArray();
    // Depth and size are tested before `said`, because a read that stopped early may not have
    // reached "success" and would be blamed on the server's refusal. `error` holds a text for a
    // failed request, while `fault` tells what was wrong with an answer that did say success.
    if (read.at == json::ListRead::TooDeep) {
        out.tooDeep = true;
        plan.error = ApiService::kConnectionError;
    } else if (read.at == json::ListRead::TooLarge) {
        plan.error = ApiService::kAnswerTooLarge;
    } else if (read.at == json::ListRead::NotJson || read.at == json::ListRead::NotObject || !said) {
        plan.error = MesaRepository::kErrorMapa;
    } else if (read.at != json::ListRead::List) {
        plan.fault = QStringLiteral("la respuesta no trae el mapa");
    } else if (const auto& refused = zonas.refused() ? zonas.refused() : mesas.refused()) {
        // Read as the zones first, then the tables without one: the zones' fault is the one told.
        plan.fault = QString::fromStdString(*refused);
    } else {
        // The lists are handed over only when both were read without a refusal, so a failed plan
        // carries no half-read zones.
        plan.zonas = zonas.take();
        plan.mesasSinZona = mesas.take();
        plan.success = true;
    }
    return out;
}

} // namespace

QCoro::Task<MapaMesasResult> MesaRepository::fetchMapa(qint64 idSucursal) {
    Json body = Json::object();
    body["idSucursal"] = idSucursal;
    UnreadApiResponse r = co_await m_api->postUnread(urlOf(m_api, endpoints::kMesasMapa), std::move(body));
    if (!r.response.success) {
        MapaMesasResult out;
        out.error = failureText(r.response, kErrorMapa);
        co_return out;
    }
    // A busy floor's plan takes a while to read: a large one is read off the event loop.
    PlanOutcome plan = co_await readUnreadAnswer(std::move(r), readPlan);
    // Logged here and not in readPlan, which may be running on a worker and must touch nothing
    // shared.
    if (plan.tooDeep)
        ApiService::logTooDeep(true);
    co_return std::move(plan.result);
}

// Downloads the whole plan and looks for the order among the active ones, so it costs as much as
// fetchMapa. Success means the plan was read, not that the order was found: if no table has it
// active, out.comanda keeps its default.
QCoro::Task<ComandaServidorResult> MesaRepository::fetchComanda(qint64 idSucursal, qint64 comandaId) {
    const MapaMesasResult plan = co_await fetchMapa(idSucursal);
    ComandaServidorResult out;
    if (!plan.success) {
        // A fault is more specific than the error text, so it is preferred when there is one.
        out.error = plan.fault.value_or(plan.error);
        co_return out;
    }
    out.success = true;
    // The search does not stop at a match. If several tables carry the same order, the last one
    // read wins, and tables without a zone come last.
    auto buscar = [&](const QList<MesaModel>& mesas) {
        for (const MesaModel& m : mesas)
            if (m.comandaActiva && m.comandaActiva->id == comandaId)
                out.comanda = *m.comandaActiva;
    };
    for (const ZonaMesaModel& z : plan.zonas)
        buscar(z.mesas);
    buscar(plan.mesasSinZona);
    co_return out;
}

QCoro::Task<MozosResult> MesaRepository::fetchMozos(qint64 idSucursal) {
    Json body = Json::object();
    body["sucursal_id"] = idSucursal;
    const ApiResponse r = co_await m_api->post(urlOf(m_api, endpoints::kListaMozos), std::move(body));
    MozosResult out;
    if (!r.success) {
        out.error = r.error.value_or(ApiService::kConnectionError);
        co_return out;
    }
    // Only the "personal" array is required here; the body's "success" value is not consulted.
    const Json* personal = r.dataIsObject() ? json::find(*r.data, "personal") : nullptr;
    if (!personal || !personal->is_array()) {
        out.error = QStringLiteral("la respuesta no trae la lista de personal");
        co_return out;
    }
    // One unreadable entry empties the list again, so a failure never comes with part of the
    // staff.
    try {
        for (const Json& m : *personal)
            out.mozos.append(MozoModel::fromJson(m));
    } catch (const std::exception& e) {
        out.mozos.clear();
        out.error = whatText(e);
        co_return out;
    }
    out.success = true;
    co_return out;
}

QCoro::Task<PinResult> MesaRepository::validatePin(QString pin, qint64 idSucursal) {
    Json body = Json::object();
    body["sucursal_id"] = idSucursal;
    body["pin"] = pin.toStdString();
    const ApiResponse r = co_await m_api->post(urlOf(m_api, endpoints::kValidatePin), std::move(body));
    PinResult out;
    // A "success" of true without a "user" object is treated as a rejected PIN, so a successful
    // result has a user read from the answer.
    const Json* user = succeeded(r) ? json::object(*r.data, "user") : nullptr;
    if (!user) {
        out.error = failureText(r, kPinInvalido, "message");
        co_return out;
    }
    out.success = true;
    out.user = MozoModel::fromJson(*user);
    co_return out;
}

QCoro::Task<bool> MesaRepository::guardarMesa(Json mesa, qint64 idSucursal, std::optional<qint64> mesaId) {
    Json body = Json::object();
    body["idSucursal"] = idSucursal;
    // These fields are copied after idSucursal, so a key of the same name inside `mesa` replaces
    // the argument. Anything but an object adds nothing.
    if (mesa.is_object())
        for (auto it = mesa.begin(); it != mesa.end(); ++it)
            body[it.key()] = it.value();
    // Written last so that the argument wins over a "mesa_id" inside `mesa`; without the argument,
    // that one goes out as it is.
    if (mesaId)
        body["mesa_id"] = *mesaId;
    // False covers a refusal and a missing answer alike, so it does not prove that nothing
    // changed. The other operations that return bool share this.
    co_return succeeded(co_await m_api->postChange(urlOf(m_api, endpoints::kGuardarMesa), std::move(body)));
}

QCoro::Task<bool> MesaRepository::eliminarMesa(qint64 idSucursal, qint64 mesaId) {
    Json body = Json::object();
    body["idSucursal"] = idSucursal;
    body["mesa_id"] = mesaId;
    co_return succeeded(co_await m_api->postChange(urlOf(m_api, endpoints::kEliminarMesa), std::move(body)));
}

QCoro::Task<bool> MesaRepository::guardarZona(QString nombre, qint64 orden, qint64 idSucursal) {
    Json body = Json::object();
    body["idSucursal"] = idSucursal;
    body["nombre"] = nombre.toStdString();
    body["orden"] = orden;
    co_return succeeded(co_await m_api->postChange(urlOf(m_api, endpoints::kGuardarZona), std::move(body)));
}

QCoro::Task<bool> MesaRepository::eliminarZona(qint64 idSucursal, qint64 zonaId) {
    Json body = Json::object();
    body["idSucursal"] = idSucursal;
    body["zona_id"] = zonaId;
    co_return succeeded(co_await m_api->postChange(urlOf(m_api, endpoints::kEliminarZona), std::move(body)));
}

// The guest count comes before the table id and both are qint64, so swapped arguments compile
// without a warning.
QCoro::Task<ComandaResult> MesaRepository::abrirComanda(qint64 comensales, qint64 mesaId,
                                                        std::optional<QString> nombreCliente,
                                                        std::optional<QString> notas, qint64 idSucursal,
                                                        std::optional<qint64> userId) {
    Json body = Json::object();
    body["idSucursal"] = idSucursal;
    body["mesa_id"] = mesaId;
    // Optional values that are not set are left out of the body, not sent as null.
    if (userId)
        body["user_id"] = *userId;
    if (nombreCliente)
        body["nombre_cliente"] = nombreCliente->toStdString();
    body["comensales"] = comensales;
    if (notas)
        body["notas"] = notas->toStdString();
    co_return comandaResultOf(
        co_await m_api->postChange(urlOf(m_api, endpoints::kComandaAbrir), std::move(body)), kErrorAbrir,
        kAbrirSinConfirmar);
}

QCoro::Task<ComandaResult> MesaRepository::agregarItems(qint64 comandaId, Json items) {
    Json body = Json::object();
    body["comanda_id"] = comandaId;
    body["items"] = std::move(items);
    co_return comandaResultOf(
        co_await m_api->postChange(urlOf(m_api, endpoints::kComandaAgregarItems), std::move(body)),
        kErrorAgregar, kAgregarSinConfirmar);
}

QCoro::Task<ComandaResult> MesaRepository::eliminarItem(qint64 comandaId, qint64 detalleId) {
    Json body = Json::object();
    body["comanda_id"] = comandaId;
    body["detalle_id"] = detalleId;
    co_return comandaResultOf(
        co_await m_api->postChange(urlOf(m_api, endpoints::kComandaEliminarItem), std::move(body)),
        kErrorEliminarItem, kEliminarItemSinConfirmar);
}

// `delta` comes before `detalleId`, unlike the order in which the body is filled; both are qint64,
// so a swap goes unnoticed by the compiler.
QCoro::Task<ComandaResult> MesaRepository::modificarCantidadItem(qint64 comandaId, qint64 delta,
                                                                 qint64 detalleId) {
    Json body = Json::object();
    body["comanda_id"] = comandaId;
    body["detalle_id"] = detalleId;
    body["delta"] = delta;
    co_return comandaResultOf(
        co_await m_api->postChange(urlOf(m_api, endpoints::kComandaModificarItem), std::move(body)),
        kErrorModificar, kModificarSinConfirmar);
}

QCoro::Task<bool> MesaRepository::marcarItemsImpresos(qint64 comandaId, QList<qint64> detalleIds) {
    Json body = Json::object();
    body["comanda_id"] = comandaId;
    // An empty list omits the key altogether, so the server receives a request without
    // "detalle_ids" and not one with [].
    if (!detalleIds.isEmpty())
        body["detalle_ids"] = idList(detalleIds);
    co_return succeeded(
        co_await m_api->postChange(urlOf(m_api, endpoints::kComandaMarcarImpresos), std::move(body)));
}

QCoro::Task<ComandaResult> MesaRepository::solicitarPrecuenta(qint64 comandaId) {
    Json body = Json::object();
    body["comanda_id"] = comandaId;
    // The same percentage goes out on each call; callers have no parameter to change it.
    body["propina_porcentaje"] = 10.0;
    co_return comandaResultOf(
        co_await m_api->postChange(urlOf(m_api, endpoints::kComandaPrecuenta), std::move(body)),
        kErrorPrecuenta, kPrecuentaSinConfirmar);
}

// Builds the body without sending it. For order 7 the shape is {"comanda_id": 7, "pago": {"medio",
// "propina", "idTurno", ...}, "dte": {"tipo_dte"}}.
Json MesaRepository::cobroBody(const CobroComandaArgs& a) {
    Json pago = Json::object();
    pago["medio"] = codigoDe(a.medio);
    pago["propina"] = a.propina;
    if (a.monto)
        pago["monto"] = *a.monto;
    // Unlike the amount, cheque and courtesy fields around it, this key is written whether or not
    // there is a value.
    pago["idTurno"] = json::fromOpt(a.turnoId);
    if (a.chequeNumero)
        pago["cheque_numero"] = json::fromQString(*a.chequeNumero);
    if (a.chequeBanco)
        pago["cheque_banco"] = json::fromQString(*a.chequeBanco);
    if (a.motivoCortesia)
        pago["motivo_cortesia"] = json::fromQString(*a.motivoCortesia);
    Json body = Json::object();
    body["comanda_id"] = a.comandaId;
    body["pago"] = std::move(pago);
    body["dte"] = Json{{"tipo_dte", codigoDe(a.tipoDte)}};
    return body;
}

// Posts the charge, and once more if the first answer is lost and there is a key. The result is
// then either settled by the server, or marked unknown together with the request needed to ask
// again.
QCoro::Task<CobroComandaResult> MesaRepository::cobrarComanda(CobroComandaArgs args,
                                                              QByteArray idempotencyKey) {
    const qint64 comandaId = args.comandaId;
    // Holds the request exactly as sent. Both posts copy from it instead of moving, because the
    // second must be identical to the first and the caller may need it afterwards.
    VentaPorConfirmar envio;
    envio.url = cobroUrl();
    envio.body = cobroBody(args);
    envio.clave = std::move(idempotencyKey);
    HeaderList headers;
    if (!envio.clave.isEmpty())
        headers.append({IdempotencyKey::kHeader, envio.clave});
    ApiResponse r = co_await m_api->post(envio.url, envio.body, true, headers);
    bool unknown = r.outcomeUnknown;
    // Without a key the post is not repeated, since the server would have no way to tell a repeat
    // from a second charge.
    if (unknown && !envio.clave.isEmpty()) {
        // The server may have recorded it: the same key gets its first answer, or records it now.
        qDebug().noquote() << QStringLiteral("[MesaRepository] Sin respuesta al cobro de la comanda %1: se "
                                             "envía de nuevo con la misma clave.")
                                  .arg(comandaId);
        r = co_await m_api->post(envio.url, envio.body, true, headers);
        // An answer that says nothing of the charge (none, or about the login) settles nothing.
        unknown = r.outcomeUnknown || r.status == 0 || r.status == 401;
    }
    CobroComandaResult out = resultadoCobro(r);
    // Success settles the matter even if the first answer was lost, so the flag is set only on
    // failure. With no key, the result can be unknown yet carry no request to post again.
    if (!out.success) {
        out.outcomeUnknown = unknown;
        if (unknown && !envio.clave.isEmpty())
            out.sinConfirmar = std::move(envio);
    }
    co_return out;
}

QString MesaRepository::cobroUrl() const {
    return urlOf(m_api, endpoints::kComandaCobrar);
}

// Exposes the strict test that resultadoCobro uses, so a charge is judged by one rule inside and
// outside this class.
bool MesaRepository::registraCobro(const ApiResponse& r) {
    return succeeded(r);
}

// Only translates the answer. It does not set outcomeUnknown even when r has it, so whoever posts
// the charge must do that, as cobrarComanda does.
CobroComandaResult MesaRepository::resultadoCobro(const ApiResponse& r) {
    CobroComandaResult out;
    out.status = r.status;
    if (!succeeded(r)) {
        out.error = failureText(r, kErrorCobrar);
        return out;
    }
    out.success = true;
    // The sale and the print mode are passed on as raw JSON; their types are not checked here.
    if (const Json* venta = json::find(*r.data, "venta"))
        out.venta = *venta;
    if (const Json* modo = json::firstPresent(*r.data, {"modo_impresion_dte"}))
        out.modoImpresionDte = *modo;
    return out;
}

// Follows the same order of checks as comandaResultOf, but written out because this answer carries
// two orders.
QCoro::Task<SepararItemsResult> MesaRepository::separarItems(qint64 comandaOrigenId, QList<qint64> detalleIds,
                                                             qint64 mesaDestinoId) {
    Json body = Json::object();
    body["comanda_origen_id"] = comandaOrigenId;
    body["mesa_destino_id"] = mesaDestinoId;
    body["detalle_ids"] = idList(detalleIds);
    const ApiResponse r =
        co_await m_api->postChange(urlOf(m_api, endpoints::kComandaSepararItems), std::move(body));
    SepararItemsResult out;
    if (unknownIn(r, out, kSepararSinConfirmar))
        co_return out;
    if (!succeeded(r)) {
        out.error = failureText(r, kErrorSeparar, "error");
        co_return out;
    }
    out.success = true;
    // Each order is read by itself, so one that cannot be read does not take the other with it.
    out.comandaOrigen = comandaOf(r, "comanda_origen");
    out.comandaDestino = comandaOf(r, "comanda_destino");
    co_return out;
}

QCoro::Task<bool> MesaRepository::liberarMesa(qint64 mesaId) {
    Json body = Json::object();
    body["mesa_id"] = mesaId;
    co_return succeeded(co_await m_api->postChange(urlOf(m_api, endpoints::kMesasLiberar), std::move(body)));
}

// The surviving table's id goes apart from the list of those joined to it. On failure, a text
// under "error" in the body is preferred to the call's own.
QCoro::Task<ComandaResult> MesaRepository::unirMesas(qint64 mesaPrincipalId, QList<qint64> mesasAUnirIds) {
    Json body = Json::object();
    body["mesa_principal_id"] = mesaPrincipalId;
    body["mesas_a_unir_ids"] = idList(mesasAUnirIds);
    co_return comandaResultOf(
        co_await m_api->postChange(urlOf(m_api, endpoints::kMesasUnir), std::move(body)), kErrorUnir,
        kUnirSinConfirmar, "error");
}

// The destination comes first and the origin second. Both are qint64, so a swapped call compiles
// and asks for the move in the opposite direction.
QCoro::Task<ComandaResult> MesaRepository::cambiarMesa(qint64 mesaDestinoId, qint64 mesaOrigenId) {
    Json body = Json::object();
    body["mesa_origen_id"] = mesaOrigenId;
    body["mesa_destino_id"] = mesaDestinoId;
    co_return comandaResultOf(
        co_await m_api->postChange(urlOf(m_api, endpoints::kMesasCambiar), std::move(body)), kErrorCambiar,
        kCambiarSinConfirmar, "error");
}

} // namespace orvia
