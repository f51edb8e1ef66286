#pragma once

// The server's kitchen printer list: its entries as sent, and the list read once and shared by
// everything that holds it (the device service, the counter, each dispatch).

#include "core/utils/json_reader.h"

#include <QString>
#include <memory>
#include <optional>

namespace orvia {

// One entry of the server's kitchen printer list, kept as the server sent it.
class KitchenPrinterInfo {
public:
    explicit KitchenPrinterInfo(Json entry) : m_raw(std::move(entry)) {}

    const Json& raw() const { return m_raw; }
    std::optional<qint64> idCocina() const;
    QString direccionIp() const; // trimmed; empty when absent or blank
    bool tieneDireccion() const { return !direccionIp().isEmpty(); }
    int puerto() const; // 9100 when absent or unreadable
    // "cocina" when it is an object, else nullptr.
    const Json* cocina() const;
    std::optional<QString> nombreCocina() const;
    // "cocina"."sucursal_id" and "id_sucursal" compared as text (two absent values are equal).
    bool mismaSucursal() const;

private:
    Json m_raw;
};

// The printer chosen for a kitchen station (address empty when none has one).
struct ChosenPrinter {
    QString direccionIp;
    int puerto = 9100;
    std::optional<QString> nombreCocina;
};

// The kitchen printer list as one immutable value: copies share it, and its entries are read once,
// when it is made, so a station's printer is found without going through the list again.
class KitchenPrinterList {
public:
    KitchenPrinterList() = default; // no entries
    // The "impresoras" list as sent; anything but an array is an empty list.
    explicit KitchenPrinterList(Json impresoras);

    // The list as sent, always an array.
    const Json& json() const;
    // No element at all.
    bool empty() const { return json().empty(); }
    // Some element is an object: an entry a dispatch can choose.
    bool hasEntries() const;

    // The printer of station k: the first entry with an address whose "id_cocina" is k (only for k
    // above 0), else the first with an address whose "cocina"."sucursal_id" is its "id_sucursal",
    // else the first with an address.
    ChosenPrinter elegir(std::optional<qint64> cocina) const;

    // Whether two lists are one shared value (not a comparison of contents).
    bool sharesWith(const KitchenPrinterList& other) const { return m_data == other.m_data; }

private:
    struct Data;
    std::shared_ptr<const Data> m_data;
};

} // namespace orvia
