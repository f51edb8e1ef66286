/*
 * Runs a card charge on a cloud terminal: asks the payment service to start it, polls its state
 * and ends in approval, failure or cancellation. m_phase says which step is current, and code
 * resuming after a wait checks it again, because the cashier, the timers or the end of the session
 * may have moved it meanwhile. A poll is armed only after the previous answer was handled, while a
 * separate tick counts towards giving up. Timeout, manual cancel, close and retry pass an existing
 * charge through _cancelarYLeer, which reads the state after cancelling, so a payment that got
 * through is approved rather than lost. QPointer guards cover the controller being destroyed
 * during a wait.
 */
#include "viewmodels/payments/transbank_c2c_controller.h"

#include "core/utils/app_formatters.h"
#include "data/services/pagos_pendientes.h"

#include <QCoroTimer>
#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace orvia {

namespace {
// All three must agree: the query worked, the approval flag is set and the state counts as paid. A
// failed query therefore never approves a sale.
bool isPaid(const PaymentStatusResult& r) {
    return r.success && r.isApproved && esPagado(r.estadoCobro());
}

// A failed query is not final whatever state it carries, so the callers go on treating the charge
// as open.
bool isFinal(const PaymentStatusResult& r) {
    return r.success && esFinal(r.estadoCobro());
}
} // namespace

TransbankC2CController::Look TransbankC2CController::lookOf(const QString& id) {
    const PaymentGateway& g = gateway::filaNube(id);
    const PaymentGateway::TextosNube& t = g.nube;
    return {.title = t.titulo,
            .brand = QColor::fromRgba(g.marca),
            .icon = g.icono,
            .starting = t.iniciando,
            .started = t.iniciado,
            .deviceWaiting = t.esperandoEquipo,
            .cancelButton = t.botonCancelar,
            .cancelling = t.cancelando,
            .hint = t.ayuda,
            .giveUpText = t.tiempoAgotado};
}

TransbankC2CController::TransbankC2CController(PaymentService* service, QString gatewayId, qint64 sucursalId,
                                               double monto, std::optional<QString> terminalId,
                                               Timings timings, QObject* parent)
    : QObject(parent), m_service(service), m_gateway(std::move(gatewayId)),
      m_fila(gateway::filaNube(m_gateway)), m_sucursalId(sucursalId),
      m_monto(double(AppFormatters::roundPesos(monto))), m_timings(timings), m_look(lookOf(m_gateway)),
      m_status(m_look.starting), m_inputTerminalId(terminalId), m_terminalId(std::move(terminalId)),
      m_pollTimer(new QTimer(this)), m_tickTimer(new QTimer(this)) {
    // Single shot, so a slow answer cannot let queries pile up: scheduleNextPoll arms it again
    // once an answer has been handled.
    m_pollTimer->setSingleShot(true);
    m_tickTimer->setInterval(m_timings.tickMs);
    // A QCoro task starts running at once and goes on after its Task object is dropped, so
    // discarding it here does not stop the poll.
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        auto t = poll();
        Q_UNUSED(t);
    });
    connect(m_tickTimer, &QTimer::timeout, this, &TransbankC2CController::tick);
}

int TransbankC2CController::giveUpSeconds() const {
    return m_fila.esperaLarga ? m_timings.giveUpSecondsGetnet : m_timings.giveUpSeconds;
}

void TransbankC2CController::start() {
    auto t = _iniciarFlujoCobro();
    Q_UNUSED(t);
}

// Builds the error text from the terminal's answer. A code "05" with gloss "Sin fondos" gives "Sin
// fondos (Cód: 05)", and an empty code gives "(Cód: -)".
QString TransbankC2CController::_formatearError(const QString& gatewayId, const PaymentStatusResult& r,
                                                const QString& fallback) {
    const QString code = r.codigoRespuesta.value_or(QString()).trimmed();
    const QString gloss = r.glosaRespuesta.value_or(QString()).trimmed();
    // Tested before the empty gloss check, so on gateways with this flag a bare code 01 still
    // tells the cashier to use another card instead of showing the fallback.
    if (gateway::filaNube(gatewayId).codigo01OtraTarjeta &&
        (code == QStringLiteral("01") || code == QStringLiteral("1") ||
         gloss.toUpper().contains(QStringLiteral("PEDIR AUTORIZACION")) ||
         gloss.contains(QStringLiteral("(01)"))))
        return QStringLiteral("Utilizar otra tarjeta.");
    // Without a gloss the code is dropped too, and the caller's fallback stands alone.
    if (gloss.isEmpty())
        return fallback;
    return gloss + QStringLiteral(" (Cód: ") + (code.isEmpty() ? QStringLiteral("-") : code) + u')';
}

