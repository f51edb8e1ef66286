/*
 * Reads catalogue products with their offers and wholesale tiers from JSON, writes them back, and
 * works out the unit price for a quantity. The public fromJson methods wrap their Json in a view
 * and hand it to a catalog_read reader; the product reader calls the nested readers on sub-views
 * of the same object. Several spellings of a key are accepted on reading, but one is written.
 * Pricing works only on the fields already read: the offers set a base price, then the tiers and
 * the single wholesale threshold may lower it.
 */
#include "data/models/producto_model.h"

#include "data/models/catalog_view_readers.h"

#include <stdexcept>

namespace orvia {

namespace {

Json textOrNull(const std::optional<QString>& s) {
    return json::fromOpt(s);
}

// Product keys, in the order the slots below use them.
enum Slot {
    kProductoId,
    kIdUpper,
    kIdLower,
    kProductoNombre,
    kNombreUpper,
    kNombreLower,
    kProductoDescripcion,
    kDescripcionUpper,
    kDescripcionLower,
    kProductoImagen,
    kImagenUpper,
    kImagenLower,
    kProductoPrecio,
    kPrecioUpper,
    kPrecioLower,
    kProductoCodigo,
    // In this group the lower-case spelling precedes the capitalised one, unlike the groups above;
    // the key table has the same order.
    kCodigoLower,
    kCodigoUpper,
    kStock,
    kCocina,
    kAdicionales,
    kCambios,
    kEsPesable,
    kUnidadMedida,
    kCodigoPlu,
    kPrecioMayoreo,
    kPrecioMayoreoUpper,
    kCantidadMayoreo,
    kCantidadMayoreoUpper,
    kEscalasMayoreo,
    kPromocion,
    kRescateFlash,
};

// The position of a key in the table is its Slot value, so a key added or moved here needs the
// same change in the enum. If the two drift apart, the fields after that point are read from a
// neighbour's key.
const json::KeyTable& productKeys() {
    // Being static, the table is built on the first call and shared by the later ones, so reading
    // a long catalogue doesn't rebuild it for each product.
    static const json::KeyTable table{
        "producto_id",
        "Id",
        "id",
        "producto_nombre",
        "Nombre",
        "nombre",
        "producto_descripcion",
        "Descripcion",
        "descripcion",
        "producto_imagen",
        "Imagen",
        "imagen",
        "producto_precio",
        "Precio",
        "precio",
        "producto_codigo",
        "codigo",
        "Codigo",
        "stock",
        "cocina",
        "adicionales",
        "cambios",
        "es_pesable",
        "unidad_medida",
        "codigo_plu",
        "precio_mayoreo",
        "Precio_Mayoreo",
        "cantidad_mayoreo",
        "Cantidad_Mayoreo",
        "escalas_mayoreo",
        "promocion",
        "rescate_flash",
    };
    return table;
}

// A missing value, one that is not an array and an empty array all give the same empty SharedJson,
// which hasCustomizations counts as no options.
SharedJson objectList(json::JsonView value, json::ReadPool* pool) {
    if (!value.isArray() || value.size() == 0)
        return SharedJson();
    if (pool)
        return json::pooledObjectList(*pool, value);
    // Without a caller's pool, a temporary one serves this single list, so nothing is shared with
    // the lists of other products.
    json::ReadPool local;
    return json::pooledObjectList(local, value);
}

} // namespace

// ---- ProductoPromocionModel

ProductoPromocionModel ProductoPromocionModel::fromJson(const Json& j, json::ReadPool* pool) {
    return catalog_read::promocion(json::JsonView(&j), pool);
}

ProductoPromocionModel catalog_read::promocion(json::JsonView j, json::ReadPool* pool) {
    ProductoPromocionModel p;
    p.id = json::whole(j, {"id"});
    // The fallback texts here and on the next line repeat the member defaults in the header;
    // change both together.
    p.nombre = json::textOf(pool, {j.find("nombre")}, QStringLiteral("Promoción"));
    p.tipoDescuento = json::textOf(pool, {j.find("tipo_descuento")}, QStringLiteral("porcentaje"));
    p.valor = json::decimal(j, {"valor"});
    p.precioFinal = json::decimal(j, {"precio_final"});
    p.descuento = json::decimal(j, {"descuento"});
    return p;
}

Json ProductoPromocionModel::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["nombre"] = json::fromQString(nombre);
    j["tipo_descuento"] = json::fromQString(tipoDescuento);
    j["valor"] = valor;
    j["precio_final"] = precioFinal;
    j["descuento"] = descuento;
    return j;
}

