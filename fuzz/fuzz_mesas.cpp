// The dining room: zones with their tables, a table's open order with its lines, the staff, and the
// sale a table's charge answers with.

#include "data/models/mesa_model.h"
#include "data/models/mozo_model.h"
#include "data/models/venta_mesa_model.h"
#include "fuzz_models.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace orvia::fuzz {

namespace {

void useComanda(const ComandaModel& c) {
    (void)c.toJson();
    // An order line may come without its product, and only a line that has one can be priced.
    for (const DetalleComandaModel& d : c.detalles)
        if (d.producto)
            usePrices(*d.producto);
}

void useMesa(const MesaModel& m) {
    (void)m.toJson();
    (void)m.isDisponible();
    (void)m.isOcupada();
    (void)m.isPrecuenta();
    (void)m.isReservada();
    if (m.comandaActiva)
        useComanda(*m.comandaActiva);
}

} // namespace

// Tries one answer as each of the dining room's shapes in turn. No match ends the run, so bytes
// shaped for one reader also reach the others, and a missing key falls back to the whole answer.
void readMesas(const QByteArray& bytes) {
    const std::optional<Json> doc = parseAnswer(bytes);
    if (!doc)
        return;
    const Json* zonas = json::firstPresent(*doc, {"zonas"});
    // With {"zonas": [...]} the inner list is read; a bare [...] is taken as the list of zones
    // itself.
    forEachElement(zonas ? *zonas : *doc, [](const Json& v) {
        const ZonaMesaModel zona = ZonaMesaModel::fromJson(v);
        (void)zona.toJson();
        for (const MesaModel& m : zona.mesas)
            useMesa(m);
    });
    forEachElement(*doc, [](const Json& v) { useMesa(MesaModel::fromJson(v)); });
    const Json* comanda = json::firstPresent(*doc, {"comanda"});
    allowingRefusal([&] { useComanda(ComandaModel::fromJson(comanda ? *comanda : *doc)); });
    forEachElement(*doc, [](const Json& v) { (void)DetalleComandaModel::fromJson(v).toJson(); });
    const Json* mozos = json::firstPresent(*doc, {"mozos", "garzones"});
    forEachElement(mozos ? *mozos : *doc, [](const Json& v) {
        expectKeptAsRead(MozoModel::fromJson(v), "a staff member kept does not read back the same");
    });
    // A table charge's answer: its sale and its print mode.
    const Json* venta = json::firstPresent(*doc, {"venta"});
    const Json* modo = json::firstPresent(*doc, {"modo_impresion_dte"});
    // Called outside allowingRefusal, unlike the order above, so an exception thrown here leaves
    // this function. An absent print mode is passed as nullopt.
    const VentaMesaModel v =
        VentaMesaModel::fromAnswer(venta ? *venta : *doc, modo ? std::optional<Json>(*modo) : std::nullopt);
    // The print mode must be filled even when the answer gave none. Folio and link may be absent,
    // but not blank: nullopt passes, while a folio of two spaces trims to empty and fails.
    if (v.modoImpresion.isEmpty() || (v.folio && v.folio->trimmed().isEmpty()) ||
        (v.linkPdf && v.linkPdf->trimmed().isEmpty()))
        fail("a charged sale read with a blank print mode, folio or link");
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readMesas)