QCoro::Task<> TransbankC2CController::_iniciarFlujoCobro() {
    // Numbers this attempt. The start and poll coroutines keep a copy and compare it after
    // waiting, so an answer to an earlier attempt cannot change a newer one.
    const int charge = ++m_charge;
    m_phase = Phase::Starting;
    m_error.reset();
    m_traceId.reset();
    m_lateApproval.reset();
    m_cancelDuringStart = false;
    m_elapsed = 0;
    m_status = m_look.starting;
    emit changed();

    QPointer self(this);
    const PaymentInitResult r =
        co_await m_service->iniciarCobro(m_gateway, m_sucursalId, m_monto, m_inputTerminalId);
    // Must come before the Closed test below: abandonar() has already set Closed, and returning
    // there would leave the record unfinished and this object, which has no parent by then,
    // undeleted.
    if (self && m_abandonado && charge == m_charge) {
        // The session ended while the start ran: its answer names the charge to cancel later.
        const bool iniciado = r.success && r.traceId && !r.traceId->isEmpty();
        if (m_registro)
            m_registro->actualizar(m_pendiente, [&](PagoPendienteModel& p) {
                if (iniciado) {
                    p.estado = PagoPendienteModel::Estado::PorAnular;
                    p.traceId = r.traceId;
                    p.terminalId = r.terminalId ? r.terminalId : m_terminalId;
                    p.anotar(QStringLiteral("Cobro iniciado en el terminal: se anula al iniciar sesión."));
                } else {
                    p.estado = PagoPendienteModel::Estado::SinCobro;
                    p.anotar(QStringLiteral("El cobro no llegó a iniciarse."));
                }
            });
        deleteLater();
        co_return;
    }
    if (!self || charge != m_charge || m_phase == Phase::Closed)
        co_return;
    // A success without a trace id counts as not started, since such a charge could be neither
    // polled nor cancelled.
    const bool started = r.success && r.traceId && !r.traceId->isEmpty();
    if (started) {
        m_traceId = r.traceId;
        // The terminal named by the server replaces the one passed in, so later cancels go to the
        // terminal that holds the charge.
        if (r.terminalId)
            m_terminalId = r.terminalId;
    }
    if (m_cancelDuringStart) {
        // The cashier cancelled while the start ran: the charge it made is cancelled now.
        if (started) {
            const QString trace = *m_traceId;
            const Cancelacion c = co_await _cancelarYLeer(trace, AfterCancel::Close);
            // Stop means an approval is already being shown or the controller is gone; Unconfirmed
            // keeps the dialog open and polling. Closing here would hide either outcome.
            if (c == Cancelacion::Stop || c == Cancelacion::Unconfirmed)
                co_return;
        }
        finish();
        co_return;
    }
    if (!started) {
        fail(r.error.value_or(QStringLiteral("Error al conectar con ") + m_look.title + u'.'), kNoIniciado);
        co_return;
    }
    m_phase = Phase::Waiting;
    m_status = m_look.started;
    m_tickTimer->start();
    scheduleNextPoll();
    emit changed();
}

// The phase test makes this harmless to call after the charge has ended. In Unconfirmed the
// polling has no time limit, because the tick timer is stopped there.
void TransbankC2CController::scheduleNextPoll() {
    if (m_phase == Phase::Waiting || m_phase == Phase::Unconfirmed)
        m_pollTimer->start(m_timings.pollIntervalMs);
}

