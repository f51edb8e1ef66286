/*
 * Keeps a stored list of payments left without a registered sale and works each one towards an
 * outcome. A doubtful sale is posted again with its original key; a cloud charge without a sale is
 * cancelled, or its state is queried if that fails. Changes follow one path: read the list, alter
 * a record, write the whole list back, emit changed. reanudar starts the session's pass, sales
 * before charges, and final updates made later in the session start the same steps directly.
 * In-memory sets note which records are in use or have a request under way.
 */
#include "data/services/pagos_pendientes.h"

#include "core/utils/error_text.h"
#include "data/services/api_service.h"
#include "data/services/idempotency_key.h"
#include "data/services/payment_service.h"
#include "data/services/respuesta_venta.h"
#include "data/services/storage_service.h"

#include <QDebug>
#include <QPointer>
#include <QUuid>

namespace orvia {

namespace {

const char* const kPendientesTag = "[Pagos pendientes]";

using Estado = PagoPendienteModel::Estado;

// Only a successful query that names a rejected or cancelled charge proves there was no payment; a
// failed query or any other state leaves the matter open.
bool finalSinPago(const PaymentStatusResult& r) {
    const std::optional<EstadoCobroNube> e = r.estadoCobro();
    return r.success && !r.isApproved && (e == EstadoCobroNube::Rechazado || e == EstadoCobroNube::Cancelado);
}

// A sale posted again with its key and answered as recorded: its answer names the sale or says
// "success". Nothing else settles a sale whose outcome was unknown.
bool registraVenta(const ApiResponse& r) {
    if (!r.success || !r.data || !r.data->is_object())
        return false;
    if (json::find(*r.data, "venta_id") || json::find(*r.data, "venta"))
        return true;
    const Json* s = json::find(*r.data, "success");
    // Only a real boolean true counts: 1 or the text "true" does not settle the sale.
    return s && s->is_boolean() && s->get<bool>();
}

} // namespace

// payments may be null, in which case resending and cancelling do nothing; storage is used without
// a check and must be given.
PagosPendientes::PagosPendientes(StorageService* storage, PaymentService* payments, QObject* parent)
    : QObject(parent), m_storage(storage), m_payments(payments) {}

QList<PagoPendienteModel> PagosPendientes::lista() const {
    return m_storage->pagosPendientes();
}

QString PagosPendientes::apartados() const {
    return m_storage->pagosPendientesApartados();
}

void PagosPendientes::reconocerApartados() {
    m_storage->olvidarPagosPendientesApartados();
    emit changed();
}

// Replaces the whole stored list. Callers must read, change and write without a co_await in
// between, or a change made meanwhile would be overwritten. Storage errors are caught by the
// callers.
void PagosPendientes::escribir(const QList<PagoPendienteModel>& pagos) {
    m_storage->savePagosPendientes(pagos);
}

// Answers the new id, replacing whatever id the record came with, or an empty text when it could
// not be stored. actualizar refuses an empty id, so a caller may pass the result on unchecked.
QString PagosPendientes::registrar(PagoPendienteModel pago) {
    pago.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!pago.creado.isValid())
        pago.creado = QDateTime::currentDateTime();
    // Logged before the write, so the log holds the payment and its actions even if storage fails.
    qWarning().noquote() << kPendientesTag << "Pago sin venta registrada:" << pago.titulo() << "|"
                         << pago.acciones.join(QStringLiteral("; "));
    try {
        QList<PagoPendienteModel> pagos = lista();
        pagos.append(pago);
        escribir(pagos);
    } catch (const std::exception& e) {
        qWarning().noquote() << kPendientesTag << "No se pudo guardar el pago pendiente:" << whatText(e);
        return QString();
    }
    // Left behind by a session that ended: its cloud charge waits for the next login.
    m_sesion = false;
    // The record now belongs to the flow that registered it, until that flow makes its final
    // update.
    m_vivos.insert(pago.id);
    emit changed();
    return pago.id;
}

// Runs cambio on the stored record and saves it; true means the record was found and written.
// cambio is called before this returns, so it may capture the caller's locals by reference.
bool PagosPendientes::actualizar(const QString& id, const std::function<void(PagoPendienteModel&)>& cambio,
                                 bool final) {
    if (id.isEmpty())
        return false;
    // Released before anything can fail, so a missing record or a failed write does not leave it
    // marked as in use.
    if (final)
        m_vivos.remove(id);
    std::optional<PagoPendienteModel> cambiado;
    try {
        QList<PagoPendienteModel> pagos = lista();
        for (PagoPendienteModel& p : pagos)
            if (p.id == id) {
                cambio(p);
                cambiado = p;
            }
        // The cashier may have acknowledged the record away while a request ran. changed is still
        // emitted, because the in-memory marks may differ even though the list does not.
        if (!cambiado) {
            emit changed();
            return false;
        }
        escribir(pagos);
    } catch (const std::exception& e) {
        qWarning().noquote() << kPendientesTag << "No se pudo guardar el pago pendiente:" << whatText(e);
        return false;
    }
    // value() answers an empty text for an index out of range, so a record without actions is
    // logged without trouble.
    qWarning().noquote() << kPendientesTag << cambiado->titulo() << "|"
                         << cambiado->acciones.value(cambiado->acciones.size() - 1);
    emit changed();
    // During a session the final update goes straight on to the next step; otherwise the record
    // waits for reanudar. A pending sale comes first, since its charge must not be cancelled while
    // the sale may exist. The task object may be dropped: a QCoro task starts at once and runs on
    // without it.
    if (final && m_sesion && cambiado->venta) {
        auto t = confirmarVenta(id);
        Q_UNUSED(t);
    } else if (final && m_sesion && cambiado->estado == Estado::PorAnular) {
        auto t = anularCobro(id);
        Q_UNUSED(t);
    }
    return true;
}

