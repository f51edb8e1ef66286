/*
 * Reads a sale's answer whose fields may sit at the top level or inside its "dte" object, and
 * writes the result back as one flat object. An absent "dte" is read as an empty object, so the
 * lookups need no null checks.
 */
#include "data/models/venta_result_model.h"

namespace orvia {

VentaResultModel VentaResultModel::fromJson(const Json& j) {
    static const Json noDte = Json::object();
    const Json* dtePtr = json::object(j, "dte");
    const Json& dte = dtePtr ? *dtePtr : noDte;

    VentaResultModel r;
    // A venta_id settles success by itself: {"venta_id": 5, "success": false} still gives true.
    // Without one, only the JSON value true counts, at either level.
    const Json* ventaId = json::firstPresent(j, {"venta_id"});
    if (ventaId)
        r.success = true;
    else if (const Json* s = json::find(j, "success"); s && s->is_boolean() && s->get<bool>())
        r.success = true;
    else if (const Json* s = json::find(dte, "success"); s && s->is_boolean() && s->get<bool>())
        r.success = true;
    if (ventaId)
        r.ventaId = json::parseWhole(*ventaId);
    r.tipoDte = tipoDteDeCodigo(json::whole(dte, {"tipo_dte"}));
    r.folioDte = json::optTextOf({json::find(j, "folio_dte"), json::find(dte, "folio")});
    r.linkPdf = json::optTextOf({json::find(j, "link_pdf"), json::find(dte, "link_pdf")});
    r.modoImpresionDte = json::text(j, {"modo_impresion_dte"}, textoDe(ModoImpresion::TicketLocal));
    r.message = json::optText(j, {"message"});
    r.error = json::optTextOf({json::find(j, "error"), json::find(dte, "error")});
    return r;
}

// sinConfirmar is left out, so a result stored through here loses its pending request.
Json VentaResultModel::toJson() const {
    Json j = Json::object();
    j["success"] = success;
    j["venta_id"] = json::fromOpt(ventaId);
    j["tipo_dte"] = codigoDe(tipoDte);
    j["folio_dte"] = json::fromOpt(folioDte);
    j["link_pdf"] = json::fromOpt(linkPdf);
    j["modo_impresion_dte"] = json::fromQString(modoImpresionDte);
    j["message"] = json::fromOpt(message);
    j["error"] = json::fromOpt(error);
    return j;
}

} // namespace orvia
