#include "viewmodels/payments/prosegur_cash_controller.h"

#include "core/utils/app_formatters.h"
#include "core/utils/signal_wait.h"
#include "data/services/pagos_pendientes.h"
#include "viewmodels/common/ui_format.h"

#include <QCoroTimer>
#include <QDebug>
#include <QPointer>
#include <chrono>
#include <cmath>
#include <exception>

namespace orvia {

namespace {

const QString kTag = QStringLiteral("[ProsegurCashDialog] ");
const QString kCashRegisterOpenRequired = QStringLiteral("CASH_REGISTER_OPEN_REQUIRED");

QString withoutExceptionPrefix(QString text) {
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    return text;
}

ProsegurSaleResult saleFromStatus(const ProsegurSaleStatus& s, const QString& operationId) {
    ProsegurSaleResult r;
    r.success = s.finalResult() == QLatin1String("OK");
    r.totalDeposited = s.totalDeposited;
    r.totalDispensed = s.totalDispensed;
    r.totalNotDispensed = s.totalNotDispensed;
    r.operationId =
        s.operationId && !s.operationId->trimmed().isEmpty() ? s.operationId->trimmed() : operationId;
    if (!r.success)
        r.message = ProsegurCashService::kNotApproved + s.finalResult();
    r.raw = s.raw;
    r.started = true;
    return r;
}

} // namespace

ProsegurCashInputs ProsegurCashInputs::of(const PaymentGatewayInfo& entry, qint64 sucursalId, double monto) {
    ProsegurCashInputs in;
    in.sucursalId = sucursalId;
    in.monto = monto;
    in.middlewareIp = entry.middlewareIp();
    in.puerto = entry.puerto();
    in.usuario = entry.usuario();
    in.password = entry.password();
    in.posId = entry.posId();
    in.deviceIdProsegur = entry.deviceIdProsegur();
    return in;
}

ProsegurCashController::ProsegurCashController(PaymentService* payments, ProsegurCashInputs inputs,
                                               ProsegurCashService::Options machine, QObject* parent)
    : QObject(parent), m_payments(payments), m_in(std::move(inputs)), m_machine(std::move(machine)) {
    // The machine, the server and the screen all count the same whole pesos.
    m_in.monto = double(AppFormatters::roundPesos(m_in.monto));
}

ProsegurCashController::~ProsegurCashController() {
    // Closed from outside (a forced logout) while the machine holds the sale: the customer's money
    // must not stay in it unaccounted.
    if (m_inSale && m_token && m_operationId) {
        qDebug().noquote() << kTag +
                                  QStringLiteral(
                                      "Diálogo cerrado con una venta en curso; se anula en la máquina: ") +
                                  *m_operationId;
        auto cancel =
            ProsegurCashService::cancelarVenta(m_in.deviceIdProsegur, m_in.middlewareIp, *m_operationId,
                                               m_in.puerto, m_in.posId, *m_token, m_machine);
        Q_UNUSED(cancel);
    }
}

double ProsegurCashController::progressFraction() const {
    if (m_in.monto <= 0)
        return 0;
    return std::clamp(double(m_deposited) / m_in.monto, 0.0, 1.0);
}

QString ProsegurCashController::progressText() const {
    return QString::number(qRound64(progressFraction() * 100)) + QStringLiteral("% ingresado");
}

qint64 ProsegurCashController::changeOwed() const {
    return m_paid && m_lastResult ? std::max<qint64>(0, m_lastResult->totalNotDispensed) : 0;
}

QString ProsegurCashController::refundNote() const {
    switch (m_refund) {
    case Refund::None:
        return QString();
    case Refund::Confirmed:
        return QStringLiteral("La máquina anuló la venta y devuelve el dinero ingresado.");
    case Refund::Unsure:
        return QStringLiteral(
            "La máquina no confirmó la anulación. Revise la máquina y devuelva el dinero al "
            "cliente si no lo recibió.");
    }
    return QString();
}

void ProsegurCashController::set(const QString& status, std::optional<QString> detail) {
    m_status = status;
    m_detail = std::move(detail);
    emit changed();
}

QString ProsegurCashController::nextOperationId() {
    // Ids are the clock to the second; a second sale within the same second still needs its own.
    QDateTime now = (m_machine.now ? m_machine.now() : QDateTime::currentDateTime()).toLocalTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (m_lastOperationTime.isValid() && now <= m_lastOperationTime)
        now = m_lastOperationTime.addSecs(1);
    m_lastOperationTime = now;
    ProsegurCashService::Options at = m_machine;
    at.now = [now] { return now; };
    return ProsegurCashService::generateOperationId(at);
}

void ProsegurCashController::start() {
    auto run = _iniciarProcesoProsegur();
    Q_UNUSED(run);
}

void ProsegurCashController::retry() {
    if (!m_error || m_processing || m_finished)
        return;
    start();
}

void ProsegurCashController::cancel() {
    auto t = _cancelarOperacion();
    Q_UNUSED(t);
}

void ProsegurCashController::closeWithFailure() {
    if (m_processing || !m_error)
        return;
    finish(PaymentStatusResult::failure(*m_error));
}

void ProsegurCashController::confirmChangeHandedOver() {
    if (awaitsChangeHandover() && m_lastResult)
        finish(paidResult(*m_lastResult));
}

void ProsegurCashController::finish(const PaymentStatusResult& result) {
    if (m_finished)
        return;
    m_finished = true;
    emit finished(result);
}

PaymentStatusResult ProsegurCashController::paidResult(const ProsegurSaleResult& sale) {
    PaymentStatusResult r;
    r.success = true;
    r.isApproved = true;
    r.codigoAutorizacion = sale.operationId;
    r.medioPago = kMedioPago;
    Json payload = sale.raw && sale.raw->is_object() ? *sale.raw : Json::object();
    payload["totalDeposited"] = sale.totalDeposited;
    payload["totalDispensed"] = sale.totalDispensed;
    payload["totalNotDispensed"] = sale.totalNotDispensed;
    payload["operationId"] = sale.operationId.toStdString();
    r.payloadResponse = std::move(payload);
    return r;
}

void ProsegurCashController::showFailure(const QString& error, const QString& status) {
    m_processing = false;
    m_error = error;
    set(status, std::nullopt);
}

QCoro::Task<ProsegurSaleResult> ProsegurCashController::runSale(qint64 amount) {
    QPointer<ProsegurCashController> guard(this);
    m_inSale = true;
    m_saleDuringCancel.reset();
    // Named callbacks: temporaries built inside a co_await expression are not safe with every compiler.
    std::function<bool()> isCancelled = [guard] { return !guard || guard->stopped(); };
    std::function<void(qint64, qint64)> onProgress = [guard, amount](qint64 deposited, qint64) {
        if (!guard || guard->stopped())
            return;
        const qint64 missing = std::clamp<qint64>(amount - deposited, 0, amount);
        guard->m_deposited = deposited;
        if (deposited > 0)
            guard->set(guard->m_status, QStringLiteral("Ingresado: ") + money(double(deposited)) +
                                            QStringLiteral(" | Falta: ") + money(double(missing)));
        else
            emit guard->changed();
    };
    std::function<void(QString)> onStatus = [guard](QString text) {
        if (guard && !guard->stopped())
            guard->set(text, guard->m_detail);
    };
    std::function<void()> onSaleAnswered = [guard] {
        if (guard)
            guard->m_saleRequestOut = false;
    };
    const QString token = *m_token;
    const QString operationId = *m_operationId;
    m_saleRequestOut = true;
    m_inSaleLoop = true;
    ProsegurSaleResult result = co_await ProsegurCashService::procesarVenta(
        amount, m_in.deviceIdProsegur, m_in.middlewareIp, m_in.puerto, m_in.posId, token, operationId,
        std::move(isCancelled), std::move(onProgress), std::move(onStatus), std::move(onSaleAnswered),
        m_machine);
    if (!guard)
        co_return result;
    m_saleRequestOut = false;
    m_inSaleLoop = false;
    // A sale that did not start leaves nothing on the machine; one that failed stays to be settled.
    m_inSale = !result.success && result.started;
    if (m_cancelled)
        m_saleDuringCancel = result;
    emit saleLoopEnded();
    co_return result;
}

QCoro::Task<ProsegurCashController::Settlement> ProsegurCashController::settleOnMachine() {
    QPointer<ProsegurCashController> guard(this);
    const QString operationId = *m_operationId;
    const QString token = *m_token;
    const ProsegurCashInputs in = m_in;
    const ProsegurCashService::Options machine = m_machine;
    Settlement s;
    const ProsegurCancel answer = co_await ProsegurCashService::cancelarVenta(
        in.deviceIdProsegur, in.middlewareIp, operationId, in.puerto, in.posId, token, machine);
    if (answer == ProsegurCancel::Cancelled) {
        s.outcome = Settled::Cancelled;
        co_return s;
    }
    // No cancel: the sale may have finished meanwhile (nothing is left to cancel then) or still run.
    // The machine's own state says which.
    std::optional<ProsegurSaleStatus> status = co_await ProsegurCashService::consultarEstadoVenta(
        in.deviceIdProsegur, in.middlewareIp, in.puerto, in.posId, token, machine);
    if (status && status->isFor(operationId)) {
        s.status = status;
        // Paid only on a state that names this sale: an old sale's end says nothing of it.
        const bool named = status->operationId && status->operationId->trimmed() == operationId;
        if (status->finished() && status->finalResult() == QLatin1String("OK"))
            s.outcome = named ? Settled::Paid : Settled::Unsure;
        else if (status->finished())
            s.outcome = Settled::Ended;
        else if (status->totalDeposited <= 0)
            s.outcome = Settled::NothingTaken;
    }
    if (guard && s.outcome == Settled::Unsure)
        qDebug().noquote() << kTag + QStringLiteral("La máquina no confirmó la anulación de ") + operationId;
    co_return s;
}

void ProsegurCashController::showUnsettled(qint64 deposited, qint64 dispensed) {
    m_deposited = deposited;
    m_toReturn = std::max<qint64>(0, deposited - dispensed);
    m_refund = Refund::Unsure;
    m_processing = false;
    m_error = QStringLiteral("No se pudo confirmar la cancelación en la máquina de efectivo.");
    if (screenShown())
        set(QStringLiteral("Pago no completado."), std::nullopt);
}

ProsegurConfirmacion ProsegurCashController::confirmationOf(const ProsegurSaleResult& result) const {
    ProsegurConfirmacion c;
    c.aprobado = result.success;
    if (result.message)
        c.mensaje = *result.message;
    else
        c.mensaje = result.success ? QStringLiteral("Aprobada") : QStringLiteral("Rechazada");
    c.operationId = result.operationId;
    c.traceId = m_traceId;
    c.totalDeposited = result.totalDeposited;
    c.totalDispensed = result.totalDispensed;
    c.totalNotDispensed = result.totalNotDispensed;
    c.raw = result.raw;
    return c;
}

QCoro::Task<> ProsegurCashController::showPaid(ProsegurSaleResult result) {
    QPointer<ProsegurCashController> guard(this);
    m_lastResult = result;
    m_processing = false;
    m_paid = true;
    m_error.reset();
    m_deposited = result.totalDeposited;
    set(QStringLiteral("¡Cobro en efectivo completado!"),
        QStringLiteral("Recibido: ") + money(double(result.totalDeposited)) + QStringLiteral(" | Vuelto: ") +
            money(double(result.totalDispensed)));
    // Change the machine still owes is handed over by the cashier, who closes the dialog then.
    if (result.totalNotDispensed > 0)
        co_return;
    co_await QCoro::sleepFor(std::chrono::milliseconds(timings.paidCloseDelayMs));
    if (!guard || !screenShown())
        co_return;
    finish(paidResult(result));
}

void ProsegurCashController::terminarCorrida() {
    m_running = false;
    m_settling = false;
    emit runEnded();
}

// The machine could not be reached.
QCoro::Task<> ProsegurCashController::sinConexion(QString loginError) {
    QPointer<ProsegurCashController> self(this);
    const QString error = QStringLiteral("No se pudo conectar a la máquina Prosegur: ") + loginError;
    // The server was told a charge began: it learns that none will come of it.
    if (m_traceId) {
        ProsegurConfirmacion c;
        c.aprobado = false;
        c.mensaje = error;
        c.traceId = m_traceId;
        co_await informar(std::move(c));
        if (!self)
            co_return;
    }
    terminarCorrida();
    if (screenShown())
        showFailure(error, QStringLiteral("Fallo de conexión."));
}

// The sale's outcome goes to the server, and then on screen while the dialog is there.
QCoro::Task<> ProsegurCashController::informarResultado(ProsegurSaleResult result) {
    QPointer<ProsegurCashController> self(this);
    m_lastResult = result;
    co_await informar(confirmationOf(result));
    if (!self)
        co_return;
    terminarCorrida();
    if (!screenShown())
        co_return;
    if (result.success) {
        co_await showPaid(result);
        co_return;
    }
    showFailure(result.message.value_or(QStringLiteral("La máquina no completó el pago.")),
                QStringLiteral("Pago no completado."));
}

// A new run starts from a clean state with an operation id of its own.
void ProsegurCashController::empezarCorrida() {
    m_running = true;
    m_processing = true;
    m_cancelled = false;
    m_error.reset();
    m_paid = false;
    m_deposited = 0;
    m_lastResult.reset();
    m_toReturn = 0;
    m_refund = Refund::None;
    m_operationId = nextOperationId();
}

// Tells the server a charge begins; its trace id, when it gives one, goes with the report. A failure
// here does not stop the charge.
QCoro::Task<> ProsegurCashController::avisarInicioAlServidor() {
    QPointer<ProsegurCashController> self(this);
    try {
        const PaymentInitResult init =
            co_await m_payments->iniciarCobro(gateway::kProsegurCash, m_in.sucursalId, m_in.monto);
        if (!self)
            co_return;
        if (init.success && init.traceId)
            m_traceId = init.traceId;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        qDebug().noquote() << kTag + QStringLiteral("Error iniciando cobro en backend: ") +
                                  QString::fromUtf8(e.what());
    }
}

// Logs in to the machine and keeps its token; answers the error when it could not.
QCoro::Task<std::optional<QString>> ProsegurCashController::iniciarSesionEnMaquina() {
    QPointer<ProsegurCashController> self(this);
    try {
        const QString token = co_await ProsegurCashService::login(m_in.middlewareIp, m_in.puerto,
                                                                  m_in.usuario, m_in.password, m_machine);
        if (!self)
            co_return std::nullopt;
        m_token = token;
    } catch (const std::exception& e) {
        co_return withoutExceptionPrefix(QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// A sale the machine refused because its cash register was closed: the register is opened and the
// sale runs once more under a new operation id.
QCoro::Task<ProsegurSaleResult> ProsegurCashController::conCajaAbierta(ProsegurSaleResult result,
                                                                       qint64 amount) {
    if (result.success || m_cancelled || !screenShown() ||
        !result.message.value_or(QString()).contains(kCashRegisterOpenRequired))
        co_return result;
    QPointer<ProsegurCashController> self(this);
    set(QStringLiteral("Abriendo caja en la máquina de efectivo..."),
        QStringLiteral("Reintentando cobro..."));
    const ProsegurCashRegisterResult opened = co_await ProsegurCashService::_postCashRegisterCommand(
        m_in.deviceIdProsegur, m_in.middlewareIp, m_in.puerto, m_in.posId, *m_token, m_machine);
    if (!self || !opened.success || !screenShown() || m_cancelled)
        co_return result;
    m_operationId = nextOperationId();
    co_return co_await runSale(amount);
}

// What the machine said when a failed sale was settled on it: paid after all, or the money it holds
// and whether it gives it back.
void ProsegurCashController::aplicarArreglo(ProsegurSaleResult& result, const Settlement& s) {
    if (s.outcome == Settled::Paid && s.status) {
        result = saleFromStatus(*s.status, *m_operationId);
    } else {
        if (s.status) {
            result.totalDeposited = std::max(result.totalDeposited, s.status->totalDeposited);
            result.totalDispensed = std::max(result.totalDispensed, s.status->totalDispensed);
            result.totalNotDispensed = std::max(result.totalNotDispensed, s.status->totalNotDispensed);
            result.raw = s.status->raw;
        }
        m_toReturn = std::max<qint64>(0, result.totalDeposited - result.totalDispensed);
        // The machine gives the money back only after a cancel it took.
        m_refund = m_toReturn > 0 ? (s.outcome == Settled::Cancelled ? Refund::Confirmed : Refund::Unsure)
                                  : Refund::None;
        m_deposited = result.totalDeposited;
    }
    m_inSale = s.outcome == Settled::Unsure || s.outcome == Settled::NothingTaken;
}

QCoro::Task<> ProsegurCashController::_iniciarProcesoProsegur() {
    if (m_running || m_finished)
        co_return;
    QPointer<ProsegurCashController> self(this);
    empezarCorrida();
    set(QStringLiteral("Conectando con la máquina de efectivo..."),
        QStringLiteral("Autenticando contra ") + m_in.middlewareIp + QStringLiteral("..."));
    auto ended = [&self] {
        if (self)
            self->terminarCorrida();
    };

    const qint64 amount = AppFormatters::roundPesos(m_in.monto);

    co_await avisarInicioAlServidor();
    if (!self)
        co_return;
    if (stopped()) {
        ended();
        co_return;
    }

    const std::optional<QString> loginError = co_await iniciarSesionEnMaquina();
    if (!self)
        co_return;
    if (stopped()) {
        ended();
        co_return;
    }
    if (loginError) {
        co_await sinConexion(*loginError);
        co_return;
    }

    try {
        set(QStringLiteral("Inserte el dinero en la máquina de efectivo"),
            QStringLiteral("Ingresado: ") + money(0) + QStringLiteral(" | Falta: ") + money(m_in.monto));

        ProsegurSaleResult result = co_await runSale(amount);
        if (!self)
            co_return;
        result = co_await conCajaAbierta(std::move(result), amount);
        if (!self)
            co_return;

        // The outcome is known from here: it is settled and reported, and no longer cancelled.
        m_settling = true;
        // Cancelled or closed: the cancel reports to the server itself.
        if (stopped()) {
            ended();
            co_return;
        }

        // The machine took the sale and it failed (a refusal after cash went in, the time-out): the
        // customer's money comes back through a cancel with refund before anything is reported.
        if (!result.success && result.started) {
            set(QStringLiteral("Cancelando operación en la máquina..."),
                QStringLiteral("Por favor espere..."));
            const Settlement s = co_await settleOnMachine();
            if (!self)
                co_return;
            aplicarArreglo(result, s);
        }

        co_await informarResultado(std::move(result));
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        ended();
        if (screenShown() && !m_cancelled)
            showFailure(withoutExceptionPrefix(QString::fromUtf8(e.what())),
                        QStringLiteral("Error en el cobro."));
    }
}

// What the machine last said of the money: the sale loop's last state, or the one read after the
// cancel when it is later.
ProsegurCashController::DineroEnMaquina
ProsegurCashController::dineroTrasCancelar(const Settlement& s) const {
    const ProsegurSaleResult* last = m_saleDuringCancel ? &*m_saleDuringCancel : nullptr;
    DineroEnMaquina d;
    d.deposited = std::max(m_deposited, last ? last->totalDeposited : 0);
    d.dispensed = last ? last->totalDispensed : 0;
    d.notDispensed = last ? last->totalNotDispensed : 0;
    d.raw = last ? last->raw : std::nullopt;
    if (s.status) {
        d.deposited = std::max(d.deposited, s.status->totalDeposited);
        d.dispensed = std::max(d.dispensed, s.status->totalDispensed);
        d.notDispensed = std::max(d.notDispensed, s.status->totalNotDispensed);
        d.raw = s.status->raw;
    }
    return d;
}

ProsegurConfirmacion ProsegurCashController::cancelacionInformada(const DineroEnMaquina& dinero) const {
    ProsegurConfirmacion c;
    c.aprobado = false;
    c.mensaje = ProsegurCashService::kCancelledByCashier;
    c.operationId = m_operationId;
    c.traceId = m_traceId;
    // Money already in the machine is reported, so the server knows what was given back.
    if (dinero.deposited > 0) {
        c.totalDeposited = dinero.deposited;
        c.totalDispensed = dinero.dispensed;
        c.totalNotDispensed = dinero.notDispensed;
        c.raw = dinero.raw;
    }
    return c;
}

QCoro::Task<> ProsegurCashController::_cancelarOperacion() {
    if (!canCancel())
        co_return;
    QPointer<ProsegurCashController> self(this);
    m_cancelled = true;
    m_cancelling = true;
    // Whichever way the cancel ends, a run left behind waiting on it hears so.
    struct Ended {
        QPointer<ProsegurCashController> c;
        ~Ended() {
            if (c) {
                c->m_cancelling = false;
                emit c->cancelEnded();
            }
        }
    } ended{self};
    set(QStringLiteral("Cancelando operación en la máquina..."), QStringLiteral("Por favor espere..."));

    // The machine may be taking the sale right now: its answer says whether there is one to cancel,
    // and the run ends right after it.
    if (m_saleRequestOut && !m_saleDuringCancel) {
        co_await waitForSignal(this, &ProsegurCashController::saleLoopEnded);
        if (!self)
            co_return;
    }

    Settlement s;
    s.outcome = Settled::Cancelled;
    if (m_token && m_operationId && m_inSale) {
        s = co_await settleOnMachine();
        if (!self)
            co_return;
        // The sale loop sees the flag within one poll; what it last read may be the machine's end.
        if (m_inSaleLoop && !m_saleDuringCancel) {
            co_await waitForSignal(this, &ProsegurCashController::saleLoopEnded);
            if (!self)
                co_return;
        }
        if (m_saleDuringCancel && m_saleDuringCancel->success) {
            s.outcome = Settled::Paid;
            s.status.reset();
        }
    }

    if (s.outcome == Settled::Paid) {
        // The machine finished the sale before the cancel could stop it: the money was taken.
        ProsegurSaleResult paid = s.status ? saleFromStatus(*s.status, *m_operationId) : *m_saleDuringCancel;
        m_inSale = false;
        m_lastResult = paid;
        co_await informar(confirmationOf(paid));
        if (!self)
            co_return;
        if (screenShown())
            co_await showPaid(paid);
        co_return;
    }

    const DineroEnMaquina dinero = dineroTrasCancelar(s);
    const qint64 deposited = dinero.deposited, dispensed = dinero.dispensed;
    if (m_traceId) {
        try {
            co_await informar(cancelacionInformada(dinero));
        } catch (const std::exception& e) {
            if (self)
                qDebug().noquote() << kTag + QStringLiteral("Error notificando cancelación al backend: ") +
                                          QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
    }

    // Not "cancelled" while the machine may still hold the customer's money: a sale it did not
    // cancel, or one it ended without giving all of it back.
    const bool moneyLeft = deposited > dispensed;
    if (s.outcome == Settled::Unsure || (s.outcome == Settled::Ended && moneyLeft)) {
        m_inSale = s.outcome == Settled::Unsure;
        showUnsettled(deposited, dispensed);
        co_return;
    }
    m_inSale = s.outcome == Settled::NothingTaken;
    if (screenShown())
        finish(PaymentStatusResult::failure(ProsegurCashService::kCancelledByCashier));
}

QCoro::Task<> ProsegurCashController::informar(ProsegurConfirmacion c) {
    if (m_abandonado) {
        qDebug().noquote() << kTag + QStringLiteral("Sesión cerrada: el resultado de ") +
                                  c.operationId.value_or(QString()) +
                                  QStringLiteral(" queda en los pagos pendientes.");
        co_return;
    }
    co_await m_payments->confirmarProsegur(std::move(c));
}

void ProsegurCashController::anotarResultado(PagoPendienteModel& p) const {
    using Estado = PagoPendienteModel::Estado;
    if (m_lastResult && m_lastResult->success) {
        const ProsegurSaleResult& r = *m_lastResult;
        p.estado = Estado::Aprobado;
        p.operacion = r.operationId;
        // The customer's payment, once the machine's change and the change it still owes are counted.
        const qint64 pago = r.totalDeposited - r.totalDispensed - r.totalNotDispensed;
        p.aDevolver = pago > 0 ? double(pago) : m_in.monto;
        p.anotar(QStringLiteral("La máquina terminó la venta: recibió ") + money(double(r.totalDeposited)) +
                 QStringLiteral(" y entregó ") + money(double(r.totalDispensed)) +
                 QStringLiteral(" de vuelto."));
        if (r.totalNotDispensed > 0)
            p.anotar(QStringLiteral("La máquina no entregó ") + money(double(r.totalNotDispensed)) +
                     QStringLiteral(" de vuelto: si aún no lo entregó, entréguelo también."));
    } else if (m_refund == Refund::Unsure) {
        p.estado = Estado::Dudoso;
        p.aDevolver = double(m_toReturn);
        p.anotar(QStringLiteral("La máquina no confirmó la anulación de la venta."));
    } else if (m_refund == Refund::Confirmed || m_deposited > 0) {
        p.estado = Estado::Anulado;
        p.aDevolver = double(m_toReturn > 0 ? m_toReturn : m_deposited);
        p.anotar(QStringLiteral("La máquina anuló la venta y devuelve ") + money(p.aDevolver) + u'.');
    } else {
        p.estado = Estado::SinCobro;
        p.anotar(QStringLiteral("Venta anulada en la máquina sin dinero ingresado."));
    }
}

void ProsegurCashController::abandonar() {
    if (m_finished || m_abandonado)
        return;
    m_abandonado = true;
    screenGone();
    const bool pagada = m_paid && m_lastResult && m_lastResult->success;
    const bool enCurso = !pagada && (m_running || m_inSale || m_cancelling);
    const bool dudosa = !pagada && !enCurso && m_refund == Refund::Unsure;
    if (!m_payments || (!pagada && !enCurso && !dudosa))
        return;
    PagoPendienteModel p;
    p.terminal = PagoPendienteModel::Terminal::Maquina;
    p.gateway = gateway::kProsegurCash;
    p.monto = m_in.monto;
    p.sucursalId = m_in.sucursalId;
    p.traceId = m_traceId;
    p.operacion = m_operationId;
    p.origen = m_in.origen;
    if (enCurso) {
        p.estado = PagoPendienteModel::Estado::EnCurso;
        p.anotar(
            QStringLiteral("Sesión cerrada con la venta en curso en la máquina: se anula con devolución."));
    } else {
        p.anotar(QStringLiteral("Sesión cerrada antes de registrar la venta."));
        anotarResultado(p);
    }
    PagosPendientes& pendientes = m_payments->pendientes();
    m_registro = &pendientes;
    m_pendiente = pendientes.registrar(p);
    if (!enCurso) {
        pendientes.actualizar(m_pendiente, [](PagoPendienteModel&) {});
        return;
    }
    // The machine is settled with, the dialog gone.
    setParent(nullptr);
    auto t = terminarAbandono();
    Q_UNUSED(t);
}

QCoro::Task<> ProsegurCashController::terminarAbandono() {
    QPointer<ProsegurCashController> self(this);
    if (canCancel())
        co_await _cancelarOperacion();
    else if (m_cancelling)
        co_await waitForSignal(this, &ProsegurCashController::cancelEnded);
    if (!self)
        co_return;
    if (m_running) {
        co_await waitForSignal(this, &ProsegurCashController::runEnded);
        if (!self)
            co_return;
    }
    if (m_registro)
        m_registro->actualizar(m_pendiente, [this](PagoPendienteModel& p) { anotarResultado(p); });
    deleteLater();
}

} // namespace orvia