// Marks the record as in use again, in memory only; the stored record is untouched.
void PagosPendientes::retomar(const QString& id) {
    m_vivos.insert(id);
    emit changed();
}

// Deletes the record whatever its state, so neither pass of reanudar will find it again. An
// unknown id changes nothing and emits nothing.
void PagosPendientes::reconocer(const QString& id) {
    try {
        QList<PagoPendienteModel> pagos = lista();
        const qsizetype antes = pagos.size();
        pagos.removeIf([&id](const PagoPendienteModel& p) { return p.id == id; });
        if (pagos.size() == antes)
            return;
        escribir(pagos);
    } catch (const std::exception& e) {
        qWarning().noquote() << kPendientesTag << "No se pudo guardar el pago pendiente:" << whatText(e);
        return;
    }
    qWarning().noquote() << kPendientesTag << "El cajero tomó conocimiento del pago pendiente" << id;
    emit changed();
}

// True only for a stored record that still holds a sale and has nothing under way; the two cashier
// decisions below depend on it.
bool PagosPendientes::ventaDudosaLibre(const QString& id) const {
    if (enTramite(id))
        return false;
    bool dudosa = false;
    for (const PagoPendienteModel& p : lista())
        dudosa = dudosa || (p.id == id && p.venta);
    return dudosa;
}

bool PagosPendientes::ventaNoRegistrada(const QString& id) {
    if (!ventaDudosaLibre(id))
        return false;
    const bool escrito = actualizar(
        id,
        [](PagoPendienteModel& p) {
            // The store settles it from here: no cart or order takes it up again as a sale.
            p.venta.reset();
            p.enCurso.reset();
            // Only a cloud charge can be cancelled from here, so it becomes PorAnular. With no
            // terminal there was no charge, and with any other terminal the payment stands as
            // approved.
            p.estado = p.terminal == PagoPendienteModel::Terminal::Nube      ? Estado::PorAnular
                       : p.terminal == PagoPendienteModel::Terminal::Ninguno ? Estado::SinCobro
                                                                             : Estado::Aprobado;
            p.anotar(QStringLiteral("El cajero verificó en el historial que la venta no quedó registrada."));
        },
        false);
    // Only after the write, because anularCobro reads the record back from storage. It returns at
    // once unless the state is PorAnular, so calling it for the other two outcomes is harmless.
    if (escrito) {
        auto t = anularCobro(id);
        Q_UNUSED(t);
    }
    return escrito;
}

// True means the resend was started, not that the sale is confirmed; the outcome shows up in the
// record, announced by changed.
bool PagosPendientes::reenviar(const QString& id) {
    if (!m_payments || !m_payments->api() || !ventaDudosaLibre(id))
        return false;
    auto t = confirmarVenta(id);
    Q_UNUSED(t);
    return true;
}

QCoro::Task<> PagosPendientes::reanudar() {
    const OwnedWork::Hold hold = m_work.hold();
    m_sesion = true;
    // This object can be destroyed during any co_await below, so self is tested before members are
    // touched again.
    QPointer self(this);
    // The sales first: a charge is never cancelled while its sale may be recorded.
    QList<QString> porConfirmar;
    // Ids are collected first because each confirmation rewrites the list; confirmarVenta then
    // looks its record up afresh.
    for (const PagoPendienteModel& p : lista())
        if (p.venta && !enTramite(p.id))
            porConfirmar.append(p.id);
    for (const QString& id : porConfirmar) {
        co_await confirmarVenta(id);
        if (!self || hold.stopRequested())
            co_return;
    }
    // Read again after the confirmations: a sale still unconfirmed keeps its venta and is skipped
    // here, so its charge is left alone.
    QList<QString> abiertos;
    for (const PagoPendienteModel& p : lista())
        if (p.estado == Estado::PorAnular && !p.venta && !enTramite(p.id))
            abiertos.append(p.id);
    for (const QString& id : abiertos) {
        co_await anularCobro(id);
        if (!self || hold.stopRequested())
            co_return;
    }
}

