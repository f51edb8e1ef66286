/*
 * Works out what one cart line costs and converts the line to and from JSON. The line stores the
 * unit price it was made with, and precioUnitarioEfectivo() weighs that against the product's rule
 * for the current quantity. Savings, wholesale state and the sale detail are computed from it on
 * each call, so a changed quantity needs no refresh. A generic line is charged its stored price.
 */
#include "data/models/cart_item_model.h"

#include <algorithm>

namespace orvia {

CartItemModel::CartItemModel(QString lineKey, ProductoModel producto, double cantidad, double precioUnitario)
    : CartItemModel(std::move(lineKey), std::move(producto), cantidad, precioUnitario, Opciones{}) {}

CartItemModel::CartItemModel(QString lineKey, ProductoModel producto, double cantidad, double precioUnitario,
                             Opciones opciones)
    : m_lineKey(std::move(lineKey)), m_producto(std::move(producto)), m_cantidad(cantidad),
      m_precioUnitario(precioUnitario), m_opciones(std::move(opciones)) {
    // Turns null or any other non-array into an empty list. fromJson() copies these two values
    // without checking their type, so this is what guarantees that both are arrays whenever the
    // line is written.
    if (!m_opciones.cambios.is_array())
        m_opciones.cambios = Json::array();
    if (!m_opciones.adicionales.is_array())
        m_opciones.adicionales = Json::array();
}

QString CartItemModel::nombre() const {
    return m_opciones.nombrePersonalizado ? *m_opciones.nombrePersonalizado : m_producto.nombre;
}

bool CartItemModel::esMayoreo() const {
    // A product without wholesale prices stops here, even when another rule lowers its price. Past
    // this point the rule must be strictly below the list price: with a list price of 1000, 900
    // counts and 1000 does not.
    if (m_opciones.esGenerico || !m_producto.tieneMayoreo())
        return false;
    return m_producto.precioParaCantidad(m_cantidad) < m_producto.precio;
}

// Promotions and clearance offers lower the charged price of every catalogue line, not only of
// wholesale ones; the options' surcharge stays on top. A lower price rule never raises the price
// the line was made with (a variant cheaper than the list price).
double CartItemModel::precioUnitarioEfectivo() const {
    if (m_opciones.esGenerico)
        return m_precioUnitario;
    const double regla = m_producto.precioParaCantidad(m_cantidad);
    // The negated comparison also keeps the stored price if either side is NaN.
    if (!(regla < m_producto.precio))
        return m_precioUnitario;
    // With a list price of 1000, a line made at 1200 and a rule of 800, the surcharge is 200 and
    // the charge 1000. A variant made at 700 has no surcharge, and the minimum below keeps it at
    // 700 instead of 800.
    const double recargo = std::max(0.0, m_precioUnitario - m_producto.precio);
    return std::min(regla + recargo, m_precioUnitario);
}

double CartItemModel::ahorroTotal() const {
    if (!esMayoreo())
        return 0.0;
    // Measured from the line's own price, surcharge included: 3 units made at 1200 and charged at
    // 1000 save 600.
    return (m_precioUnitario - precioUnitarioEfectivo()) * m_cantidad;
}

std::optional<ProductoEscalaMayoreoModel> CartItemModel::proximaEscala() const {
    if (m_opciones.esGenerico)
        return std::nullopt;
    return m_producto.siguienteEscala(m_cantidad);
}

std::optional<double> CartItemModel::siguientePrecioMayoreo() const {
    if (auto escala = proximaEscala())
        return escala->precio;
    return m_producto.precioMayoreo;
}

double CartItemModel::faltaParaMayoreo() const {
    if (m_opciones.esGenerico || !m_producto.tieneMayoreo())
        return 0.0;
    // The next tier is looked at before esMayoreo(), so a line that already has a wholesale price
    // still counts towards a better one. A tier that starts at 12 leaves 4 to go for a line of 8.
    if (auto escala = proximaEscala())
        return std::max(0.0, escala->desde - m_cantidad);
    if (esMayoreo())
        return 0.0;
    // Without a threshold, or with it already reached, nothing is missing; this also keeps the
    // subtraction below from going negative.
    if (!m_producto.cantidadMayoreo || m_cantidad >= *m_producto.cantidadMayoreo)
        return 0.0;
    return *m_producto.cantidadMayoreo - m_cantidad;
}

Json CartItemModel::toDetalleVentaJson() const {
    const auto& promo = m_producto.promocion;
    const auto& rescate = m_producto.rescateFlash;
    // Read once, so that monto and precio_unitario rest on the same price; neither is rounded
    // here.
    const double unitario = precioUnitarioEfectivo();
    Json j = Json::object();
    // Generic lines and products without a positive id are sent with a null product; nombre_item
    // still carries their name.
    j["producto"] = (m_producto.id > 0 && !m_opciones.esGenerico) ? Json(m_producto.id) : Json(nullptr);
    j["promocion_id"] = promo ? Json(promo->id) : Json(nullptr);
    // An offer without a real price does not apply, so the line is no clearance sale.
    j["es_rescate_flash"] = rescate && rescate->precioFinal > 0 && rescate->precioFinal < m_producto.precio;
    j["id_lote_rescate"] = rescate ? Json(rescate->loteId) : Json(nullptr);
    j["regla_rescate_id"] = rescate ? Json(rescate->reglaId) : Json(nullptr);
    // Always written as floating-point numbers (2 is sent as 2.0).
    j["cantidad"] = double(m_cantidad);
    j["monto"] = unitario * m_cantidad;
    j["precio_unitario"] = unitario;
    j["es_mayoreo"] = esMayoreo();
    j["indicaciones"] = json::fromOpt(m_opciones.indicaciones);
    j["cambios"] = m_opciones.cambios;
    j["adicionales"] = m_opciones.adicionales;
    j["nombre_item"] = json::fromQString(nombre());
    j["unidad_medida"] = json::fromQString(m_opciones.unidadMedida);
    j["es_pesable"] = m_opciones.esPesable;
    return j;
}

Json CartItemModel::toJson() const {
    // Here precio_unitario is the stored price, not the effective one. Writing the lowered price
    // would lose the original, and a reloaded line could not go back up when its quantity drops
    // below the wholesale threshold.
    return Json{{"line_key", m_lineKey.toStdString()},
                {"producto", m_producto.toJson()},
                {"cantidad", m_cantidad},
                {"precio_unitario", m_precioUnitario},
                {"indicaciones", json::fromOpt(m_opciones.indicaciones)},
                {"cambios", m_opciones.cambios},
                {"adicionales", m_opciones.adicionales},
                {"nombre_personalizado", json::fromOpt(m_opciones.nombrePersonalizado)},
                {"es_generico", m_opciones.esGenerico},
                {"es_pesable", m_opciones.esPesable},
                {"unidad_medida", m_opciones.unidadMedida.toStdString()}};
}

std::optional<CartItemModel> CartItemModel::fromJson(const Json& value) {
    const Json* producto = value.is_object() ? json::object(value, "producto") : nullptr;
    const double cantidad = producto ? json::decimal(value, {"cantidad"}) : 0;
    // Zero, negative and NaN quantities all fail this test.
    if (!producto || !(cantidad > 0))
        return std::nullopt;
    // Only a JSON true switches a flag on; a number or a text, even 1 or "true", reads as false.
    auto flag = [&value](const char* key) {
        const Json* f = json::find(value, key);
        return f && f->is_boolean() && f->get<bool>();
    };
    Opciones o;
    o.indicaciones = json::optText(value, {"indicaciones"});
    if (const Json* c = json::find(value, "cambios"))
        o.cambios = *c;
    if (const Json* a = json::find(value, "adicionales"))
        o.adicionales = *a;
    o.nombrePersonalizado = json::optText(value, {"nombre_personalizado"});
    o.esGenerico = flag("es_generico");
    o.esPesable = flag("es_pesable");
    // The field's own default is passed as the fallback, so "un" is defined only in the header.
    o.unidadMedida = json::text(value, {"unidad_medida"}, o.unidadMedida);
    return CartItemModel(json::text(value, {"line_key"}), ProductoModel::fromJson(*producto), cantidad,
                         json::decimal(value, {"precio_unitario"}), std::move(o));
}

} // namespace orvia
