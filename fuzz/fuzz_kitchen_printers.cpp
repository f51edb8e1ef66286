// The kitchen printer list as the heartbeat and the catalogue hand it over: read once into each
// choice rule's answer, which must be the printer the rules give when applied entry by entry.

#include "data/services/kitchen_printer_list.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <limits>
#include <vector>

namespace orvia::fuzz {

namespace {

// The rules in their plain form: the first entry that meets each, in turn.
ChosenPrinter byScanning(const Json& list, std::optional<qint64> cocina) {
    std::vector<KitchenPrinterInfo> entries;
    if (list.is_array())
        for (const Json& e : list)
            if (e.is_object())
                entries.emplace_back(e);
    const KitchenPrinterInfo* chosen = nullptr;
    for (const KitchenPrinterInfo& p : entries)
        if (cocina && *cocina > 0 && !chosen && p.idCocina() == cocina && p.tieneDireccion())
            chosen = &p;
    for (const KitchenPrinterInfo& p : entries)
        if (!chosen && p.tieneDireccion() && p.cocina() && p.mismaSucursal())
            chosen = &p;
    for (const KitchenPrinterInfo& p : entries)
        if (!chosen && p.tieneDireccion())
            chosen = &p;
    if (!chosen)
        return {};
    return {chosen->direccionIp(), chosen->puerto(), chosen->nombreCocina()};
}

} // namespace

void readKitchenPrinters(const QByteArray& bytes) {
    const std::optional<Json> doc = parseAnswer(bytes);
    if (!doc)
        return;
    const Json* inAnswer = doc->is_object() ? json::find(*doc, "impresoras") : nullptr;
    const Json& list = inAnswer ? *inAnswer : *doc;
    const KitchenPrinterList printers(list);
    if (printers.json() != (list.is_array() ? list : Json::array()))
        fail("the list is not kept as sent");
    std::vector<std::optional<qint64>> stations{std::nullopt, 0, -1, 1, std::numeric_limits<qint64>::max()};
    for (const Json& e : printers.json())
        if (e.is_object())
            stations.push_back(KitchenPrinterInfo(e).idCocina());
    for (const std::optional<qint64>& k : stations) {
        const ChosenPrinter fast = printers.elegir(k);
        const ChosenPrinter plain = byScanning(list, k);
        if (fast.direccionIp != plain.direccionIp || fast.puerto != plain.puerto ||
            fast.nombreCocina != plain.nombreCocina)
            fail("a station's printer differs from the rules'");
    }
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readKitchenPrinters)
