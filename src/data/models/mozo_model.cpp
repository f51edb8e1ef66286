/*
 * Reads a staff member from JSON and writes it back, throwing on anything but an object; the
 * fallback name and role are written out like received ones.
 */
#include "data/models/mozo_model.h"

#include <stdexcept>

namespace orvia {

MozoModel MozoModel::fromJson(const Json& j) {
    if (!j.is_object())
        throw std::runtime_error("un registro de personal no es un objeto JSON");
    MozoModel m;
    m.id = json::whole(j, {"id"});
    m.name = json::text(j, {"name"}, QStringLiteral("Personal"));
    // No fallback here: an absent address stays empty and toJson writes null.
    m.email = json::optText(j, {"email"});
    m.rol = json::text(j, {"rol"}, QStringLiteral("mozo"));
    m.sucursalId = json::optWhole(j, {"sucursal_id"});
    return m;
}

Json MozoModel::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = json::fromQString(name);
    j["email"] = json::fromOpt(email);
    j["rol"] = json::fromQString(rol);
    j["sucursal_id"] = json::fromOpt(sucursalId);
    return j;
}

} // namespace orvia
