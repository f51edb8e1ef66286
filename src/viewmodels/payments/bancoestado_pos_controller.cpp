/*
 * Takes one card payment through a serial terminal and keeps the dialog, the server and the
 * pending-payment record in step with how it ended. start() launches a coroutine that opens the
 * server's charge, sends the sale to the terminal, reports the answer and then moves the phase on.
 * The button and abandonar() run while that coroutine is suspended and steer it through m_detener
 * and m_abandono, shared objects that survive this one. After its waits the coroutine therefore
 * looks again at them, at its QPointer or at the phase before going on.
 */
#include "viewmodels/payments/bancoestado_pos_controller.h"

#include "core/utils/app_formatters.h"
#include "data/services/pagos_pendientes.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace orvia {

namespace {

// Serves approved and declined answers alike, since aprobado is copied from the answer.
BancoEstadoConfirmacion confirmacionDe(const BancoEstadoSaleResult& r,
                                       const std::optional<QString>& traceId) {
    BancoEstadoConfirmacion c;
    c.codigoAutorizacion = r.codigoAutorizacion;
    c.tipoTarjeta = r.tipoTarjeta;
    c.aprobado = r.aprobada;
    c.ultimos4 = r.ultimos4;
    c.numeroOperacion = r.numeroOperacion;
    c.codigoRespuesta = r.codigoRespuesta;
    c.traceId = traceId;
    c.voucher = r.voucher;
    return c;
}

// For charges that end with no terminal answer to copy: the trace id is the one field filled in,
// and the rest keep their defaults.
BancoEstadoConfirmacion noAprobada(const std::optional<QString>& traceId) {
    BancoEstadoConfirmacion c;
    c.traceId = traceId;
    return c;
}

// Sets the record's final state from a real answer. A decline with an empty message is noted as
// "rechazado".
void anotarRespuesta(PagoPendienteModel& p, const BancoEstadoSaleResult& r) {
    if (r.aprobada) {
        p.estado = PagoPendienteModel::Estado::Aprobado;
        p.codigoAutorizacion = r.codigoAutorizacion;
        p.operacion = r.numeroOperacion;
        p.anotar(
            QStringLiteral("El terminal aprobó el pago") +
            (r.codigoAutorizacion ? QStringLiteral(" (código ") + *r.codigoAutorizacion + u')' : QString()) +
            QStringLiteral(" y la venta no quedó registrada."));
    } else {
        p.estado = PagoPendienteModel::Estado::SinCobro;
        p.anotar(QStringLiteral("El terminal no aprobó el cobro: ") +
                 (r.mensaje.isEmpty() ? QStringLiteral("rechazado") : r.mensaje) + u'.');
    }
}

} // namespace

// The amount is rounded once here, so the server's charge, the terminal and any record carry the
// same whole pesos: 1990.5 becomes 1991.
BancoEstadoPosController::BancoEstadoPosController(PaymentService* payments, qint64 sucursalId, double monto,
                                                   QString puerto, int baudRate, Timings timings,
                                                   QObject* parent)
    : QObject(parent), m_payments(payments), m_sucursalId(sucursalId), m_monto(double(montoTerminal(monto))),
      m_puerto(std::move(puerto)), m_baudRate(baudRate), m_timings(timings) {}

qint64 BancoEstadoPosController::montoTerminal(double monto) {
    return AppFormatters::roundPesos(monto);
}

// Keeps the last six digits of the time without padding, so 1700000001234 gives "TICK1234".
QString BancoEstadoPosController::ticketPara(qint64 msDesde1970) {
    return QStringLiteral("TICK") + QString::number(msDesde1970 % 1000000);
}

// Marks the result as approved without looking at r.aprobada, so callers must have checked it
// first. With no card type, medioPago reads "TARJETA / BANCOESTADO (POS)".
PaymentStatusResult BancoEstadoPosController::resultadoAprobado(const BancoEstadoSaleResult& r) {
    PaymentStatusResult s;
    s.success = true;
    s.isApproved = true;
    s.codigoRespuesta = r.codigoRespuesta;
    s.glosaRespuesta = r.mensaje;
    s.codigoAutorizacion = r.codigoAutorizacion;
    s.ultimosDigitos = r.ultimos4;
    s.numeroOperacion = r.numeroOperacion;
    s.voucher = r.voucher;
    s.medioPago =
        QStringLiteral("TARJETA / BANCOESTADO (%1)").arg(r.tipoTarjeta.value_or(QStringLiteral("POS")));
    return s;
}

