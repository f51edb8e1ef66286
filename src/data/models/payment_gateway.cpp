/*
 * Keeps one table of payment gateways with their labels, colours and dialog texts, and answers
 * questions about a gateway id from it. The table is built on first use and handed out as
 * constant, so pointers and references to its rows stay valid while the program runs. Lookups
 * differ on an unknown id: fila gives null, whereas filaTarjeta and filaNube fall back to the
 * Transbank row, which must therefore stay in the table. The list of card ids is derived from the
 * same rows.
 */
#include "data/models/payment_gateway.h"

#include <algorithm>

namespace orvia::gateway {

namespace {

using Terminal = PaymentGateway::Terminal;
using Icono = PaymentGateway::Icono;

// What most card terminals' dialogs share.
PaymentGateway::TextosNube textosTerminal(const QString& titulo, const QString& iniciando,
                                          const QString& iniciado) {
    // The values are matched by position to the fields of TextosNube. They are all texts, so two
    // swapped lines would still compile and show the wrong message.
    return {titulo,
            iniciando,
            iniciado,
            QStringLiteral("Terminal POS detectado. Esperando tarjeta/PIN..."),
            QStringLiteral("Cancelar Cobro en POS"),
            QStringLiteral("Cancelando en terminal POS..."),
            QStringLiteral("El cliente debe acercar o insertar su tarjeta en el equipo POS físico."),
            QStringLiteral("Tiempo de espera agotado (2 minutos). El cobro fue cancelado.")};
}

// Getnet's terminal waits longer before it gives up.
PaymentGateway::TextosNube textosGetnet() {
    // Takes the shared texts with its own title and opening messages, then replaces just the
    // timeout message, which names 3 minutes and 15 seconds instead of 2 minutes.
    PaymentGateway::TextosNube t = textosTerminal(
        QStringLiteral("Getnet POS Integrado"), QStringLiteral("Enviando orden al terminal Getnet..."),
        QStringLiteral("Acerque o inserte tarjeta en el POS Getnet..."));
    t.tiempoAgotado =
        QStringLiteral("Tiempo de espera agotado (3 minutos y 15 segundos). El cobro fue cancelado.");
    return t;
}

// Mercado Pago's device is no card terminal: it has words of its own.
PaymentGateway::TextosNube textosPoint() {
    // Same positional order as in textosTerminal; a field added to TextosNube has to be placed in
    // both lists.
    return {QStringLiteral("Mercado Pago Point"),
            QStringLiteral("Enviando orden al Point de Mercado Pago..."),
            QStringLiteral("Acerque, inserte tarjeta o escanee en el Point..."),
            QStringLiteral("Terminal Point en línea. Esperando pago del cliente..."),
            QStringLiteral("Cancelar Cobro en Point"),
            QStringLiteral("Cancelando orden en Point..."),
            QStringLiteral("Acerque o inserte la tarjeta del cliente en el Smart POS Mercado Pago Point."),
            QStringLiteral("Tiempo de espera agotado (2 minutos). El cobro fue cancelado.")};
}

// Designated initialisers must follow the order in which the fields are declared, and a field left
// out keeps its default: the BCI and Getnet rows, for instance, set no etiquetaMesa. Colours carry
// the opacity in their first byte, so 0xFFD97706 is fully opaque. colorCaja and marca are separate
// because they can differ, as in the Transbank row. The order of the rows is also the order of
// cardGateways.
QList<PaymentGateway> construirFilas() {
    return {
        {.id = kProsegurCash,
         .terminal = Terminal::Maquina,
         .etiquetaCaja = QStringLiteral("MÁQUINA PROSEGUR"),
         .etiquetaMesa = QStringLiteral("Máquina Prosegur"),
         .colorCaja = 0xFFD97706, // the palette's amber 600
         .marca = 0xFFD97706,
         .tituloPendiente = QStringLiteral("Efectivo (Máquina Prosegur)")},
        {.id = kBancoEstadoPos,
         .terminal = Terminal::Serial,
         .etiquetaCaja = QStringLiteral("TARJETA / BANCOESTADO"),
         .etiquetaCajaCorta = QStringLiteral("BANCOESTADO"),
         .etiquetaMesa = QStringLiteral("BancoEstado"),
         .colorCaja = 0xFFFF6600,
         .marca = 0xFFFF6600,
         .nombre = QStringLiteral("BancoEstado POS"),
         .tituloPendiente = QStringLiteral("Tarjeta (BancoEstado POS)"),
         .aviso = QStringLiteral("Cobro mediante terminal POS físico BancoEstado UN20 (Cable Serial / USB)")},
        {.id = kBciPagos,
         .terminal = Terminal::Nube,
         .etiquetaCaja = QStringLiteral("TARJETA / BCI"),
         .etiquetaCajaCorta = QStringLiteral("BCI PAGOS"),
         .colorCaja = 0xFF005FFF,
         .marca = 0xFF005FFF,
         .nombre = QStringLiteral("BCI Pagos"),
         .tituloPendiente = QStringLiteral("Tarjeta (BCI Pagos)"),
         .aviso = QStringLiteral("Cobro mediante terminal POS físico BCI Pagos (PAX Nebula ACS)"),
         .icono = Icono::Tarjeta,
         .voucher = PaymentGateway::Voucher::Bci,
         .desbloqueo = true,
         .codigo01OtraTarjeta = true,
         .nube = textosTerminal(QStringLiteral("BCI Pagos (Cloud POS)"),
                                QStringLiteral("Enviando orden al terminal BCI Pagos..."),
                                QStringLiteral("Acerque o inserte tarjeta en el terminal BCI..."))},
        {.id = kGetnetC2c,
         .terminal = Terminal::Nube,
         .etiquetaCaja = QStringLiteral("TARJETA / GETNET"),
         .etiquetaCajaCorta = QStringLiteral("GETNET"),
         .colorCaja = 0xFFE60000,
         .marca = 0xFFE60000,
         .nombre = QStringLiteral("Getnet POS"),
         .tituloPendiente = QStringLiteral("Tarjeta (Getnet)"),
         .aviso = QStringLiteral("Cobro mediante terminal POS físico Getnet (Cloud to Cloud)"),
         .icono = Icono::SinContacto,
         .esperaLarga = true,
         .nube = textosGetnet()},
        {.id = kTransbankC2c,
         .terminal = Terminal::Nube,
         .etiquetaCaja = QStringLiteral("TARJETA / TRANSBANK"),
         .etiquetaCajaCorta = QStringLiteral("TRANSBANK"),
         .etiquetaMesa = QStringLiteral("Transbank"),
         .colorCaja = 0xFFDC2626, // the palette's red 600
         .marca = 0xFFD92B38,
         .nombre = QStringLiteral("Transbank"),
         .tituloPendiente = QStringLiteral("Tarjeta (Transbank)"),
         .aviso = QStringLiteral("Cobro mediante terminal POS físico Transbank"),
         .icono = Icono::Nube,
         .nube = textosTerminal(QStringLiteral("Transbank Cloud-to-Cloud"),
                                QStringLiteral("Publicando venta en la nube de Transbank..."),
                                QStringLiteral("Acerque o inserte la tarjeta en el terminal POS..."))},
        {.id = kMercadoPago,
         .terminal = Terminal::Nube,
         .etiquetaCaja = QStringLiteral("TARJETA / MERCADO PAGO"),
         .etiquetaCajaCorta = QStringLiteral("MERCADO PAGO"),
         .etiquetaMesa = QStringLiteral("Mercado Pago"),
         .colorCaja = 0xFF009EE3,
         .marca = 0xFF009EE3,
         .nombre = QStringLiteral("Mercado Pago Point"),
         .tituloPendiente = QStringLiteral("Tarjeta (Mercado Pago Point)"),
         .aviso = QStringLiteral("Cobro mediante Smart POS Mercado Pago Point"),
         .icono = Icono::Dispositivo,
         .nube = textosPoint()},
    };
}

} // namespace

const QList<PaymentGateway>& filas() {
    // A local static is initialised once, on the first call, even when several threads arrive
    // together.
    static const QList<PaymentGateway> rows = construirFilas();
    return rows;
}

const PaymentGateway* fila(const QString& id) {
    const QList<PaymentGateway>& rows = filas();
    // The match is exact, including case. The list is constant, so iterating does not detach it
    // and the pointer returned refers to the shared row, not to a copy.
    const auto it =
        std::find_if(rows.begin(), rows.end(), [&](const PaymentGateway& g) { return g.id == id; });
    return it == rows.end() ? nullptr : &*it;
}

const PaymentGateway& filaTarjeta(const QString& id) {
    const PaymentGateway* g = fila(id);
    // Two cases end in the Transbank row: an id that is not in the table, and one that is there
    // but is no card gateway. The fallback itself is dereferenced without a check.
    return g && g->esTarjeta() ? *g : *fila(kTransbankC2c);
}

const PaymentGateway& filaNube(const QString& id) {
    const PaymentGateway* g = fila(id);
    // Being a card gateway is not enough here: kBancoEstadoPos has a serial terminal, so it gets
    // the Transbank row. Callers that must tell them apart have to look at the terminal first.
    return g && g->terminal == Terminal::Nube ? *g : *fila(kTransbankC2c);
}

const QStringList& cardGateways() {
    // Collected once from the table, so a new card row appears here without further changes.
    static const QStringList ids = [] {
        QStringList out;
        for (const PaymentGateway& g : filas())
            if (g.esTarjeta())
                out.append(g.id);
        return out;
    }();
    return ids;
}

// False both for an unknown id and for a known gateway that takes no cards; use fila to tell the
// two apart.
bool isCardGateway(const QString& id) {
    return cardGateways().contains(id);
}

bool isCashMachine(const std::optional<QString>& id) {
    // No id and an unknown id both end as null, and so as "not a cash machine".
    const PaymentGateway* g = id ? fila(*id) : nullptr;
    return g && g->terminal == Terminal::Maquina;
}

PaymentGateway::Voucher voucherDe(const std::optional<QString>& id) {
    if (!id)
        return PaymentGateway::Voucher::Ninguno;
    // A known gateway is answered by its row alone; the search in the id's text below is never
    // tried for it.
    if (const PaymentGateway* g = fila(*id))
        return g->voucher;
    // For ids outside the table the name decides, in any case: "Otro_BCI" gives the Bci voucher,
    // "otro" gives none.
    return id->contains(QLatin1String("bci"), Qt::CaseInsensitive) ? PaymentGateway::Voucher::Bci
                                                                   : PaymentGateway::Voucher::Ninguno;
}

} // namespace orvia::gateway