QCoro::Task<> TransbankC2CController::poll() {
    if ((m_phase != Phase::Waiting && m_phase != Phase::Unconfirmed) || !m_traceId || m_pollOut)
        co_return;
    const int charge = m_charge;
    // Marks a query as out, so no second one starts and _leerEstadoFinal knows it has an answer to
    // wait for through m_pollDone.
    m_pollOut = true;
    Completion<bool> done;
    m_pollDone = done;
    QPointer self(this);
    const PaymentStatusResult r = co_await m_service->consultarEstado(*m_traceId);
    // Completed through the local copy before the self check, so a coroutine waiting on this poll
    // is released even if the controller was destroyed.
    done.complete(true);
    if (!self)
        co_return;
    m_pollOut = false;
    if (charge != m_charge)
        co_return;
    // The cancel flow owns the outcome now. The approval is only stored, and _leerEstadoFinal
    // applies it; any other answer is dropped because that flow reads the state again.
    if (m_phase == Phase::Cancelling || m_phase == Phase::Verifying) {
        // Sent before the cancel: an approval it brings still counts.
        if (isPaid(r))
            m_lateApproval = r;
        co_return;
    }
    // The cancel was not confirmed, so polling goes on until the charge proves paid or final;
    // endAfterCancel then completes what the cancel was for.
    if (m_phase == Phase::Unconfirmed) {
        if (isPaid(r))
            approve(r);
        else if (isFinal(r))
            endAfterCancel(r);
        else
            scheduleNextPoll();
        co_return;
    }
    if (m_phase != Phase::Waiting)
        co_return;
    // A failed query says nothing about the charge, so the wait continues until an answer comes or
    // the time limit is reached.
    if (!r.success) {
        scheduleNextPoll();
        co_return;
    }
    const std::optional<EstadoCobroNube> estado = r.estadoCobro();
    if (estado == EstadoCobroNube::Informado || estado == EstadoCobroNube::Procesando) {
        m_status = m_look.deviceWaiting;
        emit changed();
        scheduleNextPoll();
        co_return;
    }
    if (esFinal(estado)) {
        applyFinal(r);
        co_return;
    }
    scheduleNextPoll();
}

void TransbankC2CController::applyFinal(const PaymentStatusResult& r) {
    const std::optional<EstadoCobroNube> estado = r.estadoCobro();
    if (isPaid(r)) {
        approve(r);
    } else if (estado == EstadoCobroNube::Rechazado) {
        fail(_formatearError(m_gateway, r, QStringLiteral("Transacción rechazada en el terminal POS.")),
             QStringLiteral("Cobro rechazado."));
    } else if (estado == EstadoCobroNube::Cancelado) {
        fail(_formatearError(m_gateway, r, QStringLiteral("Transacción cancelada desde el terminal POS.")),
             QStringLiteral("Cobro cancelado."));
    } else {
        fail(_formatearError(m_gateway, r,
                             QStringLiteral("Transacción rechazada por el banco o cancelada en el POS.")),
             QStringLiteral("Cobro no completado."));
    }
}

// Can be reached from normal polling, from a cancel that came too late or from an unconfirmed
// cancel, so it also clears an error that may be on screen.
void TransbankC2CController::approve(const PaymentStatusResult& r) {
    stopTimers();
    m_phase = Phase::Approved;
    m_error.reset();
    m_result = r;
    // The caller keeps the charge with the approval, to cancel it if the sale is not stored.
    m_result->cobroTraceId = m_traceId;
    m_result->cobroTerminalId = m_terminalId;
    m_status = kAprobado;
    qDebug().noquote() << QStringLiteral("[TransbankC2CDialog] Cobro aprobado: ") +
                              m_traceId.value_or(QString());
    emit changed();
    // Leaves the approval visible for a moment. If the dialog was closed or abandoned meanwhile,
    // finish() finds Closed and does nothing.
    QTimer::singleShot(m_timings.closeAfterApprovalMs, this, [this] { finish(); });
}

// Keeps m_traceId on purpose: closing or retrying after a failure still cancels that charge and
// checks that it was not paid.
void TransbankC2CController::fail(const QString& error, const QString& status) {
    stopTimers();
    m_phase = Phase::Failed;
    m_error = error;
    m_status = status;
    emit changed();
}

void TransbankC2CController::stopTimers() {
    m_pollTimer->stop();
    m_tickTimer->stop();
}

// The Closed test makes closeRequested go out once, however many paths end up here.
void TransbankC2CController::finish() {
    if (m_phase == Phase::Closed)
        return;
    stopTimers();
    m_phase = Phase::Closed;
    emit changed();
    emit closeRequested();
}

