/*
 * Turns the cashier's choice and the gateway list into amounts, the payment means on offer, the
 * terminal that charges a sale and the texts shown when it does not. No function here keeps state:
 * each answer comes from its arguments and the gateway table. EleccionPago's methods forward to
 * the free functions, so the form and the rules compute one tip and one total. elegirTerminal
 * looks up the cash machine through entradaMaquina and a card terminal through
 * resolverTerminalTarjeta; textoNoAprobado later reads its answer to word a refusal.
 */
#include "viewmodels/payments/payment_rules.h"

#include "core/utils/app_formatters.h"
#include "core/utils/typed_amount.h"

#include <algorithm>
#include <cmath>

namespace orvia {

double EleccionPago::montoPropina(double base) const {
    // The payments:: qualifier is required: without it the name finds this member, which takes a
    // single argument.
    return payments::montoPropina(medio, porcentajePropina, propinaManual, base);
}

double EleccionPago::totalConPropina(double base) const {
    // The tip is worked out on the same base it is added to: 10000 with a 10 percent tip gives
    // 1000, so 11000, or 0 for courtesy.
    return payments::totalConPropina(medio, base, montoPropina(base));
}

} // namespace orvia

namespace orvia::payments {

MontoTecleado leerMonto(const QString& text, const QString& negativo, const QString& invalido) {
    const TypedAmount a = readTypedAmount(text);
    switch (a.kind) {
    case TypedAmount::Kind::Value:
        return {a.value, std::nullopt};
    case TypedAmount::Kind::Negative:
        return {std::nullopt, negativo};
    case TypedAmount::Kind::TooLarge:
    case TypedAmount::Kind::NotWhole:
        return {std::nullopt, invalido};
    // Both leave the switch for the empty result below, with neither value nor error, so an
    // untouched field shows no red text.
    case TypedAmount::Kind::Empty:
    case TypedAmount::Kind::Unreadable:
        break;
    }
    return {};
}

double montoPropina(MedioPago medio, int porcentaje, double propinaManual, double subtotal) {
    // Courtesy is tested first, so a percentage or typed tip still held in the choice is dropped.
    if (medio == MedioPago::Cortesia || porcentaje == 0)
        return 0;
    // Must come before the percentage formula, which would read -1 as minus one percent. NaN,
    // infinity and negatives become 0; a valid typed tip is returned unrounded.
    if (porcentaje == -1)
        return std::isfinite(propinaManual) && propinaManual > 0 ? propinaManual : 0;
    // Dividing by 100.0 keeps the fraction, where integer division would turn 10 percent into 0. A
    // subtotal of 12346 at 10 percent is 1234.6, so the tip is 1235.
    return double(AppFormatters::roundPesos(subtotal * (porcentaje / 100.0)));
}

double totalConPropina(MedioPago medio, double subtotal, double propina) {
    return medio == MedioPago::Cortesia ? 0 : subtotal + propina;
}

namespace {

// The id a card entry stands for.
std::optional<QString> cardIdOf(const PaymentGatewayInfo& e, const QString& sinGateway) {
    // The substitute id goes through the same card check, so entries without a gateway drop out
    // when sinGateway is not a card gateway.
    const QString id = e.gateway().value_or(sinGateway);
    if (!gateway::isCardGateway(id))
        return std::nullopt;
    return id;
}

} // namespace

QList<OpcionMedio> opcionesMedio(const QList<PaymentGatewayInfo>& pasarelas, const QStringList& tarjetas,
                                 bool credito) {
    QList<OpcionMedio> out{{MedioPago::Efectivo, std::nullopt}};
    if (tieneGateway(pasarelas, gateway::kProsegurCash))
        out.append({MedioPago::Efectivo, gateway::kProsegurCash});
    bool anyCard = false;
    // The order follows tarjetas, not the gateway list. With tarjetas A and B and only B in the
    // list, one card option results, on B.
    for (const QString& id : tarjetas) {
        if (!tieneGateway(pasarelas, id))
            continue;
        anyCard = true;
        out.append({MedioPago::Tarjeta, id});
    }
    if (!anyCard)
        out.append({MedioPago::Tarjeta, std::nullopt});
    out.append({MedioPago::Transferencia, std::nullopt});
    if (credito)
        out.append({MedioPago::Credito, std::nullopt});
    out.append({MedioPago::Cheque, std::nullopt});
    out.append({MedioPago::Cortesia, std::nullopt});
    return out;
}

int tarjetasConGateway(const QList<OpcionMedio>& opciones) {
    return int(std::count_if(opciones.begin(), opciones.end(), [](const OpcionMedio& o) {
        // The plain card option has no gateway and is not counted, so a list holding only that one
        // gives 0.
        return o.medio == MedioPago::Tarjeta && o.gateway;
    }));
}

std::optional<QString> preseleccion(const QList<PaymentGatewayInfo>& pasarelas, bool cajeroEligio,
                                    MedioPago medio) {
    if (cajeroEligio || pasarelas.isEmpty())
        return std::nullopt;
    const std::optional<QString> id = gatewayPorDefecto(pasarelas).gateway();
    // A default entry without a gateway id marks nothing; no substitute id is applied here.
    if (!id)
        return std::nullopt;
    const bool encaja = (medio == MedioPago::Efectivo && *id == gateway::kProsegurCash) ||
                        (medio == MedioPago::Tarjeta && gateway::isCardGateway(*id));
    return encaja ? id : std::nullopt;
}

QString nombreTerminal(const QString& gw) {
    return gateway::filaTarjeta(gw).nombre;
}

std::optional<TerminalTarjeta> resolverTerminalTarjeta(const QList<PaymentGatewayInfo>& pasarelas,
                                                       const std::optional<QString>& seleccionado,
                                                       const QString& sinGateway) {
    // Each entry is kept with its resolved id, so the searches below also match entries that carry
    // no gateway of their own.
    QList<std::pair<QString, PaymentGatewayInfo>> cards;
    for (const PaymentGatewayInfo& e : pasarelas)
        if (const auto id = cardIdOf(e, sinGateway))
            cards.append({*id, e});
    if (cards.isEmpty())
        return std::nullopt;
    // The first card entry serves as default unless one is flagged; of several flagged, the first
    // wins.
    auto porDefecto = cards.front();
    for (const auto& c : cards)
        if (c.second.esDefault()) {
            porDefecto = c;
            break;
        }
    // A selection that is not a card gateway, such as the cash machine's id, is ignored in favour
    // of the default.
    const QString wanted =
        seleccionado && gateway::isCardGateway(*seleccionado) ? *seleccionado : porDefecto.first;
    // Starting from the default covers a selected card gateway the list lacks: with cards A and B,
    // B the default and C selected, B charges.
    auto chosen = porDefecto;
    for (const auto& c : cards)
        if (c.first == wanted) {
            chosen = c;
            break;
        }
    TerminalTarjeta t;
    t.entry = chosen.second;
    t.gateway = chosen.first;
    t.terminalId = chosen.second.terminalId();
    t.nombre = nombreTerminal(t.gateway);
    t.puertoCom = chosen.second.puertoCom();
    t.baudRate = chosen.second.baudRate();
    return t;
}

QString textoRechazoTerminal(const QString& nombre) {
    return QStringLiteral("Operación cancelada o rechazada en el POS (") + nombre + QStringLiteral(").");
}

TerminalElegido elegirTerminal(MedioPago medio, const std::optional<QString>& gatewayElegido,
                               const QList<PaymentGatewayInfo>& pasarelas, qint64 sucursalId, double monto,
                               const QString& sinGateway) {
    // Kind starts as Ninguno, so the bare early returns below mean that no terminal is used.
    TerminalElegido out;
    TerminalRequest& req = out.request;
    req.sucursalId = sucursalId;
    req.monto = double(AppFormatters::roundPesos(monto));
    // An empty gatewayElegido never equals the id, so plain cash skips this block and leaves at
    // the card check below.
    if (medio == MedioPago::Efectivo && gatewayElegido == gateway::kProsegurCash) {
        const auto entry = entradaMaquina(pasarelas);
        if (!entry)
            return out;
        // Reported apart from a missing entry, so the caller can tell a machine with incomplete
        // settings from a sale that needs no terminal.
        if (!entry->cashMachineComplete()) {
            out.kind = TerminalElegido::Kind::MaquinaIncompleta;
            return out;
        }
        out.kind = TerminalElegido::Kind::Terminal;
        req.kind = TerminalRequest::Kind::Maquina;
        req.gateway = gateway::kProsegurCash;
        req.entry = *entry;
        return out;
    }
    if (medio != MedioPago::Tarjeta)
        return out;
    const auto t = resolverTerminalTarjeta(pasarelas, gatewayElegido, sinGateway);
    if (!t)
        return out;
    out.kind = TerminalElegido::Kind::Terminal;
    out.nombre = t->nombre;
    // The gateway table decides which dialog opens; the fields below are filled alike for every
    // card terminal.
    req.kind = gateway::filaTarjeta(t->gateway).terminal;
    req.gateway = t->gateway;
    req.terminalId = t->terminalId;
    req.puerto = t->puertoCom;
    req.baudRate = t->baudRate;
    req.entry = t->entry;
    return out;
}

QString textoNoAprobado(const TerminalElegido& elegido, const std::optional<PaymentStatusResult>& result) {
    if (elegido.request.kind != TerminalRequest::Kind::Maquina)
        return textoRechazoTerminal(elegido.nombre);
    return result && result->error && !result->error->isEmpty() ? *result->error : kMaquinaCancelada;
}

bool llevaVoucherBci(const std::optional<QString>& gw, const std::optional<QString>& mensajeVenta,
                     const std::optional<QString>& numeroOperacion,
                     const std::optional<QString>& codigoAutorizacion) {
    // Either source is enough, and the message matches in any letter case and anywhere in its
    // text.
    const bool bci = gateway::voucherDe(gw) == PaymentGateway::Voucher::Bci ||
                     (mensajeVenta && mensajeVenta->contains(QLatin1String("bci"), Qt::CaseInsensitive));
    // Text made only of spaces counts as absent, so it cannot cause a voucher by itself.
    const auto conTexto = [](const std::optional<QString>& t) { return t && !t->trimmed().isEmpty(); };
    return bci && (conTexto(numeroOperacion) || conTexto(codigoAutorizacion));
}

std::optional<PaymentGatewayInfo> entradaMaquina(const QList<PaymentGatewayInfo>& pasarelas) {
    return gatewayConId(pasarelas, gateway::kProsegurCash);
}

double netoDe(double subtotal) {
    // The amount includes 19 percent VAT: 11900 gives a net of 10000, and the remaining 1900 is
    // the tax.
    return double(AppFormatters::roundPesos(subtotal / 1.19));
}

} // namespace orvia::payments
