#include "route_helpers.h"

#include <QDateTime>
#include <cmath>
#include <optional>
#include <utility>

// Cash shifts of the demo: one open shift per branch and terminal, petty-cash movements, and a
// closing whose figures come from the sales recorded in state["ventas"] (see routes_sales.cpp).
// state["turnos"] holds every shift with its "movimientos"; closed shifts keep their figures.

namespace orvia::demo {

using namespace routes;

namespace {

Json& turnos(DemoServer& s) {
    Json& t = s.state["turnos"];
    if (!t.is_array())
        t = Json::array();
    return t;
}

Json* findTurno(DemoServer& s, qint64 id) {
    for (Json& t : turnos(s))
        if (t["id"] == id)
            return &t;
    return nullptr;
}

// The open shift of a branch for a terminal; a request without a terminal id matches shifts
// opened without one.
Json* openTurno(DemoServer& s, qint64 sucursal, const Json& deviceId) {
    for (Json& t : turnos(s))
        if (t["IdSucursal"] == sucursal && t["estado"] == "abierto" && t["device_id"] == deviceId)
            return &t;
    return nullptr;
}

// The branch of a request, under either spelling the terminal sends.
std::optional<qint64> sucursalOf(const Json& body) {
    const auto sucursal = wholeAt(body, "IdSucursal");
    return sucursal ? sucursal : wholeAt(body, "idSucursal");
}

// The terminal a request comes from; null when it names none.
Json deviceOf(const Json& body) {
    const auto device = wholeAt(body, "device_id");
    return device ? Json(*device) : Json(nullptr);
}

// The refusal for a request about a shift that is missing or already closed; none while it is open.
std::optional<Reply> notOpen(const Json* t) {
    if (!t)
        return refused(404, "Turno no encontrado.");
    if ((*t)["estado"] != "abierto")
        return refused(409, "El turno ya está cerrado.");
    return std::nullopt;
}

// Registers a logged-in POST route on the open shift the body names by "turno_id"; the handler
// gets the body, the shift's id and the shift.
template <typename F> void routeOnOpenTurno(DemoServer& s, const QString& path, F handler) {
    routeWithLogin(s, "POST", path, [&s, handler = std::move(handler)](const Request&, const Json& body) {
        const auto id = wholeAt(body, "turno_id");
        Json* t = id ? findTurno(s, *id) : nullptr;
        if (auto refusal = notOpen(t))
            return *refusal;
        return handler(body, *id, t);
    });
}

double peso(double v) {
    return std::round(v);
}

// The shift's figures from its recorded sales and movements, as the terminal reads them.
Json figures(DemoServer& s, const Json& turno) {
    const qint64 id = turno["id"].get<qint64>();
    double efectivo = 0, tarjeta = 0, transferencia = 0, cheque = 0, otros = 0, cortesia = 0;
    double propinas = 0, propEfectivo = 0, propTarjeta = 0, propTransferencia = 0, consumo = 0;
    qint64 cantidad = 0, cheques = 0, cortesias = 0, conPropina = 0;
    const auto ventas = std::as_const(s.state).find("ventas");
    if (ventas != s.state.cend() && ventas->is_array()) {
        for (const Json& v : *ventas) {
            std::optional<qint64> turnoVenta = wholeAt(v, "turno_id");
            if (!turnoVenta)
                turnoVenta = wholeAt(v, "idTurno");
            if (turnoVenta != id)
                continue;
            const auto estado = v.find("estado");
            if (estado != v.end() && ((estado->is_string() && *estado == "9") || whole(*estado) == 9))
                continue; // voided
            const double total = amountAt(v, "total").value_or(0);
            const double propina = amountAt(v, "propina").value_or(0);
            const qint64 medio = wholeAt(v, "medio_pago").value_or(kMedioEfectivo);
            ++cantidad;
            consumo += total;
            if (medio == kMedioCortesia) { // nothing is taken
                cortesia += total;
                ++cortesias;
                continue;
            }
            if (propina > 0)
                ++conPropina;
            propinas += propina;
            const double cobrado = total + propina;
            switch (medio) {
            case kMedioEfectivo:
                efectivo += cobrado, propEfectivo += propina;
                break;
            case kMedioTarjeta:
                tarjeta += cobrado, propTarjeta += propina;
                break;
            case kMedioTransferencia:
                transferencia += cobrado, propTransferencia += propina;
                break;
            case kMedioCheque:
                cheque += cobrado, ++cheques;
                break;
            default:
                otros += cobrado;
                break; // on account
            }
        }
    }
    double retiros = 0, ingresos = 0;
    for (const Json& m : turno["movimientos"]) {
        if (m["tipo"] == "retiro")
            retiros += m["monto"].get<double>();
        else
            ingresos += m["monto"].get<double>();
    }
    const double base = std::max(0.0, consumo - cortesia);
    const double neto = peso(base / 1.19);

    Json out = Json::object();
    for (const char* key : {"id", "IdSucursal", "user_id", "device_id", "estado", "monto_apertura",
                            "fecha_apertura", "notas_apertura", "fecha_cierre", "monto_cierre_declarado",
                            "monto_cierre_sistema", "diferencia", "notas_cierre"})
        out[key] = turno.contains(key) ? turno[key] : Json(nullptr);
    out["total_ventas_efectivo"] = efectivo;
    out["total_ventas_tarjeta"] = tarjeta;
    out["total_ventas_transferencia"] = transferencia;
    out["ventas_cheque"] = cheque;
    out["total_ventas_otros"] = otros;
    out["ventas_cortesia"] = cortesia;
    out["cantidad_cheques"] = cheques;
    out["cantidad_cortesias"] = cortesias;
    out["total_ventas"] = efectivo + tarjeta + transferencia + cheque + otros;
    out["cantidad_ventas"] = cantidad;
    out["total_propinas"] = propinas;
    out["total_propinas_efectivo"] = propEfectivo;
    out["total_propinas_tarjeta"] = propTarjeta;
    out["total_propinas_transferencia"] = propTransferencia;
    out["cantidad_propinas"] = conPropina;
    // What was sold for money: a courtesy is in neither the net, the VAT nor this.
    out["total_consumo"] = base;
    out["total_neto"] = neto;
    out["total_iva"] = peso(base - neto);
    out["total_retiros_extra"] = retiros;
    out["total_ingresos_extra"] = ingresos;
    // Cash the drawer should hold: the fund, cash sales with their tips, and petty cash.
    out["efectivo_esperado"] = turno["monto_apertura"].get<double>() + efectivo + ingresos - retiros;
    return out;
}

} // namespace

void registerShiftRoutes(DemoServer& s) {
    // Created now, so that handlers do not add top-level keys while holding pointers into the state.
    if (!s.state["counters"].is_object())
        s.state["counters"] = Json::object();
    turnos(s);

    routeWithLogin(s, "POST", "/api/caja/turno-activo", [&s](const Request&, const Json& body) {
        const auto sucursal = sucursalOf(body);
        if (!sucursal)
            return refused(422, "La sucursal es obligatoria.");
        const Json* t = openTurno(s, *sucursal, deviceOf(body));
        if (!t)
            return Reply::json(
                Json{{"success", true}, {"turno", nullptr}, {"message", "No hay turno abierto."}});
        return Reply::json(Json{{"success", true}, {"turno", figures(s, *t)}});
    });

    routeWithLogin(s, "POST", "/api/caja/apertura", [&s](const Request& req, const Json& body) {
        const auto sucursal = sucursalOf(body);
        if (!sucursal)
            return refused(422, "La sucursal es obligatoria.");
        const auto fondo = amountAt(body, "monto_apertura");
        if (!fondo || *fondo < 0)
            return refused(422, "El monto de apertura debe ser un número mayor o igual a 0.");
        const Json deviceId = deviceOf(body);
        if (openTurno(s, *sucursal, deviceId))
            return refused(409, "Ya existe un turno abierto para esta caja.");
        Json user = s.currentUser ? s.currentUser(req) : Json(nullptr);
        Json t = {{"id", s.nextId("turno")},
                  {"IdSucursal", *sucursal},
                  {"user_id", user.is_object() ? user["id"] : Json(nullptr)},
                  {"device_id", deviceId},
                  {"estado", "abierto"},
                  {"monto_apertura", *fondo},
                  {"fecha_apertura", now()},
                  {"notas_apertura", body.value("notas", Json(nullptr))},
                  {"movimientos", Json::array()}};
        turnos(s).push_back(t);
        return Reply::json(Json{{"success", true}, {"message", "Turno abierto."}, {"turno", figures(s, t)}},
                           201);
    });

    routeOnOpenTurno(s, "/api/caja/movimiento", [&s](const Json& body, qint64 id, Json* t) {
        const std::string tipo = textAt(body, "tipo").toStdString();
        if (tipo != "retiro" && tipo != "ingreso")
            return refused(422, "El tipo de movimiento debe ser retiro o ingreso.");
        const auto monto = amountAt(body, "monto");
        if (!monto || *monto <= 0)
            return refused(422, "El monto debe ser mayor a 0.");
        const Json motivo = body.value("motivo", Json(""));
        if (!motivo.is_string() || QString::fromStdString(motivo.get<std::string>()).trimmed().isEmpty())
            return refused(422, "El motivo es obligatorio.");
        // Taking a number may move the state the shift pointer points into: find it again.
        const qint64 movimientoId = s.nextId("movimiento");
        t = findTurno(s, id);
        Json m = {{"id", movimientoId}, {"turno_id", id},   {"tipo", tipo},
                  {"monto", *monto},    {"motivo", motivo}, {"created_at", now()}};
        (*t)["movimientos"].push_back(m);
        return Reply::json(Json{{"success", true}, {"message", "Movimiento registrado."}, {"data", m}});
    });

    routeOnOpenTurno(s, "/api/caja/cierre", [&s](const Json& body, qint64, Json* t) {
        auto declarado = amountAt(body, "monto_cierre_declarado");
        if (!declarado)
            declarado = amountAt(body, "monto_declarado");
        if (!declarado || *declarado < 0)
            return refused(422, "El monto declarado debe ser un número mayor o igual a 0.");
        const Json abierto = figures(s, *t);
        const double sistema = abierto["efectivo_esperado"].get<double>();
        (*t)["estado"] = "cerrado";
        (*t)["fecha_cierre"] = now();
        (*t)["monto_cierre_declarado"] = *declarado;
        (*t)["monto_cierre_sistema"] = sistema;
        (*t)["diferencia"] = *declarado - sistema;
        (*t)["notas_cierre"] = body.value("notas", Json(nullptr));
        return Reply::json(Json{{"success", true}, {"message", "Turno cerrado."}, {"turno", figures(s, *t)}});
    });
}

} // namespace orvia::demo
