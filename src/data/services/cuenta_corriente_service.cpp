/*
 * Lists the customer credit accounts, opens new ones and records payments on them, as coroutines
 * over ApiService. A listing arrives unread and is parsed by readCuentas, whose CuentasOutcome
 * carries the accounts or the reason there are none; getCuentas logs that reason and hands on just
 * the list. The two writes share one shape: build a JSON body, send it with postChange, then sort
 * the answer into success, failure or unknown outcome. Between calls the service keeps nothing but
 * its ApiService pointer, which has to outlive the pending calls.
 */
#include "data/services/cuenta_corriente_service.h"

#include "core/config/answer_bounds.h"
#include "core/config/app_config.h"
#include "core/utils/error_text.h"
#include "data/services/api_service.h"
#include "data/services/streamed_answer.h"

#include <QDebug>
#include <exception>
#include <stdexcept>
#include <string>

namespace orvia {

namespace {

// What the worker hands back: the accounts, or why there are none.
struct CuentasOutcome {
    QList<CuentaCorrienteModel> cuentas;
    // Kept apart from refused because depth has its own log call, which getCuentas makes once the
    // reading is done.
    bool tooDeep = false;
    std::optional<std::string> refused; // an account that cannot be read
};

// Touches nothing shared: it runs on a worker for a large answer.
CuentasOutcome readCuentas(QByteArray text) {
    CuentasOutcome out;
    StreamedList<CuentaCorrienteModel> cuentas;
    // The bound covers two levels, the accounts and the beneficiarios inside each of them, since a
    // short outer list can still carry very many nested entries.
    const json::ListBound bound{.most = answer_bounds::kCuentas,
                                .modelBytes = sizeof(CuentaCorrienteModel),
                                .inner = "beneficiarios",
                                .innerMost = answer_bounds::kBeneficiariosPorCuenta,
                                .innerModelBytes = sizeof(BeneficiarioModel)};
    const json::ListRead read = cuentas.readFrom(
        text, "cuentas", bound, [](const Json& c) { return CuentaCorrienteModel::fromJson(c); });
    // The raw text is not needed once the models are built, so this copy is let go before the list
    // is handed over.
    text = QByteArray();
    out.tooDeep = read == json::ListRead::TooDeep;
    if (read == json::ListRead::TooLarge)
        out.refused = ApiService::kAnswerTooLarge.toStdString();
    // A result that is neither a list, too deep nor too large carries no reason, so getCuentas
    // then returns an empty list without logging.
    if (read != json::ListRead::List)
        return out;
    // One bad entry loses the whole list rather than showing a partial one.
    cuentas.handOver(out.cuentas, out.refused);
    return out;
}

} // namespace

QCoro::Task<QList<CuentaCorrienteModel>>
CuentaCorrienteService::getCuentas(std::optional<qint64> sucursalId) {
    QString url = m_api->config().cuentasCorrientesUrl();
    if (sucursalId)
        url += QStringLiteral("?sucursal_id=") + QString::number(*sucursalId);
    UnreadApiResponse r = co_await m_api->getUnread(url);
    if (!r.response.success)
        co_return QList<CuentaCorrienteModel>();
    // The answer is moved into the reader; r must not be used after this.
    CuentasOutcome outcome = co_await readUnreadAnswer(std::move(r), readCuentas);
    if (outcome.tooDeep)
        ApiService::logTooDeep(false);
    if (outcome.refused)
        qDebug().noquote() << QStringLiteral("Error en getCuentas: ") +
                                  QString::fromStdString(*outcome.refused);
    co_return std::move(outcome.cuentas);
}

// The strings are taken by value because the coroutine suspends at the post, when a caller's
// temporaries may be gone. An empty rut or telefono is left out of the body, just like an absent
// one.
QCoro::Task<CuentaNuevaResult> CuentaCorrienteService::crearCuenta(QString nombre, std::optional<QString> rut,
                                                                   std::optional<qint64> sucursalId,
                                                                   std::optional<QString> telefono,
                                                                   QString tipo, double limiteCredito) {
    Json body = Json::object();
    body["nombre"] = nombre.toStdString();
    body["tipo"] = tipo.toStdString();
    body["limite_credito"] = limiteCredito;
    if (rut && !rut->isEmpty())
        body["rut"] = rut->toStdString();
    if (telefono && !telefono->isEmpty())
        body["telefono"] = telefono->toStdString();
    if (sucursalId)
        body["IdSucursal"] = *sucursalId;
    const ApiResponse r =
        co_await m_api->postChange(m_api->config().cuentasCorrientesRapidoUrl(), std::move(body));
    CuentaNuevaResult out;
    // Copied before the first return, so that a caller can still tell a plain failure from an
    // account that may exist.
    out.outcomeUnknown = r.outcomeUnknown;
    if (!r.success || !r.data || r.data->is_null())
        co_return out;
    try {
        // Thrown to land in the handler below, so a wrong shape and an unreadable account end
        // alike: logged, with cuenta empty.
        if (!r.data->is_object())
            throw std::runtime_error("la respuesta del servidor no es un objeto JSON");
        if (const Json* cuenta = json::firstPresent(*r.data, {"cuenta"}))
            out.cuenta = CuentaCorrienteModel::fromJson(*cuenta);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error en crearCuentaRapida: ") + whatText(e);
    }
    co_return out;
}

QCoro::Task<std::optional<CuentaCorrienteModel>>
CuentaCorrienteService::crearCuentaRapida(QString nombre, std::optional<QString> rut,
                                          std::optional<qint64> sucursalId, std::optional<QString> telefono,
                                          QString tipo, double limiteCredito) {
    CuentaNuevaResult r = co_await crearCuenta(std::move(nombre), std::move(rut), sucursalId,
                                               std::move(telefono), std::move(tipo), limiteCredito);
    // outcomeUnknown is dropped here; a caller that must know whether a retry could create a
    // second account needs crearCuenta.
    co_return std::move(r.cuenta);
}

QCoro::Task<AbonoResult> CuentaCorrienteService::registrarAbono(qint64 cuentaId, double monto,
                                                                QString medioPago,
                                                                std::optional<qint64> turnoId,
                                                                std::optional<qint64> sucursalId,
                                                                std::optional<QString> descripcion) {
    Json body = Json::object();
    body["cuenta_id"] = cuentaId;
    body["monto"] = monto;
    body["medio_pago"] = medioPago.toStdString();
    if (turnoId)
        body["turno_id"] = *turnoId;
    if (sucursalId)
        body["IdSucursal"] = *sucursalId;
    // Unlike the optional texts of crearCuenta, a description that is present but empty is still
    // sent.
    if (descripcion)
        body["descripcion"] = descripcion->toStdString();
    const ApiResponse r =
        co_await m_api->postChange(m_api->config().cuentasCorrientesAbonoUrl(), std::move(body));

    static const QString kFallo = QStringLiteral("Error al registrar abono.");
    AbonoResult out;
    // Tested before success, so that a payment that may have been recorded gets the text asking to
    // check the balance, not the general failure.
    if (r.outcomeUnknown) {
        out.outcomeUnknown = true;
        out.error = kAbonoSinConfirmar;
        co_return out;
    }
    if (!r.success) {
        out.error = r.error.value_or(kFallo);
        co_return out;
    }
    if (!r.data || r.data->is_null()) {
        out.error = kFallo;
        co_return out;
    }
    if (!r.data->is_object()) {
        out.error = QStringLiteral("Error de conexión: la respuesta del servidor no es un objeto JSON");
        co_return out;
    }
    const Json& data = *r.data;
    // A 2xx that says "success": false is a refusal, not a payment.
    if (const Json* ok = json::firstPresent(data, {"success"}); ok && !json::flagValue(*ok, true)) {
        out.error = json::text(data, {"message", "error"}, kFallo);
        co_return out;
    }
    // Reached by an object that does not refuse the payment; one without a "success" key counts as
    // recorded.
    out.success = true;
    out.mensaje = json::text(data, {"mensaje"}, QStringLiteral("Abono registrado correctamente."));
    if (const Json* resultado = json::firstPresent(data, {"resultado"}))
        out.resultado = *resultado;
    co_return out;
}

} // namespace orvia