// Counts ticks, not clock time: with tickMs at 1000 and a limit of 90, the 90th tick starts the
// timeout. That coroutine leaves Waiting before its first wait, so it cannot be started twice.
void TransbankC2CController::tick() {
    if (m_phase != Phase::Waiting)
        return;
    ++m_elapsed;
    emit changed();
    if (m_elapsed >= giveUpSeconds()) {
        auto t = _cancelarPorTimeout();
        Q_UNUSED(t);
    }
}

// Accepts the trace id of a charge or, when there is none, one of the PaymentService mode strings.
QCoro::Task<PaymentCancelResult> TransbankC2CController::sendCancel(QString traceIdOrMode) {
    return m_service->cancelarCobro(std::move(traceIdOrMode), m_gateway, m_sucursalId, m_terminalId);
}

// Cancels the charge, then reads its state. Stop means it was approved or the controller is gone,
// so the caller must do nothing more; Cancelled means the server accepted; Final means it refused
// but the charge had ended unpaid; Unconfirmed means the charge may still be paid. The id is taken
// by value because it is used after waits.
QCoro::Task<TransbankC2CController::Cancelacion> TransbankC2CController::_cancelarYLeer(QString traceId,
                                                                                        AfterCancel after) {
    QPointer self(this);
    m_lastRead.reset();
    // Remembered because an unconfirmed cancel is settled later by poll(), when the coroutine that
    // asked for it has already returned.
    m_afterCancel = after;
    const PaymentCancelResult cancel = co_await sendCancel(traceId);
    // Taken only when the server said so: an answer that never came confirms nothing either.
    const bool accepted = cancel.success;
    if (!self)
        co_return Cancelacion::Stop;
    const std::optional<QString> trace = traceId;
    // Read even when the cancel was accepted: if the customer paid first, the approval wins.
    if (co_await _leerEstadoFinal(trace) || !self)
        co_return Cancelacion::Stop;
    if (accepted)
        co_return Cancelacion::Cancelled;
    if (m_lastRead && isFinal(*m_lastRead))
        co_return Cancelacion::Final;
    // Refused or failed, and the charge not final: it may still be paid at the terminal.
    qWarning().noquote() << QStringLiteral("[TransbankC2CDialog] El servidor no confirmó la anulación del "
                                           "cobro ") +
                                traceId + QStringLiteral(": ") + cancel.error.value_or(QString());
    stopTimers();
    m_phase = Phase::Unconfirmed;
    m_error = kAnulacionNoConfirmada;
    m_status = kVerificando;
    emit changed();
    scheduleNextPoll();
    co_return Cancelacion::Unconfirmed;
}

// Finishes an unaccepted cancel whose charge turned out final and unpaid, according to what the
// cancel was for.
void TransbankC2CController::endAfterCancel(const PaymentStatusResult& finalState) {
    switch (m_afterCancel) {
    case AfterCancel::Close:
        finish();
        return;
    case AfterCancel::GiveUp:
        // A cancelled state here follows our own timeout cancel, so the cashier sees the timeout
        // text; a rejection shows its own reason.
        if (finalState.estadoCobro() == EstadoCobroNube::Cancelado)
            fail(m_look.giveUpText, QStringLiteral("Tiempo agotado."));
        else
            applyFinal(finalState);
        return;
    // Returns to the failure shown before the retry, without charging again; the cashier has to
    // press retry once more.
    case AfterCancel::Failed:
        fail(m_failedError.value_or(kAnulacionNoConfirmada), m_failedStatus.value_or(m_status));
        return;
    }
}

// Returns true only when it approved the charge. False covers unpaid, unknown and a destroyed
// controller, so callers check self as well.
QCoro::Task<bool> TransbankC2CController::_leerEstadoFinal(std::optional<QString> traceId) {
    QPointer self(this);
    // A poll sent before the cancel may bring the approval, so its answer is awaited first. The
    // completion is copied because the member would disappear with the controller.
    if (m_pollOut) {
        const Completion<bool> pending = m_pollDone;
        co_await pending;
        if (!self)
            co_return false;
    }
    if (m_lateApproval) {
        approve(*m_lateApproval);
        co_return true;
    }
    if (!traceId)
        co_return false;
    const PaymentStatusResult r = co_await m_service->consultarEstado(*traceId);
    if (!self)
        co_return false;
    // A failed read leaves m_lastRead empty, which _cancelarYLeer takes as state unknown, not as
    // ended.
    if (r.success)
        m_lastRead = r;
    if (isPaid(r)) {
        approve(r);
        co_return true;
    }
    co_return false;
}

