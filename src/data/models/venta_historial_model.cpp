/*
 * Reads past sales with their lines from JSON views, writes them back, and tells whether a sale is
 * voided and how its payment is worded. The sale reader calls the line reader for each entry and
 * passes on the same pool, so the lines of one history can share storage. An entry of the wrong
 * kind throws, while absent fields take fallbacks.
 */
#include "data/models/venta_historial_model.h"

#include <stdexcept>

namespace orvia {

namespace {
// The array under key as it was sent, or an empty one when it is not an array.
SharedJson listOf(json::JsonView obj, std::string_view key, json::ReadPool* pool) {
    const json::JsonView v = obj.find(key);
    if (!v.isArray() || v.size() == 0)
        return SharedJson();
    // Without a pool the array is copied out of the view into a SharedJson of its own.
    return pool ? json::pooledArray(*pool, v) : SharedJson(v.toJson());
}
} // namespace

VentaHistorialItemModel VentaHistorialItemModel::fromJson(json::JsonView j, json::ReadPool* pool) {
    // The sale reader doesn't catch this, so one malformed line fails the whole sale instead of
    // leaving it with a line short of its total.
    if (!j.isObject())
        throw std::runtime_error("una línea de la venta no es un objeto");
    VentaHistorialItemModel it;
    it.m_id = json::whole(j, {"id"});
    it.m_productoId = json::whole(j, {"producto_id"});
    // Stays none when no station was sent, so it can't be confused with an id of 0.
    it.m_cocinaId = json::optWholeOf({j.find("cocina_id")});
    it.m_nombre = json::textOf(pool, {j.find("nombre")}, QStringLiteral("Producto"));
    it.m_cantidad = json::decimal(j, {"cantidad"});
    it.m_precioUnitario = json::decimal(j, {"precio_unitario"});
    it.m_unidadMedida = json::textOf(pool, {j.find("unidad_medida")}, QStringLiteral("un"));
    it.m_indicaciones = json::optTextOf({j.find("indicaciones")});
    it.m_cambios = listOf(j, "cambios", pool);
    it.m_adicionales = listOf(j, "adicionales", pool);
    return it;
}

Json VentaHistorialItemModel::toJson() const {
    Json j = Json::object();
    j["id"] = m_id;
    j["producto_id"] = m_productoId;
    j["cocina_id"] = json::fromOpt(m_cocinaId);
    j["nombre"] = json::fromQString(m_nombre);
    j["cantidad"] = m_cantidad;
    j["precio_unitario"] = m_precioUnitario;
    j["unidad_medida"] = json::fromQString(m_unidadMedida);
    j["indicaciones"] = json::fromOpt(m_indicaciones);
    j["cambios"] = m_cambios.get();
    j["adicionales"] = m_adicionales.get();
    return j;
}

VentaHistorialModel VentaHistorialModel::fromJson(json::JsonView j, json::ReadPool* pool) {
    if (!j.isObject())
        throw std::runtime_error("una venta del historial no es un objeto");
    VentaHistorialModel v;
    v.id = json::whole(j, {"id"});
    v.total = json::decimal(j, {"total"});
    v.montoNeto = json::decimal(j, {"monto_neto"});
    v.montoIva = json::decimal(j, {"monto_iva"});
    v.montoPropina = json::decimal(j, {"monto_propina"});
    // The status is kept as text, and the fallback differs from the "9" that esAnulada looks for,
    // so a sale without a status isn't taken as voided.
    v.estado = json::textOf(pool, {j.find("estado")}, QStringLiteral("0"));
    v.comprador = json::text(j, {"comprador"}, QStringLiteral("Cliente General"));
    // Falls back to 1 when absent, not to 0.
    v.servirLlevar = json::whole(j, {"servir_llevar"}, 1);
    // The fallback is given as a code because the number is read first and converted to a payment
    // method afterwards; an absent method means cash.
    v.medio = medioPagoDeCodigo(json::whole(j, {"medio"}, codigoDe(MedioPago::Efectivo)));
    // An absent code becomes 0, the internal ticket, so the sale doesn't count as having a tax
    // document.
    v.tipoDte = tipoDteDeCodigo(json::whole(j, {"tipo_dte"}));
    v.folioDte = json::optTextOf({j.find("folio_dte")});
    v.dteLinkPdf = json::optTextOf({j.find("dte_link_pdf")});
    v.dteNcFolio = json::optTextOf({j.find("dte_nc_folio")});
    v.dteEstado = json::optTextOf(pool, {j.find("dte_estado")});
    v.createdAt = json::optTextOf({j.find("created_at")});
    // Anything but an array leaves the sale without lines and raises no error; only the entries
    // inside an array are checked strictly.
    if (const json::JsonView items = j.find("items"); items.isArray()) {
        v.items.reserve(qsizetype(items.size()));
        items.forEachElement([&v, pool](json::JsonView item) {
            v.items.push_back(VentaHistorialItemModel::fromJson(item, pool));
        });
    }
    return v;
}

Json VentaHistorialModel::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["total"] = total;
    j["monto_neto"] = montoNeto;
    j["monto_iva"] = montoIva;
    j["monto_propina"] = montoPropina;
    j["estado"] = json::fromQString(estado);
    j["comprador"] = json::fromQString(comprador);
    j["servir_llevar"] = servirLlevar;
    // Payment method and document type go out as their numeric codes, the form fromJson reads.
    j["medio"] = codigoDe(medio);
    j["tipo_dte"] = codigoDe(tipoDte);
    j["folio_dte"] = json::fromOpt(folioDte);
    j["dte_link_pdf"] = json::fromOpt(dteLinkPdf);
    j["dte_nc_folio"] = json::fromOpt(dteNcFolio);
    j["dte_estado"] = json::fromOpt(dteEstado);
    j["created_at"] = json::fromOpt(createdAt);
    Json list = Json::array();
    for (const auto& item : items)
        list.push_back(item.toJson());
    j["items"] = std::move(list);
    return j;
}

bool VentaHistorialModel::esAnulada() const {
    // Any one of the three signs is enough: the status "9", a credit note folio, or a document
    // status of "anulado". An empty optional never equals the text, so a sale without a document
    // status passes that test unharmed.
    return estado == QLatin1String("9") || dteNcFolio.has_value() || dteEstado == QStringLiteral("anulado");
}

// Cash is worded by whether it is still pending at the till or already paid; a sale that fits
// neither test gets the plain name of its payment method.
QString VentaHistorialModel::medioPagoNombre() const {
    if (esEfectivoPendiente())
        return QStringLiteral("Efectivo (Pendiente en Caja)");
    if (esEfectivoPagado())
        return QStringLiteral("Efectivo (Pagado)");
    return nombreDe(medio);
}

} // namespace orvia
