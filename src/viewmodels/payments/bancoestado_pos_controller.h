#pragma once

// One charge on the BancoEstado card terminal without its widgets: the charge opened on the back
// office, the serial sale, the terminal's answer reported back, and what the dialog's one button
// does in each state. The terminal cannot be told to stop once it has the sale: a cancel then waits
// for its answer (or the time-out), so a card paid meanwhile is still returned as paid.

#include "data/services/bancoestado_serial_service.h"
#include "data/services/payment_service.h"
#include "viewmodels/common/completion.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace orvia {

class PagosPendientes;

class BancoEstadoPosController : public QObject {
    Q_OBJECT
public:
    struct Timings {
        int closeAfterApprovalMs = 1800;
        BancoEstadoSerialService::Timings serial;
    };

    enum class Phase {
        Processing, // from the start until the terminal's answer or the sale's error
        Approved,   // shown a moment before the dialog closes by itself
        Failed,     // declined or an error: the dialog waits for "Cerrar"
        Closed,     // the result went out; nothing changes on screen any more
    };

    BancoEstadoPosController(PaymentService* payments, qint64 sucursalId, double monto, QString puerto,
                             int baudRate, Timings timings, QObject* parent = nullptr);
    BancoEstadoPosController(PaymentService* payments, qint64 sucursalId, double monto, QString puerto,
                             int baudRate, QObject* parent = nullptr)
        : BancoEstadoPosController(payments, sucursalId, monto, std::move(puerto), baudRate, Timings(),
                                   parent) {}
    ~BancoEstadoPosController() override;

    // Where the sale is made ("Mostrador", "Mesa 4"): a record left behind names it.
    QString origen;
    // Milliseconds since 1970, for the ticket number.
    std::function<qint64()> clock;

    // Starts the charge; later calls do nothing.
    void start();
    // The dialog's one button.
    void pulsarBoton();
    // The dialog went away without its button (the session ended): the sale goes on to its end,
    // unseen, and an approval no one received, or an answer still awaited, is kept as a pending
    // payment; the server hears nothing more from this charge without a session.
    void abandonar();

    Phase phase() const { return m_phase; }
    qint64 sucursalId() const { return m_sucursalId; }
    double monto() const { return m_monto; }
    const QString& puerto() const { return m_puerto; }
    int baudRate() const { return m_baudRate; }
    const QString& statusText() const { return m_status; }
    const std::optional<QString>& errorText() const { return m_error; }
    bool isProcessing() const { return m_phase == Phase::Processing; }
    bool isApproved() const { return m_respuesta && m_respuesta->aprobada; }
    const std::optional<BancoEstadoSaleResult>& respuesta() const { return m_respuesta; }
    const std::optional<QString>& traceId() const { return m_traceId; }
    // The terminal has the sale request.
    bool terminalTieneVenta() const { return m_terminalTieneVenta; }
    // The cashier asked to cancel after the terminal had the sale: the dialog waits for its end.
    bool cancelacionPendiente() const { return m_cancelacionPendiente; }

    QString botonTexto() const;
    bool botonHabilitado() const { return !m_cancelacionPendiente && m_phase != Phase::Closed; }
    // What closing now answers.
    PaymentStatusResult resultado() const;

    static qint64 montoTerminal(double monto); // whole pesos, halves away from zero
    static QString ticketPara(qint64 msDesde1970);
    static PaymentStatusResult resultadoAprobado(const BancoEstadoSaleResult& r);
    static PaymentStatusResult resultadoNoAprobado(const std::optional<QString>& error);

    static inline const QString kIniciando = QStringLiteral("Iniciando conexión con puerto...");
    static inline const QString kAprobada = QStringLiteral("¡Transacción aprobada con éxito!");
    static inline const QString kNoRealizado = QStringLiteral("Pago no realizado.");
    static inline const QString kErrorCobro = QStringLiteral("Error en el cobro.");
    static inline const QString kCancelacionPendiente =
        QStringLiteral("Cancelación solicitada. El terminal UN20 ya recibió el cobro: anúlelo en el terminal "
                       "o espere su respuesta (máximo 2 minutos).");
    static inline const QString kEsperandoTerminal = QStringLiteral("Esperando al terminal...");

signals:
    void changed();
    // The dialog closes with this result.
    void closeRequested(const PaymentStatusResult& result);

private:
    struct Abandono;
    BancoEstadoSerialService::Venta ventaParaTerminal();
    void falloSinRespuesta(const BancoEstadoError& error);
    static void anotarAbandono(const Abandono& abandono, const std::optional<QString>& traceId,
                               const std::optional<BancoEstadoSaleResult>& respuesta,
                               const std::optional<BancoEstadoError>& error);
    QCoro::Task<> _ejecutarCobroSerial();
    void close(const PaymentStatusResult& result);
    void setStatus(const QString& text);

    PaymentService* m_payments;
    qint64 m_sucursalId;
    double m_monto;
    QString m_puerto;
    int m_baudRate;
    Timings m_timings;
    bool m_started = false;
    Phase m_phase = Phase::Processing;
    QString m_status = kIniciando;
    std::optional<QString> m_error;
    std::optional<BancoEstadoSaleResult> m_respuesta;
    std::optional<QString> m_traceId;
    bool m_terminalTieneVenta = false;
    bool m_cancelacionPendiente = false;
    // Read by the sale just before it asks the terminal to charge; outlives this object.
    std::shared_ptr<bool> m_detener = std::make_shared<bool>(false);
    // Completed when the charge closes or this object goes: the pause after an approval ends then.
    Completion<bool> m_closed;
    // The pending payment an abandoned sale still awaiting its end keeps up to date; outlives this.
    struct Abandono {
        bool hecho = false; // the session ended under the charge: no report goes to the server
        QPointer<PagosPendientes> pendientes;
        QString id;
    };
    std::shared_ptr<Abandono> m_abandono = std::make_shared<Abandono>();
};

} // namespace orvia
