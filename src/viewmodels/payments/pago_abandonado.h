#pragma once

// The pending-payment record of a terminal approval (data/services/pagos_pendientes.h): what the sale
// being made (VentaEnCurso) writes down whenever it holds money, so the next login finds it.

#include "data/models/pago_pendiente_model.h"

#include <QString>
#include <optional>

namespace orvia {

struct PagoAprobado;

// The record of a terminal approval: means, amount, the peer's ids and codes, where it was charged.
PagoPendienteModel pagoPendienteDe(const PagoAprobado& pago, const QString& origen);

// The approval as the record of a sale being made keeps it (the cash machine's settings, kept in
// memory only, are left out); read back as written. None for anything else.
Json aprobacionAJson(const PagoAprobado& pago);
std::optional<PagoAprobado> aprobacionDeJson(const Json& value);

} // namespace orvia
