/*
 * Holds the logged-in user's identity, role and permissions. The table checks go through
 * tienePermiso, so an administrator passes them even with an empty permission list.
 */
#pragma once

#include "core/utils/json_reader.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace orvia {

// The cashier or administrator who logged in.
struct UserModel {
    qint64 id = 0;
    QString name;
    QString email;
    // None differs from 0, which isAdmin takes as administrator.
    std::optional<qint64> type;
    std::optional<QString> rol;
    // Keys are matched exactly, including case; "*" grants all of them.
    QStringList permisos;

    static UserModel fromJson(const Json& json);
    Json toJson() const;

    bool isAdmin() const;
    bool tienePermiso(const QString& permiso) const;
    bool puedeCrearMesas() const { return tienePermiso(QStringLiteral("mesas.crear")); }
    bool puedeEditarMesas() const { return tienePermiso(QStringLiteral("mesas.editar")); }
    bool puedeEliminarMesas() const { return tienePermiso(QStringLiteral("mesas.eliminar")); }
    bool puedeModificarLayout() const { return tienePermiso(QStringLiteral("mesas.layout")); }

    bool operator==(const UserModel&) const = default;
};

} // namespace orvia
