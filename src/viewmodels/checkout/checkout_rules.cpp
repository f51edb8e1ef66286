#include "viewmodels/checkout/checkout_rules.h"

#include "core/utils/app_formatters.h"
#include "core/utils/typed_amount.h"
#include "viewmodels/common/palette.h"

#include <cmath>

namespace orvia::checkout {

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
    case TypedAmount::Kind::Empty:
    case TypedAmount::Kind::Unreadable:
        break;
    }
    return {};
}

double montoPropina(MedioPago medio, int porcentaje, double propinaManual, double subtotal) {
    if (medio == MedioPago::Cortesia || porcentaje == 0)
        return 0;
    if (porcentaje == -1)
        return std::isfinite(propinaManual) && propinaManual > 0 ? propinaManual : 0;
    return double(AppFormatters::roundPesos(subtotal * (porcentaje / 100.0)));
}

double totalConPropina(MedioPago medio, double subtotal, double propina) {
    return medio == MedioPago::Cortesia ? 0 : subtotal + propina;
}

double montoPagado(MedioPago medio, const QString& recibido, double total) {
    if (medio == MedioPago::Cortesia)
        return 0;
    const MontoTecleado m = leerMonto(recibido, kRecibidoNegativo, kRecibidoInvalido);
    return m.valor ? *m.valor : total;
}

double vuelto(MedioPago medio, double pagado, double total) {
    if (medio == MedioPago::Cortesia)
        return 0;
    const qint64 diff = AppFormatters::roundPesos(pagado) - AppFormatters::roundPesos(total);
    return diff > 0 ? double(diff) : 0;
}

bool efectivoSuficiente(double pagado, double total) {
    return AppFormatters::roundPesos(pagado) >= AppFormatters::roundPesos(total);
}

QString textoMonto(double amount) {
    return QString::number(AppFormatters::roundPesos(amount));
}

QString textoPropina(double amount) {
    if (!(amount > 0))
        return QString();
    return QString::number(AppFormatters::roundPesos(amount));
}

namespace {

int cardGatewaysPresent(const QList<PaymentGatewayInfo>& pasarelas) {
    int n = 0;
    for (const QString& id : gateway::cardGateways())
        if (tieneGateway(pasarelas, id))
            ++n;
    return n;
}

// The id a card entry stands for.
std::optional<QString> cardIdOf(const PaymentGatewayInfo& e, const QString& sinGateway) {
    const QString id = e.gateway().value_or(sinGateway);
    if (!gateway::isCardGateway(id))
        return std::nullopt;
    return id;
}

} // namespace

QList<MedioCard> tarjetasMedioPago(const QList<PaymentGatewayInfo>& pasarelas, bool creditoVisible) {
    QList<MedioCard> cards;
    if (tieneGateway(pasarelas, gateway::kProsegurCash)) {
        const PaymentGateway& maquina = *gateway::fila(gateway::kProsegurCash);
        cards.append({1, MedioPago::Efectivo, std::nullopt, QStringLiteral("EFECTIVO (CAJA)"), std::nullopt});
        cards.append({1, MedioPago::Efectivo, maquina.id, maquina.etiquetaCaja, maquina.colorCaja});
    } else {
        cards.append({1, MedioPago::Efectivo, std::nullopt, QStringLiteral("EFECTIVO"), std::nullopt});
    }
    const bool cortas = cardGatewaysPresent(pasarelas) >= 2;
    bool anyCard = false;
    for (const PaymentGateway& g : gateway::filas()) {
        if (!g.esTarjeta() || !tieneGateway(pasarelas, g.id))
            continue;
        anyCard = true;
        cards.append(
            {1, MedioPago::Tarjeta, g.id, cortas ? g.etiquetaCajaCorta : g.etiquetaCaja, g.colorCaja});
    }
    if (!anyCard)
        cards.append({1, MedioPago::Tarjeta, std::nullopt, QStringLiteral("TARJETA"), std::nullopt});
    cards.append({1, MedioPago::Transferencia, std::nullopt, QStringLiteral("TRANSFERENCIA"), std::nullopt});
    if (creditoVisible)
        cards.append({2, MedioPago::Credito, std::nullopt, QStringLiteral("A CUENTA / FIADO"),
                      Palette::Violet600.rgba()});
    cards.append({2, MedioPago::Cheque, std::nullopt, QStringLiteral("CHEQUE"), Palette::Teal.rgba()});
    cards.append(
        {2, MedioPago::Cortesia, std::nullopt, QStringLiteral("CORTESÍA"), Palette::Emerald600.rgba()});
    return cards;
}

