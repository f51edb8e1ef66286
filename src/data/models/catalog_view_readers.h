#pragma once

// The catalogue's readers over a view of either parsed document. The models' fromJson read
// through these, and the catalogue download reads its answer with them from the fast parser's
// document.

#include "core/utils/json_view.h"
#include "data/models/catalog_result.h"

namespace orvia::catalog_read {

ProductoPromocionModel promocion(json::JsonView j, json::ReadPool* pool);
ProductoRescateFlashModel rescateFlash(json::JsonView j, json::ReadPool* pool);
ProductoEscalaMayoreoModel escala(json::JsonView j);
ProductoModel producto(json::JsonView j, json::ReadPool* pool);
CategoriaModel categoria(json::JsonView j, json::ReadPool* pool);
// Throws std::runtime_error as CatalogResult::fromJson does.
CatalogResult catalogo(json::JsonView body);

} // namespace orvia::catalog_read
