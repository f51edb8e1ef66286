// A branch's catalogue answer: configuration, categories with their products and price rules,
// kitchen printers and issuer data, read as the download reads it (the fast parser's document),
// and checked against the read of our own document.

#include "core/utils/json_view.h"
#include "data/models/catalog_result.h"
#include "data/models/catalog_view_readers.h"
#include "fuzz_models.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <cstdlib>
#include <functional>

namespace orvia::fuzz {

namespace {
// What the screens ask of a catalogue beyond what written() below writes out.
void useCatalog(const CatalogResult& catalog) {
    if (catalog.config) {
        (void)catalog.config->emphasisColor();
        (void)catalog.config->bgColor();
        (void)catalog.config->mainTextColor();
        (void)catalog.config->leftBarColor();
        (void)catalog.config->cardColor();
    }
    for (const CategoriaModel& categoria : catalog.categorias) {
        for (const ProductoModel& p : categoria.productos)
            usePrices(p);
    }
}

// Everything a read keeps, written out (refusals included), to compare the two reads. A read that
// is kept is used as the till uses it too.
std::string written(const std::function<CatalogResult()>& read, bool use) {
    try {
        const CatalogResult r = read();
        if (use)
            allowingRefusal([&] { useCatalog(r); });
        Json out = Json::array();
        out.push_back(r.config ? r.config->toJson() : Json());
        for (const CategoriaModel& c : r.categorias)
            out.push_back(c.toJson());
        out.push_back(r.impresoras);
        out.push_back(r.user ? *r.user : Json());
        return out.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::runtime_error&) {
        return "refused";
    }
}
} // namespace

void readCatalog(const QByteArray& bytes) {
    const std::optional<json::Document> document = json::Document::parse(bytes);
    const std::optional<Json> doc = parseAnswer(bytes);
    // Both parsers admit the same answers.
    if (document.has_value() != doc.has_value())
        std::abort();
    if (!doc)
        return;
    // The fast read keeps what the read of our own document keeps.
    if (written([&] { return catalog_read::catalogo(document->root()); }, true) !=
        written([&] { return CatalogResult::fromJson(*doc); }, false))
        std::abort();
    // A product or a category read on its own, as other answers carry them.
    forEachElement(*doc, [](const Json& v) { usePrices(ProductoModel::fromJson(v)); });
    forEachElement(*doc, [](const Json& v) { (void)CategoriaModel::fromJson(v).toJson(); });
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readCatalog)
