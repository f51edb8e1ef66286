#pragma once

// A terminal payment that the peer approved and no sale holds yet, as both the counter checkout and
// the table charge keep it: the question put to the cashier before leaving, and the cancel sent to
// the peer that can take one.

#include "ui/checkout/checkout_controller.h"

#include <QCoroTask>
#include <QString>

namespace orvia {

// "Hay un pago de $ … ya aprobado en el terminal (código de autorización …) y <queFalta>. …"
QString textoPagoAprobadoSinRegistrar(const PagoAprobado& pago, const QString& queFalta);

// Cancels the payment where its peer can: a cloud terminal through the server, naming the charge's
// own trace id and the terminal the server chose for it. A serial terminal cannot be reached
// afterwards, and the cash machine cannot cancel a sale it finished: the cashier hands the money
// back. Answers whether the peer took the cancel. The attempt and its outcome go to the log.
QCoro::Task<bool> anularPagoEnTerminal(PagoAprobado pago, PaymentService* payments, QString origen);

// The cash the cashier hands back for a cash machine payment that is not cancelled (the customer's
// payment: what went in less the change given, by the machine or by hand); 0 for other terminals.
double efectivoADevolver(const PagoAprobado& pago);

// What the cashier is told when the cancel was not taken.
QString avisoAnulacionNoConfirmada(const PagoAprobado& pago);

} // namespace orvia
