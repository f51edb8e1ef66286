/*
 * Moves one sale through its posts to the server while keeping its pending-payment record in step.
 * Changes to the outcome or the held approval mostly end in guardar, which derives from them
 * whether a record must exist, in which state, and when it closes. postear sends the fixed request
 * and hands the answer to aplicar, which decides the new state. retomar goes the other way: it
 * rebuilds a sale from the JSON that comoRegistro wrote.
 */
#include "viewmodels/payments/venta_en_curso.h"

#include "core/utils/wire_text.h"
#include "data/services/idempotency_key.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "viewmodels/payments/pago_abandonado.h"

#include <QDebug>
#include <QPointer>

namespace orvia {

namespace {

using Registro = PagoPendienteModel::Estado;

// What a post without an approval asked for: the sale's total with its tip, or the table's charge.
double montoDe(const Json& body) {
    // A payment object wins over the sale fields: {"pago":{"monto":5000}} gives 5000, while
    // {"total":10000,"propina":1000} gives 11000.
    if (const Json* pago = json::object(body, "pago"))
        return json::decimal(*pago, {"monto"});
    return json::decimal(body, {"total"}) + json::decimal(body, {"propina"});
}

// These texts are stored in the records and read back by retomar, which gives up on a text it does
// not find here. Changing one makes records already written unreadable.
constexpr wire::Texts<VentaEnCurso::Estado, 5> kEstadosVenta{{
    {VentaEnCurso::Estado::Nueva, "nueva"},
    {VentaEnCurso::Estado::Enviada, "enviada"},
    {VentaEnCurso::Estado::Registrada, "registrada"},
    {VentaEnCurso::Estado::Rechazada, "rechazada"},
    {VentaEnCurso::Estado::Desconocida, "desconocida"},
}};

Json envioAJson(const VentaPorConfirmar& v) {
    return Json{{"url", v.url.toStdString()}, {"body", v.body}, {"idempotency_key", v.clave.toStdString()}};
}

} // namespace

VentaEnCurso::VentaEnCurso(PaymentService* payments, QString origen, qint64 sucursalId, QObject* parent)
    : QObject(parent), m_payments(payments), m_origen(std::move(origen)), m_sucursalId(sucursalId),
      m_clave(IdempotencyKey().forPost()) {}

std::shared_ptr<VentaEnCurso> VentaEnCurso::retomar(PaymentService* payments,
                                                    const PagoPendienteModel& registro) {
    if (!registro.enCurso)
        return nullptr;
    const Json& e = *registro.enCurso;
    const QByteArray clave = json::text(e, {"idempotency_key"}).toUtf8();
    const std::optional<Estado> estado = wire::valueOf(kEstadosVenta, json::text(e, {"estado"}));
    // Without the original key a repost could not be matched to the first one, so such a record is
    // not taken up.
    if (clave.isEmpty() || !estado)
        return nullptr;
    auto venta = std::make_shared<VentaEnCurso>(payments, registro.origen, registro.sucursalId);
    venta->m_clave = clave;
    // The run that posted it ended before the answer: the server may have it.
    venta->m_estado = *estado == Estado::Enviada ? Estado::Desconocida : *estado;
    if (const Json* envio = json::object(e, "envio")) {
        VentaPorConfirmar v;
        v.url = json::text(*envio, {"url"});
        v.clave = clave;
        // A request lacking its url or body is dropped whole. A sale of unknown outcome is then
        // refused below; in another state the next postear fixes a new request.
        if (const Json* body = json::find(*envio, "body"); body && !v.url.isEmpty() && !body->is_null()) {
            v.body = *body;
            venta->m_envio = std::move(v);
        }
    }
    if (const Json* a = json::object(e, "aprobado"))
        venta->m_aprobado = aprobacionDeJson(*a);
    if (const Json* f = json::object(e, "formulario"))
        venta->m_formulario = *f;
    if (const Json* lineas = json::find(e, "carrito"); lineas && lineas->is_array())
        venta->m_carrito = *lineas;
    // A post whose outcome is unknown without its request could never be posted again as it went.
    if ((venta->m_estado == Estado::Desconocida && !venta->m_envio) || !venta->congelada())
        return nullptr;
    // Claimed after every check has passed, so a record that cannot be resumed is left untouched
    // in the store.
    venta->m_registro = registro.id;
    if (payments)
        payments->pendientes().retomar(registro.id);
    return venta;
}

bool VentaEnCurso::retomable(const PagoPendienteModel& p, const PagosPendientes& store, qint64 sucursalId) {
    // The three states guardar gives a record whose sale is still open; the ones it closes with
    // are left out.
    const bool abierto =
        p.estado == Registro::Dudoso || p.estado == Registro::PorAnular || p.estado == Registro::Aprobado;
    return p.enCurso && abierto && p.sucursalId == sucursalId && !store.enTramite(p.id);
}

Json VentaEnCurso::comoRegistro() const {
    return Json{{"idempotency_key", m_clave.toStdString()},
                {"estado", wire::textOf(kEstadosVenta, m_estado)},
                {"envio", m_envio ? envioAJson(*m_envio) : Json()},
                {"aprobado", m_aprobado ? aprobacionAJson(*m_aprobado) : Json()},
                {"formulario", m_formulario},
                {"carrito", m_carrito},
                {"apartada", m_apartada}};
}

bool VentaEnCurso::congelada() const {
    if (m_estado == Estado::Desconocida)
        return true;
    // A refused sale stays frozen while it holds an approval, because the customer's money is
    // still taken.
    return m_aprobado && m_estado != Estado::Registrada;
}

bool VentaEnCurso::terminada() const {
    if (m_estado == Estado::Registrada)
        return true;
    // A refused sale being posted again is not finished: that post may still record it.
    return m_estado == Estado::Rechazada && !m_aprobado && !m_posteando;
}

QString VentaEnCurso::motivoCongelada() const {
    // Doubt is tested first because a sale can be unknown and hold an approval at once, and the
    // outcome has to be settled before the payment.
    if (m_estado == Estado::Desconocida)
        return kCongeladaDudosa;
    if (congelada())
        return kCongeladaPago;
    return QString();
}

void VentaEnCurso::tomarAprobacion(PagoAprobado pago) {
    m_aprobado = std::move(pago);
    guardar();
    emit changed();
}

void VentaEnCurso::aprobacionAnulada() {
    if (!m_aprobado)
        return;
    // Set before guardar, which reads it to close a left-behind record as cancelled.
    m_anulada = true;
    m_aprobado.reset();
    guardar();
    emit changed();
}

void VentaEnCurso::pagoADeshacerAMano() {
    // While the outcome is unknown the server may have recorded the sale with this payment, so the
    // approval is kept.
    if (!m_aprobado || m_estado == Estado::Desconocida)
        return;
    // The id is given up before the update, so a later guardar cannot acknowledge or overwrite the
    // record the cashier still has to read.
    if (!m_registro.isEmpty() && m_payments)
        m_payments->pendientes().actualizar(std::exchange(m_registro, QString()), [](PagoPendienteModel& p) {
            p.anotar(QStringLiteral("Cerrado sin registrar la venta: el pago se deshace a mano."));
        });
    m_aprobado.reset();
    emit changed();
}

void VentaEnCurso::anotar(const QString& accion) {
    if (!m_registro.isEmpty() && m_payments)
        m_payments->pendientes().actualizar(
            m_registro, [&accion](PagoPendienteModel& p) { p.anotar(accion); }, !m_posteando && m_dejada);
}

void VentaEnCurso::aplicar(RespuestaVenta r) {
    switch (r) {
    case RespuestaVenta::Registrada:
        // The approval belongs to the recorded sale now: nothing holds it any more.
        m_estado = Estado::Registrada;
        m_aprobado.reset();
        break;
    case RespuestaVenta::Rechazada:
        // A refusal of a repost says nothing of the post before it.
        if (m_estado != Estado::Desconocida)
            m_estado = Estado::Rechazada;
        break;
    case RespuestaVenta::Desconocida:
        m_estado = Estado::Desconocida;
        break;
    }
}

// The parameters are taken by value because they must survive the suspensions. The caller keeps
// `api` alive until the task ends.
QCoro::Task<ApiResponse> VentaEnCurso::postear(ApiService* api, QString url, Json body,
                                               std::function<bool(const ApiResponse&)> registra) {
    if (!m_envio) {
        VentaPorConfirmar envio;
        envio.url = std::move(url);
        envio.body = std::move(body);
        envio.clave = m_clave;
        m_envio = std::move(envio);
    }
    QPointer self(this);
    // A local copy, since the sale and its m_envio may be destroyed while the request is out.
    const VentaPorConfirmar envio = *m_envio;
    // Reposts keep their state, so an unknown sale stays unknown while its next post runs.
    if (m_estado == Estado::Nueva)
        m_estado = Estado::Enviada;
    m_posteando = true;
    // Written before the request leaves: with an approval held, Enviada counts as doubt, so a run
    // that dies here leaves a record that retomar reads as unknown.
    guardar();
    emit changed();
    HeaderList headers;
    headers.append({IdempotencyKey::kHeader, envio.clave});
    ApiResponse r = co_await api->post(envio.url, envio.body, true, headers);
    if (r.outcomeUnknown && self) {
        aplicar(RespuestaVenta::Desconocida);
        // The server may have recorded it: the same key gets its first answer, or records it now.
        qDebug().noquote() << QStringLiteral("[Venta] No se pudo confirmar si la venta quedó registrada: se "
                                             "envía de nuevo con la misma clave.");
        r = co_await api->post(envio.url, envio.body, true, headers);
    }
    if (!self)
        co_return r;
    // Cleared before guardar, which treats the record of a sale left behind as final once no post
    // runs.
    m_posteando = false;
    // `registra` is called on failed answers too and must cope with them. If the first post is
    // lost and the second refused, aplicar keeps the sale unknown.
    aplicar(respuestaVenta(r, registra(r)));
    guardar();
    emit changed();
    co_return r;
}

void VentaEnCurso::noRegistrada() {
    if (m_estado != Estado::Desconocida)
        return;
    // The one way from unknown to refused, since aplicar does not make that step. An approval
    // still held keeps the sale frozen, but its record moves from doubtful to one whose payment
    // can be undone.
    m_estado = Estado::Rechazada;
    guardar();
    emit changed();
}

void VentaEnCurso::dejarEnRegistro() {
    // Set first so guardar closes the record with its ending instead of acknowledging it. With a
    // post still running, the final write is left to postear.
    m_dejada = true;
    guardar(!m_posteando);
}

void VentaEnCurso::apartar() {
    m_apartada = true;
    anotar(QStringLiteral("El cajero apartó la venta con su carrito."));
    dejarEnRegistro();
}

// Works from the present state alone, so it can be called after any change: with neither doubt nor
// money it closes the record, otherwise it updates or creates it.
void VentaEnCurso::guardar(bool final) {
    if (!m_payments)
        return;
    PagosPendientes& store = m_payments->pendientes();
    final = final || (m_dejada && !m_posteando);
    // A first post on its way counts as doubt only when an approval rides on it.
    const bool enDuda = m_estado == Estado::Desconocida || (m_estado == Estado::Enviada && m_aprobado);
    const bool conDinero = m_aprobado && m_estado != Estado::Registrada;
    if (!enDuda && !conDinero) {
        if (m_registro.isEmpty())
            return;
        // Forgetting the id first means that a later approval opens a new record rather than
        // reviving this one.
        const QString id = std::exchange(m_registro, QString());
        // While a screen works on it the cashier sees it there; a record left behind says how it ended.
        if (!m_dejada) {
            store.reconocer(id);
            return;
        }
        store.actualizar(id, [this](PagoPendienteModel& p) {
            p.venta.reset();
            p.enCurso.reset();
            // Recorded is tested before cancelled: a sale whose first approval was undone may
            // still have been recorded afterwards.
            if (m_estado == Estado::Registrada) {
                p.estado = Registro::Registrado;
                p.anotar(QStringLiteral("Venta registrada."));
            } else if (m_anulada) {
                p.estado = Registro::Anulado;
                p.anotar(QStringLiteral("Pago anulado en el terminal."));
            } else {
                p.estado = Registro::SinCobro;
                p.anotar(QStringLiteral("El servidor no registró la venta."));
            }
        });
        return;
    }

    PagoPendienteModel nuevo;
    if (m_aprobado) {
        nuevo = pagoPendienteDe(*m_aprobado, m_origen);
    } else {
        nuevo.terminal = PagoPendienteModel::Terminal::Ninguno;
        nuevo.monto = m_envio ? montoDe(m_envio->body) : 0;
        nuevo.sucursalId = m_sucursalId;
        nuevo.origen = m_origen;
    }
    nuevo.enCurso = comoRegistro();
    if (enDuda) {
        nuevo.estado = Registro::Dudoso;
        nuevo.venta = m_envio;
    } else {
        // A cloud charge can still be cancelled through the server; the others only by hand.
        nuevo.estado =
            nuevo.terminal == PagoPendienteModel::Terminal::Nube ? Registro::PorAnular : Registro::Aprobado;
    }
    const QString nota = enDuda ? kVerifiqueEnHistorial
                                : QStringLiteral("Pago aprobado en el terminal y la venta sin registrar.");
    if (!m_registro.isEmpty()) {
        const bool escrito = store.actualizar(
            m_registro,
            [&](PagoPendienteModel& p) {
                // Compared before the overwrite, so a note is added only on a change of state. A
                // cloud approval starts as PorAnular, posting turns it Dudoso with one note, and
                // saving again in that state adds none.
                const bool otro = p.estado != nuevo.estado;
                nuevo.id = p.id;
                nuevo.creado = p.creado;
                nuevo.acciones = p.acciones;
                p = nuevo;
                if (otro)
                    p.anotar(nota);
            },
            final);
        if (escrito)
            return;
        // Acknowledged meanwhile: it is written again, since it still holds money or doubt.
    }
    nuevo.anotar(nota);
    m_registro = store.registrar(std::move(nuevo));
    // An update that changes nothing, made to pass on the final mark, which registrar is not
    // given.
    if (final && !m_registro.isEmpty())
        store.actualizar(m_registro, [](PagoPendienteModel&) {});
}

} // namespace orvia
