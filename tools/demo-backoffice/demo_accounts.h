#pragma once

// Customer credit accounts of the demo, for the sales routes: a sale paid on account adds to the
// account's debt, and voiding it takes the debt back off.

#include "demo_server.h"

#include <QString>
#include <optional>

namespace orvia::demo {

// Charges a sale to an account. Fails with a Spanish text (nothing is charged) when the account
// does not exist, is not active, the worker is not one of its active workers, or the amount
// exceeds its credit limit.
bool cargarVentaACuenta(DemoServer& s, qint64 cuentaId, std::optional<qint64> beneficiarioId, double monto,
                        qint64 ventaId, QString* error);

// Takes back the debt of a voided sale; does nothing for a sale that was not charged to an account.
void anularCargoDeVenta(DemoServer& s, qint64 ventaId);

} // namespace orvia::demo
