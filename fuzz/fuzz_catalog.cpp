// A branch's catalogue answer: configuration, categories with their products and price rules,
// kitchen printers and issuer data.

#include "data/models/catalog_result.h"
#include "fuzz_models.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace orvia::fuzz {

void readCatalog(const QByteArray& bytes) {
    const std::optional<Json> doc = parseAnswer(bytes);
    if (!doc)
        return;
    allowingRefusal([&] {
        const CatalogResult catalog = CatalogResult::fromJson(*doc);
        if (catalog.config) {
            (void)catalog.config->toJson();
            (void)catalog.config->emphasisColor();
            (void)catalog.config->bgColor();
            (void)catalog.config->mainTextColor();
            (void)catalog.config->leftBarColor();
            (void)catalog.config->cardColor();
        }
        for (const CategoriaModel& categoria : catalog.categorias) {
            (void)categoria.toJson();
            for (const ProductoModel& p : categoria.productos)
                usePrices(p);
        }
    });
    // A product or a category read on its own, as other answers carry them.
    forEachElement(*doc, [](const Json& v) { usePrices(ProductoModel::fromJson(v)); });
    forEachElement(*doc, [](const Json& v) { (void)CategoriaModel::fromJson(v).toJson(); });
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readCatalog)
