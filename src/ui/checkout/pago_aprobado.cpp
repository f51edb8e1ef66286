/*
 * Decides what happens to an approved terminal payment that has no sale, following the kind of the
 * request: serial, cloud (Nube) or cash machine (Maquina). The text functions build the sentences
 * shown to the cashier, and the coroutine tries the cancel, sending a request for the cloud kind
 * alone. The question, the notice and the log line all take their cash figure from
 * efectivoADevolver, so they quote the same sum. No state is kept between calls.
 */
#include "ui/checkout/pago_aprobado.h"

#include "core/utils/app_formatters.h"

#include <QDebug>

namespace orvia {

namespace {

// A missing payload, one that is not an object, an absent key and a value that is not a number all
// give 0, so callers can do sums without checks.
double numberIn(const std::optional<Json>& payload, const char* key) {
    if (!payload || !payload->is_object())
        return 0;
    const auto it = payload->find(key);
    return it != payload->end() && it->is_number() ? it->get<double>() : 0;
}

} // namespace

QString textoPagoAprobadoSinRegistrar(const PagoAprobado& pago, const QString& queFalta) {
    const auto& code = pago.result.codigoAutorizacion;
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
           QStringLiteral(" ya aprobado en el terminal") +
           (code && !code->isEmpty()
                ? QStringLiteral(" (código de autorización ") + *code + QStringLiteral(")")
                : QString()) +
           QStringLiteral(" y ") + queFalta + QStringLiteral(". ") + consecuencia;
}

double efectivoADevolver(const PagoAprobado& pago) {
    if (pago.request.kind != TerminalRequest::Kind::Maquina)
        return 0;
    const std::optional<Json>& payload = pago.result.payloadResponse;
    // With 20000 put in, 4000 paid out and 1000 of change the machine could not pay out, the
    // result is 15000.
    const double pagado = numberIn(payload, "totalDeposited") - numberIn(payload, "totalDispensed") -
                          numberIn(payload, "totalNotDispensed");
    // A payload without usable figures makes the difference 0, and the sale total is used instead.
    return pagado > 0 ? pagado : pago.total;
}

QString avisoAnulacionNoConfirmada(const PagoAprobado& pago) {
    if (pago.request.kind == TerminalRequest::Kind::Maquina)
        return QStringLiteral("La máquina de efectivo no anula una venta terminada. Entregue al cliente ") +
               AppFormatters::formatCurrency(efectivoADevolver(pago)) + QStringLiteral(" en efectivo.");
    return QStringLiteral("No se pudo confirmar la anulación en el terminal. Revise el pago en el terminal.");
}

// The payment is taken by value, so it lives in the coroutine frame and `code`, a reference into
// it, stays valid across the co_await.
QCoro::Task<bool> anularPagoEnTerminal(PagoAprobado p, PaymentService* payments, QString origen) {
    const auto& code = p.result.codigoAutorizacion;
    if (p.request.kind == TerminalRequest::Kind::Maquina) {
        // The machine finished the sale and keeps the money: nothing on it can undo that.
        qWarning().noquote() << origen << "Venta terminada en la máquina de efectivo y no registrada"
                             << "(operación" << code.value_or(QString()) + QStringLiteral("):")
                             << "el cajero devuelve al cliente"
                             << AppFormatters::formatCurrency(efectivoADevolver(p)) << "en efectivo.";
        co_return false;
    }
    qWarning().noquote() << origen << "Anulando pago aprobado no registrado:" << p.request.gateway
                         << AppFormatters::formatCurrency(p.total) << "autorización"
                         << code.value_or(QString());
    bool ok = false;
    // A serial payment, or a null service, sends nothing and leaves `ok` false, the same answer as
    // a cancel that was not confirmed.
    if (p.request.kind == TerminalRequest::Kind::Nube && payments) {
        const QString id = p.result.cobroTraceId.value_or(PaymentService::kForceCancel);
        // The terminal named in the result goes before the one in the request.
        const std::optional<QString> terminal =
            p.result.cobroTerminalId ? p.result.cobroTerminalId : p.request.terminalId;
        ok = co_await payments->cancelarCobro(id, p.request.gateway, p.request.sucursalId, terminal);
    }
    qWarning().noquote() << origen
                         << (ok ? "Pago anulado en el terminal."
                                : "El terminal no confirmó la anulación del pago.");
    co_return ok;
}

} // namespace orvia