// Without an error text the result counts as a cancellation, as when the button closes a charge
// the terminal was not yet asked for.
PaymentStatusResult BancoEstadoPosController::resultadoNoAprobado(const std::optional<QString>& error) {
    return PaymentStatusResult::failure(error.value_or(BancoEstadoSerialService::kCancelada));
}

QString BancoEstadoPosController::botonTexto() const {
    if (m_cancelacionPendiente)
        return kEsperandoTerminal;
    switch (m_phase) {
    case Phase::Processing:
        return QStringLiteral("Cancelar Cobro");
    case Phase::Approved:
        return QStringLiteral("Listo");
    case Phase::Failed:
    case Phase::Closed:
        break;
    }
    return QStringLiteral("Cerrar");
}

// An approval wins over everything else. A decline is answered from its own message while the
// server is still being told of it, because m_error is set only after that report.
PaymentStatusResult BancoEstadoPosController::resultado() const {
    if (m_respuesta && m_respuesta->aprobada)
        return resultadoAprobado(*m_respuesta);
    if (m_respuesta && !m_error)
        return resultadoNoAprobado(m_respuesta->mensaje);
    return resultadoNoAprobado(m_error);
}

void BancoEstadoPosController::start() {
    if (m_started)
        return;
    m_started = true;
    // A QCoro task starts running at once and goes on after its Task object is dropped, so nothing
    // here has to hold it.
    auto task = _ejecutarCobroSerial();
    Q_UNUSED(task);
}

void BancoEstadoPosController::pulsarBoton() {
    if (m_phase == Phase::Closed)
        return;
    // Once an answer is kept the phase can still be Processing while the server is told; the
    // button then closes with that answer instead of cancelling.
    if (m_phase == Phase::Processing && !m_respuesta) {
        if (m_terminalTieneVenta) {
            // The terminal may still take the card: stay for its answer.
            if (!m_cancelacionPendiente) {
                m_cancelacionPendiente = true;
                qDebug().noquote()
                    << "BancoEstado: cancelación solicitada; se espera la respuesta del terminal.";
                emit changed();
            }
            return;
        }
        // Not asked to charge yet: the sale stops before its request.
        *m_detener = true;
    }
    close(resultado());
}

BancoEstadoPosController::~BancoEstadoPosController() {
    m_closed.complete(true);
}

void BancoEstadoPosController::abandonar() {
    if (m_phase == Phase::Closed)
        return;
    // Set before the coroutine can resume, so that it writes to the record instead of reporting to
    // the server.
    m_abandono->hecho = true;
    if (!m_terminalTieneVenta)
        *m_detener = true;
    const bool aprobada = m_respuesta && m_respuesta->aprobada;
    const bool enCurso = m_started && m_phase == Phase::Processing && !m_respuesta;
    const bool esperando = enCurso && m_terminalTieneVenta;
    // Stopped before the terminal was asked: the record keeps the server's charge left open.
    const bool sinPedir = enCurso && !m_terminalTieneVenta;
    // A declined or failed charge leaves no record; an approval does, even during the pause that
    // shows it.
    if (m_payments && (aprobada || enCurso)) {
        PagoPendienteModel p;
        p.terminal = PagoPendienteModel::Terminal::Serial;
        p.gateway = gateway::kBancoEstadoPos;
        p.monto = double(montoTerminal(m_monto));
        p.sucursalId = m_sucursalId;
        // Still empty if the server has not answered yet; anotarAbandono fills it in later.
        p.traceId = m_traceId;
        p.origen = origen;
        if (aprobada) {
            p.anotar(QStringLiteral("Sesión cerrada con el pago aprobado en el terminal."));
            anotarRespuesta(p, *m_respuesta);
        } else if (esperando) {
            p.estado = PagoPendienteModel::Estado::EnCurso;
            p.anotar(QStringLiteral("Sesión cerrada con el cobro en el terminal; se espera su respuesta."));
        } else if (sinPedir) {
            p.estado = PagoPendienteModel::Estado::EnCurso;
            p.anotar(QStringLiteral("Sesión cerrada antes de pedir el cobro al terminal."));
        }
        PagosPendientes& pendientes = m_payments->pendientes();
        const QString id = pendientes.registrar(p);
        if (aprobada) {
            // The record of an approval is complete and this edit alters no field. It needs no
            // link in m_abandono, because an answer is kept only after the coroutine's last look
            // there.
            pendientes.actualizar(id, [](PagoPendienteModel&) {});
        } else {
            // Lets the coroutine find the record and write the sale's end once this object is
            // gone.
            m_abandono->pendientes = &pendientes;
            m_abandono->id = id;
        }
    }
    // Closes without emitting signals, unlike close(), as the dialog has already gone.
    m_phase = Phase::Closed;
    m_closed.complete(true);
}

