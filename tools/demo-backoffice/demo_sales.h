#pragma once

// The sales history of the demo, for the areas that sell outside the counter (the tables' charge).

#include "demo_server.h"

namespace orvia::demo {

// Records a sale from a body shaped as the counter posts it ("IdSucursal", "total", "medio", "idTurno",
// "tipo_dte", "propina", "comprador", "detalle", the cheque and courtesy members) in the history and
// hence in its shift's figures, issuing a folio for a tax document; answers the stored sale.
Json recordVenta(DemoServer& s, const Json& body);

} // namespace orvia::demo
