#pragma once

#include "core/utils/json_reader.h"

#include <QString>
#include <optional>

namespace orvia {

// A branch of the business the user may work in.
struct SucursalModel {
    qint64 id = 0;
    qint64 idCliente = 0;
    QString nombre = QStringLiteral("Sucursal");
    std::optional<QString> direccion;
    std::optional<QString> ciudad;
    std::optional<QString> estado;

    static SucursalModel fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const SucursalModel&) const = default;
};

} // namespace orvia
