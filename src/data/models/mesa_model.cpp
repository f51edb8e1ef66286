/*
 * Turns the JSON of dining zones, tables, orders and order lines into value structs and back.
 * Reading nests: a zone reads its tables, a table its active order, an order its lines and, when
 * present, its table and staff member, so one call builds the whole tree. The readers pass a
 * fallback for many keys, but a list element that is not an object throws and aborts the read of
 * everything around it. Writing walks the same tree and emits each key, with null for what is
 * absent.
 */
#include "data/models/mesa_model.h"

#include <stdexcept>

namespace orvia {

namespace {

// Called first in each reader, before a key is looked up. The phrase opens the message, so it
// carries its own article: "una mesa" gives "una mesa no es un objeto JSON".
void requireObject(const Json& j, const char* what) {
    if (!j.is_object())
        throw std::runtime_error(std::string(what) + " no es un objeto JSON");
}

// Changes and additions may travel as JSON text; text that does not decode stays text.
std::optional<Json> decodedValue(const Json& obj, std::string_view key) {
    const Json* v = json::firstPresent(obj, {key});
    if (!v)
        return std::nullopt;
    if (v->is_string()) {
        const QString trimmed = json::toText(*v).trimmed();
        // Only text that opens like an array or an object is decoded, so "123" or "true" stays a
        // string instead of becoming a number or a boolean. When parsing fails, the value returned
        // below is the original, with its outer spaces.
        if (trimmed.startsWith(u'[') || trimmed.startsWith(u'{')) {
            if (auto decoded = json::parse(trimmed.toUtf8()))
                return *decoded;
        }
    }
    return *v;
}

// Shared by MesaModel::fromJson and isDisponible so both agree on which words mean free. The
// comparison is exact: "Libre" would not count.
bool isLibre(const QString& estado) {
    return estado == QLatin1String("disponible") || estado == QLatin1String("libre");
}

} // namespace

DetalleComandaModel DetalleComandaModel::fromJson(const Json& j) {
    requireObject(j, "una línea de la comanda");
    DetalleComandaModel d;
    // Several spellings are accepted on reading, but toJson writes just "id" and "IdProducto";
    // both are in these lists, so a written line can be read again.
    d.id = json::whole(j, {"Id", "id", "ID"});
    d.idComanda = json::optWhole(j, {"idComanda"});
    d.idProducto = json::whole(j, {"IdProducto", "idProducto"});
    d.cocinaId = json::optWhole(j, {"cocina_id"});
    d.cantidad = json::whole(j, {"cantidad"}, 1);
    d.indicaciones = json::optText(j, {"indicaciones"});
    d.cambios = decodedValue(j, "cambios");
    d.adicionales = decodedValue(j, "adicionales");
    d.monto = json::decimal(j, {"monto"});
    d.estadoCocina = json::text(j, {"estado_cocina"}, QStringLiteral("pendiente"));
    // The fallback is true although the struct's own default is false: a line read without this
    // key counts as printed, while one built in code does not.
    d.impresoCocina = json::flag(j, {"impreso_cocina"}, true);
    d.mozoId = json::optWhole(j, {"mozo_id"});
    if (const Json* p = json::object(j, "producto"))
        d.producto = ProductoModel::fromJson(*p);
    return d;
}

Json DetalleComandaModel::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["idComanda"] = json::fromOpt(idComanda);
    j["IdProducto"] = idProducto;
    j["cocina_id"] = json::fromOpt(cocinaId);
    j["cantidad"] = cantidad;
    j["indicaciones"] = json::fromOpt(indicaciones);
    // Written in decoded form: changes that arrived as the text "[1]" go out as the array [1],
    // which decodedValue then passes through unchanged.
    j["cambios"] = cambios.value_or(Json(nullptr));
    j["adicionales"] = adicionales.value_or(Json(nullptr));
    j["monto"] = monto;
    j["estado_cocina"] = json::fromQString(estadoCocina);
    j["impreso_cocina"] = impresoCocina;
    j["mozo_id"] = json::fromOpt(mozoId);
    j["producto"] = producto ? producto->toJson() : Json(nullptr);
    return j;
}

ComandaModel ComandaModel::fromJson(const Json& j) {
    requireObject(j, "una comanda");
    ComandaModel c;
    c.id = json::whole(j, {"id"});
    c.idSucursal = json::whole(j, {"IdSucursal"});
    c.mesaId = json::optWhole(j, {"mesa_id"});
    c.userId = json::whole(j, {"user_id"}, 1);
    c.codigo = json::optText(j, {"codigo"});
    c.nombreCliente = json::optText(j, {"nombre_cliente"});
    c.comensales = json::whole(j, {"comensales"}, 1);
    c.estado = json::text(j, {"estado"}, QStringLiteral("abierta"));
    c.subtotal = json::decimal(j, {"subtotal"});
    c.descuento = json::decimal(j, {"descuento"});
    c.propinaSugerida = json::decimal(j, {"propina_sugerida"});
    c.propinaPagada = json::decimal(j, {"propina_pagada"});
    c.total = json::decimal(j, {"total"});
    // An unreadable "fecha_apertura" does not fall back to "created_at".
    c.fechaApertura = json::optDateTime(j, {"fecha_apertura", "created_at"});
    c.fechaCierre = json::optDateTime(j, {"fecha_cierre"});
    c.notas = json::optText(j, {"notas"});
    // Each list in one block of its size: a plan holds thousands of them.
    const Json& detalles = json::list(j, "detalles");
    c.detalles.reserve(qsizetype(detalles.size()));
    for (const Json& d : detalles)
        c.detalles.append(DetalleComandaModel::fromJson(d));
    // The order and the table contain each other, so the link is a pointer to a type that is only
    // declared at that point in the header. Copies of the order share this one constant table.
    if (const Json* m = json::object(j, "mesa"))
        c.mesa = std::make_shared<const MesaModel>(MesaModel::fromJson(*m));
    // "garzon" wins and "user" is only the substitute. Whichever was read, toJson writes it under
    // "garzon".
    if (const Json* g = json::object(j, "garzon"))
        c.garzon = MozoModel::fromJson(*g);
    else if (const Json* u = json::object(j, "user"))
        c.garzon = MozoModel::fromJson(*u);
    return c;
}

