#include "data/models/categoria_model.h"

#include <stdexcept>

namespace orvia {

CategoriaModel CategoriaModel::fromJson(const Json& j, json::ReadPool* pool) {
    CategoriaModel c;
    c.id = json::id(j, {"Id"});
    c.nombre = json::text(j, {"categoria_nombre"}, QStringLiteral("Categoría"));
    const Json* productos = json::find(j, "productos");
    if (productos && (productos->is_array() || productos->is_object())) {
        c.productos.reserve(qsizetype(productos->size()));
        for (const Json& p : *productos) {
            if (!p.is_object())
                throw std::runtime_error("un producto de la categoría no es un objeto");
            c.productos.push_back(ProductoModel::fromJson(p, pool));
        }
    }
    return c;
}

Json CategoriaModel::toJson() const {
    Json j = Json::object();
    j["Id"] = id;
    j["categoria_nombre"] = json::fromQString(nombre);
    Json list = Json::array();
    for (const auto& p : productos)
        list.push_back(p.toJson());
    j["productos"] = std::move(list);
    return j;
}

} // namespace orvia
