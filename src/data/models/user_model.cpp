/*
 * Turns a login answer into a user and back, and decides what that user may do. Permission checks
 * go through tienePermiso, where administrators and holders of "*" pass before the requested key
 * is looked up.
 */
#include "data/models/user_model.h"

namespace orvia {

namespace {
// Integers as they are; text and integral decimals through the shared whole-number rule.
std::optional<qint64> loginInteger(const Json& obj, std::string_view key) {
    const Json* v = json::find(obj, key);
    if (!v || v->is_null())
        return std::nullopt;
    return json::parseWhole(*v);
}
} // namespace

UserModel UserModel::fromJson(const Json& j) {
    UserModel u;
    // A user without a readable id gets 0, while type below stays none.
    u.id = loginInteger(j, "id").value_or(0);
    u.name = json::text(j, {"name"});
    u.email = json::text(j, {"email"});
    u.type = loginInteger(j, "type");
    u.rol = json::optText(j, {"rol"});
    u.permisos = json::textList(j, "permisos");
    return u;
}

Json UserModel::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name.toStdString();
    j["email"] = email.toStdString();
    j["type"] = json::fromOpt(type);
    j["rol"] = json::fromOpt(rol);
    Json p = Json::array();
    for (const auto& s : permisos)
        p.push_back(s.toStdString());
    j["permisos"] = std::move(p);
    return j;
}

bool UserModel::isAdmin() const {
    // Type 0 means administrator, so an absent type must not be read as 0: that would grant every
    // permission.
    return rol == QStringLiteral("admin") || (type && *type == 0);
}

bool UserModel::tienePermiso(const QString& permiso) const {
    if (isAdmin())
        return true;
    if (permisos.contains(QStringLiteral("*")))
        return true;
    return permisos.contains(permiso);
}

} // namespace orvia
