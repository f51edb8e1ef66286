#pragma once

// The checkout's money and choice rules without any widget: what the tip, the total, the cash
// received and the change are, which payment cards exist, which terminal charges a card, and the
// texts the sale carries. The dialog and its controller only call these.

#include "data/models/cuenta_corriente_model.h"
#include "data/models/medio_pago.h"
#include "data/services/payment_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRgb>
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
    // checkout::montoPropina and checkout::totalConPropina.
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
};

} // namespace orvia

namespace orvia::checkout {

// A typed amount as the checkout uses it: the value it stands for and, when the cashier typed
// something that must not count (negative, not finite, absurdly large), the red text to show.
struct MontoTecleado {
    std::optional<double> valor; // none: empty or unreadable, the field's own default applies
    std::optional<QString> error;
};
MontoTecleado leerMonto(const QString& text, const QString& negativo, const QString& invalido);

inline const QString kPropinaNegativa = QStringLiteral("La propina no puede ser negativa.");
inline const QString kPropinaInvalida = QStringLiteral("La propina ingresada no es un monto válido.");
inline const QString kRecibidoNegativo = QStringLiteral("El monto recibido no puede ser negativo.");
inline const QString kRecibidoInvalido = QStringLiteral("El monto recibido no es un monto válido.");

// The tip: 0 for courtesy or without a tip; the typed amount for -1; else the percentage of the
// subtotal rounded to whole pesos, halves away from zero. A refused typed tip counts as 0.
double montoPropina(MedioPago medio, int porcentaje, double propinaManual, double subtotal);
double totalConPropina(MedioPago medio, double subtotal, double propina);
// The cash received: the typed amount, or the total when the field is empty, unreadable or refused.
double montoPagado(MedioPago medio, const QString& recibido, double total);
// The change in whole pesos, never below 0.
double vuelto(MedioPago medio, double pagado, double total);
// Cash at the till is enough when the whole pesos received reach the whole pesos of the total
// (a weighed total of 1.061,45 is paid with 1.061).
bool efectivoSuficiente(double pagado, double total);
// What "Exacto", the bill chips and the tip rewrite write into "Monto Recibido": whole pesos,
// halves away from zero, plain digits.
QString textoMonto(double amount);
// What the typed-tip field shows for a tip set by a chip: plain digits, empty for 0 or less.
QString textoPropina(double amount);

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

// One payment-mean card of the two rows.
struct MedioCard {
    int row = 1;
    MedioPago medio = MedioPago::Efectivo;
    std::optional<QString> gateway;
    QString label;
    std::optional<QRgb> brand;
    bool operator==(const MedioCard&) const = default;
};
QList<MedioCard> tarjetasMedioPago(const QList<PaymentGatewayInfo>& pasarelas, bool creditoVisible);
bool cardSeleccionada(const MedioCard& card, MedioPago medio,
                      const std::optional<QString>& gatewaySeleccionado);

// The line under the cards that names the card terminal; none when the mean is not card or no
// terminal applies.
std::optional<QString> avisoTerminal(MedioPago medio, const std::optional<QString>& gatewaySeleccionado,
                                     const QList<PaymentGatewayInfo>& pasarelas);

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

// Cheque cashing date: the text the field shows, the date the sale sends and the picker's range.
QString fechaChequeTexto(const QDate& d);
QString fechaChequeIso(const QDate& d);
QDate fechaChequeMinima(const QDateTime& now);
QDate fechaChequeMaxima(const QDateTime& now);

// The sale's buyer text ("comprador").
std::optional<QString> textoComprador(MedioPago medio, const std::optional<QString>& cuentaNombre,
                                      const QString& banco, const QString& numeroCheque,
                                      const QString& motivoCortesia, const std::optional<Json>& receptor);
inline const QString kMotivoCortesiaPorDefecto = QStringLiteral("Atención de la Casa");

// Net and VAT of a VAT-included amount.
double netoDe(double subtotal);

// The labels the dialog and the success dialog share.
QString etiquetaMedio(MedioPago medio);

} // namespace orvia::checkout
