/*
 * Runs the back office's payment requests and turns each answer, refusal or exception into a plain
 * result value, so a caller reads fields instead of catching errors. A charge goes from
 * iniciarCobro, whose trace id names it, to consultarEstado and cancelarCobro, while the two
 * confirmar methods report what a local terminal already did. Of the server's answers only the
 * gateway list is kept between calls, in m_cache, and it is valid just for the branch in
 * m_cacheSucursal. The fromJson readers take loosely typed server data and leave unusable values
 * to the accessors' defaults.
 */
#include "data/services/payment_service.h"

#include "core/config/app_config.h"
#include "core/utils/error_text.h"
#include "data/services/api_service.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/storage_service.h"

#include <QDebug>
#include <QUrl>
#include <QUrlQuery>
#include <exception>

namespace orvia {

namespace {
// One path segment: "/", "?", "#" and blanks of an id never change the address's shape.
QString segment(const QString& id) {
    // The id "A/1?" becomes "A%2F1%3F". The encoded bytes are plain ASCII, so reading them as
    // Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// The key is written even when the optional is empty, unlike the fields the callers add under an
// if.
void putText(Json& body, const char* key, const std::optional<QString>& value) {
    body[key] = json::fromOpt(value);
}
} // namespace

// ---- PaymentGatewayInfo ----

PaymentGatewayInfo PaymentGatewayInfo::fromJson(const Json& value) {
    PaymentGatewayInfo info;
    // m_raw stays the empty object of the constructor otherwise, so every later lookup finds
    // nothing and the defaults apply.
    if (value.is_object())
        info.m_raw = value;
    return info;
}

std::optional<QString> PaymentGatewayInfo::textOf(std::string_view key) const {
    return json::optText(m_raw, {key});
}

// Going through text lets the number 9600 and the text " 9600 " give the same value. Text that is
// not a whole number gives none, as an absent key does.
std::optional<qint64> PaymentGatewayInfo::wholeOf(std::string_view key) const {
    const auto t = textOf(key);
    return t ? json::parseWholeText(t->trimmed()) : std::nullopt;
}

std::optional<QString> PaymentGatewayInfo::gateway() const {
    return textOf("gateway");
}

// The type is tested before get<bool>(), which throws on any other JSON type.
bool PaymentGatewayInfo::esDefault() const {
    const Json* v = json::find(m_raw, "es_default");
    return v && v->is_boolean() && v->get<bool>();
}

std::optional<QString> PaymentGatewayInfo::terminalId() const {
    return textOf("terminal_id");
}

QString PaymentGatewayInfo::puertoCom() const {
    const QString p = textOf("puerto_com").value_or(QString()).trimmed();
    return p.isEmpty() ? kDefaultSerialPort : p;
}

// The range is checked on the 64-bit value before it is narrowed to int. 9600 is kept; 0 or
// 5000000 gives kDefaultBaudRate.
int PaymentGatewayInfo::baudRate() const {
    const auto v = wholeOf("baud_rate");
    return v && *v > 0 && *v <= 4'000'000 ? int(*v) : kDefaultBaudRate;
}

QString PaymentGatewayInfo::middlewareIp() const {
    return textOf("middleware_ip").value_or(QString()).trimmed();
}

// Accepts 1 to 65535, the valid TCP ports; 70000 falls back to kDefaultCashPort.
int PaymentGatewayInfo::puerto() const {
    const auto v = wholeOf("puerto");
    return v && *v > 0 && *v <= 65535 ? int(*v) : kDefaultCashPort;
}

// Not trimmed, unlike middlewareIp(): blanks may belong to a login, and password() keeps them too.
QString PaymentGatewayInfo::usuario() const {
    return textOf("usuario").value_or(QString());
}

QString PaymentGatewayInfo::password() const {
    return textOf("password").value_or(QString());
}

// The default replaces only a missing value; there is no emptiness test as in puertoCom().
QString PaymentGatewayInfo::posId() const {
    return textOf("pos_id").value_or(kDefaultPosId);
}

QString PaymentGatewayInfo::deviceIdProsegur() const {
    return textOf("device_id_prosegur").value_or(kDefaultDeviceIdProsegur);
}

// The port, pos_id and device id are not asked for because their accessors have defaults; these
// three have none.
bool PaymentGatewayInfo::cashMachineComplete() const {
    return !middlewareIp().isEmpty() && !usuario().isEmpty() && !password().isEmpty();
}

bool tieneGateway(const QList<PaymentGatewayInfo>& pasarelas, const QString& id) {
    return gatewayConId(pasarelas, id).has_value();
}

PaymentGatewayInfo gatewayPorDefecto(const QList<PaymentGatewayInfo>& pasarelas) {
    for (const auto& p : pasarelas)
        if (p.esDefault())
            return p;
    return pasarelas.isEmpty() ? PaymentGatewayInfo() : pasarelas.first();
}

// An entry without a "gateway" matches no id, not even an empty one, since an empty optional never
// equals a QString.
std::optional<PaymentGatewayInfo> gatewayConId(const QList<PaymentGatewayInfo>& pasarelas,
                                               const QString& id) {
    for (const auto& p : pasarelas)
        if (p.gateway() == id)
            return p;
    return std::nullopt;
}

// ---- PaymentStatusResult ----

PaymentStatusResult PaymentStatusResult::fromJson(const Json& data) {
    PaymentStatusResult r;
    // Says that an answer was read, not that money was taken: a rejected charge has success true
    // and isApproved false.
    r.success = true;
    r.estado = json::optText(data, {"estado"});
    // Only a JSON true approves. The text "true", the number 1 or a missing key all leave the
    // payment unapproved.
    const Json* approved = json::find(data, "is_approved");
    r.isApproved = approved && approved->is_boolean() && approved->get<bool>();
    r.codigoRespuesta = json::optText(data, {"codigo_respuesta"});
    r.glosaRespuesta = json::optText(data, {"glosa_respuesta"});
    r.codigoAutorizacion = json::optText(data, {"codigo_autorizacion"});
    r.ultimosDigitos = json::optText(data, {"ultimos_digitos"});
    r.medioPago = json::optText(data, {"medio_pago"});
    r.numeroOperacion = json::optText(data, {"numero_operacion"});
    r.voucher = json::optText(data, {"voucher"});
    if (const Json* payload = json::object(data, "payload_response")) {
        r.payloadResponse = *payload;
        // The top-level voucher wins; the one nested in payload_response only fills a gap.
        if (!r.voucher)
            r.voucher = json::optText(*payload, {"voucher"});
    }
    return r;
}

// ---- PaymentService ----

QCoro::Task<QList<PaymentGatewayInfo>> PaymentService::obtenerPasarelasDisponibles(qint64 sucursalId,
                                                                                   bool forceRefresh) {
    // A copy: a member handed to co_return as it stands is moved out of the cache.
    if (!forceRefresh && m_cacheSucursal == sucursalId)
        co_return QList<PaymentGatewayInfo>(m_cache);
    // Runs at the moment of failure, so it sees the cache as it is after the awaits. With branch 3
    // cached, a failed request for branch 5 gives an empty list, never branch 3's gateways.
    auto fallback = [this, sucursalId](const QString& why) {
        qDebug().noquote() << QStringLiteral("Error al obtener pasarelas disponibles: ") + why;
        return m_cacheSucursal == sucursalId ? m_cache : QList<PaymentGatewayInfo>();
    };
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("sucursal_id"), QString::number(sucursalId));
        query.addQueryItem(QStringLiteral("canal"), QStringLiteral("pos"));
        // The numeric id identifies the device when there is one; the uuid goes out only in its
        // place. iniciarCobro sends both.
        const std::optional<qint64> deviceId = co_await m_storage->getDeviceId();
        const std::optional<QString> uuid = co_await m_storage->getDeviceUuid();
        if (deviceId)
            query.addQueryItem(QStringLiteral("device_id"), QString::number(*deviceId));
        else if (uuid && !uuid->isEmpty())
            query.addQueryItem(QStringLiteral("device_uuid"), *uuid);
        QUrl url(m_api->config().pagosDisponiblesUrl());
        url.setQuery(query);

