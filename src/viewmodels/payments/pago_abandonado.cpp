#include "viewmodels/payments/pago_abandonado.h"

#include "viewmodels/payments/cobro_terminal.h"

namespace orvia {

namespace {
using Terminal = PagoPendienteModel::Terminal;

Terminal terminalDe(TerminalRequest::Kind kind) {
    switch (kind) {
    case TerminalRequest::Kind::Serial:
        return Terminal::Serial;
    case TerminalRequest::Kind::Maquina:
        return Terminal::Maquina;
    case TerminalRequest::Kind::Nube:
        break;
    }
    return Terminal::Nube;
}
} // namespace

PagoPendienteModel pagoPendienteDe(const PagoAprobado& pago, const QString& origen) {
    PagoPendienteModel p;
    p.terminal = terminalDe(pago.request.kind);
    p.gateway = pago.request.gateway;
    p.monto = pago.total;
    p.sucursalId = pago.request.sucursalId;
    p.origen = origen;
    p.codigoAutorizacion = pago.result.codigoAutorizacion;
    p.operacion = pago.result.numeroOperacion;
    if (p.terminal == Terminal::Nube) {
        // The charge as the terminal started it, never ids found in the provider's data.
        p.traceId = pago.result.cobroTraceId;
        p.terminalId = pago.result.cobroTerminalId ? pago.result.cobroTerminalId : pago.request.terminalId;
    }
    if (p.terminal == Terminal::Maquina)
        p.aDevolver = efectivoADevolver(pago);
    return p;
}

} // namespace orvia
