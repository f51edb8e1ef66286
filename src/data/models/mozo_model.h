#pragma once

#include "core/utils/json_reader.h"

#include <QString>
#include <optional>

namespace orvia {

// A waiter or other staff member.
struct MozoModel {
    qint64 id = 0;
    QString name = QStringLiteral("Personal");
    std::optional<QString> email;
    QString rol = QStringLiteral("mozo");
    std::optional<qint64> sucursalId;

    // Throws std::runtime_error when json is not an object.
    static MozoModel fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const MozoModel&) const = default;
};

} // namespace orvia
