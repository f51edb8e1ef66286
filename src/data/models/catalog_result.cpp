#include "data/models/catalog_result.h"

#include <stdexcept>

namespace orvia {

CatalogResult CatalogResult::fromJson(const Json& body) {
    if (!body.is_object())
        throw std::runtime_error("la respuesta del catálogo no es un objeto");
    CatalogResult r;
    r.success = true;
    if (const Json* configs = json::find(body, "Configuraciones");
        configs && configs->is_array() && !configs->empty()) {
        const Json& first = configs->front();
        if (!first.is_object())
            throw std::runtime_error("la configuración no es un objeto");
        r.config = ConfigModel::fromJson(first);
    }
    if (const Json* categorias = json::find(body, "categorias"); categorias && categorias->is_array()) {
        json::ReadPool pool;
        r.categorias.reserve(qsizetype(categorias->size()));
        for (const Json& c : *categorias) {
            if (!c.is_object())
                throw std::runtime_error("una categoría no es un objeto");
            r.categorias.push_back(CategoriaModel::fromJson(c, &pool));
        }
    }
    if (const Json* impresoras = json::find(body, "impresoras"); impresoras && impresoras->is_array())
        r.impresoras = *impresoras;
    if (const Json* user = json::object(body, "user"))
        r.user = *user;
    return r;
}

CatalogResult CatalogResult::failure(const QString& error) {
    CatalogResult r;
    r.error = error;
    return r;
}

} // namespace orvia
