#pragma once

// The cash machine dialog without its widgets: one run registers the charge with the server, logs
// in to the machine, runs the sale (opening the machine's register once when it asks), settles a
// sale that failed after the machine took it (cancel with refund, the machine's state read when the
// cancel's answer leaves doubt), reports the outcome to the server and ends with a
// PaymentStatusResult.

#include "data/models/pago_pendiente_model.h"
#include "data/services/payment_service.h"
#include "data/services/prosegur_cash_service.h"
#include "viewmodels/common/screen_presence.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace orvia {

class PagosPendientes;

// What the dialog is given, from the "prosegur_cash" gateway entry with its defaults applied.
struct ProsegurCashInputs {
    qint64 sucursalId = 0;
    double monto = 0; // the total with tip
    QString middlewareIp;
    int puerto = PaymentGatewayInfo::kDefaultCashPort;
    QString usuario;
    QString password;
    QString posId = PaymentGatewayInfo::kDefaultPosId;
    QString deviceIdProsegur = PaymentGatewayInfo::kDefaultDeviceIdProsegur;
    QString origen; // where the sale is made ("Mostrador", "Mesa 4"): a record left behind names it

    static ProsegurCashInputs of(const PaymentGatewayInfo& entry, qint64 sucursalId, double monto);
};

class ProsegurCashController : public QObject, public ScreenPresence {
    Q_OBJECT
public:
    struct Timings {
        int paidCloseDelayMs = 1800;
    };

    // How a failed sale the machine had taken was settled.
    enum class Refund {
        None,      // nothing to give back
        Confirmed, // the machine cancelled the sale and gives the money back
        Unsure,    // the machine did not confirm the cancel: check it before giving money back
    };

    ProsegurCashController(PaymentService* payments, ProsegurCashInputs inputs,
                           ProsegurCashService::Options machine = {}, QObject* parent = nullptr);
    // A sale the machine still holds when the dialog goes away is cancelled with refund.
    ~ProsegurCashController() override;

    Timings timings;

    const ProsegurCashInputs& inputs() const { return m_in; }
    const QString& statusLine() const { return m_status; }
    const std::optional<QString>& detailLine() const { return m_detail; }
    bool processing() const { return m_processing; }
    bool paid() const { return m_paid; }
    bool cancelled() const { return m_cancelled; }
    const std::optional<QString>& errorText() const { return m_error; }
    qint64 deposited() const { return m_deposited; }
    const std::optional<ProsegurSaleResult>& lastResult() const { return m_lastResult; }

    // The progress bar while the money goes in: shown, and its fraction (0..1).
    bool showsProgress() const { return m_processing && !m_cancelled && m_in.monto > 0; }
    double progressFraction() const;
    QString progressText() const;
    // "Cancelar Operación" works (else it reads "Cancelando..." and does nothing).
    bool canCancel() const { return m_processing && !m_cancelled && !m_settling; }
    // After a failed sale the machine had taken: what the customer must get back, and how it stands.
    qint64 amountToReturn() const { return m_toReturn; }
    Refund refund() const { return m_refund; }
    QString refundNote() const;
    // A paid sale whose change the machine did not pay out in full stays open until the cashier
    // has handed it over.
    qint64 changeOwed() const;
    bool awaitsChangeHandover() const { return m_paid && changeOwed() > 0; }

    // The run, once after the dialog's first frame and again from "Reintentar" (only with an error
    // shown); started without waiting.
    void start();
    void retry();
    void cancel();
    // "Cerrar" after a failure; "Continuar" once the change owed was handed over.
    void closeWithFailure();
    void confirmChangeHandedOver();
    // When the dialog left the screen (`screenGone`), the run stops at its next step.
    // The dialog went away without an answer (the session ended): this outlives it, settles with the
    // machine what it holds (a sale running is cancelled with refund, its state read when the cancel
    // leaves doubt), keeps the outcome as a pending payment and then deletes itself. The server hears
    // nothing more from this run without a session.
    void abandonar();

    QCoro::Task<> _iniciarProcesoProsegur();
    QCoro::Task<> _cancelarOperacion();

    static PaymentStatusResult paidResult(const ProsegurSaleResult& sale);