// ---- ProductoRescateFlashModel

ProductoRescateFlashModel ProductoRescateFlashModel::fromJson(const Json& j, json::ReadPool* pool) {
    return catalog_read::rescateFlash(json::JsonView(&j), pool);
}

ProductoRescateFlashModel catalog_read::rescateFlash(json::JsonView j, json::ReadPool* pool) {
    ProductoRescateFlashModel r;
    r.reglaId = json::whole(j, {"regla_id"});
    r.loteId = json::whole(j, {"lote_id"});
    r.nombreOferta = json::textOf(pool, {j.find("nombre_oferta")}, QStringLiteral("Oferta Inteligente"));
    r.etiqueta = json::optTextOf(pool, {j.find("etiqueta")});
    // A missing or null price leaves precioFinal at 0, which precioParaCantidad ignores. Any other
    // kind, such as the text "990", throws; the product reader doesn't catch it, so the whole
    // product fails to read and not just its offer.
    if (const json::JsonView precio = j.find("precio_final"); !precio.isMissing()) {
        if (precio.isNumber())
            r.precioFinal = precio.number();
        else if (!precio.isNull())
            throw std::runtime_error("rescate_flash.precio_final no es un número");
    }
    r.descuentoTexto = json::textOf(pool, {j.find("descuento_texto")});
    r.unidadesDisponibles = json::whole(j, {"unidades_disponibles"});
    r.colorBadge = json::optTextOf(pool, {j.find("color_badge")});
    return r;
}

Json ProductoRescateFlashModel::toJson() const {
    Json j = Json::object();
    j["regla_id"] = reglaId;
    j["lote_id"] = loteId;
    j["nombre_oferta"] = json::fromQString(nombreOferta);
    j["etiqueta"] = textOrNull(etiqueta);
    j["precio_final"] = precioFinal;
    j["descuento_texto"] = json::fromQString(descuentoTexto);
    j["unidades_disponibles"] = unidadesDisponibles;
    j["color_badge"] = textOrNull(colorBadge);
    return j;
}

// ---- ProductoEscalaMayoreoModel

ProductoEscalaMayoreoModel ProductoEscalaMayoreoModel::fromJson(const Json& j) {
    return catalog_read::escala(json::JsonView(&j));
}

ProductoEscalaMayoreoModel catalog_read::escala(json::JsonView j) {
    ProductoEscalaMayoreoModel e;
    e.desde = json::decimal(j, {"desde", "cantidad_desde"});
    // Kept optional instead of falling back to 0: an upper bound of 0 would make the tier match no
    // positive quantity.
    e.hasta = json::optDecimalNonEmptyOf({j.find("hasta"), j.find("cantidad_hasta")});
    e.precio = json::decimal(j, {"precio", "precio_unitario"});
    return e;
}

Json ProductoEscalaMayoreoModel::toJson() const {
    Json j = Json::object();
    j["desde"] = desde;
    j["hasta"] = json::fromOpt(hasta);
    j["precio"] = precio;
    return j;
}

// ---- ProductoModel

ProductoModel::ProductoModel(qint64 id_, QString nombre_, double precio_)
    : id(id_), nombre(std::move(nombre_)), precio(precio_) {}