void BancoEstadoPosController::close(const PaymentStatusResult& result) {
    if (m_phase == Phase::Closed)
        return;
    // Changed before the signals go out, so a second close, from a slot or from the coroutine
    // after its pause, returns at the test above.
    m_phase = Phase::Closed;
    m_closed.complete(true);
    emit changed();
    emit closeRequested(result);
}

void BancoEstadoPosController::setStatus(const QString& text) {
    // Late progress texts from the terminal must not overwrite the final status.
    if (m_phase != Phase::Processing)
        return;
    m_status = text;
    emit changed();
}

// The sale as the terminal is asked for it; what it reports reaches this object while it lives.
BancoEstadoSerialService::Venta BancoEstadoPosController::ventaParaTerminal() {
    QPointer self(this);
    const std::shared_ptr<bool> detener = m_detener;
    BancoEstadoSerialService::Venta venta;
    venta.puerto = m_puerto;
    venta.baudRate = m_baudRate;
    venta.monto = montoTerminal(m_monto);
    venta.ticket = ticketPara(clock ? clock() : QDateTime::currentMSecsSinceEpoch());
    venta.onEstado = [self](const QString& text) {
        if (self)
            self->setStatus(text);
    };
    // Reads the shared flag rather than a member, so a stop still reaches the sale after this
    // object is destroyed.
    venta.cancelada = [detener] { return *detener; };
    venta.onSolicitudEnviada = [self] {
        if (!self)
            return;
        // From here pulsarBoton() waits for the answer instead of stopping the sale.
        self->m_terminalTieneVenta = true;
        emit self->changed();
    };
    return venta;
}

// The terminal gave no sale back; a cancel the cashier asked for is no failure to show.
void BancoEstadoPosController::falloSinRespuesta(const BancoEstadoError& error) {
    if (error.kind() == BancoEstadoError::Kind::Cancelled || m_phase == Phase::Closed)
        return;
    m_phase = Phase::Failed;
    // Must be set before the close below, which takes its result from it.
    m_error = error.message();
    m_status = kErrorCobro;
    emit changed();
    // The cashier had asked to cancel: nothing left to wait for.
    if (m_cancelacionPendiente)
        close(resultado());
}

// Writes into its pending-payment record how the sale of a charge left behind by the session ended.
void BancoEstadoPosController::anotarAbandono(const Abandono& abandono, const std::optional<QString>& traceId,
                                              const std::optional<BancoEstadoSaleResult>& respuesta,
                                              const std::optional<BancoEstadoError>& error) {
    if (!abandono.pendientes)
        return;
    abandono.pendientes->actualizar(abandono.id, [&](PagoPendienteModel& p) {
        // An empty id leaves the one already recorded in place.
        if (traceId)
            p.traceId = traceId;
        if (respuesta) {
            anotarRespuesta(p, *respuesta);
        } else if (!error || error->kind() == BancoEstadoError::Kind::Cancelled) {
            // No error means the charge stopped before the terminal was called; Cancelled means
            // the serial service stopped it. With trace id T1 the note adds that charge T1 stayed
            // open on the server.
            p.estado = PagoPendienteModel::Estado::SinCobro;
            p.anotar(QStringLiteral("El terminal no recibió el cobro.") +
                     (p.traceId ? QStringLiteral(" El cobro ") + *p.traceId +
                                      QStringLiteral(" quedó abierto en el servidor.")
                                : QString()));
        } else {
            // Other errors do not tell whether the card was charged, so the record is neither paid
            // nor unpaid.
            p.estado = PagoPendienteModel::Estado::Dudoso;
            p.anotar(QStringLiteral("El terminal no respondió: ") + error->message());
        }
    });
}