        // This copy keeps the flag itself readable after the service is destroyed. It must be
        // tested right after the await, before fallback or the cache touches a member.
        const std::shared_ptr<bool> alive = m_alive;
        const ApiResponse r = co_await m_api->get(url.toString(QUrl::FullyEncoded));
        if (!*alive)
            co_return QList<PaymentGatewayInfo>();
        if (!r.success)
            co_return fallback(r.error.value_or(QStringLiteral("sin respuesta")));
        const Json* lista = r.dataIsObject() ? json::find(*r.data, "pasarelas") : nullptr;
        if (!lista || !lista->is_array())
            co_return fallback(QStringLiteral("la respuesta no trae la lista \"pasarelas\""));
        // Filled apart from the cache, so one malformed entry rejects the whole answer and leaves
        // the previous list in place.
        QList<PaymentGatewayInfo> pasarelas;
        for (const Json& p : *lista) {
            if (!p.is_object())
                co_return fallback(QStringLiteral("una pasarela de la lista no es un objeto"));
            pasarelas.append(PaymentGatewayInfo::fromJson(p));
        }
        // List and branch change together with no await between them, so no other coroutine can
        // see one without the other. An empty list is cached as well.
        m_cache = pasarelas;
        m_cacheSucursal = sucursalId;
        co_return pasarelas;
    } catch (const std::exception& e) {
        co_return fallback(whatText(e));
    }
}