ProductoModel ProductoModel::fromJson(const Json& j, json::ReadPool* pool) {
    return catalog_read::producto(json::JsonView(&j), pool);
}

ProductoModel catalog_read::producto(json::JsonView j, json::ReadPool* pool) {
    // Ties the key table to this object, so the reads below pick their values by slot. Each braced
    // list holds the spellings accepted for one field.
    const json::ViewFields f(productKeys(), j);
    ProductoModel p;
    p.id = json::idOf({f[kProductoId], f[kIdUpper], f[kIdLower]});
    p.nombre =
        json::textOf({f[kProductoNombre], f[kNombreUpper], f[kNombreLower]}, QStringLiteral("Producto"));
    p.descripcion =
        json::optTextOf(pool, {f[kProductoDescripcion], f[kDescripcionUpper], f[kDescripcionLower]});
    p.imagen = json::optTextOf({f[kProductoImagen], f[kImagenUpper], f[kImagenLower]});
    p.precio = json::priceOf({f[kProductoPrecio], f[kPrecioUpper], f[kPrecioLower]});
    p.codigo = json::optTextOf({f[kProductoCodigo], f[kCodigoLower], f[kCodigoUpper]});
    // An absent stock stays none, which hasStock treats as available, whereas a stock of 0 means
    // sold out.
    p.stock = json::optDecimalOf({f[kStock]});
    // The value is copied out of the view because the product may outlive the JSON it was read
    // from; with no station the member keeps its null default.
    if (const json::JsonView cocina = f[kCocina]; cocina.present())
        p.cocina = cocina.toJson();
    p.adicionales = objectList(f[kAdicionales], pool);
    p.cambios = objectList(f[kCambios], pool);
    p.esPesable = json::flagOf({f[kEsPesable]});
    p.unidadMedida = json::textOf(pool, {f[kUnidadMedida]}, QStringLiteral("un"));
    p.codigoPlu = json::optTextOf({f[kCodigoPlu]});
    p.precioMayoreo = json::optDecimalOf({f[kPrecioMayoreo], f[kPrecioMayoreoUpper]});
    p.cantidadMayoreo = json::optDecimalOf({f[kCantidadMayoreo], f[kCantidadMayoreoUpper]});
    // Tiers keep the order they were sent in, and nothing sorts them. That matters because
    // precioParaCantidad and siguienteEscala both take the first tier that fits. Entries that are
    // not objects are skipped without failing the product.
    if (const json::JsonView escalas = f[kEscalasMayoreo]; escalas.isArray()) {
        p.escalasMayoreo.reserve(qsizetype(escalas.size()));
        escalas.forEachElement([&](json::JsonView e) {
            if (e.isObject())
                p.escalasMayoreo.push_back(catalog_read::escala(e));
        });
    }
    // Only an object creates a record; null or any other kind leaves the pointer empty, which the
    // pricing and toJson test for. The record is const because copies of the product share it.
    if (const json::JsonView promo = f[kPromocion]; promo.isObject())
        p.promocion = std::make_shared<const ProductoPromocionModel>(catalog_read::promocion(promo, pool));
    if (const json::JsonView rescate = f[kRescateFlash]; rescate.isObject())
        p.rescateFlash =
            std::make_shared<const ProductoRescateFlashModel>(catalog_read::rescateFlash(rescate, pool));
    return p;
}