Json ComandaModel::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["IdSucursal"] = idSucursal;
    j["mesa_id"] = json::fromOpt(mesaId);
    j["user_id"] = userId;
    j["codigo"] = json::fromOpt(codigo);
    j["nombre_cliente"] = json::fromOpt(nombreCliente);
    j["comensales"] = comensales;
    j["estado"] = json::fromQString(estado);
    j["subtotal"] = subtotal;
    j["descuento"] = descuento;
    j["propina_sugerida"] = propinaSugerida;
    j["propina_pagada"] = propinaPagada;
    j["total"] = total;
    j["fecha_apertura"] = json::fromOpt(fechaApertura);
    j["fecha_cierre"] = json::fromOpt(fechaCierre);
    j["notas"] = json::fromOpt(notas);
    Json lineas = Json::array();
    for (const auto& d : detalles)
        lineas.push_back(d.toJson());
    j["detalles"] = std::move(lineas);
    // The table writes its own active order in turn. Trees made by fromJson end, since each level
    // comes from a deeper piece of JSON; an order and a table pointing at each other would recurse
    // without end.
    j["mesa"] = mesa ? mesa->toJson() : Json(nullptr);
    j["garzon"] = garzon ? garzon->toJson() : Json(nullptr);
    return j;
}

MesaModel MesaModel::fromJson(const Json& j) {
    requireObject(j, "una mesa");
    MesaModel m;
    m.id = json::whole(j, {"id"});
    m.idSucursal = json::whole(j, {"IdSucursal"});
    m.zonaId = json::optWhole(j, {"zona_id"});
    m.numero = json::text(j, {"numero"}, QStringLiteral("Mesa"));
    m.capacidad = json::whole(j, {"capacidad"}, 4);
    m.posX = json::decimal(j, {"pos_x"});
    m.posY = json::decimal(j, {"pos_y"});
    m.forma = json::text(j, {"forma"}, QStringLiteral("cuadrada"));
    if (const Json* c = json::object(j, "comanda_activa"))
        m.comandaActiva = std::make_shared<const ComandaModel>(ComandaModel::fromJson(*c));
    // Must follow the reading of the active order, which corrects it: "libre" with an order in
    // "precuenta" becomes "precuenta", and with an order "abierta" becomes "ocupada". Other
    // states, such as "reservada", stay as received even with an order.
    m.estado = json::text(j, {"estado"}, QStringLiteral("disponible"));
    // The server may report a table as free while it still has an open order.
    if (isLibre(m.estado) && m.comandaActiva)
        m.estado = m.comandaActiva->estado == QLatin1String("precuenta") ? QStringLiteral("precuenta")
                                                                         : QStringLiteral("ocupada");
    return m;
}

Json MesaModel::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["IdSucursal"] = idSucursal;
    j["zona_id"] = json::fromOpt(zonaId);
    j["numero"] = json::fromQString(numero);
    j["capacidad"] = capacidad;
    j["pos_x"] = posX;
    j["pos_y"] = posY;
    j["forma"] = json::fromQString(forma);
    // This is the corrected state, so a table received as "libre" with an open order is written as
    // taken.
    j["estado"] = json::fromQString(estado);
    j["comanda_activa"] = comandaActiva ? comandaActiva->toJson() : Json(nullptr);
    return j;
}

bool MesaModel::isDisponible() const {
    return isLibre(estado) && !comandaActiva;
}

// Either side is enough: a table still marked "ocupada" counts here once its order is in
// "precuenta".
bool MesaModel::isPrecuenta() const {
    return estado == QLatin1String("precuenta") ||
           (comandaActiva && comandaActiva->estado == QLatin1String("precuenta"));
}

// The exclusion of "precuenta" applies only to the second half. A table marked "ocupada" whose
// order is in "precuenta" answers true both here and in isPrecuenta.
bool MesaModel::isOcupada() const {
    return estado == QLatin1String("ocupada") || (comandaActiva && !isPrecuenta());
}

// A reserved table with an active order is no longer reserved; it then answers to isOcupada or
// isPrecuenta, depending on the order.
bool MesaModel::isReservada() const {
    return estado == QLatin1String("reservada") && !comandaActiva;
}

ZonaMesaModel ZonaMesaModel::fromJson(const Json& j) {
    requireObject(j, "una zona");
    ZonaMesaModel z;
    z.id = json::whole(j, {"id"});
    z.idSucursal = json::whole(j, {"IdSucursal"});
    z.nombre = json::text(j, {"nombre"}, QStringLiteral("Zona"));
    z.orden = json::whole(j, {"orden"});
    z.activo = json::flag(j, {"activo"});
    const Json& mesas = json::list(j, "mesas");
    z.mesas.reserve(qsizetype(mesas.size()));
    for (const Json& m : mesas)
        z.mesas.append(MesaModel::fromJson(m));
    return z;
}

Json ZonaMesaModel::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["IdSucursal"] = idSucursal;
    j["nombre"] = json::fromQString(nombre);
    j["orden"] = orden;
    j["activo"] = activo;
    Json lista = Json::array();
    for (const auto& m : mesas)
        lista.push_back(m.toJson());
    j["mesas"] = std::move(lista);
    return j;
}

} // namespace orvia
