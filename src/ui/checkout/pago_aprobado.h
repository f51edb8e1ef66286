#pragma once

// A terminal payment that the peer approved and no sale holds yet, as both the counter checkout and
// the table charge keep it: the question put to the cashier before leaving, and the cancel sent to
// the peer that can take one.

#include "ui/checkout/checkout_controller.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace orvia {

// "Hay un pago de $ … ya aprobado en el terminal (código de autorización …) y <queFalta>. …"
QString textoPagoAprobadoSinRegistrar(const PagoAprobado& pago, const QString& queFalta);

// Cancels the payment where its peer can: a cloud terminal through the server, the cash machine
// through `cancelarEnMaquina`; a serial terminal cannot be reached afterwards. Answers whether the
// peer took the cancel. The attempt and its outcome go to the log (never the cash machine's login).
QCoro::Task<bool> anularPagoEnTerminal(PagoAprobado pago, PaymentService* payments,
                                       std::function<QCoro::Task<bool>(PagoAprobado)> cancelarEnMaquina,
                                       QString origen);

} // namespace orvia