// Writes the first spelling of each key that the reader accepts, so the result can be read back by
// fromJson. Absent offers are written as null, and the tiers as an array even when there are none.
Json ProductoModel::toJson() const {
    Json j = Json::object();
    j["producto_id"] = id;
    j["producto_nombre"] = json::fromQString(nombre);
    j["producto_descripcion"] = textOrNull(descripcion);
    j["producto_imagen"] = textOrNull(imagen);
    j["producto_precio"] = precio;
    j["precio_mayoreo"] = json::fromOpt(precioMayoreo);
    j["cantidad_mayoreo"] = json::fromOpt(cantidadMayoreo);
    Json escalas = Json::array();
    for (const auto& e : escalasMayoreo)
        escalas.push_back(e.toJson());
    j["escalas_mayoreo"] = std::move(escalas);
    j["promocion"] = promocion ? promocion->toJson() : Json(nullptr);
    j["rescate_flash"] = rescateFlash ? rescateFlash->toJson() : Json(nullptr);
    j["producto_codigo"] = textOrNull(codigo);
    j["stock"] = json::fromOpt(stock);
    j["cocina"] = cocina;
    j["adicionales"] = adicionales.get();
    j["cambios"] = cambios.get();
    j["es_pesable"] = esPesable;
    j["unidad_medida"] = json::fromQString(unidadMedida);
    j["codigo_plu"] = textOrNull(codigoPlu);
    return j;
}

// A missing or zero offer price never applies: the product would otherwise sell at 0.
double ProductoModel::precioParaCantidad(double cantidad) const {
    // The base becomes the lowest of the regular price and the valid offers. With a price of 1000,
    // a promotion at 900 and a clearance offer at 850, it ends at 850; a promotion at 1200 is
    // ignored, since an offer must be below the regular price.
    double base = precio;
    if (promocion && promocion->precioFinal > 0 && promocion->precioFinal < precio)
        base = promocion->precioFinal;
    // The last comparison keeps a better promotion: a clearance offer at 950 doesn't replace a
    // promotion at 900.
    if (rescateFlash && rescateFlash->precioFinal > 0 && rescateFlash->precioFinal < precio &&
        rescateFlash->precioFinal < base)
        base = rescateFlash->precioFinal;

    for (const auto& escala : escalasMayoreo) {
        // Written as a negated comparison so that a NaN price is skipped as well as zero and
        // negative ones.
        if (!(escala.precio > 0))
            continue;
        // Both bounds are inclusive, so a quantity of 12 shared by two tiers goes to the one
        // listed first. The first match ends the search, yet never raises the price: with a base
        // of 900, a tier at 950 still gives 900 and a tier at 800 gives 800.
        if (escala.desde <= cantidad && (!escala.hasta || *escala.hasta >= cantidad))
            return escala.precio < base ? escala.precio : base;
    }
    // Reached when no tier matched. The optionals are tested again because tieneMayoreo is true
    // for any product with tiers, even one without a threshold, and dereferencing an empty
    // optional would be undefined. The threshold quantity itself already earns the wholesale
    // price.
    if (tieneMayoreo() && cantidadMayoreo && precioMayoreo && *precioMayoreo > 0 &&
        cantidad >= *cantidadMayoreo)
        return *precioMayoreo < base ? *precioMayoreo : base;
    return base;
}

// Tiers count by their presence alone, whatever their prices. Without them, the threshold must be
// above one unit and its price below the regular one: 800 from 6 units on a price of 1000
// qualifies, while 800 from 1 unit does not.
bool ProductoModel::tieneMayoreo() const {
    if (!escalasMayoreo.isEmpty())
        return true;
    return precioMayoreo && *precioMayoreo > 0 && cantidadMayoreo && *cantidadMayoreo > 1 &&
           *precioMayoreo < precio;
}

// Gives the first tier in list order that starts strictly above the quantity. With tiers from 6
// and 12, a quantity of 6 gives the tier from 12, and a quantity of 12 gives none.
std::optional<ProductoEscalaMayoreoModel> ProductoModel::siguienteEscala(double cantidad) const {
    for (const auto& escala : escalasMayoreo)
        if (escala.precio > 0 && escala.desde > cantidad)
            return escala;
    return std::nullopt;
}

// A product without a stock figure counts as available; zero and negative figures do not.
bool ProductoModel::hasStock() const {
    return !stock || *stock > 0;
}

} // namespace orvia
