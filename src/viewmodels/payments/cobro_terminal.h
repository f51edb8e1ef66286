#pragma once

// One terminal charge, as the counter checkout and the table charge both run it: the chosen
// terminal's dialog opened through the screen's TerminalView, its approval kept with the amount approved
// until a sale holds it, the question put to the cashier before leaving, and the cancel sent to the peer that
// can take one.

#include "data/models/medio_pago.h"
#include "data/models/venta_por_confirmar.h"
#include "data/services/payment_service.h"
#include "viewmodels/payments/payment_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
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

class VentaEnCurso;

class CobroTerminal : public QObject {
    Q_OBJECT
public:
    // `origen` opens every log line ("[Checkout]", "[Cobro mesa]").
    CobroTerminal(PaymentService* payments, QString origen, QObject* parent = nullptr);
    ~CobroTerminal() override;

    // The screen that opens the terminal dialogs; without one no charge is approved. It must outlive
    // this, or be cleared first.
    void setView(TerminalView* view) { m_view = view; }
    // The sale the charge is for: the approval is the sale's, and so is what becomes of it.
    void setVenta(std::shared_ptr<VentaEnCurso> venta);
    const std::shared_ptr<VentaEnCurso>& venta() const { return m_venta; }

    struct Intento {
        bool aprobado = false;
        bool perdido = false; // this went away while the dialog was open
        std::optional<PaymentStatusResult> result;
    };
    // Opens the request's dialog and, when the peer approved, hands the approval (with the sale's
    // values of `venta`) to the sale before answering: whatever happens to the post, the money taken
    // is not forgotten.
    QCoro::Task<Intento> cobrar(TerminalRequest request, PagoAprobado venta);

    // The sale's approval not recorded yet.
    const std::optional<PagoAprobado>& aprobado() const;
    // The sale's post has an unknown outcome: nothing cancels its payment.
    bool ventaSinConfirmar() const;
    // Cancels the held approval where its peer can; whether the peer took the cancel (true without an
    // approval). Only a cancel taken lets the approval go. With the sale's outcome unknown it cancels
    // nothing (false).
    QCoro::Task<bool> anular();

    struct Salida {
        bool sale = true;             // the cashier may leave
        std::optional<QString> aviso; // the cancel was not taken: what to tell the cashier
    };
    // Leaving with a held approval: asks first through `preguntar`, then cancels where the peer can.
    // With the sale's outcome unknown, or a cancel not taken, the approval stays held by the sale and
    // written down; a serial or cash machine payment is left to undo by hand, as its record says.
    QCoro::Task<Salida> salir(std::function<QCoro::Task<bool>()> preguntar);

    // The screen went without the cashier leaving (the session ended) while the sale holds an
    // approval. Its record stays in the store for the next login; once no post runs (`postEnCurso`:
    // the owner calls postTerminado() when it ends) an approval whose sale was refused or never posted
    // is cancelled where the peer can. With the sale's outcome unknown nothing is cancelled.
    // abandonoTerminado() is emitted when all this is over. Nothing happens without an approval or
    // when it was abandoned already. The log names what closed (`sinRegistrar`; `sinSaber`, with the
    // outcome unknown).
    struct Cierre {
        QString sinRegistrar;
        QString sinSaber;
    };
    void abandonar(const Cierre& cierre, bool postEnCurso);
    bool abandonado() const { return m_abandonado; }
    // The sale post that ran when the screen went has ended.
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
    QCoro::Task<> terminarAbandono();

    PaymentService* m_payments;
    QString m_origen;
    TerminalView* m_view = nullptr;
    std::shared_ptr<VentaEnCurso> m_venta;
    QMetaObject::Connection m_ventaChanged;
    bool m_abandonado = false;
    bool m_terminando = false; // the abandoned approval is being settled
};

} // namespace orvia