QCoro::Task<> TransbankC2CController::_cancelarPorTimeout() {
    stopTimers();
    m_phase = Phase::Verifying;
    m_status = kVerificando;
    emit changed();
    if (const std::optional<QString> trace = m_traceId) {
        const Cancelacion c = co_await _cancelarYLeer(*trace, AfterCancel::GiveUp);
        // Final is returned only with m_lastRead set, so it can be dereferenced here. The test
        // below then returns for Final too, leaving the timeout text to an accepted cancel or a
        // missing trace.
        if (c == Cancelacion::Final)
            endAfterCancel(*m_lastRead);
        if (c != Cancelacion::Cancelled)
            co_return;
    }
    fail(m_look.giveUpText, QStringLiteral("Tiempo agotado."));
}

void TransbankC2CController::cancelar() {
    if (m_phase != Phase::Starting && m_phase != Phase::Waiting)
        return;
    auto t = _cancelarManual();
    Q_UNUSED(t);
}

QCoro::Task<> TransbankC2CController::_cancelarManual() {
    stopTimers();
    // Read before the phase is overwritten: it decides whether there is a charge to cancel yet.
    const bool starting = m_phase == Phase::Starting;
    m_phase = Phase::Cancelling;
    m_status = m_look.cancelling;
    emit changed();
    if (starting) {
        // The start's answer carries the charge to cancel.
        m_cancelDuringStart = true;
        co_return;
    }
    if (const std::optional<QString> trace = m_traceId) {
        const Cancelacion c = co_await _cancelarYLeer(*trace, AfterCancel::Close);
        if (c == Cancelacion::Stop || c == Cancelacion::Unconfirmed)
            co_return;
    }
    finish();
}

void TransbankC2CController::cerrar() {
    // No second cancel is sent; polling stops and the dialog closes without a result, leaving the
    // charge to be checked at the terminal.
    if (m_phase == Phase::Unconfirmed) {
        // The cashier read that the cancel is not confirmed and checks the terminal.
        qWarning().noquote() << QStringLiteral("[TransbankC2CDialog] Cerrado sin confirmar la anulación del "
                                               "cobro ") +
                                    m_traceId.value_or(QString());
        finish();
        return;
    }
    if (m_phase != Phase::Failed || m_unlocking)
        return;
    auto t = _cerrarConCancel();
    Q_UNUSED(t);
}

QCoro::Task<> TransbankC2CController::_cerrarConCancel() {
    const std::optional<QString> trace = m_traceId;
    if (!trace) {
        // No charge is known, so there is no state to read: the cancel is sent without waiting and
        // the dialog closes at once.
        if (offersUnlock()) {
            auto t = sendCancel(PaymentService::kCancelOnClose);
            Q_UNUSED(t);
        }
        finish();
        co_return;
    }
    m_phase = Phase::Cancelling;
    m_status = m_look.cancelling;
    emit changed();
    const Cancelacion c = co_await _cancelarYLeer(*trace, AfterCancel::Close);
    if (c == Cancelacion::Stop || c == Cancelacion::Unconfirmed)
        co_return;
    finish();
}

void TransbankC2CController::reintentar() {
    if (m_phase != Phase::Failed || m_unlocking)
        return;
    auto t = _reintentarConCancel();
    Q_UNUSED(t);
}

QCoro::Task<> TransbankC2CController::_reintentarConCancel() {
    QPointer self(this);
    const std::optional<QString> trace = m_traceId;
    if (offersUnlock() || trace) {
        // Saved before the status changes, so that endAfterCancel can restore this failure if the
        // cancel stays unconfirmed at first.
        m_failedError = m_error;
        m_failedStatus = m_status;
        m_phase = Phase::Verifying;
        m_status = m_look.cancelling;
        emit changed();
        if (trace) {
            // The charge being replaced may have been paid meanwhile, or still be live: never
            // charge twice.
            const Cancelacion c = co_await _cancelarYLeer(*trace, AfterCancel::Failed);
            // Only Cancelled and Final go on to a new charge, since in both the old one can no
            // longer be paid.
            if (c == Cancelacion::Stop || c == Cancelacion::Unconfirmed)
                co_return;
        } else {
            co_await sendCancel(PaymentService::kFlushBeforeRetry);
            if (!self)
                co_return;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_timings.retryDelayMs));
        // The session may end during the pause; abandonar() then sets Closed, and no new charge
        // may start.
        if (!self || m_phase == Phase::Closed)
            co_return;
    }
    co_await _iniciarFlujoCobro();
}

