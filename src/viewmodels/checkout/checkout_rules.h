#pragma once

// The counter form's own money and choice rules without any widget: the cash received and the change,
// the payment cards of its two rows, the cheque's date and the texts the sale carries. The rules the
// tables share are in payment_rules.h.

#include "viewmodels/payments/payment_rules.h"

#include <QDate>
#include <QDateTime>
#include <QRgb>

namespace orvia::checkout {

inline const QString kRecibidoNegativo = QStringLiteral("El monto recibido no puede ser negativo.");
inline const QString kRecibidoInvalido = QStringLiteral("El monto recibido no es un monto válido.");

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

// The labels the dialog and the success dialog share.
QString etiquetaMedio(MedioPago medio);

} // namespace orvia::checkout
