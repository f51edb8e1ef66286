#pragma once

// The checkout's money and choice rules without any widget: what the tip, the total, the cash
// received and the change are, which payment cards exist, which terminal charges a card, and the
// texts the sale carries. The dialog and its controller only call these.

#include "data/models/cuenta_corriente_model.h"
#include "data/services/payment_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRgb>
#include <QString>
#include <optional>

namespace orvia::checkout {

// Payment-mean codes as the server knows them.
enum Medio : int { Efectivo = 1, Tarjeta = 2, Transferencia = 3, Credito = 4, Cheque = 5, Cortesia = 6 };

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
double montoPropina(int medio, int porcentaje, double propinaManual, double subtotal);
double totalConPropina(int medio, double subtotal, double propina);
// The cash received: the typed amount, or the total when the field is empty, unreadable or refused.
double montoPagado(int medio, const QString& recibido, double total);
// The change in whole pesos, never below 0.
double vuelto(int medio, double pagado, double total);
// Cash at the till is enough when the whole pesos received reach the whole pesos of the total
// (a weighed total of 1.061,45 is paid with 1.061).
bool efectivoSuficiente(double pagado, double total);
// What "Exacto", the bill chips and the tip rewrite write into "Monto Recibido": whole pesos,
// halves away from zero, plain digits.
QString textoMonto(double amount);
// What the typed-tip field shows for a tip set by a chip: plain digits, empty for 0 or less.
QString textoPropina(double amount);

// One payment-mean card of the two rows.
struct MedioCard {
    int row = 1;
    int medio = Efectivo;
    std::optional<QString> gateway;
    QString label;
    std::optional<QRgb> brand;
    bool operator==(const MedioCard&) const = default;
};
QList<MedioCard> tarjetasMedioPago(const QList<PaymentGatewayInfo>& pasarelas, bool creditoVisible);
bool cardSeleccionada(const MedioCard& card, int medio, const std::optional<QString>& gatewaySeleccionado);

// The line under the cards that names the card terminal; none when the mean is not card or no
// terminal applies.
std::optional<QString> avisoTerminal(int medio, const std::optional<QString>& gatewaySeleccionado,
                                     const QList<PaymentGatewayInfo>& pasarelas);

// The gateway the dialog marks when the list arrives: only while the cashier has chosen nothing,
// and only one that fits the mean in use (the cash machine for cash; card gateways never fit cash).
std::optional<QString> preseleccion(const QList<PaymentGatewayInfo>& pasarelas, bool cajeroEligio, int medio);

// The card terminal that charges a card sale, from the fresh gateway list. Only the five card
// gateways count (an entry without "gateway" is the serial terminal); none when the list has none
// of them, so the sale goes on without a terminal.
struct TerminalTarjeta {
    PaymentGatewayInfo entry;
    QString gateway;
    std::optional<QString> terminalId;
    QString nombre; // for the refusal text
    QString puertoCom;
    int baudRate = PaymentGatewayInfo::kDefaultBaudRate;
};
std::optional<TerminalTarjeta> resolverTerminalTarjeta(const QList<PaymentGatewayInfo>& pasarelas,
                                                       const std::optional<QString>& seleccionado);
QString nombreTerminal(const QString& gateway);

// The cash machine's entry, if the list has one.
std::optional<PaymentGatewayInfo> entradaMaquina(const QList<PaymentGatewayInfo>& pasarelas);

// Cheque cashing date: the text the field shows, the date the sale sends and the picker's range.
QString fechaChequeTexto(const QDate& d);
QString fechaChequeIso(const QDate& d);
QDate fechaChequeMinima(const QDateTime& now);
QDate fechaChequeMaxima(const QDateTime& now);

// The sale's buyer text ("comprador").
std::optional<QString> textoComprador(int medio, const std::optional<QString>& cuentaNombre,
                                      const QString& banco, const QString& numeroCheque,
                                      const QString& motivoCortesia, const std::optional<Json>& receptor);
inline const QString kMotivoCortesiaPorDefecto = QStringLiteral("Atención de la Casa");

// Net and VAT of a VAT-included amount.
double netoDe(double subtotal);

// The labels the dialog and the success dialog share.
QString etiquetaMedio(int medio);

} // namespace orvia::checkout