// Called when the session ends without an answer. It records the charge as pending; closed or
// failed dialogs leave no record.
void TransbankC2CController::abandonar() {
    if (m_abandonado || m_phase == Phase::Closed || m_phase == Phase::Failed)
        return;
    m_abandonado = true;
    stopTimers();
    const bool aprobado = m_phase == Phase::Approved && m_result;
    // Cancelling without a trace id means the cashier cancelled during the start, whose answer is
    // still to come, so it is treated like Starting.
    const bool sinIniciar = !m_traceId && (m_phase == Phase::Starting || m_phase == Phase::Cancelling);
    PagoPendienteModel p;
    p.terminal = PagoPendienteModel::Terminal::Nube;
    p.gateway = m_gateway;
    p.monto = m_monto;
    p.sucursalId = m_sucursalId;
    p.traceId = m_traceId;
    p.terminalId = m_terminalId;
    p.origen = origen;
    if (aprobado) {
        p.codigoAutorizacion = m_result->codigoAutorizacion;
        p.operacion = m_result->numeroOperacion;
    }
    // Even an approved charge is marked for cancelling, because its sale was not registered.
    p.estado = sinIniciar ? PagoPendienteModel::Estado::EnCurso : PagoPendienteModel::Estado::PorAnular;
    p.anotar(aprobado     ? QStringLiteral("Sesión cerrada con el pago aprobado y la venta sin registrar.")
             : sinIniciar ? QStringLiteral("Sesión cerrada mientras el cobro se iniciaba en el terminal.")
                          : QStringLiteral("Sesión cerrada con el cobro abierto en el terminal."));
    PagosPendientes& pendientes = m_service->pendientes();
    const QString id = pendientes.registrar(p);
    // Set after the phase was used above. A late poll answer is now ignored, and no closeRequested
    // is emitted.
    m_phase = Phase::Closed;
    // Only the start's answer can tell whether a charge exists, so the object drops its parent to
    // outlive the dialog, updates the record in _iniciarFlujoCobro and deletes itself there.
    // Without a record id there is nothing to update, so it does not stay.
    if (sinIniciar && !id.isEmpty()) {
        m_registro = &pendientes;
        m_pendiente = id;
        setParent(nullptr);
        return;
    }
    pendientes.actualizar(id, [](PagoPendienteModel&) {});
}

void TransbankC2CController::desbloquear() {
    if (m_phase != Phase::Failed || !offersUnlock() || m_unlocking)
        return;
    auto t = _enviarCancelDesbloqueo();
    Q_UNUSED(t);
}

QCoro::Task<> TransbankC2CController::_enviarCancelDesbloqueo() {
    // Blocks close, retry and a second unlock until the answer is in, since those would send
    // cancels of their own.
    m_unlocking = true;
    emit changed();
    QPointer self(this);
    const std::optional<QString> trace = m_traceId;
    const bool ok = (co_await sendCancel(trace.value_or(PaymentService::kForceCancel))).success;
    if (!self)
        co_return;
    if (trace) {
        // The failed charge may have been paid after all; approve() has then replaced the failure,
        // so no unlock message is shown.
        if (co_await _leerEstadoFinal(trace)) {
            if (self)
                m_unlocking = false;
            co_return;
        }
        if (!self)
            co_return;
    }
    m_unlocking = false;
    if (m_phase != Phase::Failed)
        co_return;
    // Only a cancel the server accepted reports the queue as released; otherwise the text says no
    // more than that the command was sent.
    m_error = ok ? QStringLiteral("Comando Cancel enviado al POS BCI. Cola liberada con éxito.")
                 : QStringLiteral("Comando Cancel enviado al POS BCI.");
    emit changed();
    emit notice(ok ? QStringLiteral("Terminal POS BCI desbloqueado y cola liberada.")
                   : QStringLiteral("Comando Cancel enviado al terminal POS BCI."),
                ok);
}

} // namespace orvia