bool cardSeleccionada(const MedioCard& card, MedioPago medio,
                      const std::optional<QString>& gatewaySeleccionado) {
    if (card.medio != medio)
        return false;
    if (card.gateway)
        return gatewaySeleccionado == card.gateway;
    if (card.medio == MedioPago::Efectivo && gatewaySeleccionado == gateway::kProsegurCash)
        return false;
    return true;
}

std::optional<QString> avisoTerminal(MedioPago medio, const std::optional<QString>& gatewaySeleccionado,
                                     const QList<PaymentGatewayInfo>& pasarelas) {
    if (medio != MedioPago::Tarjeta)
        return std::nullopt;
    const bool unico = cardGatewaysPresent(pasarelas) == 1;
    for (const PaymentGateway& g : gateway::filas())
        if (!g.aviso.isEmpty() && (gatewaySeleccionado == g.id || (unico && tieneGateway(pasarelas, g.id))))
            return g.aviso;
    return std::nullopt;
}

std::optional<QString> preseleccion(const QList<PaymentGatewayInfo>& pasarelas, bool cajeroEligio,
                                    MedioPago medio) {
    if (cajeroEligio || pasarelas.isEmpty())
        return std::nullopt;
    const std::optional<QString> id = gatewayPorDefecto(pasarelas).gateway();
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
    QList<std::pair<QString, PaymentGatewayInfo>> cards;
    for (const PaymentGatewayInfo& e : pasarelas)
        if (const auto id = cardIdOf(e, sinGateway))
            cards.append({*id, e});
    if (cards.isEmpty())
        return std::nullopt;
    auto porDefecto = cards.front();
    for (const auto& c : cards)
        if (c.second.esDefault()) {
            porDefecto = c;
            break;
        }
    const QString wanted =
        seleccionado && gateway::isCardGateway(*seleccionado) ? *seleccionado : porDefecto.first;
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
    TerminalElegido out;
    TerminalRequest& req = out.request;
    req.sucursalId = sucursalId;
    req.monto = double(AppFormatters::roundPesos(monto));
    if (medio == MedioPago::Efectivo && gatewayElegido == gateway::kProsegurCash) {
        const auto entry = entradaMaquina(pasarelas);
        if (!entry)
            return out;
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
    const bool bci = gateway::voucherDe(gw) == PaymentGateway::Voucher::Bci ||
                     (mensajeVenta && mensajeVenta->contains(QLatin1String("bci"), Qt::CaseInsensitive));
    const auto conTexto = [](const std::optional<QString>& t) { return t && !t->trimmed().isEmpty(); };
    return bci && (conTexto(numeroOperacion) || conTexto(codigoAutorizacion));
}

std::optional<PaymentGatewayInfo> entradaMaquina(const QList<PaymentGatewayInfo>& pasarelas) {
    return gatewayConId(pasarelas, gateway::kProsegurCash);
}

QString fechaChequeTexto(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString fechaChequeIso(const QDate& d) {
    return d.toString(Qt::ISODate);
}

QDate fechaChequeMinima(const QDateTime& now) {
    return now.addDays(-30).date();
}

QDate fechaChequeMaxima(const QDateTime& now) {
    return now.addSecs(15552000).date();
}

std::optional<QString> textoComprador(MedioPago medio, const std::optional<QString>& cuentaNombre,
                                      const QString& banco, const QString& numeroCheque,
                                      const QString& motivoCortesia, const std::optional<Json>& receptor) {
    switch (medio) {
    case MedioPago::Credito:
        return cuentaNombre;
    case MedioPago::Cheque:
        return QStringLiteral("Cheque ") + banco.trimmed() + QStringLiteral(" N°") + numeroCheque.trimmed();
    case MedioPago::Cortesia:
        return QStringLiteral("Cortesía: ") + motivoCortesia.trimmed();
    default:
        break;
    }
    if (receptor && receptor->is_object()) {
        const auto it = receptor->find("razon_social");
        if (it != receptor->end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return std::nullopt;
}

double netoDe(double subtotal) {
    return double(AppFormatters::roundPesos(subtotal / 1.19));
}

QString etiquetaMedio(MedioPago medio) {
    return nombreDe(medio);
}

} // namespace orvia::checkout