QCoro::Task<> BancoEstadoPosController::_ejecutarCobroSerial() {
    // Everything the charge needs after this object may be gone is copied here: a closed dialog
    // does not stop the sale, and the server still hears how it ended.
    QPointer self(this);
    PaymentService* payments = m_payments;
    const std::shared_ptr<bool> detener = m_detener;
    const BancoEstadoSerialService::Timings serialTimings = m_timings.serial;
    const int closeAfterApprovalMs = m_timings.closeAfterApprovalMs;

    // Built before the first co_await, because it reads members that may be gone after it.
    BancoEstadoSerialService::Venta venta = ventaParaTerminal();
    const std::shared_ptr<Abandono> abandono = m_abandono;

    // The server's charge; without it the terminal charges all the same.
    const PaymentInitResult init =
        co_await payments->iniciarCobro(gateway::kBancoEstadoPos, m_sucursalId, m_monto, std::nullopt);
    const std::optional<QString> traceId = init.success ? init.traceId : std::nullopt;
    if (self)
        self->m_traceId = traceId;
    // Raised while the server was opening the charge, by the button or by abandonar(); hecho tells
    // which.
    if (*detener) {
        if (abandono->hecho) {
            // The session that could report it is gone: the record keeps the charge.
            anotarAbandono(*abandono, traceId, std::nullopt, std::nullopt);
            co_return;
        }
        // Cancelled before the terminal was asked: the server's charge ends unpaid.
        if (traceId)
            co_await payments->confirmarBancoEstado(noAprobada(traceId));
        co_return;
    }

    std::optional<BancoEstadoSaleResult> respuesta;
    // C++ allows no co_await inside a catch block, so the error is stored and dealt with after it.
    std::optional<BancoEstadoError> error;
    try {
        respuesta = co_await BancoEstadoSerialService::procesarVenta(std::move(venta), serialTimings);
    } catch (const BancoEstadoError& e) {
        error = e;
    }

    if (abandono->hecho) {
        // Left behind by the session: the record says how it ended; the server hears it from no one
        // without a session.
        anotarAbandono(*abandono, traceId, respuesta, error);
        co_return;
    }

    // An empty answer means the catch ran, so error holds a value here.
    if (!respuesta) {
        if (self)
            self->falloSinRespuesta(*error);
        // No sale on the terminal: the server's charge ends unpaid.
        if (traceId)
            co_await payments->confirmarBancoEstado(noAprobada(traceId));
        co_return;
    }

    // Kept at once: from here the button closes with this answer.
    if (self)
        self->m_respuesta = respuesta;
    // Sent for declines too, and even without a trace id, since the terminal may have charged
    // without the server's charge.
    co_await payments->confirmarBancoEstado(confirmacionDe(*respuesta, traceId));
    // The button may have closed the dialog with this answer during the report; changing the phase
    // now would reopen a finished charge.
    if (!self || self->m_phase == Phase::Closed)
        co_return;

    if (!respuesta->aprobada) {
        self->m_phase = Phase::Failed;
        self->m_error = respuesta->mensaje;
        self->m_status = kNoRealizado;
        emit self->changed();
        // A cashier who had asked to cancel is not made to press the button again after a decline.
        if (self->m_cancelacionPendiente)
            self->close(self->resultado());
        co_return;
    }
    self->m_phase = Phase::Approved;
    // The approval overrides the cancel request; left set, it would keep the button disabled and
    // hide "Listo".
    self->m_cancelacionPendiente = false;
    self->m_status = kAprobada;
    emit self->changed();
    // A pause with the approval on screen; "Listo" or the dialog going ends it sooner.
    const Completion<bool> closed = self->m_closed;
    // A negative pause counts as zero. With self as context the timer dies with this object, and
    // the destructor then completes the wait.
    QTimer::singleShot(std::max(closeAfterApprovalMs, 0), self, [closed] { closed.complete(true); });
    co_await closed;
    if (self)
        self->close(resultadoAprobado(*respuesta));
}

} // namespace orvia
