/*
 * Builds the catalogue result from a parsed answer. CatalogResult::fromJson() wraps its document
 * in a view and catalog_read::catalogo() does the reading. A missing or wrongly typed list leaves
 * the default in place, while a bad body, configuration or category throws, so the caller gets no
 * half-read result.
 */
#include "data/models/catalog_result.h"

#include "data/models/catalog_view_readers.h"

#include <stdexcept>

namespace orvia {

CatalogResult CatalogResult::fromJson(const Json& body) {
    return catalog_read::catalogo(json::JsonView(&body));
}

CatalogResult catalog_read::catalogo(json::JsonView body) {
    if (!body.isObject())
        throw std::runtime_error("la respuesta del catálogo no es un objeto");
    CatalogResult r;
    r.success = true;
    if (const json::JsonView configs = body.find("Configuraciones");
        configs.isArray() && configs.size() > 0) {
        // The walk visits every element, and seen makes it keep the first: [A, B] gives A.
        json::JsonView first;
        bool seen = false;
        configs.forEachElement([&](json::JsonView v) {
            if (!seen)
                first = v;
            seen = true;
        });
        if (!first.isObject())
            throw std::runtime_error("la configuración no es un objeto");
        // ConfigModel reads a Json, so a view without one behind it is converted first.
        r.config =
            first.json() ? ConfigModel::fromJson(*first.json()) : ConfigModel::fromJson(first.toJson());
    }
    if (const json::JsonView categorias = body.find("categorias"); categorias.isArray()) {
        // One pool is shared by all the categories of this answer.
        json::ReadPool pool;
        r.categorias.reserve(qsizetype(categorias.size()));
        categorias.forEachElement([&](json::JsonView c) {
            if (!c.isObject())
                throw std::runtime_error("una categoría no es un objeto");
            r.categorias.push_back(catalog_read::categoria(c, &pool));
        });
    }
    if (const json::JsonView impresoras = body.find("impresoras"); impresoras.isArray())
        r.impresoras = impresoras.toJson();
    if (const json::JsonView user = body.find("user"); user.isObject())
        r.user = user.toJson();
    return r;
}

CatalogResult CatalogResult::failure(const QString& error) {
    CatalogResult r;
    r.error = error;
    return r;
}

} // namespace orvia
