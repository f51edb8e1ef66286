#include "ui/checkout/pago_aprobado.h"

#include "core/utils/app_formatters.h"

#include <QDebug>

namespace orvia {

QString textoPagoAprobadoSinRegistrar(const PagoAprobado& pago, const QString& queFalta) {
    const auto& code = pago.result.codigoAutorizacion;
    return QStringLiteral("Hay un pago de ") + AppFormatters::formatCurrency(pago.total) +
           QStringLiteral(" ya aprobado en el terminal") +
           (code && !code->isEmpty()
                ? QStringLiteral(" (código de autorización ") + *code + QStringLiteral(")")
                : QString()) +
           QStringLiteral(" y ") + queFalta + QStringLiteral(". ") +
           (pago.request.kind == TerminalRequest::Kind::Serial
                ? QStringLiteral("Si cierra, anule el pago en el terminal. ¿Desea cerrar de todas formas?")
                : QStringLiteral("Si cierra, el pago se anulará. ¿Desea cerrar y anular el pago?"));
}

QCoro::Task<bool> anularPagoEnTerminal(PagoAprobado p, PaymentService* payments,
                                       std::function<QCoro::Task<bool>(PagoAprobado)> cancelarEnMaquina,
                                       QString origen) {
    const auto& code = p.result.codigoAutorizacion;
    qWarning().noquote() << origen << "Anulando pago aprobado no registrado:" << p.request.gateway
                         << AppFormatters::formatCurrency(p.total) << "autorización"
                         << code.value_or(QString());
    bool ok = false;
    if (p.request.kind == TerminalRequest::Kind::Nube && payments) {
        std::optional<QString> trace;
        if (p.result.payloadResponse && p.result.payloadResponse->is_object()) {
            for (const char* key : {"trace_id", "traceId"}) {
                const auto it = p.result.payloadResponse->find(key);
                if (it != p.result.payloadResponse->end() && it->is_string())
                    trace = QString::fromStdString(it->get<std::string>());
            }
        }
        const QString id = trace.value_or(PaymentService::kForceCancel);
        ok = co_await payments->cancelarCobro(id, p.request.gateway, p.request.sucursalId,
                                              p.request.terminalId);
    } else if (p.request.kind == TerminalRequest::Kind::Maquina && cancelarEnMaquina) {
        ok = co_await cancelarEnMaquina(p);
    }
    qWarning().noquote() << origen
                         << (ok ? "Pago anulado en el terminal."
                                : "El terminal no confirmó la anulación del pago.");
    co_return ok;
}

} // namespace orvia
