#pragma once

// One card charge on a cloud card terminal, without widgets: the server starts it, the terminal reads
// its state one request at a time until a final state, the give-up time or the cashier's cancel.
// Money the customer paid is never dropped: after every cancel or give-up the state is read once more
// and an approval found then ends the charge as paid.

#include "data/services/payment_service.h"
#include "viewmodels/common/completion.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QTimer;

namespace orvia {

class PagosPendientes;

struct TransbankC2CTimings {
    int pollIntervalMs = 1500; // from one status answer to the next request
    int tickMs = 1000;         // one elapsed second
    int giveUpSeconds = 120;   // most gateways
    // The gateways the gateway table gives the longer wait (Getnet).
    int giveUpSecondsGetnet = 195;
    int closeAfterApprovalMs = 1200;
    int retryDelayMs = 300; // after the cancel that frees the device before a new start
};

class TransbankC2CController : public QObject {
    Q_OBJECT
public:
    using Timings = TransbankC2CTimings;

    // What the gateway looks like and says, from its row of the gateway table.
    struct Look {
        QString title;
        QColor brand;
        PaymentGateway::Icono icon = PaymentGateway::Icono::Nube;
        QString starting;
        QString started;
        QString deviceWaiting;
        QString cancelButton;
        QString cancelling;
        QString hint;
        QString giveUpText;
    };
    static Look lookOf(const QString& gatewayId);

    enum class Phase {
        Starting,   // the start request runs
        Waiting,    // the charge is polled
        Cancelling, // a cancel runs; the state is read once more before the dialog closes
        Verifying,  // after a give-up or before a retry: the last state read
        Approved,   // paid; the dialog closes on its own
        Failed,     // the error text shows with Cerrar / Reintentar
        // A cancel the server did not take, on a charge not yet final: the state is read on until
        // it is, or until the cashier acknowledges with Cerrar.
        Unconfirmed,
        Closed, // the dialog may close with result()
    };

    TransbankC2CController(PaymentService* service, QString gatewayId, qint64 sucursalId, double monto,
                           std::optional<QString> terminalId, Timings timings = {},
                           QObject* parent = nullptr);

    // Where the sale is made ("Mostrador", "Mesa 4"): a record left behind names it.
    QString origen;

    // Starts the first charge.
    void start();

    // The buttons. Each ignores presses while a request of its own runs or when it is not offered.
    void cancelar();    // "Cancelar Cobro en POS" while starting or waiting
    void cerrar();      // "Cerrar" with an error text
    void reintentar();  // "Reintentar" with an error text
    void desbloquear(); // "Cancelar POS" (BCI only) with an error text
    // The dialog went away without an answer (the session ended): a charge that may still be live
    // or paid is kept as a pending payment, cancelled with the next login. While the start request
    // is out this outlives the dialog until its answer names the charge.
    void abandonar();

    const QString& gatewayId() const { return m_gateway; }
    const Look& look() const { return m_look; }
    // The device may stay held after a failure: "Cancelar POS" frees it.
    bool offersUnlock() const { return m_fila.desbloqueo; }
    double monto() const { return m_monto; }
    Phase phase() const { return m_phase; }
    const QString& statusLine() const { return m_status; }
    const std::optional<QString>& errorText() const { return m_error; }
    const std::optional<QString>& terminalId() const { return m_terminalId; }
    const std::optional<QString>& traceId() const { return m_traceId; }
    int elapsedSeconds() const { return m_elapsed; }
    bool isUnlocking() const { return m_unlocking; }
    int giveUpSeconds() const;
    // The approved state once paid; the dialog's answer when it closes (none: not paid).
    const std::optional<PaymentStatusResult>& result() const { return m_result; }

    // The error text of a final state that is not an approval.
    static QString _formatearError(const QString& gatewayId, const PaymentStatusResult& r,
                                   const QString& fallback);

    static inline const QString kAprobado = QStringLiteral("¡Pago Aprobado con Éxito!");
    static inline const QString kNoIniciado = QStringLiteral("No se pudo iniciar el cobro en el POS.");
    static inline const QString kVerificando = QStringLiteral("Verificando el estado final del cobro...");
    static inline const QString kAnulacionNoConfirmada = QStringLiteral(
        "No se pudo confirmar la anulación del cobro. Revise el terminal antes de cobrar de nuevo.");

signals:
    void changed();
    // The dialog closes with result().
    void closeRequested();
    // A short notice for the snack bar (BCI unlock).
    void notice(const QString& text, bool success);

private:
    QCoro::Task<> _iniciarFlujoCobro();
    void scheduleNextPoll();
    QCoro::Task<> poll();
    void tick();
    void applyFinal(const PaymentStatusResult& r);
    void approve(const PaymentStatusResult& r);
    void fail(const QString& error, const QString& status);
    void stopTimers();
    void finish();
    QCoro::Task<> _cancelarPorTimeout();
    QCoro::Task<> _cancelarManual();
    QCoro::Task<> _cerrarConCancel();
    QCoro::Task<> _reintentarConCancel();
    QCoro::Task<> _enviarCancelDesbloqueo();
    // After a cancel: waits for a status request still out, then reads the state once more. True when
    // the charge turned out approved (the controller is then in Approved).
    QCoro::Task<bool> _leerEstadoFinal(std::optional<QString> traceId);
    QCoro::Task<PaymentCancelResult> sendCancel(QString traceIdOrMode);

    // How a cancel of the charge ended.
    enum class Cancelacion {
        Stop,        // the charge turned out approved, or the controller is gone
        Cancelled,   // the server took the cancel
        Final,       // it did not, but the state read then is final (m_lastRead)
        Unconfirmed, // neither: the charge may still be live (the controller is then in Unconfirmed)
    };
    // What the cancel was for: what follows once its charge is known not to be paid.
    enum class AfterCancel { Close, GiveUp, Failed };
    // Cancels the charge, then reads its state once more.
    QCoro::Task<Cancelacion> _cancelarYLeer(QString traceId, AfterCancel after);
    // A charge whose cancel the server did not take reached a final state that is no approval.
    void endAfterCancel(const PaymentStatusResult& finalState);

    PaymentService* m_service;
    QString m_gateway;
    const PaymentGateway& m_fila; // the gateway table's row it charges by
    qint64 m_sucursalId;
    double m_monto;
    Timings m_timings;
    Look m_look;

    Phase m_phase = Phase::Starting;
    QString m_status;
    std::optional<QString> m_error;
    std::optional<QString> m_traceId;
    std::optional<QString> m_inputTerminalId;
    std::optional<QString> m_terminalId;
    int m_elapsed = 0;
    bool m_unlocking = false;
    bool m_cancelDuringStart = false;
    bool m_pollOut = false;                            // a status request is out
    Completion<bool> m_pollDone;                       // completes when that request has been handled
    std::optional<PaymentStatusResult> m_lateApproval; // an approval that came in while cancelling
    std::optional<PaymentStatusResult> m_lastRead;     // the state the last read after a cancel gave
    AfterCancel m_afterCancel = AfterCancel::Close;
    std::optional<QString> m_failedError, m_failedStatus; // Failed's texts before an unconfirmed cancel
    int m_charge = 0; // the current charge; answers of older ones are dropped
    std::optional<PaymentStatusResult> m_result;
    // The record of an abandoned charge whose start has not answered.
    QPointer<PagosPendientes> m_registro;
    QString m_pendiente;
    bool m_abandonado = false;
    QTimer* m_pollTimer;
    QTimer* m_tickTimer;
};

} // namespace orvia
