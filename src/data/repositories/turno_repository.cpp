/*
 * Asks for the open shift, opens and closes shifts and records cash movements, turning each answer
 * into a result struct whose error text explains a failure. The three changes go out with
 * postChange and are read in a fixed order: unknown outcome, failed call, refusal inside a 2xx
 * answer, then content. Opening and closing share turnoResultOf, while a movement repeats the same
 * steps but keeps the raw answer.
 */
#include "data/repositories/turno_repository.h"

#include "core/config/app_config.h"
#include "data/services/api_service.h"

namespace orvia {

namespace {

// Has to hold before `*r.data` is handed to the readers below.
bool hasData(const ApiResponse& r) {
    return r.data && !r.data->is_null();
}

// The answer's "success" when it is a JSON boolean.
std::optional<bool> saidSuccess(const Json& body) {
    // An absent "success", or one that is not a boolean such as "true" in quotes, gives nullopt,
    // which callers can tell from an explicit false.
    const Json* s = json::find(body, "success");
    if (!s || !s->is_boolean())
        return std::nullopt;
    return s->get<bool>();
}

// A 2xx answer that says "success": false is a refusal: its message (else its error) is the reason.
bool refusedIn(const Json& body, TurnoResult& out) {
    // An empty optional differs from false, so {"turno": {...}} without "success" is not a
    // refusal; only an explicit false goes on.
    if (saidSuccess(body) != false)
        return false;
    // With neither key present, `out.error` stays as it was and the refusal carries no reason.
    if (const Json* m = json::firstPresent(body, {"message", "error"}))
        out.error = json::toText(*m);
    return true;
}

// A change that went out without a whole answer: it may have been done, and the cashier is told so.
bool unknownIn(const ApiResponse& r, TurnoResult& out, const QString& text) {
    if (!r.outcomeUnknown)
        return false;
    out.outcomeUnknown = true;
    out.error = text;
    return true;
}

// Opening and closing answer {"turno": {...}}. A close may be accepted with a bare
// {"success": true}: closed all the same, without the server's figures.
TurnoResult turnoResultOf(const ApiResponse& r, bool closing) {
    TurnoResult out;
    if (unknownIn(r, out,
                  closing ? TurnoRepository::kCierreSinConfirmar : TurnoRepository::kAperturaSinConfirmar))
        return out;
    if (!r.success || !hasData(r)) {
        // The error is passed on as it is, with no default text, so it can be empty when a 2xx
        // answer had no body.
        out.error = r.error;
        return out;
    }
    if (refusedIn(*r.data, out))
        return out;
    const Json* turno = json::object(*r.data, "turno");
    // Three conditions guard the bare acceptance: a close, no "turno" key, and an explicit true.
    // {"success": true} closes; {"success": true, "turno": 5} or {} falls to the unexpected case
    // below, as does a bare yes to an opening.
    if (!turno && closing && !json::find(*r.data, "turno") && saidSuccess(*r.data) == true) {
        out.success = true;
        return out;
    }
    if (!turno) {
        // Tells an answer that could not be understood from a refusal by the server.
        out.unexpected = true;
        out.error = TurnoRepository::kSinTurnoEnRespuesta;
        return out;
    }
    out.success = true;
    out.turno = TurnoModel::fromJson(*turno);
    return out;
}

} // namespace

QCoro::Task<TurnoActivoResult> TurnoRepository::getTurnoActivo(qint64 idSucursal,
                                                               std::optional<qint64> deviceId) {
    Json body = Json::object();
    // JSON keys are case-sensitive, so these are two separate keys, and both must carry the same
    // branch.
    body["idSucursal"] = idSucursal;
    body["IdSucursal"] = idSucursal;
    if (deviceId)
        body["device_id"] = *deviceId;
    const ApiResponse r = co_await m_api->post(m_api->config().cajaActivaUrl(), std::move(body));

    TurnoActivoResult out;
    if (!r.success) {
        out.error = r.error.value_or(QStringLiteral("Error en el servidor"));
        co_return out;
    }
    // Only a readable answer that carries no shift means "no open shift".
    if (!r.dataIsObject()) {
        out.error = QStringLiteral("respuesta no válida del servidor");
        co_return out;
    }
    const Json* turno = json::firstPresent(*r.data, {"turno"});
    // A "turno" of the wrong type is an error; taken as "no open shift", it could lead the till to
    // open a second one.
    if (turno && !turno->is_object()) {
        out.error = QStringLiteral("el turno recibido no es válido");
        co_return out;
    }
    // Success with an empty `turno` is how the caller learns that no shift is open.
    out.success = true;
    if (turno)
        out.turno = TurnoModel::fromJson(*turno);
    co_return out;
}

QCoro::Task<TurnoResult> TurnoRepository::abrirTurno(qint64 idSucursal, std::optional<qint64> deviceId,
                                                     std::optional<QString> notas, double montoApertura) {
    Json body = Json::object();
    body["idSucursal"] = idSucursal;
    body["IdSucursal"] = idSucursal;
    body["monto_apertura"] = montoApertura;
    body["notas"] = json::fromOpt(notas);
    if (deviceId)
        body["device_id"] = *deviceId;
    // False means opening, where the answer must bring the shift itself.
    co_return turnoResultOf(co_await m_api->postChange(m_api->config().cajaAperturaUrl(), std::move(body)),
                            false);
}

QCoro::Task<TurnoResult> TurnoRepository::cerrarTurno(qint64 turnoId, std::optional<QString> notas,
                                                      double montoDeclarado) {
    Json body = Json::object();
    body["turno_id"] = turnoId;
    // The declared amount goes under two keys, which must stay equal.
    body["monto_declarado"] = montoDeclarado;
    body["monto_cierre_declarado"] = montoDeclarado;
    body["notas"] = json::fromOpt(notas);
    co_return turnoResultOf(co_await m_api->postChange(m_api->config().cajaCierreUrl(), std::move(body)),
                            true);
}

QCoro::Task<TurnoResult> TurnoRepository::registrarMovimiento(qint64 turnoId, QString tipo, QString motivo,
                                                              double monto) {
    Json body = Json::object();
    body["turno_id"] = turnoId;
    body["tipo"] = tipo.toStdString();
    body["monto"] = monto;
    body["motivo"] = motivo.toStdString();
    const ApiResponse r = co_await m_api->postChange(m_api->config().cajaMovimientoUrl(), std::move(body));
    TurnoResult out;
    if (unknownIn(r, out, kMovimientoSinConfirmar))
        co_return out;
    // No "turno" is expected here, so a body that does not say "success": false is enough, even
    // without an explicit true.
    if (r.success && hasData(r)) {
        if (refusedIn(*r.data, out))
            co_return out;
        out.success = true;
        out.data = r.data;
    } else {
        // A 2xx answer with a null body also ends here, as a failure.
        out.error = r.error;
    }
    co_return out;
}

} // namespace orvia
