/*
 * Keeps the customers' credit accounts in the server's state: it seeds sample accounts, lists
 * them, opens new ones and takes payments on account, and gives the sales side two functions to
 * charge a sale and to undo that charge. Each change to a debt comes with a change to the
 * account's movements, so the two must be altered together. Accounts are reached by pointers into
 * the state, which hold only until something else is added to it. Requests are checked in full
 * before anything is written.
 */
#include "demo_accounts.h"
#include "route_helpers.h"

#include <QDateTime>
#include <cmath>

// Customer credit accounts of the demo. state["cuentas"] holds every account with its debt
// ("saldo_deudor"), its workers and its movements (charges of sales and payments on account).

namespace orvia::demo {

using namespace routes;

namespace {

// Makes the array on first use, or when the key holds something else, so callers can loop over it
// or append without checking. Creating the key may move other parts of the state, so take this
// reference afresh instead of keeping one.
Json& cuentas(DemoServer& s) {
    Json& c = s.state["cuentas"];
    if (!c.is_array())
        c = Json::array();
    return c;
}

// Returns a pointer into the state, or null when no account has the number. Adding an account or a
// new key to the state can leave it dangling, so look the account up again after such a change.
Json* findCuenta(DemoServer& s, qint64 id) {
    for (Json& c : cuentas(s))
        if (c["id"] == id)
            return &c;
    return nullptr;
}

// An account as the terminal reads it; the available credit is computed, 0 without a limit.
Json publicCuenta(const Json& c) {
    const double limite = c["limite_credito"].get<double>();
    const double saldo = c["saldo_deudor"].get<double>();
    // With a limit of 100000 and a debt of 25000 the available credit is 75000; a debt above the
    // limit gives 0, not a negative number. A limit of 0 also gives 0 here, although charging
    // treats it as no limit. The movements are left out of the answer.
    return Json{{"id", c["id"]},
                {"IdSucursal", c["IdSucursal"]},
                {"nombre", c["nombre"]},
                {"tipo", c["tipo"]},
                {"rut", c["rut"]},
                {"telefono", c["telefono"]},
                {"limite_credito", limite},
                {"saldo_deudor", saldo},
                {"cupo_disponible", limite > 0 ? std::max(0.0, limite - saldo) : 0.0},
                {"estado", c["estado"]},
                {"beneficiarios", c["beneficiarios"]}};
}

void seedAccounts(DemoServer& s) {
    // The counters must be an object before the first number is taken for a sample account.
    if (!s.state["counters"].is_object())
        s.state["counters"] = Json::object();
    // Accounts already present are left alone, so a second call adds no duplicates.
    if (!cuentas(s).empty())
        return;
    // Built apart from the state: taking a number for each account may move what the state holds,
    // and a reference to its array would not survive that.
    Json c = Json::array();
    auto cuenta = [&s](qint64 sucursal, const char* nombre, const char* tipo, Json rut, Json telefono,
                       double limite, double saldo, const char* estado, Json beneficiarios = Json::array()) {
        return Json{{"id", s.nextId("cuenta")},
                    {"IdSucursal", sucursal},
                    {"nombre", nombre},
                    {"tipo", tipo},
                    {"rut", rut},
                    {"telefono", telefono},
                    {"limite_credito", limite},
                    {"saldo_deudor", saldo},
                    {"estado", estado},
                    {"beneficiarios", beneficiarios},
                    {"movimientos", Json::array()}};
    };
    c.push_back(
        cuenta(1, "Juan Pérez Soto", "particular", "12345678-5", "+56 9 8765 4321", 100000, 25000, "activo"));
    c.push_back(cuenta(
        1, "Constructora Los Andes SpA", "empresa", "76543210-3", "+56 2 2345 6789", 500000, 120000, "activo",
        Json::array({{{"id", 1}, {"nombre", "Pedro González"}, {"rut", "15111222-3"}, {"estado", "activo"}},
                     {{"id", 2}, {"nombre", "María Rojas"}, {"rut", "16222333-4"}, {"estado", "activo"}},
                     {{"id", 3}, {"nombre", "Luis Castro"}, {"rut", nullptr}, {"estado", "inactivo"}}})));
    // A limit of 0 means no limit, so this account can owe 8500 and still be charged.
    c.push_back(cuenta(1, "Almacén Doña Rosa", "particular", nullptr, "+56 9 1111 2222", 0, 8500, "activo"));
    // Suspended, so sales cannot be charged to it even though 2000 of its limit is left.
    c.push_back(cuenta(1, "Carlos Muñoz", "particular", "9876543-3", nullptr, 50000, 48000, "suspendido"));
    c.push_back(cuenta(
        2, "Restaurante El Puerto Ltda.", "empresa", "77111222-9", nullptr, 300000, 0, "activo",
        Json::array({{{"id", 4}, {"nombre", "Ana Fuentes"}, {"rut", "17333444-5"}, {"estado", "activo"}}})));
    c.push_back(
        cuenta(2, "Sofía Herrera", "particular", "18444555-6", "+56 9 3333 4444", 80000, 12000, "activo"));
    cuentas(s) = std::move(c);
}

} // namespace

// Adds a sale to an account's debt and records it as a "cargo" movement. On refusal it returns
// false with the reason in error and leaves the account as it was, because both writes come after
// the last check. The caller must pass the sale's own number: anularCargoDeVenta finds the charge
// by it.
bool cargarVentaACuenta(DemoServer& s, qint64 cuentaId, std::optional<qint64> beneficiarioId, double monto,
                        qint64 ventaId, QString* error) {
    // error may be null when the caller only needs the yes or no.
    auto fail = [error](const char* text) {
        if (error)
            *error = QString::fromUtf8(text);
        return false;
    };
    Json* c = findCuenta(s, cuentaId);
    if (!c)
        return fail("La cuenta corriente no existe.");
    if ((*c)["estado"] != "activo")
        return fail("La cuenta corriente no está activa.");
    // The finite test is needed on its own: NaN is neither below 0 nor above the limit, so it
    // would pass the other comparisons and spoil the debt for good.
    if (!std::isfinite(monto) || monto <= 0)
        return fail("El monto a cargar debe ser mayor a 0.");
    // The beneficiary is optional, and a charge without one skips this check. When given, it must
    // be listed in this very account and be active: number 3 of the sample company is listed but
    // inactive, so it is refused.
    if (beneficiarioId) {
        bool found = false;
        for (const Json& b : (*c)["beneficiarios"])
            if (b["id"] == *beneficiarioId && b["estado"] == "activo")
                found = true;
        if (!found)
            return fail("El beneficiario no está autorizado en esta cuenta.");
    }
    const double limite = (*c)["limite_credito"].get<double>();
    const double saldo = (*c)["saldo_deudor"].get<double>();
    // Reaching the limit exactly is allowed: with a limit of 100000 and a debt of 25000, a sale of
    // 75000 passes and one of 75001 does not.
    if (limite > 0 && saldo + monto > limite)
        return fail("La venta supera el cupo disponible de la cuenta.");
    (*c)["saldo_deudor"] = saldo + monto;
    (*c)["movimientos"].push_back(
        Json{{"tipo", "cargo"},
             {"venta_id", ventaId},
             {"beneficiario_id", beneficiarioId ? Json(*beneficiarioId) : Json(nullptr)},
             {"monto", monto},
             {"created_at", now()}});
    return true;
}

// Takes a voided sale off the debt. Only the sale's number is known, so every account is searched;
// a sale that was never charged changes nothing.
void anularCargoDeVenta(DemoServer& s, qint64 ventaId) {
    for (Json& c : cuentas(s)) {
        for (Json& m : c["movimientos"]) {
            // The type is tested first because payments have no "venta_id", and reading a missing
            // key of a mutable object would add it as null. A charge is stored without "anulado",
            // hence the default of false; once marked, a repeated call does not subtract it again.
            if (m["tipo"] == "cargo" && m["venta_id"] == ventaId && !m.value("anulado", false)) {
                m["anulado"] = true;
                // The debt stops at 0 when part of the charge was already paid: a charge of 10000
                // less a payment of 8000 leaves 2000, and voiding the sale then gives 0, not
                // -8000.
                c["saldo_deudor"] = std::max(0.0, c["saldo_deudor"].get<double>() - m["monto"].get<double>());
            }
        }
    }
}

// Seeds first, so the sample accounts are in place before a saved state is loaded over them. The
// handlers keep a reference to s, which must outlive them.
void registerAccountRoutes(DemoServer& s) {
    seedAccounts(s);

    routeWithLogin(s, "GET", "/api/cuentas-corrientes", [&s](const Request& req, const Json&) {
        const QString filtro = req.queryValue(QStringLiteral("sucursal_id"));
        const std::optional<qint64> sucursal = whole(Json(filtro.toStdString()));
        // Empty text also reads as no number, so the two cases are told apart here: no filter
        // lists every account, while "abc" is refused. Accounts opened without a branch hold null
        // and appear only in the unfiltered list.
        if (!filtro.isEmpty() && !sucursal)
            return refused(422, "La sucursal no es válida.");
        Json lista = Json::array();
        for (const Json& c : cuentas(s))
            if (!sucursal || c["IdSucursal"] == *sucursal)
                lista.push_back(publicCuenta(c));
        return Reply::json(Json{{"success", true}, {"cuentas", lista}});
    });

    routeWithLogin(s, "POST", "/api/cuentas-corrientes/rapido", [&s](const Request&, const Json& body) {
        const QString nombre = textAt(body, "nombre").trimmed();
        if (nombre.isEmpty())
            return refused(422, "El nombre es obligatorio.");
        const QString tipoPedido = textAt(body, "tipo").trimmed();
        const QString tipo = tipoPedido.isEmpty() ? QStringLiteral("particular") : tipoPedido;
        if (tipo != u"particular" && tipo != u"empresa")
            return refused(422, "El tipo de cuenta debe ser particular o empresa.");
        // A missing limit becomes 0, which means no limit. A limit that is present but null or not
        // numeric gives no amount and is refused, so a mistyped limit never opens an unlimited
        // account.
        const auto limite = body.contains("limite_credito") ? amountAt(body, "limite_credito") : 0.0;
        if (!limite || *limite < 0)
            return refused(422, "El límite de crédito debe ser un número mayor o igual a 0.");
        const QString rut = textAt(body, "rut").trimmed();
        const auto sucursal = wholeAt(body, "IdSucursal");
        // An account without a RUT cannot clash with another. With a branch in the request only
        // that branch is searched, so the same RUT may exist in two branches; without one, all
        // accounts are compared. The texts must match exactly.
        if (!rut.isEmpty())
            for (const Json& c : cuentas(s))
                if (c["rut"] == rut.toStdString() && (!sucursal || c["IdSucursal"] == *sucursal))
                    return refused(422, "Ya existe una cuenta con ese RUT.");
        const QString telefono = textAt(body, "telefono").trimmed();
        Json c = {{"id", s.nextId("cuenta")},
                  {"IdSucursal", sucursal ? Json(*sucursal) : Json(nullptr)},
                  {"nombre", nombre.toStdString()},
                  {"tipo", tipo.toStdString()},
                  {"rut", rut.isEmpty() ? Json(nullptr) : Json(rut.toStdString())},
                  {"telefono", telefono.isEmpty() ? Json(nullptr) : Json(telefono.toStdString())},
                  {"limite_credito", *limite},
                  {"saldo_deudor", 0.0},
                  {"estado", "activo"},
                  {"beneficiarios", Json::array()},
                  {"movimientos", Json::array()}};
        // A copy goes into the state; c itself is still needed for the answer.
        cuentas(s).push_back(c);
        return Reply::json(
            Json{{"success", true}, {"message", "Cuenta creada."}, {"cuenta", publicCuenta(c)}}, 201);
    });

    // Lowers an account's debt by a payment. The account's "estado" is not looked at, so a
    // suspended one can still pay off what it owes.
    routeWithLogin(s, "POST", "/api/cuentas-corrientes/abono", [&s](const Request&, const Json& body) {
        const auto id = wholeAt(body, "cuenta_id");
        Json* c = id ? findCuenta(s, *id) : nullptr;
        if (!c)
            return refused(404, "La cuenta corriente no existe.");
        const auto monto = amountAt(body, "monto");
        if (!monto || *monto <= 0)
            return refused(422, "El monto del abono debe ser mayor a 0.");
        const QString medio = textAt(body, "medio_pago").trimmed();
        if (medio != kAbonoEfectivo && medio != kAbonoTarjeta && medio != kAbonoTransferencia)
            return refused(422, "El medio de pago debe ser efectivo, tarjeta o transferencia.");
        // Read before the change, as the answer reports both balances: a debt of 25000 and a
        // payment of 10000 give 25000 and 15000. Paying the whole debt is allowed and leaves 0.
        const double anterior = (*c)["saldo_deudor"].get<double>();
        // Refused with a 200, as the real server does for a business rule.
        if (*monto > anterior)
            return Reply::json(
                Json{{"success", false}, {"message", "El abono supera la deuda de la cuenta."}});
        const double nuevo = anterior - *monto;
        // Taken only after the last refusal, so a refused payment uses up no number.
        const qint64 abonoId = s.nextId("abono");
        c = findCuenta(s, *id); // taking a number may move the state it points into
        (*c)["saldo_deudor"] = nuevo;
        (*c)["movimientos"].push_back(Json{{"tipo", "abono"},
                                           {"id", abonoId},
                                           {"monto", *monto},
                                           {"medio_pago", medio.toStdString()},
                                           {"turno_id", body.value("turno_id", Json(nullptr))},
                                           {"descripcion", body.value("descripcion", Json(nullptr))},
                                           {"created_at", now()}});
        return Reply::json(Json{{"success", true},
                                {"mensaje", "Abono registrado correctamente."},
                                {"resultado",
                                 {{"abono_id", abonoId},
                                  {"cuenta_id", *id},
                                  {"monto", *monto},
                                  {"saldo_anterior", anterior},
                                  {"saldo_nuevo", nuevo}}}});
    });
}

} // namespace orvia::demo
