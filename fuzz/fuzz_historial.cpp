// The branch's sales history: {"ventas": [...]} with each sale's lines.

#include "data/models/venta_historial_model.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace orvia::fuzz {

void readHistorial(const QByteArray& bytes) {
    const std::optional<Json> doc = parseAnswer(bytes);
    if (!doc)
        return;
    const Json* ventas = doc->is_object() ? json::firstPresent(*doc, {"ventas"}) : &*doc;
    if (!ventas)
        return;
    forEachElement(*ventas, [](const Json& v) {
        const VentaHistorialModel venta = VentaHistorialModel::fromJson(v);
        (void)venta.toJson();
        (void)venta.esAnulada();
        (void)venta.medioPagoNombre();
        for (const VentaHistorialItemModel& item : venta.items)
            (void)item.toJson();
    });
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readHistorial)
