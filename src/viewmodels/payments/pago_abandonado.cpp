/*
 * Translates a held approval into two stored forms. pagoPendienteDe() flattens it into the record
 * that describes the pending payment, while aprobacionAJson() keeps the request, the result and
 * the sale's values so that aprobacionDeJson() can rebuild the approval later. The two JSON
 * functions share the kKinds table and must agree on every key.
 */
#include "viewmodels/payments/pago_abandonado.h"

#include "core/utils/wire_text.h"
#include "viewmodels/payments/cobro_terminal.h"

namespace orvia {

namespace {
using Terminal = PagoPendienteModel::Terminal;

// The cloud case leaves the switch for the final return, so every path returns a value and a new
// kind without a case would be recorded as cloud.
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
        // The same preference as in anularPagoEnTerminal(): the terminal in the result, then the
        // requested one, so the record names the terminal a cancel would go to.
        p.terminalId = pago.result.cobroTerminalId ? pago.result.cobroTerminalId : pago.request.terminalId;
    }
    // Worked out now, while the machine's payload is at hand, because this record does not carry
    // the payload.
    if (p.terminal == Terminal::Maquina)
        p.aDevolver = efectivoADevolver(pago);
    return p;
}

namespace {
// These texts are written into stored records and read back by the same table. Changing one makes
// earlier records unreadable, since aprobacionDeJson() rejects a kind it does not find.
constexpr wire::Texts<TerminalRequest::Kind, 3> kKinds{{
    {TerminalRequest::Kind::Nube, "nube"},
    {TerminalRequest::Kind::Serial, "serial"},
    {TerminalRequest::Kind::Maquina, "maquina"},
}};
} // namespace

// A missing payload or receptor is written as JSON null, so the key is still present.
// monto_terminal and total are stored separately, although aprobacionDe() starts them equal.
Json aprobacionAJson(const PagoAprobado& pago) {
    const TerminalRequest& q = pago.request;
    const PaymentStatusResult& r = pago.result;
    return Json{{"terminal", wire::textOf(kKinds, q.kind)},
                {"sucursal_id", q.sucursalId},
                {"monto_terminal", q.monto},
                {"gateway", q.gateway.toStdString()},
                {"terminal_id", json::fromOpt(q.terminalId)},
                {"puerto", q.puerto.toStdString()},
                {"baud_rate", q.baudRate},
                {"resultado",
                 {{"estado", json::fromOpt(r.estado)},
                  {"is_approved", r.isApproved},
                  {"codigo_respuesta", json::fromOpt(r.codigoRespuesta)},
                  {"glosa_respuesta", json::fromOpt(r.glosaRespuesta)},
                  {"codigo_autorizacion", json::fromOpt(r.codigoAutorizacion)},
                  {"ultimos_digitos", json::fromOpt(r.ultimosDigitos)},
                  {"medio_pago", json::fromOpt(r.medioPago)},
                  {"numero_operacion", json::fromOpt(r.numeroOperacion)},
                  {"voucher", json::fromOpt(r.voucher)},
                  {"payload_response", r.payloadResponse.value_or(Json())},
                  {"cobro_trace_id", json::fromOpt(r.cobroTraceId)},
                  {"cobro_terminal_id", json::fromOpt(r.cobroTerminalId)}}},
                {"medio", codigoDe(pago.medio)},
                {"gateway_seleccionado", json::fromOpt(pago.gatewaySeleccionado)},
                {"propina", pago.propina},
                {"total", pago.total},
                {"monto_pagado", pago.montoPagado},
                {"vuelto", pago.vuelto},
                {"receptor", pago.receptor.value_or(Json())}};
}

// Only the "resultado" object and a known terminal kind are required; without either there is no
// approval to rebuild. The remaining fields are read one by one, some with an explicit default.
std::optional<PagoAprobado> aprobacionDeJson(const Json& value) {
    const Json* r = value.is_object() ? json::object(value, "resultado") : nullptr;
    const std::optional<TerminalRequest::Kind> kind = wire::valueOf(kKinds, json::text(value, {"terminal"}));
    if (!r || !kind)
        return std::nullopt;
    PagoAprobado p;
    p.request.kind = *kind;
    p.request.sucursalId = json::whole(value, {"sucursal_id"});
    p.request.monto = json::decimal(value, {"monto_terminal"});
    p.request.gateway = json::text(value, {"gateway"});
    p.request.terminalId = json::optText(value, {"terminal_id"});
    p.request.puerto = json::text(value, {"puerto"});
    // A record without a baud rate keeps the default of a new TerminalRequest.
    p.request.baudRate = int(json::whole(value, {"baud_rate"}, p.request.baudRate));
    // Replaces the whole result, so the two charge ids must be set after it or they would be
    // overwritten.
    p.result = PaymentStatusResult::fromJson(*r);
    p.result.cobroTraceId = json::optText(*r, {"cobro_trace_id"});
    p.result.cobroTerminalId = json::optText(*r, {"cobro_terminal_id"});
    // A missing code falls back to the means a new PagoAprobado starts with, Efectivo.
    p.medio = medioPagoDeCodigo(json::whole(value, {"medio"}, codigoDe(p.medio)));
    p.gatewaySeleccionado = json::optText(value, {"gateway_seleccionado"});
    p.propina = json::decimal(value, {"propina"});
    p.total = json::decimal(value, {"total"});
    p.montoPagado = json::decimal(value, {"monto_pagado"});
    p.vuelto = json::decimal(value, {"vuelto"});
    if (const Json* receptor = json::object(value, "receptor"))
        p.receptor = *receptor;
    return p;
}

} // namespace orvia