// The id is taken by value so that it survives the suspension. The conditions are checked again
// here because time may have passed since the caller chose the record.
QCoro::Task<> PagosPendientes::confirmarVenta(QString id) {
    const OwnedWork::Hold hold = m_work.hold();
    if (hold.stopRequested() || enTramite(id) || !m_payments || !m_payments->api())
        co_return;
    std::optional<VentaPorConfirmar> venta;
    for (const PagoPendienteModel& p : lista())
        if (p.id == id)
            venta = p.venta;
    if (!venta)
        co_return;
    QPointer self(this);
    m_confirmando.insert(id);
    emit changed();
    qWarning().noquote() << kPendientesTag << "Verificando la venta con su clave" << venta->clave;
    // Key, address and body go out exactly as stored. With the same key a server that remembers
    // the request can answer with the recorded sale instead of creating a second one.
    HeaderList headers;
    headers.append({IdempotencyKey::kHeader, venta->clave});
    const ApiResponse r = co_await m_payments->api()->post(venta->url, venta->body, true, std::move(headers));
    // Closing: an answer cut short by the close settles nothing; the record is posted again next time.
    if (!self || hold.stopRequested())
        co_return;
    m_confirmando.remove(id);
    const bool registrada = respuestaVenta(r, registraVenta(r)) == RespuestaVenta::Registrada;
    // A refusal, a 401, a 5xx, no answer, a server that no longer knows the key: the sale may still
    // be recorded, so nothing is cancelled; the cashier settles it from the sales history.
    actualizar(
        id,
        [&](PagoPendienteModel& p) {
            // venta and estado stay as they were, so the next reanudar or a manual resend can try
            // again. The period is added only if missing: an error ending in "." does not get two.
            if (!registrada) {
                QString nota = QStringLiteral("No se pudo confirmar si la venta quedó registrada");
                if (r.error)
                    nota += QStringLiteral(": ") + *r.error;
                p.anotar(nota.endsWith(u'.') ? nota : nota + u'.');
                return;
            }
            // Without venta and no longer PorAnular, the record is out of reach of both passes of
            // reanudar. The id is quoted only if the answer carries a readable one.
            p.venta.reset();
            p.estado = Estado::Registrado;
            const std::optional<qint64> ventaId =
                r.data ? json::optWhole(*r.data, {"venta_id"}) : std::nullopt;
            p.anotar(ventaId ? QStringLiteral("La venta quedó registrada (id ") + QString::number(*ventaId) +
                                   QStringLiteral(").")
                             : QStringLiteral("La venta quedó registrada."));
        },
        false);
}

QCoro::Task<> PagosPendientes::anularCobro(QString id) {
    const OwnedWork::Hold hold = m_work.hold();
    if (hold.stopRequested() || enTramite(id) || !m_payments)
        co_return;
    std::optional<PagoPendienteModel> pago;
    for (const PagoPendienteModel& p : lista())
        if (p.id == id)
            pago = p;
    if (!pago || pago->estado != Estado::PorAnular)
        co_return;
    // Without a trace id the charge can be neither cancelled nor queried. Dudoso takes it out of
    // the automatic pass, which picks up only PorAnular.
    if (!pago->traceId) {
        actualizar(id, [](PagoPendienteModel& p) {
            p.estado = Estado::Dudoso;
            p.anotar(QStringLiteral("El cobro no tiene identificador: no se pudo anular."));
        });
        co_return;
    }
    QPointer self(this);
    m_anulando.insert(id);
    emit changed();
    const PaymentCancelResult cancel =
        co_await m_payments->cancelarCobro(*pago->traceId, pago->gateway, pago->sucursalId, pago->terminalId);
    if (!self || hold.stopRequested())
        co_return;
    // Not cancelled: the charge's state says whether it ended without payment or was paid meanwhile.
    std::optional<PaymentStatusResult> estado;
    // Queried only after a failed cancellation, so estado is empty when the cancellation worked.
    // This is a second suspension, hence the second check of self.
    if (!cancel.success) {
        estado = co_await m_payments->consultarEstado(*pago->traceId);
        if (!self || hold.stopRequested())
            co_return;
    }
    m_anulando.remove(id);
    // The order matters: a successful cancellation decides alone, then proof of payment, then
    // proof of none. Whatever remains, including a failed query, becomes Dudoso.
    actualizar(id, [&](PagoPendienteModel& p) {
        if (cancel.success) {
            p.estado = Estado::Anulado;
            p.anotar(QStringLiteral("Cobro anulado en el terminal al iniciar sesión."));
        } else if (estado && estado->success && estado->isApproved) {
            p.estado = Estado::Aprobado;
            // A code already stored is kept when the answer brings none.
            if (estado->codigoAutorizacion)
                p.codigoAutorizacion = estado->codigoAutorizacion;
            p.anotar(QStringLiteral("El cobro quedó pagado en el terminal (") +
                     estado->estado.value_or(QString()) + QStringLiteral("): no se anuló."));
        } else if (estado && finalSinPago(*estado)) {
            p.estado = Estado::SinCobro;
            p.anotar(QStringLiteral("El cobro terminó sin pago (") + estado->estado.value_or(QString()) +
                     QStringLiteral(")."));
        } else {
            p.estado = Estado::Dudoso;
            // The service's own error is added only if it says more than the general text, which
            // would otherwise appear twice.
            QString nota = PaymentService::kErrorCancelar;
            if (cancel.error && *cancel.error != nota)
                nota += u' ' + *cancel.error;
            p.anotar(nota);
        }
    });
}

} // namespace orvia
