/*
 * Runs a terminal charge from its dialog to its settlement and words what the cashier reads about
 * it. cobrar() awaits the view's dialog, turns an approved result into a PagoAprobado and hands it
 * to the sale; from then on aprobado() and ventaSinConfirmar() read the sale, so CobroTerminal
 * keeps no approval of its own. anular(), salir() and the abandon path work on that shared state
 * and reach the peer through anularPagoEnTerminal(). They copy the shared pointer to the sale
 * before waiting on the peer, because this object may go meanwhile. postTerminado() does nothing
 * until abandonar() has run.
 */
#include "viewmodels/payments/cobro_terminal.h"

#include "core/utils/app_formatters.h"
#include "viewmodels/payments/pago_abandonado.h"
#include "viewmodels/payments/venta_en_curso.h"

#include <QDebug>
#include <QPointer>

namespace orvia {

namespace {

// Empty when the payload is missing, is not an object, lacks the key or holds something other than
// a JSON number there, so the text "1000" counts as absent. Each caller picks its own fallback.
std::optional<double> numberIn(const std::optional<Json>& payload, const char* key) {
    if (!payload || !payload->is_object())
        return std::nullopt;
    const auto it = payload->find(key);
    if (it == payload->end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// The text starts with its own space, so callers append it straight after a word. An empty code is
// treated like a missing one and adds nothing.
QString conCodigo(const PagoAprobado& pago) {
    const auto& code = pago.codigoAutorizacion();
    return code && !code->isEmpty()
               ? QStringLiteral(" (código de autorización ") + *code + QStringLiteral(")")
               : QString();
}

} // namespace

// A cloud charge answers its trace id even when that is empty, with no fallback. A cash machine
// payment without a text operationId falls through to numeroOperacion, which is also the answer
// for a serial terminal.
std::optional<QString> PagoAprobado::idOperacion() const {
    if (request.kind == TerminalRequest::Kind::Nube)
        return result.cobroTraceId;
    if (request.kind == TerminalRequest::Kind::Maquina) {
        // The const operator[] of the JSON library must not be given a missing key, so contains()
        // has to stay ahead of it.
        const std::optional<Json>& p = result.payloadResponse;
        if (p && p->is_object() && p->contains("operationId") && (*p)["operationId"].is_string())
            return QString::fromStdString((*p)["operationId"].get<std::string>());
    }
    return result.numeroOperacion;
}

PagoAprobado aprobacionDe(const TerminalRequest& request, const PaymentStatusResult& result) {
    PagoAprobado p;
    p.request = request;
    p.result = result;
    p.total = request.monto;
    p.montoPagado = request.monto;
    // For a charge of 8000 with 10000 deposited and 2000 dispensed, montoPagado is 10000 and
    // vuelto 2000, while total stays 8000. Without those figures the payment counts as exact:
    // montoPagado 8000, vuelto 0.
    if (request.kind == TerminalRequest::Kind::Maquina) {
        p.montoPagado = numberIn(result.payloadResponse, "totalDeposited").value_or(request.monto);
        p.vuelto = numberIn(result.payloadResponse, "totalDispensed").value_or(0);
    }
    return p;
}

// queFalta is set between " y " and ". ", so it must be a clause in lower case without a final
// full stop. The closing question depends on the terminal kind, because leaving has a different
// consequence for each.
QString textoPagoAprobadoSinRegistrar(const PagoAprobado& pago, const QString& queFalta) {
    QString consecuencia;
    switch (pago.request.kind) {
    case TerminalRequest::Kind::Serial:
        consecuencia =
            QStringLiteral("Si cierra, anule el pago en el terminal. ¿Desea cerrar de todas formas?");
        break;
    case TerminalRequest::Kind::Maquina:
        consecuencia = QStringLiteral("La máquina de efectivo ya terminó la venta: si cierra, entregue al "
                                      "cliente ") +
                       AppFormatters::formatCurrency(efectivoADevolver(pago)) +
                       QStringLiteral(" en efectivo. ¿Desea cerrar de todas formas?");
        break;
    case TerminalRequest::Kind::Nube:
        consecuencia = QStringLiteral("Si cierra, el pago se anulará. ¿Desea cerrar y anular el pago?");
        break;
    }
    return QStringLiteral("Hay un pago de ") + AppFormatters::formatCurrency(pago.total) +
           QStringLiteral(" ya aprobado en el terminal") + conCodigo(pago) + QStringLiteral(" y ") +
           queFalta + QStringLiteral(". ") + consecuencia;
}

QString textoPagoConVentaSinConfirmar(const PagoAprobado& pago) {
    return QStringLiteral("Hay un pago de ") + AppFormatters::formatCurrency(pago.total) +
           QStringLiteral(" ya aprobado en el terminal") + conCodigo(pago) +
           QStringLiteral(" y no se pudo confirmar si la venta quedó registrada. Si cierra, el pago no se "
                          "anula: verifique la venta en el historial antes de anular. ¿Desea cerrar de todas "
                          "formas?");
}

QString textoAprobadoEnTerminal(const PagoAprobado& pago) {
    return AppFormatters::formatCurrency(pago.total) + QStringLiteral(" aprobado en el terminal") +
           conCodigo(pago);
}

// With 10000 deposited, 1500 dispensed and 500 the machine could not dispense, the result is 8000.
// A missing figure counts as 0; when the sum is not positive, as with no payload at all, the
// approved total is used instead, so the cashier is not told to hand back nothing.
double efectivoADevolver(const PagoAprobado& pago) {
    if (pago.request.kind != TerminalRequest::Kind::Maquina)
        return 0;
    const std::optional<Json>& payload = pago.result.payloadResponse;
    const double pagado = numberIn(payload, "totalDeposited").value_or(0) -
                          numberIn(payload, "totalDispensed").value_or(0) -
                          numberIn(payload, "totalNotDispensed").value_or(0);
    return pagado > 0 ? pagado : pago.total;
}

QString avisoAnulacionNoConfirmada(const PagoAprobado& pago) {
    if (pago.request.kind == TerminalRequest::Kind::Maquina)
        return QStringLiteral("La máquina de efectivo no anula una venta terminada. Entregue al cliente ") +
               AppFormatters::formatCurrency(efectivoADevolver(pago)) + QStringLiteral(" en efectivo.");
    return QStringLiteral("No se pudo confirmar la anulación en el terminal. Revise el pago en el terminal.");
}

// The payment and the log prefix are taken by value so that they live in the coroutine frame
// across the await; the reference to the code points into that copy. The service is a plain
// pointer and must stay valid until the answer arrives.
QCoro::Task<bool> anularPagoEnTerminal(PagoAprobado p, PaymentService* payments, QString origen) {
    const auto& code = p.codigoAutorizacion();
    if (p.request.kind == TerminalRequest::Kind::Maquina) {
        // The machine finished the sale and keeps the money: nothing on it can undo that.
        qWarning().noquote() << origen << "Venta terminada en la máquina de efectivo y no registrada"
                             << "(operación" << p.idOperacion().value_or(QString()) + QStringLiteral("):")
                             << "el cajero devuelve al cliente"
                             << AppFormatters::formatCurrency(efectivoADevolver(p)) << "en efectivo.";
        co_return false;
    }
    qWarning().noquote() << origen << "Anulando pago aprobado no registrado:" << p.gateway()
                         << AppFormatters::formatCurrency(p.total) << "autorización"
                         << code.value_or(QString());
    PaymentCancelResult cancel;
    // Only a cloud charge with a service at hand sends a request. Other payments reach the outcome
    // below without contacting a peer.
    if (p.request.kind == TerminalRequest::Kind::Nube && payments) {
        // A charge that came back without a trace id is cancelled with kForceCancel in its place.
        const QString id = p.result.cobroTraceId.value_or(PaymentService::kForceCancel);
        // The terminal named in the result wins over the one requested, since the charge may have
        // run on a different one.
        const std::optional<QString> terminal =
            p.result.cobroTerminalId ? p.result.cobroTerminalId : p.request.terminalId;
        cancel = co_await payments->cancelarCobro(id, p.gateway(), p.request.sucursalId, terminal);
    }
    // A refusal or an answer that never came leaves the approval standing.
    const bool ok = cancel.success;
    if (ok)
        qWarning().noquote() << origen << "Pago anulado en el terminal.";
    else
        qWarning().noquote() << origen << "El terminal no confirmó la anulación del pago."
                             << cancel.error.value_or(QString());
    co_return ok;
}

// --- The charge ----------------------------------------------------------------------------------

CobroTerminal::CobroTerminal(PaymentService* payments, QString origen, QObject* parent)
    : QObject(parent), m_payments(payments), m_origen(std::move(origen)) {}

CobroTerminal::~CobroTerminal() = default;

// Swaps the sale and moves the change subscription with it. A null sale detaches this object;
// setting the same sale again does nothing.
void CobroTerminal::setVenta(std::shared_ptr<VentaEnCurso> venta) {
    if (venta == m_venta)
        return;
    // Without this, changes in the previous sale would go on emitting aprobadoChanged() here.
    disconnect(m_ventaChanged);
    // Read before the swap, because aprobado() answers for the new sale afterwards. The signal is
    // emitted if either sale holds an approval; going from one without to another without stays
    // silent.
    const bool teniaPago = aprobado().has_value();
    m_venta = std::move(venta);
    if (m_venta)
        m_ventaChanged =
            connect(m_venta.get(), &VentaEnCurso::changed, this, &CobroTerminal::aprobadoChanged);
    if (teniaPago || aprobado())
        emit aprobadoChanged();
}

// Returns a reference into the sale, or to a static empty value when there is no sale. Code that
// suspends must copy the approval first, as anular() does, since the sale can let it go during the
// wait.
const std::optional<PagoAprobado>& CobroTerminal::aprobado() const {
    static const std::optional<PagoAprobado> kNinguno;
    return m_venta ? m_venta->aprobado() : kNinguno;
}

bool CobroTerminal::ventaSinConfirmar() const {
    return m_venta && m_venta->desconocida();
}

// Without a view, or when the dialog closes without a result, the answer is an Intento with
// everything unset. An approval that arrives with no sale set is reported in result but not as
// aprobado, because nothing holds it.
QCoro::Task<CobroTerminal::Intento> CobroTerminal::cobrar(TerminalRequest request, PagoAprobado venta) {
    QPointer self(this);
    // The view may be cleared while the dialog is open: it is not asked again.
    TerminalView* view = m_view;
    // The sale outlives this: an approval arriving after the screen went is still the sale's.
    const std::shared_ptr<VentaEnCurso> sale = m_venta;
    std::optional<PaymentStatusResult> r;
    // An origin the caller already set is kept; the sale's fills in only a blank one.
    if (sale && request.origen.isEmpty())
        request.origen = sale->origen();
    if (view)
        r = co_await view->abrirTerminal(request);
    Intento out;
    out.result = r;
    if (r && r->isApproved && sale) {
        // The amounts come from the request and the terminal's answer. Of `venta` only the means,
        // selected gateway, tip and receptor are taken; its total, montoPagado and vuelto are
        // ignored.
        PagoAprobado p = aprobacionDe(request, *r);
        p.medio = venta.medio;
        p.gatewaySeleccionado = venta.gatewaySeleccionado;
        p.propina = venta.propina;
        p.receptor = venta.receptor;
        sale->tomarAprobacion(std::move(p));
    }
    // The sale already has the approval by now, so nothing is lost with this object. The caller
    // gets perdido, with aprobado left false, and must not go on using this object.
    if (!self) {
        out.perdido = true;
        co_return out;
    }
    out.aprobado = r && r->isApproved && sale;
    co_return out;
}

QCoro::Task<bool> CobroTerminal::anular() {
    if (!aprobado())
        co_return true;
    // The server may have recorded the sale this payment belongs to.
    if (ventaSinConfirmar())
        co_return false;
    // After the await only these locals are used, so the cancel can finish and be noted in the
    // sale even if this object has been destroyed.
    const std::shared_ptr<VentaEnCurso> sale = m_venta;
    const PagoAprobado p = *aprobado();
    const bool ok = co_await anularPagoEnTerminal(p, m_payments, m_origen);
    // A refusal or an answer that never came leaves the approval held.
    if (ok)
        sale->aprobacionAnulada();
    co_return ok;
}

// Without an approval the cashier may leave and nothing is asked. With one, an empty `preguntar`
// counts as a refusal to leave.
QCoro::Task<CobroTerminal::Salida> CobroTerminal::salir(std::function<QCoro::Task<bool>()> preguntar) {
    Salida out;
    if (!aprobado())
        co_return out;
    QPointer self(this);
    out.sale = preguntar ? co_await preguntar() : false;
    // Everything is checked again after the question: this object may be gone, the cashier may
    // have stayed, or the approval may have been let go meanwhile, in which case out.sale stays
    // true with no notice.
    if (!self || !out.sale || !aprobado())
        co_return out;
    const std::shared_ptr<VentaEnCurso> sale = m_venta;
    // Must come before anular(), which also answers false for an unknown outcome: the code below
    // would then tell the cashier to undo by hand a payment whose sale may be recorded.
    if (ventaSinConfirmar()) {
        // The sale keeps its approval and its record; nothing is cancelled.
        qWarning().noquote() << m_origen << "Cerrado sin saber si la venta quedó registrada: el pago de"
                             << AppFormatters::formatCurrency(aprobado()->total) << "no se anula.";
        out.aviso = kVerifiqueEnHistorial;
        co_return out;
    }
    // Copied because the notice and the kind check are needed after the await, when the reference
    // may no longer hold.
    const PagoAprobado pago = *aprobado();
    if (co_await anular())
        co_return out;
    out.aviso = avisoAnulacionNoConfirmada(pago);
    // A cancel only done by hand: the record tells the cashier, and the sale lets the payment go.
    if (pago.request.kind != TerminalRequest::Kind::Nube)
        sale->pagoADeshacerAMano();
    co_return out;
}

// --- Abandoned -----------------------------------------------------------------------------------

void CobroTerminal::abandonar(const Cierre& cierre, bool postEnCurso) {
    if (m_abandonado || !aprobado())
        return;
    // Set before postTerminado() is reached, which returns at once while this is false; it also
    // makes a second call to abandonar() do nothing.
    m_abandonado = true;
    const QString monto = AppFormatters::formatCurrency(aprobado()->total);
    if (ventaSinConfirmar() && !postEnCurso)
        qWarning().noquote() << m_origen << cierre.sinSaber + QStringLiteral(", con un pago aprobado de")
                             << monto;
    else
        qWarning().noquote() << m_origen << cierre.sinRegistrar + QStringLiteral(", con un pago aprobado de")
                             << monto << "autorización"
                             << aprobado()->codigoAutorizacion().value_or(QString());
    // The record stays in the store as it is; the next login reads it back.
    m_venta->dejarEnRegistro();
    // A post still running says first whether the sale was stored.
    if (!postEnCurso)
        postTerminado();
}

// Owners may call this at the end of any post: it does nothing unless the charge was abandoned,
// and m_terminando keeps a repeated call from sending a second cancel.
void CobroTerminal::postTerminado() {
    if (!m_abandonado || m_terminando)
        return;
    m_terminando = true;
    // QCoro starts the coroutine at once and lets it run on after its Task object is dropped; the
    // end is announced by abandonoTerminado().
    auto t = terminarAbandono();
    Q_UNUSED(t);
}

QCoro::Task<> CobroTerminal::terminarAbandono() {
    QPointer self(this);
    const std::shared_ptr<VentaEnCurso> sale = m_venta;
    // Refused, or never posted: nothing holds the payment, so it is cancelled where the peer can.
    // With the outcome unknown it stays doubtful in the store, posted again with its key at the next
    // login.
    if (sale && sale->aprobado() && !sale->desconocida() &&
        sale->estado() != VentaEnCurso::Estado::Registrada) {
        const bool anulado = co_await anular();
        // With this object gone there is nobody to signal, and the sale is left as the cancel left
        // it.
        if (!self)
            co_return;
        // A cloud payment stays held with a note for the next login, while a serial or cash
        // machine one is handed over to be undone by hand.
        if (!anulado && sale->aprobado()) {
            if (sale->aprobado()->request.kind == TerminalRequest::Kind::Nube)
                sale->anotar(
                    QStringLiteral("El terminal no confirmó la anulación: se intenta al iniciar sesión."));
            else
                sale->pagoADeshacerAMano();
        }
    }
    // Emitted on every path where this object survives. When there is nothing to cancel no await
    // takes place, so it fires before abandonar() returns: connect to it beforehand.
    emit abandonoTerminado();
}

} // namespace orvia
