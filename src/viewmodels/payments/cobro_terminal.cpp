#include "viewmodels/payments/cobro_terminal.h"

#include "core/utils/app_formatters.h"
#include "viewmodels/payments/pago_abandonado.h"

#include <QDebug>
#include <QPointer>

namespace orvia {

namespace {

std::optional<double> numberIn(const std::optional<Json>& payload, const char* key) {
    if (!payload || !payload->is_object())
        return std::nullopt;
    const auto it = payload->find(key);
    if (it == payload->end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

QString conCodigo(const PagoAprobado& pago) {
    const auto& code = pago.codigoAutorizacion();
    return code && !code->isEmpty()
               ? QStringLiteral(" (código de autorización ") + *code + QStringLiteral(")")
               : QString();
}

} // namespace

std::optional<QString> PagoAprobado::idOperacion() const {
    if (request.kind == TerminalRequest::Kind::Nube)
        return result.cobroTraceId;
    if (request.kind == TerminalRequest::Kind::Maquina) {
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
    if (request.kind == TerminalRequest::Kind::Maquina) {
        p.montoPagado = numberIn(result.payloadResponse, "totalDeposited").value_or(request.monto);
        p.vuelto = numberIn(result.payloadResponse, "totalDispensed").value_or(0);
    }
    return p;
}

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
    if (p.request.kind == TerminalRequest::Kind::Nube && payments) {
        const QString id = p.result.cobroTraceId.value_or(PaymentService::kForceCancel);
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

void CobroTerminal::setAprobado(std::optional<PagoAprobado> pago) {
    m_aprobado = std::move(pago);
    emit aprobadoChanged();
}

QCoro::Task<CobroTerminal::Intento> CobroTerminal::cobrar(TerminalRequest request, PagoAprobado venta) {
    QPointer self(this);
    // The view may be cleared while the dialog is open: it is not asked again.
    TerminalView* view = m_view;
    std::optional<PaymentStatusResult> r;
    if (view)
        r = co_await view->abrirTerminal(request);
    Intento out;
    out.result = r;
    if (!self) {
        out.perdido = true;
        co_return out;
    }
    if (!r || !r->isApproved)
        co_return out;
    PagoAprobado p = aprobacionDe(request, *r);
    p.medio = venta.medio;
    p.gatewaySeleccionado = venta.gatewaySeleccionado;
    p.propina = venta.propina;
    p.receptor = venta.receptor;
    setAprobado(std::move(p));
    out.aprobado = true;
    co_return out;
}

void CobroTerminal::registrado(std::optional<qint64> ventaId) {
    if (m_abandonado)
        pagoAbandonadoRegistrado(m_pendiente, ventaId);
    soltar();
}

void CobroTerminal::soltar() {
    m_sinConfirmar.reset();
    if (m_aprobado)
        setAprobado(std::nullopt);
}

QCoro::Task<bool> CobroTerminal::anular() {
    if (!m_aprobado)
        co_return true;
    // The server may have recorded the sale this payment belongs to.
    if (m_sinConfirmar)
        co_return false;
    QPointer self(this);
    const PagoAprobado p = *m_aprobado;
    const bool ok = co_await anularPagoEnTerminal(p, m_payments, m_origen);
    if (self)
        setAprobado(std::nullopt);
    co_return ok;
}

QCoro::Task<CobroTerminal::Salida> CobroTerminal::salir(std::function<QCoro::Task<bool>()> preguntar,
                                                        QString origen) {
    Salida out;
    if (!m_aprobado)
        co_return out;
    QPointer self(this);
    out.sale = preguntar ? co_await preguntar() : false;
    if (!self || !out.sale || !m_aprobado)
        co_return out;
    if (m_sinConfirmar) {
        qWarning().noquote() << m_origen << "Cerrado sin saber si la venta quedó registrada: el pago de"
                             << AppFormatters::formatCurrency(m_aprobado->total) << "no se anula.";
        registrarVentaSinConfirmar(*m_aprobado, m_payments, origen, *m_sinConfirmar);
        soltar();
        out.aviso = kVerifiqueEnHistorial;
        co_return out;
    }
    const QString aviso = avisoAnulacionNoConfirmada(*m_aprobado);
    if (!co_await anular())
        out.aviso = aviso;
    co_return out;
}

// --- Abandoned -----------------------------------------------------------------------------------

void CobroTerminal::abandonar(const Cierre& cierre, bool postEnCurso) {
    if (m_abandonado || !m_aprobado)
        return;
    m_abandonado = true;
    const QString monto = AppFormatters::formatCurrency(m_aprobado->total);
    if (m_sinConfirmar && !postEnCurso) {
        // The server may have the sale: written down as doubtful, never cancelled from here.
        qWarning().noquote() << m_origen << cierre.sinSaber + QStringLiteral(", con un pago aprobado de")
                             << monto;
        m_pendiente = registrarVentaSinConfirmar(*m_aprobado, m_payments, cierre.origen, *m_sinConfirmar);
        soltar();
        emit abandonoTerminado();
        return;
    }
    m_pendiente = registrarPagoAbandonado(*m_aprobado, m_payments, cierre.origen);
    qWarning().noquote() << m_origen << cierre.sinRegistrar + QStringLiteral(", con un pago aprobado de")
                         << monto << "autorización" << m_aprobado->codigoAutorizacion().value_or(QString());
    // A post still running says first whether the sale was stored.
    if (!postEnCurso)
        postTerminado();
}

void CobroTerminal::postTerminado() {
    if (!m_abandonado || m_terminando)
        return;
    m_terminando = true;
    auto t = terminarAbandono();
    Q_UNUSED(t);
}

QCoro::Task<> CobroTerminal::terminarAbandono() {
    QPointer self(this);
    // The server may hold the sale: the record keeps its post, sent again with its key after the next
    // login before anything is cancelled.
    if (m_aprobado && m_sinConfirmar) {
        pagoAbandonadoSinConfirmar(m_pendiente, *m_sinConfirmar);
        soltar();
        emit abandonoTerminado();
        co_return;
    }
    if (m_aprobado) {
        const bool anulado = co_await anular();
        if (!self)
            co_return;
        pagoAbandonadoTrasAnular(m_pendiente, anulado);
    }
    emit abandonoTerminado();
}

} // namespace orvia
