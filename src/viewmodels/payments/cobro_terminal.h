#pragma once

// One terminal charge, as the counter checkout and the table charge both run it: the chosen
// terminal's dialog opened through the screen's TerminalView, its approval kept with the amount approved
// until a sale holds it, the question put to the cashier before leaving, and the cancel sent to the peer that
// can take one.

#include "data/models/medio_pago.h"
#include "data/models/venta_por_confirmar.h"
#include "data/services/payment_service.h"
#include "viewmodels/payments/pago_abandonado.h"
#include "viewmodels/payments/payment_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace orvia {

// A terminal payment the peer approved and the server has not stored yet: the money is taken.
struct PagoAprobado {
    TerminalRequest request; // the gateway, the branch and the terminal it was charged on
    PaymentStatusResult result;
    // The values of the approved run, posted again as they were.
    MedioPago medio = MedioPago::Efectivo;
    std::optional<QString> gatewaySeleccionado;
    double propina = 0;
    double total = 0; // the amount the terminal approved
    double montoPagado = 0;
    double vuelto = 0;
    std::optional<Json> receptor;

    const QString& gateway() const { return request.gateway; }
    const std::optional<QString>& codigoAutorizacion() const { return result.codigoAutorizacion; }
    // Our own id of the charge: the cloud charge's trace id, the cash machine's operation id.
    std::optional<QString> idOperacion() const;
};

// The approval of a result the terminal answered for a request: the amount is the one asked for,
// and for the cash machine what went in and what it paid out.
PagoAprobado aprobacionDe(const TerminalRequest& request, const PaymentStatusResult& result);

// "Hay un pago de $ … ya aprobado en el terminal (código de autorización …) y <queFalta>. …"
QString textoPagoAprobadoSinRegistrar(const PagoAprobado& pago, const QString& queFalta);

// The close question when the sale's post has an unknown outcome: the payment is not cancelled.
QString textoPagoConVentaSinConfirmar(const PagoAprobado& pago);

// "$ 16.500 aprobado en el terminal (código de autorización A77812)"
QString textoAprobadoEnTerminal(const PagoAprobado& pago);

// Cancels the payment where its peer can: a cloud terminal through the server, naming the charge's
// own trace id and the terminal the server chose for it. A serial terminal cannot be reached
// afterwards, and the cash machine cannot cancel a sale it finished: the cashier hands the money
// back. Answers whether the peer took the cancel. The attempt and its outcome go to the log.
QCoro::Task<bool> anularPagoEnTerminal(PagoAprobado pago, PaymentService* payments, QString origen);

// The cash the cashier hands back for a cash machine payment that is not cancelled (the customer's
// payment: what went in less the change given, by the machine or by hand); 0 for other terminals.
double efectivoADevolver(const PagoAprobado& pago);

// What the cashier is told when the cancel was not taken.
QString avisoAnulacionNoConfirmada(const PagoAprobado& pago);

// What a terminal charge asks the screen that runs it, and awaits the answer of. The counter's and
// the table's views extend it.
class TerminalView {
public:
    virtual ~TerminalView() = default;
    // The terminal dialog for a request; nothing when it was closed without a result.
    virtual QCoro::Task<std::optional<PaymentStatusResult>> abrirTerminal(TerminalRequest request) = 0;
};

class CobroTerminal : public QObject {
    Q_OBJECT
public:
    // `origen` opens every log line ("[Checkout]", "[Cobro mesa]").
    CobroTerminal(PaymentService* payments, QString origen, QObject* parent = nullptr);

    // The screen that opens the terminal dialogs; without one no charge is approved. It must outlive
    // this, or be cleared first.
    void setView(TerminalView* view) { m_view = view; }

    struct Intento {
        bool aprobado = false;
        bool perdido = false; // this went away while the dialog was open
        std::optional<PaymentStatusResult> result;
    };
    // Opens the request's dialog and, when the peer approved, keeps the approval (with the sale's
    // values of `venta`) before answering: whatever happens to the post, the money taken is not
    // forgotten.
    QCoro::Task<Intento> cobrar(TerminalRequest request, PagoAprobado venta);

    const std::optional<PagoAprobado>& aprobado() const { return m_aprobado; }
    // A sale holds the approval now (`ventaId` for the record of an abandoned approval).
    void registrado(std::optional<qint64> ventaId = std::nullopt);
    // The approval is written down elsewhere (a pending payment): let it go without cancelling it.
    void soltar();
    // The post of the sale holding the approval got no answer (the server may have recorded it), or,
    // with none, the server has answered since. While it is set nothing cancels the payment.
    void setVentaSinConfirmar(std::optional<VentaPorConfirmar> venta) { m_sinConfirmar = std::move(venta); }
    const std::optional<VentaPorConfirmar>& ventaSinConfirmar() const { return m_sinConfirmar; }
    // Cancels the kept approval where its peer can and lets it go; whether the peer took the cancel
    // (true without one). With a sale post whose outcome is unknown it cancels nothing (false).
    QCoro::Task<bool> anular();

    struct Salida {
        bool sale = true;             // the cashier may leave
        std::optional<QString> aviso; // the cancel was not taken: what to tell the cashier
    };
    // Leaving with a kept approval: asks first through `preguntar`, then cancels where the peer can.
    // With a sale post whose outcome is unknown it cancels nothing: the payment is written down as
    // doubtful (origin `origen`), and its sale is posted again with its key after the next login.
    QCoro::Task<Salida> salir(std::function<QCoro::Task<bool>()> preguntar,
                              QString origen = QStringLiteral("Mostrador"));

    // The screen went without the cashier leaving (the session ended) while the approval is kept. It
    // is written down at once as a pending payment of `origen`. While the sale's post has an unknown
    // outcome and none runs, it is doubtful, kept for the post to go again with its key after the next
    // login, and never cancelled. Otherwise, once no post runs (`postEnCurso`: the owner calls
    // postTerminado() when it ends), it is cancelled where the peer can and let go.
    // abandonoTerminado() is emitted when all this is over. Nothing happens without a kept approval or
    // when it was abandoned already. The log names what closed (`sinRegistrar`: "Checkout cerrado sin
    // registrar la venta"; `sinSaber`, with the outcome unknown).
    struct Cierre {
        QString origen;
        QString sinRegistrar;
        QString sinSaber;
    };
    void abandonar(const Cierre& cierre, bool postEnCurso);
    bool abandonado() const { return m_abandonado; }
    // The sale post that ran when the screen went has ended (after registrado() when it stored the sale).
    void postTerminado();

    static inline const QString kVerifiqueEnHistorial = QStringLiteral(
        "No se pudo confirmar si la venta quedó registrada: verifique la venta en el historial "
        "antes de anular.");

signals:
    // An approval was kept or let go.
    void aprobadoChanged();
    // The abandoned approval is settled: its owner may go.
    void abandonoTerminado();

private:
    void setAprobado(std::optional<PagoAprobado> pago);
    QCoro::Task<> terminarAbandono();

    PaymentService* m_payments;
    QString m_origen;
    TerminalView* m_view = nullptr;
    std::optional<PagoAprobado> m_aprobado;
    std::optional<VentaPorConfirmar> m_sinConfirmar;
    bool m_abandonado = false;
    bool m_terminando = false;  // the abandoned approval is being settled
    PagoAbandonado m_pendiente; // the record the abandoned approval left
};

} // namespace orvia
