/*
 * Reads a branch from the server's capitalised keys and writes it back under the same ones,
 * including the address fields that hold nothing.
 */
#include "data/models/sucursal_model.h"

namespace orvia {

SucursalModel SucursalModel::fromJson(const Json& j) {
    SucursalModel s;
    s.id = json::whole(j, {"Id"});
    s.idCliente = json::whole(j, {"IdCliente"});
    // Repeats the member default in the header, so both must change together.
    s.nombre = json::text(j, {"Nombre"}, QStringLiteral("Sucursal"));
    s.direccion = json::optText(j, {"Direccion"});
    s.ciudad = json::optText(j, {"Ciudad"});
    s.estado = json::optText(j, {"Estado"});
    return s;
}

Json SucursalModel::toJson() const {
    Json j = Json::object();
    j["Id"] = id;
    j["IdCliente"] = idCliente;
    j["Nombre"] = nombre.toStdString();
    j["Direccion"] = json::fromOpt(direccion);
    j["Ciudad"] = json::fromOpt(ciudad);
    j["Estado"] = json::fromOpt(estado);
    return j;
}

} // namespace orvia
