#include "viewmodels/payments/pago_abandonado.h"

#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "viewmodels/payments/cobro_terminal.h"

namespace orvia {

namespace {
using Estado = PagoPendienteModel::Estado;

const QString kVentaSinConfirmar = QStringLiteral(
    "No se pudo confirmar si la venta quedó registrada: verifique la venta en el historial antes de anular.");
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

PagoAbandonado registrarPagoAbandonado(const PagoAprobado& pago, PaymentService* payments,
                                       const QString& origen) {
    if (!payments)
        return {};
    PagoPendienteModel p = pagoPendienteDe(pago, origen);
    // A cloud charge can still be cancelled through the server; the others only by hand.
    p.estado = p.terminal == Terminal::Nube ? Estado::PorAnular : Estado::Aprobado;
    p.anotar(QStringLiteral("Sesión cerrada con el pago aprobado y la venta sin registrar."));
    PagosPendientes& registro = payments->pendientes();
    return {&registro, registro.registrar(std::move(p))};
}

PagoAbandonado registrarVentaSinConfirmar(const PagoAprobado& pago, PaymentService* payments,
                                          const QString& origen, const VentaPorConfirmar& venta) {
    if (!payments)
        return {};
    PagoPendienteModel p = pagoPendienteDe(pago, origen);
    p.estado = Estado::Dudoso;
    p.venta = venta;
    p.anotar(kVentaSinConfirmar);
    PagosPendientes& registro = payments->pendientes();
    const QString id = registro.registrar(std::move(p));
    // Nothing more comes from here: the next login settles it.
    registro.actualizar(id, [](PagoPendienteModel&) {});
    return {&registro, id};
}

void pagoAbandonadoSinConfirmar(const PagoAbandonado& pendiente, const VentaPorConfirmar& venta) {
    if (!pendiente.registro)
        return;
    pendiente.registro->actualizar(pendiente.id, [&](PagoPendienteModel& p) {
        p.estado = Estado::Dudoso;
        p.venta = venta;
        p.anotar(kVentaSinConfirmar);
    });
}

void pagoAbandonadoRegistrado(const PagoAbandonado& pendiente, std::optional<qint64> ventaId) {
    if (!pendiente.registro)
        return;
    pendiente.registro->actualizar(pendiente.id, [&](PagoPendienteModel& p) {
        p.estado = Estado::Registrado;
        p.anotar(ventaId ? QStringLiteral("Venta registrada (id ") + QString::number(*ventaId) + u')'
                         : QStringLiteral("Venta registrada."));
    });
}

void pagoAbandonadoTrasAnular(const PagoAbandonado& pendiente, bool anulado) {
    if (!pendiente.registro)
        return;
    pendiente.registro->actualizar(pendiente.id, [anulado](PagoPendienteModel& p) {
        if (anulado) {
            p.estado = Estado::Anulado;
            p.anotar(QStringLiteral("Pago anulado en el terminal."));
        } else if (p.terminal == Terminal::Nube) {
            p.anotar(QStringLiteral("El terminal no confirmó la anulación: se intenta al iniciar sesión."));
        }
    });
}

} // namespace orvia
