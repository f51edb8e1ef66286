#pragma once

// Uses of read products that follow any catalogue or order answer: pricing and the sale line.

#include "data/models/cart_item_model.h"
#include "data/models/producto_model.h"

namespace orvia::fuzz {

inline void usePrices(const ProductoModel& p) {
    (void)p.toJson();
    (void)p.tieneMayoreo();
    (void)p.hasStock();
    (void)p.hasCustomizations();
    for (const double cantidad : {-1.0, 0.0, 0.5, 1.0, 3.0, 12.0, 1e6}) {
        (void)p.precioParaCantidad(cantidad);
        (void)p.siguienteEscala(cantidad);
    }
    const CartItemModel line(QStringLiteral("fuzz"), p, 2.0, p.precioParaCantidad(2.0));
    (void)line.nombre();
    (void)line.total();
    (void)line.ahorroTotal();
    (void)line.proximaEscala();
    (void)line.siguientePrecioMayoreo();
    (void)line.faltaParaMayoreo();
    (void)line.toDetalleVentaJson();
}

} // namespace orvia::fuzz
