/*
 * Turns the choices of the counter's payment form into amounts, cards and texts; each function
 * works from its arguments and keeps no state. The typed amount becomes a figure in montoPagado,
 * and vuelto and efectivoSuficiente compare such a figure with the total after rounding both to
 * whole pesos. tarjetasMedioPago builds the cards through cardDe, while cardSeleccionada and
 * avisoTerminal read the chosen mean and gateway to tell which card is lit and which terminal line
 * shows.
 */
#include "viewmodels/checkout/checkout_rules.h"

#include "core/utils/app_formatters.h"
#include "core/utils/typed_amount.h"
#include "viewmodels/common/palette.h"

#include <algorithm>
#include <cmath>

namespace orvia::checkout {

double montoPagado(MedioPago medio, const QString& recibido, double total) {
    if (medio == MedioPago::Cortesia)
        return 0;
    // The two refusal texts are handed to the parser, but only the value is read here: a refused
    // entry silently becomes the total.
    const payments::MontoTecleado m = payments::leerMonto(recibido, kRecibidoNegativo, kRecibidoInvalido);
    return m.valor ? *m.valor : total;
}

double vuelto(MedioPago medio, double pagado, double total) {
    if (medio == MedioPago::Cortesia)
        return 0;
    // Each side is rounded before subtracting, so the change is a difference of whole pesos: 2000
    // paid on 1061.45 gives 2000 - 1061 = 939.
    const qint64 diff = AppFormatters::roundPesos(pagado) - AppFormatters::roundPesos(total);
    return diff > 0 ? double(diff) : 0;
}

bool efectivoSuficiente(double pagado, double total) {
    // Rounds as vuelto does, so an accepted amount never leaves a negative difference there. A
    // total of 999.50 becomes 1000, and 999 falls short.
    return AppFormatters::roundPesos(pagado) >= AppFormatters::roundPesos(total);
}

QString textoMonto(double amount) {
    return QString::number(AppFormatters::roundPesos(amount));
}

QString textoPropina(double amount) {
    // The negated test is also true for NaN, which a plain amount <= 0 would let through to the
    // rounding.
    if (!(amount > 0))
        return QString();
    return QString::number(AppFormatters::roundPesos(amount));
}

namespace {

// Walks the list of card gateways, not the shop's, so a gateway listed twice in pasarelas counts
// once and one that takes no cards is not counted.
int cardGatewaysPresent(const QList<PaymentGatewayInfo>& pasarelas) {
    int n = 0;
    for (const QString& id : gateway::cardGateways())
        if (tieneGateway(pasarelas, id))
            ++n;
    return n;
}

MedioCard cardDe(const payments::OpcionMedio& o, bool maquina, bool cortas) {
    switch (o.medio) {
    case MedioPago::Efectivo:
        if (o.gateway) {
            const PaymentGateway& m = *gateway::fila(*o.gateway);
            return {1, o.medio, m.id, m.etiquetaCaja, m.colorCaja};
        }
        return {1, o.medio, std::nullopt,
                maquina ? QStringLiteral("EFECTIVO (CAJA)") : QStringLiteral("EFECTIVO"), std::nullopt};
    case MedioPago::Tarjeta:
        // An option without a gateway, or with an id that has no row in the gateway table, drops
        // to the plain TARJETA card below.
        if (const PaymentGateway* g = o.gateway ? gateway::fila(*o.gateway) : nullptr)
            return {1, o.medio, g->id, cortas ? g->etiquetaCajaCorta : g->etiquetaCaja, g->colorCaja};
        return {1, o.medio, std::nullopt, QStringLiteral("TARJETA"), std::nullopt};
    case MedioPago::Transferencia:
        return {1, o.medio, std::nullopt, QStringLiteral("TRANSFERENCIA"), std::nullopt};
    case MedioPago::Credito:
        return {2, o.medio, std::nullopt, QStringLiteral("A CUENTA / FIADO"), Palette::Violet600.rgba()};
    case MedioPago::Cheque:
        return {2, o.medio, std::nullopt, QStringLiteral("CHEQUE"), Palette::Teal.rgba()};
    case MedioPago::Cortesia:
        // Leaves the switch for the return after it, which also gives the function a result for a
        // value outside the enum.
        break;
    }
    return {2, MedioPago::Cortesia, std::nullopt, QStringLiteral("CORTESÍA"), Palette::Emerald600.rgba()};
}

} // namespace

QList<MedioCard> tarjetasMedioPago(const QList<PaymentGatewayInfo>& pasarelas, bool creditoVisible) {
    const QList<payments::OpcionMedio> opciones =
        payments::opcionesMedio(pasarelas, gateway::cardGateways(), creditoVisible);
    const bool maquina = tieneGateway(pasarelas, gateway::kProsegurCash);
    // Label length depends on the whole list, so it is settled before any card is built: one
    // gateway card keeps its full label, two or more all take the short one.
    const bool cortas = payments::tarjetasConGateway(opciones) >= 2;
    QList<MedioCard> cards;
    for (const payments::OpcionMedio& o : opciones)
        cards.append(cardDe(o, maquina, cortas));
    return cards;
}

bool cardSeleccionada(const MedioCard& card, MedioPago medio,
                      const std::optional<QString>& gatewaySeleccionado) {
    if (card.medio != medio)
        return false;
    if (card.gateway)
        return gatewaySeleccionado == card.gateway;
    // Cash can have two cards, the till's and the machine's. Without this test both would be lit
    // when the machine is chosen.
    if (card.medio == MedioPago::Efectivo && gatewaySeleccionado == gateway::kProsegurCash)
        return false;
    return true;
}

std::optional<QString> avisoTerminal(MedioPago medio, const std::optional<QString>& gatewaySeleccionado,
                                     const QList<PaymentGatewayInfo>& pasarelas) {
    if (medio != MedioPago::Tarjeta)
        return std::nullopt;
    // With a single card gateway its notice shows even before it is chosen; with two or more, only
    // the chosen one's does. The first matching row of the gateway table wins.
    const bool unico = cardGatewaysPresent(pasarelas) == 1;
    for (const PaymentGateway& g : gateway::filas())
        if (!g.aviso.isEmpty() && (gatewaySeleccionado == g.id || (unico && tieneGateway(pasarelas, g.id))))
            return g.aviso;
    return std::nullopt;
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
    // 15552000 seconds are 180 days of 86400. Seconds count elapsed time, so a clock change in
    // between can shift the local hour, unlike addDays in the lower limit.
    return now.addSecs(15552000).date();
}

std::optional<QString> textoComprador(MedioPago medio, const std::optional<QString>& cuentaNombre,
                                      const QString& banco, const QString& numeroCheque,
                                      const QString& motivoCortesia, const std::optional<Json>& receptor) {
    switch (medio) {
    case MedioPago::Credito:
        return cuentaNombre;
    case MedioPago::Cheque:
        // Both parts are trimmed but not required: " Norte " and "123" give "Cheque Norte N°123",
        // and empty fields still give the fixed words.
        return QStringLiteral("Cheque ") + banco.trimmed() + QStringLiteral(" N°") + numeroCheque.trimmed();
    case MedioPago::Cortesia:
        return QStringLiteral("Cortesía: ") + motivoCortesia.trimmed();
    default:
        break;
    }
    if (receptor && receptor->is_object()) {
        const auto it = receptor->find("razon_social");
        // The type is checked before get, which throws when the field holds null or a number.
        if (it != receptor->end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return std::nullopt;
}

QString etiquetaMedio(MedioPago medio) {
    return nombreDe(medio);
}

} // namespace orvia::checkout
