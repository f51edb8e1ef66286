#include "data/models/categoria_model.h"

#include "data/models/catalog_view_readers.h"

#include <stdexcept>

namespace orvia {

CategoriaModel CategoriaModel::fromJson(const Json& j, json::ReadPool* pool) {
    return catalog_read::categoria(json::JsonView(&j), pool);
}

CategoriaModel catalog_read::categoria(json::JsonView j, json::ReadPool* pool) {
    CategoriaModel c;
    c.id = json::id(j, {"Id"});
    c.nombre = json::text(j, {"categoria_nombre"}, QStringLiteral("Categoría"));
    const json::JsonView productos = j.find("productos");
    // The products may come as an array or as an object of them (its values in order).
    auto read = [&](json::JsonView p) {
        if (!p.isObject())
            throw std::runtime_error("un producto de la categoría no es un objeto");
        c.productos.push_back(catalog_read::producto(p, pool));
    };
    if (productos.isArray()) {
        c.productos.reserve(qsizetype(productos.size()));
        productos.forEachElement(read);
    } else if (productos.isObject()) {
        // One product per key, as our document keeps a repeated key once.
        const Json copy = productos.json() ? Json() : productos.toJson();
        const Json& members = productos.json() ? *productos.json() : copy;
        c.productos.reserve(qsizetype(members.size()));
        for (const Json& p : members)
            read(json::JsonView(&p));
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
