/*
 * Reads the server's printer list once and answers which printer serves a kitchen station. The
 * constructor fills one slot per selection rule, elegir only looks into those slots, and the data
 * is const once stored, so copies can share it. The single-entry class and the constructor use the
 * same field readers, which keeps their defaults equal.
 */
#include "data/services/kitchen_printer_list.h"

#include <unordered_map>

namespace orvia {

namespace {

// An entry's fields, read where the entry is.
std::optional<qint64> idCocinaOf(const Json& entry) {
    const Json* v = json::find(entry, "id_cocina");
    return v ? json::parseWhole(*v) : std::nullopt;
}

QString direccionOf(const Json& entry) {
    const Json* v = json::find(entry, "direccion_ip");
    if (!v || v->is_null())
        return {};
    return json::toText(*v).trimmed();
}

int puertoOf(const Json& entry) {
    const Json* v = json::find(entry, "puerto");
    const std::optional<qint64> p = v ? json::parseWhole(*v) : std::nullopt;
    return p ? int(*p) : 9100;
}

std::optional<QString> nombreCocinaOf(const Json& entry) {
    const Json* c = json::object(entry, "cocina");
    if (!c)
        return std::nullopt;
    return json::optText(*c, {"nombre"});
}

// An entry without a "cocina" object never matches. With one, both ids missing compare equal and
// count as a match.
bool mismaSucursalOf(const Json& entry) {
    const Json* c = json::object(entry, "cocina");
    if (!c)
        return false;
    return json::optText(*c, {"sucursal_id"}) == json::optText(entry, {"id_sucursal"});
}

} // namespace

std::optional<qint64> KitchenPrinterInfo::idCocina() const {
    return idCocinaOf(m_raw);
}

QString KitchenPrinterInfo::direccionIp() const {
    return direccionOf(m_raw);
}

int KitchenPrinterInfo::puerto() const {
    return puertoOf(m_raw);
}

const Json* KitchenPrinterInfo::cocina() const {
    return json::object(m_raw, "cocina");
}

std::optional<QString> KitchenPrinterInfo::nombreCocina() const {
    return nombreCocinaOf(m_raw);
}

bool KitchenPrinterInfo::mismaSucursal() const {
    return mismaSucursalOf(m_raw);
}

// Each rule's answer, taken from the first entry that meets it.
struct KitchenPrinterList::Data {
    Json list = Json::array();
    bool hasEntries = false;
    std::unordered_map<qint64, ChosenPrinter> porCocina;
    std::optional<ChosenPrinter> deLaSucursal;
    std::optional<ChosenPrinter> primera;
};

KitchenPrinterList::KitchenPrinterList(Json impresoras) {
    auto data = std::make_shared<Data>();
    if (impresoras.is_array())
        data->list = std::move(impresoras);
    for (const Json& entry : data->list) {
        if (!entry.is_object())
            continue;
        // Set before the address check: a list whose entries all lack an address still has
        // entries, though elegir finds no printer in it.
        data->hasEntries = true;
        const QString direccion = direccionOf(entry);
        if (direccion.isEmpty())
            continue;
        const ChosenPrinter chosen{direccion, puertoOf(entry), nombreCocinaOf(entry)};
        // One entry can fill several slots. try_emplace keeps the first entry of a station, so if
        // two entries name station 3, the later one is ignored here, just as the two checks below
        // keep their first match.
        if (const std::optional<qint64> k = idCocinaOf(entry); k && *k > 0)
            data->porCocina.try_emplace(*k, chosen);
        if (!data->deLaSucursal && mismaSucursalOf(entry))
            data->deLaSucursal = chosen;
        if (!data->primera)
            data->primera = chosen;
    }
    m_data = std::move(data);
}

const Json& KitchenPrinterList::json() const {
    // A default-made list has no data, so the reference returned has to point at something that
    // outlives the call.
    static const Json empty = Json::array();
    return m_data ? m_data->list : empty;
}

bool KitchenPrinterList::hasEntries() const {
    return m_data && m_data->hasEntries;
}

// For station 7 with no entry of its own, the branch match is used, then the first addressed
// entry. Station 0 or none skips the lookup, and with no addressed entry the result has an empty
// address.
ChosenPrinter KitchenPrinterList::elegir(std::optional<qint64> cocina) const {
    if (!m_data)
        return {};
    if (cocina && *cocina > 0)
        if (const auto it = m_data->porCocina.find(*cocina); it != m_data->porCocina.end())
            return it->second;
    if (m_data->deLaSucursal)
        return *m_data->deLaSucursal;
    return m_data->primera.value_or(ChosenPrinter{});
}

} // namespace orvia
