// The pending payments as a new run reads them back from their file, whatever the file holds.

#include "data/models/cart_item_model.h"
#include "data/models/pago_pendiente_model.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <cstdlib>
#include <exception>

namespace orvia::fuzz {

void readPagosPendientes(const QByteArray& bytes) {
    const std::optional<Json> doc = parseAnswer(bytes);
    if (!doc)
        return;
    for (const PagoPendienteModel& p : PagoPendienteModel::listFromJson(*doc)) {
        (void)p.titulo();
        (void)p.queHacer();
        // What was read is written back as a record that reads the same.
        const std::optional<PagoPendienteModel> again = PagoPendienteModel::fromJson(p.toJson());
        if (!again || again->id != p.id || again->estado != p.estado || again->acciones != p.acciones ||
            again->venta != p.venta || again->enCurso != p.enCurso)
            std::abort();
        // The cart lines a sale being made froze, as the counter takes them up again.
        const Json* carrito = p.enCurso ? json::find(*p.enCurso, "carrito") : nullptr;
        if (!carrito || !carrito->is_array())
            continue;
        for (const Json& l : *carrito) {
            try {
                if (const std::optional<CartItemModel> item = CartItemModel::fromJson(l))
                    (void)item->total();
            } catch (const std::exception&) {
                // A product the catalogue's reader refuses: the counter skips that record.
            }
        }
    }
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readPagosPendientes)