    static inline const QString kMedioPago = QStringLiteral("MÁQUINA PROSEGUR");

signals:
    void changed();
    // The dialog's answer; emitted once.
    void finished(const PaymentStatusResult& result);
    // The sale loop returned (for a cancel waiting on it).
    void saleLoopEnded();
    // The run, or the cashier's cancel, has ended (for an abandoned run waiting on it).
    void runEnded();
    void cancelEnded();

private:
    enum class Settled {
        Cancelled,    // the machine took the cancel and gives the money back
        Paid,         // the sale finished paid on the machine
        Ended,        // the sale finished unpaid on the machine
        NothingTaken, // no cancel, but no money went in
        Unsure,       // no cancel, and the sale's state does not settle it
    };
    struct Settlement {
        Settled outcome = Settled::Unsure;
        std::optional<ProsegurSaleStatus> status;
    };

    bool stopped() const { return m_cancelled || !screenShown(); }
    QString nextOperationId();
    QCoro::Task<ProsegurSaleResult> runSale(qint64 amount);
    // Cancel with refund; when the machine does not confirm it, its state decides.
    QCoro::Task<Settlement> settleOnMachine();
    struct DineroEnMaquina {
        qint64 deposited = 0, dispensed = 0, notDispensed = 0;
        std::optional<Json> raw;
    };
    DineroEnMaquina dineroTrasCancelar(const Settlement& s) const;
    ProsegurConfirmacion cancelacionInformada(const DineroEnMaquina& dinero) const;
    void empezarCorrida();
    void terminarCorrida();
    QCoro::Task<> sinConexion(QString loginError);
    QCoro::Task<> informarResultado(ProsegurSaleResult result);
    QCoro::Task<> avisarInicioAlServidor();
    QCoro::Task<std::optional<QString>> iniciarSesionEnMaquina();
    QCoro::Task<ProsegurSaleResult> conCajaAbierta(ProsegurSaleResult result, qint64 amount);
    void aplicarArreglo(ProsegurSaleResult& result, const Settlement& s);
    // A cancel that left the customer's money in doubt: what to give back, and the error shown.
    void showUnsettled(qint64 deposited, qint64 dispensed);
    ProsegurConfirmacion confirmationOf(const ProsegurSaleResult& result) const;
    QCoro::Task<> showPaid(ProsegurSaleResult result);
    void showFailure(const QString& error, const QString& status);
    void finish(const PaymentStatusResult& result);
    // Reports to the server, unless the session this run belonged to has ended.
    QCoro::Task<> informar(ProsegurConfirmacion c);
    QCoro::Task<> terminarAbandono();
    // What the machine's outcome leaves for the cashier, in the pending payment.
    void anotarResultado(PagoPendienteModel& p) const;
    void set(const QString& status, std::optional<QString> detail);

    PaymentService* m_payments;
    ProsegurCashInputs m_in;
    ProsegurCashService::Options m_machine;

    QString m_status = QStringLiteral("Iniciando comunicación con la máquina...");
    std::optional<QString> m_detail;
    bool m_processing = true;
    bool m_paid = false;
    bool m_cancelled = false;
    std::optional<QString> m_error;
    std::optional<QString> m_traceId;
    std::optional<QString> m_token;
    std::optional<QString> m_operationId;
    qint64 m_deposited = 0;
    std::optional<ProsegurSaleResult> m_lastResult;

    bool m_running = false;        // a run is under way (one at a time)
    bool m_settling = false;       // the run is cancelling a failed sale on the machine
    bool m_inSale = false;         // the machine may hold a sale of m_operationId
    bool m_saleRequestOut = false; // the Sale request of m_operationId has not been answered
    bool m_inSaleLoop = false;     // the sale loop runs
    bool m_finished = false;
    // What the sale loop returned while a cancel was under way, for the cancel to decide with.
    std::optional<ProsegurSaleResult> m_saleDuringCancel;
    qint64 m_toReturn = 0;
    Refund m_refund = Refund::None;
    bool m_cancelling = false; // the cashier's cancel is under way
    bool m_abandonado = false;
    QPointer<PagosPendientes> m_registro; // the record an abandoned run keeps up to date
    QString m_pendiente;
    QDateTime m_lastOperationTime;
};

} // namespace orvia
