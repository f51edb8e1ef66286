/*
 * Builds the JSON bodies for counter sales, history queries, voids and cash confirmations, posts
 * them through the shared ApiService and turns the answers into models or small JSON objects. A
 * sale runs from ventaBody through the post, and a second post if the first outcome is unknown, to
 * resultadoVenta. The history takes another path: its answer arrives unread and readHistory parses
 * it, possibly on a worker, so refusals travel back as data and are thrown only in the coroutine.
 * Void and cash confirmation test for an unknown outcome before anything else, then for a usable
 * body, and otherwise report failure.
 */
#include "data/repositories/pos_repository.h"

#include "core/config/answer_bounds.h"
#include "core/config/app_config.h"
#include "core/utils/json_list_reader.h"
#include "core/utils/json_view.h"
#include "data/services/api_service.h"
#include "data/services/idempotency_key.h"
#include "data/services/streamed_answer.h"

#include <QDebug>
#include <stdexcept>

namespace orvia {

namespace {

bool given(const std::optional<QString>& s) {
    return s && !s->isEmpty();
}

// A 2xx answer whose body is JSON null carries nothing to read: it counts as a failed call.
bool succeededWithBody(const ApiResponse& r) {
    return r.success && r.data && !r.data->is_null();
}

// The server's "success" is true only as the JSON value true.
bool successOf(const Json& body) {
    const Json* s = json::find(body, "success");
    return s && s->is_boolean() && s->get<bool>();
}

// A failed action never shows its success text: the server's message, else its error, else ours.
Json messageOf(const Json& body, bool success, const QString& successText, const QString& failureText) {
    if (const Json* m = json::firstPresent(body, {"message"}))
        return json::fromQString(json::toText(*m));
    // For example, {"success": false, "error": "X"} gives "X", and {"success": false} alone gives
    // failureText. A "message" has already won by here, whatever success says.
    if (!success) {
        if (const Json* e = json::firstPresent(body, {"error"}))
            return json::fromQString(json::toText(*e));
        return json::fromQString(failureText);
    }
    return json::fromQString(successText);
}

// The reference points into the response, so the caller must keep that response alive while
// reading it. The check comes before the dereference, so an answer without an object throws
// instead of being read.
const Json& requireObject(const ApiResponse& response, const char* what) {
    if (!response.dataIsObject())
        throw std::runtime_error(std::string("la respuesta de ") + what + " no es un objeto");
    return *response.data;
}

// An action that went out without a whole answer: not done as far as the till knows, nor refused.
Json sinConfirmar(const QString& text) {
    return Json{{"success", false}, {"sin_confirmar", true}, {"message", json::fromQString(text)}};
}

// Lets the results built below carry the key even when the server left it out, so callers find
// null there.
Json valueOrNull(const Json& body, std::string_view key) {
    const Json* v = json::find(body, key);
    return v ? *v : Json(nullptr);
}

// What the worker hands back: the sales, or why the answer was refused.
struct HistoryOutcome {
    // Filled only when the whole list was read; the early returns of readHistory leave it empty.
    QList<VentaHistorialModel> ventas;
    // Kept apart from `refused` because the caller treats it differently: it is logged and gives
    // an empty list, while a refusal is thrown.
    bool tooDeep = false;
    std::optional<std::string> refused;
};

// Runs on a worker for a large answer and touches nothing shared. The sales are built as the text is
// parsed, each from its own small tree, dropped once read: what the read holds at most is the text and
// the sales.
HistoryOutcome readHistory(QByteArray text) {
    HistoryOutcome out;
    // One pool serves all the sales of this read. It is local, so two reads on different threads
    // have none in common.
    json::ReadPool pool;
    // A bad sale refuses the answer, unless a later "ventas" replaces its list.
    StreamedList<VentaHistorialModel> ventas;
    // Sales, lines within one sale and lines over the whole answer are limited separately: many
    // sales of modest size can still add up to too many lines. The model sizes must stay those of
    // the types built below.
    const json::ListBound bound{.most = answer_bounds::kVentas,
                                .modelBytes = sizeof(VentaHistorialModel),
                                .inner = "items",
                                .innerMost = answer_bounds::kLineasPorVenta,
                                .innerTotal = answer_bounds::kLineasDelHistorial,
                                .innerModelBytes = sizeof(VentaHistorialItemModel)};
    const json::ListRead read = ventas.readFrom(text, "ventas", bound, [&pool](const Json& venta) {
        return VentaHistorialModel::fromJson(json::JsonView(&venta), &pool);
    });
    // No later step needs the text, so this reference to it is dropped before the sales are handed
    // over.
    text = QByteArray();
    switch (read) {
    case json::ListRead::TooDeep:
        out.tooDeep = true;
        return out;
    case json::ListRead::NotJson:
    case json::ListRead::NotObject:
        out.refused = "la respuesta de historial no es un objeto";
        return out;
    case json::ListRead::NoList: // a 2xx answer of JSON null, or one without sales, lists none
        return out;
    case json::ListRead::NotList:
        out.refused = "\"ventas\" no es una lista";
        return out;
    // An oversized answer is refused whole; a shortened history would look complete to the
    // cashier.
    case json::ListRead::TooLarge:
        out.refused = ApiService::kAnswerTooLarge.toStdString();
        return out;
    case json::ListRead::List:
        break;
    }
    // Reached only for ListRead::List. A bad sale is reported here rather than while parsing,
    // since only at the end of the text is it known which "ventas" list stands.
    ventas.handOver(out.ventas, out.refused);
    return out;
}

} // namespace

// Two conventions for missing values meet here: "receptor" is sent as null, while the optional
// values from "device_id" on leave their key out. Moving a field from one group to the other
// changes what the server receives.
Json PosRepository::ventaBody(const VentaArgs& a) {
    Json body = Json::object();
    body["IdSucursal"] = a.sucursalId;
    body["total"] = a.total;
    body["estado"] = 0;
    body["servir_llevar"] = 0;
    body["medio"] = codigoDe(a.medioPago);
    body["idTurno"] = json::fromOpt(a.turnoId);
    // A counter sale belongs to no table and no table order, so both keys go as null.
    body["idMesa"] = nullptr;
    body["idComanda"] = nullptr;
    body["tipo_dte"] = codigoDe(a.tipoDte);
    body["propina"] = a.propina;
    body["comprador"] = json::fromOpt(a.comprador);
    body["receptor"] = a.receptor ? *a.receptor : Json(nullptr);
    if (a.deviceId)
        body["device_id"] = *a.deviceId;
    if (a.cuentaCorrienteId)
        body["cuenta_corriente_id"] = *a.cuentaCorrienteId;
    if (a.beneficiarioId)
        body["beneficiario_id"] = *a.beneficiarioId;
    if (given(a.chequeNumero))
        body["cheque_numero"] = json::fromQString(*a.chequeNumero);
    if (given(a.chequeBanco))
        body["cheque_banco"] = json::fromQString(*a.chequeBanco);
    // Keeps the first ten characters: "2024-05-31T00:00:00" is sent as "2024-05-31". A shorter
    // text goes whole, as nothing here checks the format.
    if (given(a.chequeFechaCobro))
        body["cheque_fecha_cobro"] = json::fromQString(a.chequeFechaCobro->left(10));
    if (given(a.motivoCortesia))
        body["motivo_cortesia"] = json::fromQString(*a.motivoCortesia);
    // Starts as an array so that a sale without items sends [] and not null.
    Json detalle = Json::array();
    for (const auto& item : a.items)
        detalle.push_back(item.toDetalleVentaJson());
    body["detalle"] = std::move(detalle);
    return body;
}

// All six keys are present; a field left blank goes as an empty text. Nothing is validated here.
Json PosRepository::receptorBody(const Receptor& r) {
    return Json{{"rut", r.rut.toStdString()},       {"razon_social", r.razonSocial.toStdString()},
                {"giro", r.giro.toStdString()},     {"direccion", r.direccion.toStdString()},
                {"comuna", r.comuna.toStdString()}, {"correo", r.correo.toStdString()}};
}

QCoro::Task<VentaResultModel> PosRepository::procesarVenta(VentaArgs args, QByteArray clave) {
    // Address, body and key are gathered before the first post, so that the second post and the
    // request handed back to the caller are the same request.
    VentaPorConfirmar envio;
    envio.url = m_api->config().storeVentaUrl();
    envio.body = ventaBody(args);
    envio.clave = clave.isEmpty() ? IdempotencyKey().forPost() : std::move(clave);
    HeaderList headers;
    headers.append({IdempotencyKey::kHeader, envio.clave});
    // The body is passed without moving it, because the resend and `sinConfirmar` may still need
    // it.
    ApiResponse response = co_await m_api->post(envio.url, envio.body, true, headers);
    if (response.outcomeUnknown) {
        // The server may have recorded it: the same key gets its first answer, or records it now.
        qDebug().noquote() << QStringLiteral("[PosRepository] No se pudo confirmar si la venta quedó "
                                             "registrada: se envía de nuevo con la misma clave.");
        // This answer replaces the first one, so everything below, including the test for an
        // unknown outcome, speaks of the second post.
        response = co_await m_api->post(envio.url, envio.body, true, headers);
    }
    VentaResultModel result = resultadoVenta(response);
    // A refusal with a definite answer keeps no request, since there is nothing left to confirm.
    // The move is the last use of `envio`.
    if (!result.success && response.outcomeUnknown)
        result.sinConfirmar = std::move(envio);
    co_return result;
}

// Tests for an object itself instead of calling requireObject, so a 2xx answer such as [] gives
// false here where resultadoVenta throws.
bool PosRepository::registraVenta(const ApiResponse& response) {
    return succeededWithBody(response) && response.dataIsObject() &&
           VentaResultModel::fromJson(*response.data).success;
}

// A 2xx answer with a null body takes the failure path too, and shows kErrorVenta when the
// response has no error text.
VentaResultModel PosRepository::resultadoVenta(const ApiResponse& response) {
    if (succeededWithBody(response))
        return VentaResultModel::fromJson(requireObject(response, "la venta"));
    VentaResultModel failed;
    failed.error = response.error.value_or(kErrorVenta);
    return failed;
}

QCoro::Task<QList<VentaHistorialModel>> PosRepository::getHistorialVentas(HistorialArgs args) {
    Json body = Json::object();
    body["sucursal_id"] = args.sucursalId;
    body["dias"] = args.dias;
    if (given(args.search))
        body["search"] = json::fromQString(*args.search);
    if (given(args.estado))
        body["estado"] = json::fromQString(*args.estado);
    UnreadApiResponse response =
        co_await m_api->postUnread(m_api->config().ventasHistorialUrl(), std::move(body));
    if (!response.response.success)
        co_return QList<VentaHistorialModel>();
    // A month of sales takes a while to read: a large answer is read off the event loop.
    HistoryOutcome outcome = co_await readUnreadAnswer(std::move(response), readHistory);
    // Thrown here, after the await, because readHistory only records the reason.
    if (outcome.refused)
        throw std::runtime_error(*outcome.refused);
    if (outcome.tooDeep)
        ApiService::logTooDeep(true);
    // The move is written out because `ventas` is a member of a local, which the language does not
    // move implicitly.
    co_return std::move(outcome.ventas);
}

QCoro::Task<Json> PosRepository::anularVenta(qint64 ventaId, qint64 sucursalId, QString motivo) {
    Json body = Json::object();
    body["venta_id"] = ventaId;
    body["sucursal_id"] = sucursalId;
    if (!motivo.isEmpty())
        body["motivo"] = json::fromQString(motivo);
    const ApiResponse response =
        co_await m_api->postChange(m_api->config().ventasAnularUrl(), std::move(body));
    Json result = Json::object();
    // Must come before the other tests: falling through to the plain failure below would tell the
    // cashier the void was not done, when it may have been.
    if (response.outcomeUnknown)
        co_return sinConfirmar(kAnulacionSinConfirmar);
    if (succeededWithBody(response)) {
        const Json& answer = requireObject(response, "la anulación");
        const bool ok = successOf(answer);
        result["success"] = ok;
        // The same `ok` sets "success" and picks the fallback text, so the two cannot disagree.
        result["message"] = messageOf(answer, ok, kAnulada, kErrorAnular);
        result["nota_credito"] = valueOrNull(answer, "nota_credito");
        co_return result;
    }
    // This failure has no "nota_credito" key, unlike the answered case above; readers must allow
    // for its absence.
    result["success"] = false;
    result["message"] = json::fromQString(response.error.value_or(kErrorAnular));
    co_return result;
}

QCoro::Task<Json> PosRepository::confirmarPagoEfectivo(qint64 ventaId, qint64 sucursalId,
                                                       std::optional<qint64> turnoId) {
    Json body = Json::object();
    body["venta_id"] = ventaId;
    body["sucursal_id"] = sucursalId;
    // Without a shift the key is left out, not sent as null.
    if (turnoId)
        body["turno_id"] = *turnoId;
    const ApiResponse response =
        co_await m_api->postChange(m_api->config().ventasConfirmarEfectivoUrl(), std::move(body));
    Json result = Json::object();
    if (response.outcomeUnknown)
        co_return sinConfirmar(kEfectivoSinConfirmar);
    if (succeededWithBody(response)) {
        const Json& answer = requireObject(response, "la confirmación");
        const bool ok = successOf(answer);
        result["success"] = ok;
        result["message"] = messageOf(answer, ok, kEfectivoConfirmado, kErrorConfirmar);
        // Both values go on as received, with null for a missing one: a confirmed payment may come
        // without a folio or a PDF link.
        result["folio_dte"] = valueOrNull(answer, "folio_dte");
        result["link_pdf"] = valueOrNull(answer, "link_pdf");
        co_return result;
    }
    result["success"] = false;
    result["message"] = json::fromQString(response.error.value_or(kErrorConfirmar));
    co_return result;
}

} // namespace orvia