// PagosPendientes receives this service while it is still being built. m_pendientes is declared
// last, so the pointers and the cache members are already initialised, and it is destroyed before
// them.
PaymentService::PaymentService(ApiService* api, StorageService* storage)
    : m_api(api), m_storage(storage), m_pendientes(std::make_unique<PagosPendientes>(storage, this)) {}

PaymentService::~PaymentService() {
    *m_alive = false;
}

// The parameters are taken by value because the coroutine outlives the call expression; references
// could dangle once it suspends.
QCoro::Task<PaymentInitResult> PaymentService::iniciarCobro(QString gatewayId, qint64 sucursalId,
                                                            double monto, std::optional<QString> terminalId) {
    PaymentInitResult out;
    try {
        Json body = Json::object();
        body["sucursal_id"] = sucursalId;
        body["monto"] = monto;
        body["venta_id"] = nullptr;
        body["canal"] = "pos";
        const std::optional<qint64> deviceId = co_await m_storage->getDeviceId();
        const std::optional<QString> uuid = co_await m_storage->getDeviceUuid();
        if (deviceId)
            body["device_id"] = *deviceId;
        // Empty texts are left out here and below, so the server gets no key rather than an empty
        // value.
        if (uuid && !uuid->isEmpty())
            body["device_uuid"] = uuid->toStdString();
        if (terminalId && !terminalId->isEmpty())
            body["terminal_id"] = terminalId->toStdString();
        if (!gatewayId.isEmpty())
            body["gateway"] = gatewayId.toStdString();

        const ApiResponse r = co_await m_api->postChange(m_api->config().pagosIniciarUrl(), std::move(body));
        // A success without an object body counts as a failure. Even on success traceId can be
        // none, so callers must test it before polling.
        if (r.success && r.dataIsObject()) {
            out.success = true;
            out.traceId = json::optText(*r.data, {"trace_id"});
            out.terminalId = json::optText(*r.data, {"terminal_id"});
            co_return out;
        }
        out.error = r.error.value_or(kErrorIniciar);
    } catch (const std::exception& e) {
        // Starts again from an empty result so that no field set before the exception survives
        // beside the error.
        out = PaymentInitResult{};
        out.error = QStringLiteral("Error de conexión: ") + whatText(e);
    }
    co_return out;
}

// A failure result means the state could not be read; it says nothing about whether the charge was
// paid or rejected.
QCoro::Task<PaymentStatusResult> PaymentService::consultarEstado(QString traceId) {
    try {
        const ApiResponse r = co_await m_api->get(m_api->config().pagosEstadoUrl() + u'/' + segment(traceId));
        if (r.success && r.dataIsObject())
            co_return PaymentStatusResult::fromJson(*r.data);
        co_return PaymentStatusResult::failure(r.error.value_or(kErrorEstado));
    } catch (const std::exception& e) {
        co_return PaymentStatusResult::failure(QStringLiteral("Error consultando estado: ") + whatText(e));
    }
}

