/*
 * Reads a charge's sale field by field, so a missing or oddly shaped part keeps its default
 * instead of costing the whole receipt.
 */
#include "data/models/venta_mesa_model.h"

namespace orvia {

namespace {

// The first key with real text wins: "  " under the first and " 123 " under the second give "123".
std::optional<QString> firstText(const Json& obj, std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys) {
        const std::optional<QString> t = json::optText(obj, {k});
        if (t && !t->trimmed().isEmpty())
            return t->trimmed();
    }
    return std::nullopt;
}

} // namespace

VentaMesaModel VentaMesaModel::fromAnswer(const Json& venta, const std::optional<Json>& modo) {
    VentaMesaModel v;
    if (venta.is_object()) {
        v.linkPdf = firstText(venta, {"dte_link_pdf", "link_pdf"});
        v.folio = firstText(venta, {"folio_dte", "folio"});
        v.id = json::optWhole(venta, {"Id"});
    }
    if (modo && !modo->is_null()) {
        const QString m = json::toText(*modo).trimmed();
        if (!m.isEmpty())
            v.modoImpresion = m;
    }
    return v;
}

} // namespace orvia
