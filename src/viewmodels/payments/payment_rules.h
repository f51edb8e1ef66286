#pragma once

// The payment rules the counter and the tables share, without any widget: the payment choice, the tip
// and the total, the means a form offers, which terminal charges a sale and what its refusal says.

#include "data/models/medio_pago.h"
#include "data/services/payment_service.h"

#include <QList>
#include <QString>
#include <optional>

namespace orvia {

// The payment the cashier chose, as the counter's form and the table charge's modal both hold it: the
// mean, its gateway (the cash machine or a card terminal), the tip and the mean's own texts.
struct EleccionPago {
    MedioPago medio = MedioPago::Efectivo;
    std::optional<QString> gateway;
    int porcentajePropina = 0; // -1: the typed amount
    double propinaManual = 0;  // the typed tip; 0 while its text is refused
    QString chequeNumero, chequeBanco;
    QString motivoCortesia;

    // The tip and the total on `base` (the cart's subtotal, the order's total), by the one rule of
    // payments::montoPropina and payments::totalConPropina.
    double montoPropina(double base) const;
    double totalConPropina(double base) const;
    bool operator==(const EleccionPago&) const = default;
};

// What a terminal dialog is opened with.
struct TerminalRequest {
    using Kind = PaymentGateway::Terminal; // the gateway table's: which dialog charges it
    Kind kind = Kind::Nube;
    qint64 sucursalId = 0;
    // Whole pesos, halves up, as the receipt prints the total: every terminal, dialog and voucher
    // of one sale shows this one figure.
    double monto = 0;
    QString gateway;
    std::optional<QString> terminalId; // cloud terminals
    QString puerto;                    // serial terminal
    int baudRate = PaymentGatewayInfo::kDefaultBaudRate;
    PaymentGatewayInfo entry; // the cash machine's settings (kept in memory only)
    QString origen;           // where the sale is made ("Mostrador", "Mesa 4"): a record left behind names it
};

} // namespace orvia

namespace orvia::payments {

// A typed amount as the checkout uses it: the value it stands for and, when the cashier typed
// something that must not count (negative, not finite, absurdly large), the red text to show.
struct MontoTecleado {
    std::optional<double> valor; // none: empty or unreadable, the field's own default applies
    std::optional<QString> error;
};
MontoTecleado leerMonto(const QString& text, const QString& negativo, const QString& invalido);

inline const QString kPropinaNegativa = QStringLiteral("La propina no puede ser negativa.");
inline const QString kPropinaInvalida = QStringLiteral("La propina ingresada no es un monto válido.");

// The tip: 0 for courtesy or without a tip; the typed amount for -1; else the percentage of the
// subtotal rounded to whole pesos, halves away from zero. A refused typed tip counts as 0.
double montoPropina(MedioPago medio, int porcentaje, double propinaManual, double subtotal);
double totalConPropina(MedioPago medio, double subtotal, double propina);
// One payment mean a form offers; `gateway` names the cash machine or the card terminal.
struct OpcionMedio {
    MedioPago medio = MedioPago::Efectivo;
    std::optional<QString> gateway;
    bool operator==(const OpcionMedio&) const = default;
};
// The means both forms offer, in their order: cash, and the cash machine beside it when the list has
// one; one card mean per gateway of `tarjetas` the list has, or a plain card without any; transfer;
// account credit when `credito`; cheque; courtesy.
QList<OpcionMedio> opcionesMedio(const QList<PaymentGatewayInfo>& pasarelas, const QStringList& tarjetas,
                                 bool credito);
// How many of them are card means on a gateway: from two on, their labels are short.
int tarjetasConGateway(const QList<OpcionMedio>& opciones);

// The gateway the dialog marks when the list arrives: only while the cashier has chosen nothing,
// and only one that fits the mean in use (the cash machine for cash; card gateways never fit cash).
std::optional<QString> preseleccion(const QList<PaymentGatewayInfo>& pasarelas, bool cajeroEligio,
                                    MedioPago medio);

// The card terminal that charges a card sale, from the gateway list. Only the five card gateways
// count; an entry without "gateway" stands for `sinGateway` (the counter reads it as the serial
// terminal, the table charge as Transbank). None when the list has no card gateway, so the sale goes
// on without a terminal.
struct TerminalTarjeta {
    PaymentGatewayInfo entry;
    QString gateway;
    std::optional<QString> terminalId;
    QString nombre; // for the refusal text
    QString puertoCom;
    int baudRate = PaymentGatewayInfo::kDefaultBaudRate;
};
std::optional<TerminalTarjeta> resolverTerminalTarjeta(const QList<PaymentGatewayInfo>& pasarelas,
                                                       const std::optional<QString>& seleccionado,
                                                       const QString& sinGateway = gateway::kBancoEstadoPos);
QString nombreTerminal(const QString& gateway);
// "Operación cancelada o rechazada en el POS (<terminal>)."
QString textoRechazoTerminal(const QString& nombre);

// The terminal a sale is charged on: the cash machine for cash on "prosegur_cash" when the list has
// its entry, a card terminal for card; none for every other case (the sale goes on without one).
struct TerminalElegido {
    enum class Kind { Ninguno, MaquinaIncompleta, Terminal };
    Kind kind = Kind::Ninguno;
    TerminalRequest request;
    QString nombre; // the card terminal's name for the refusal text; empty for the cash machine
};
TerminalElegido elegirTerminal(MedioPago medio, const std::optional<QString>& gatewayElegido,
                               const QList<PaymentGatewayInfo>& pasarelas, qint64 sucursalId, double monto,
                               const QString& sinGateway = gateway::kBancoEstadoPos);

// What the cashier is told when the chosen terminal did not approve: the cash machine's own error,
// else that it was cancelled there; the card terminal's refusal naming it.
QString textoNoAprobado(const TerminalElegido& elegido, const std::optional<PaymentStatusResult>& result);
inline const QString kMaquinaCancelada =
    QStringLiteral("Operación cancelada en la Máquina de Efectivo Prosegur.");

// Whether a card sale also prints the BCI voucher after the official PDF: the gateway, or the sale
// answer's message, names BCI, and the terminal gave an operation number or an authorisation code.
bool llevaVoucherBci(const std::optional<QString>& gateway, const std::optional<QString>& mensajeVenta,
                     const std::optional<QString>& numeroOperacion,
                     const std::optional<QString>& codigoAutorizacion);

// The cash machine's entry, if the list has one.
std::optional<PaymentGatewayInfo> entradaMaquina(const QList<PaymentGatewayInfo>& pasarelas);

// Net and VAT of a VAT-included amount.
double netoDe(double subtotal);

} // namespace orvia::payments