QCoro::Task<PaymentCancelResult> PaymentService::cancelarCobro(QString traceIdOrMode, QString gatewayId,
                                                               qint64 sucursalId,
                                                               std::optional<QString> terminalId) {
    PaymentCancelResult out;
    try {
        Json body = Json::object();
        body["sucursal_id"] = sucursalId;
        // Tests only for presence, so an empty terminal id is sent, unlike in iniciarCobro.
        if (terminalId)
            body["terminal_id"] = terminalId->toStdString();
        body["gateway"] = gatewayId.toStdString();
        const ApiResponse r = co_await m_api->postChange(
            m_api->config().pagosCancelarUrl() + u'/' + segment(traceIdOrMode), std::move(body));
        // Copied before the early return, because a failed request is where the caller needs to
        // know that the cancel may still have been taken.
        out.outcomeUnknown = r.outcomeUnknown;
        if (!r.success) {
            out.error = r.error.value_or(kErrorCancelar);
            co_return out;
        }
        // A 2xx answer takes the cancel only with "success" true; anything else refuses it. A charge
        // the answer shows in another state (paid before the cancel came) is not cancelled either.
        const Json* taken = r.dataIsObject() ? json::find(*r.data, "success") : nullptr;
        if (const Json* e = r.dataIsObject() ? json::firstPresent(*r.data, {"estado"}) : nullptr)
            out.estado = json::toText(*e);
        // "success" true with no estado is a cancel; with an estado that does not map to Cancelado
        // it is a refusal, and out.estado still tells the caller which state was given.
        out.success = taken && taken->is_boolean() && taken->get<bool>() &&
                      (!out.estado || estadoCobroDeTexto(out.estado) == EstadoCobroNube::Cancelado);
        if (!out.success) {
            const Json* m = r.dataIsObject() ? json::firstPresent(*r.data, {"message", "error"}) : nullptr;
            out.error = m ? json::toText(*m) : kErrorCancelar;
        }
    } catch (const std::exception& e) {
        // The exception's text goes to the log only; the caller gets the fixed message.
        qDebug().noquote() << QStringLiteral("Error cancelando cobro: ") + whatText(e);
        out = PaymentCancelResult{};
        out.error = kErrorCancelar;
    }
    co_return out;
}

// Reports declined payments too, through is_approved. Only trace_id is left out when none; the
// other optional fields keep their key.
QCoro::Task<bool> PaymentService::confirmarBancoEstado(BancoEstadoConfirmacion c) {
    try {
        Json body = Json::object();
        if (c.traceId)
            body["trace_id"] = c.traceId->toStdString();
        body["is_approved"] = c.aprobado;
        putText(body, "response_code", c.codigoRespuesta);
        putText(body, "authorization_code", c.codigoAutorizacion);
        putText(body, "operation_number", c.numeroOperacion);
        putText(body, "last4", c.ultimos4);
        putText(body, "card_type", c.tipoTarjeta);
        putText(body, "voucher", c.voucher);
        const ApiResponse r =
            co_await m_api->postChange(m_api->config().pagosBancoEstadoConfirmarUrl(), std::move(body));
        // False covers a refusal and an unanswered request alike, so it does not prove that the
        // server missed the report.
        co_return r.success;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error al confirmar pago BancoEstado: ") + whatText(e);
        co_return false;
    }
}

QCoro::Task<bool> PaymentService::confirmarProsegur(ProsegurConfirmacion c) {
    try {
        Json body = Json::object();
        if (c.traceId)
            body["trace_id"] = c.traceId->toStdString();
        body["is_approved"] = c.aprobado;
        if (c.operationId)
            body["operation_id"] = c.operationId->toStdString();
        // An amount of 0 is sent as 0, while an unknown one has no key, so the server can tell
        // them apart.
        if (c.totalDeposited)
            body["total_deposited"] = *c.totalDeposited;
        if (c.totalDispensed)
            body["total_dispensed"] = *c.totalDispensed;
        if (c.totalNotDispensed)
            body["total_not_dispensed"] = *c.totalNotDispensed;
        body["message"] = c.mensaje.toStdString();
        // Anything but an object is dropped, which keeps "raw" to one shape.
        if (c.raw && c.raw->is_object())
            body["raw"] = *c.raw;
        const ApiResponse r =
            co_await m_api->postChange(m_api->config().pagosProsegurConfirmarUrl(), std::move(body));
        co_return r.success;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error al confirmar pago Prosegur: ") + whatText(e);
        co_return false;
    }
}

} // namespace orvia
