/*
 * Handles who may use the demo and from where: login hands out a token, currentUser turns that
 * token back into a user for the other routes, and terminals register under a UUID and then report
 * by heartbeat. Users, staff, tokens and devices live together under state["auth"]. A terminal
 * logs in, registers with one of the user's branches, and from then on its heartbeat collects the
 * printers and print jobs of that branch. Staff PINs are checked per branch, on top of the login.
 */
#include "route_helpers.h"

#include <QRandomGenerator>

// Login, branches, terminal registration, heartbeat and the staff PIN check of the demo.
// The demo users and their passwords are sample data of this test tool, not credentials of any
// real back office.

namespace orvia::demo {

using namespace routes;

namespace {

// Four 64-bit numbers from the system's random source, as 64 hex digits. The padding keeps the
// length fixed: a part worth 0xff becomes "00000000000000ff".
QString newToken() {
    QString t;
    for (int i = 0; i < 4; ++i)
        t += QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
    return t;
}

// Names the fields one by one so the password stays out of the answer. A new user field reaches
// the terminal only when added here.
Json publicUser(const Json& u) {
    return Json{{"id", u["id"]},     {"name", u["name"]}, {"email", u["email"]},
                {"type", u["type"]}, {"rol", u["rol"]},   {"permisos", u["permisos"]}};
}

// Looks up the user's branch numbers in the full branch list and keeps the user's order; a number
// with no matching branch is left out.
Json sucursalesOf(const Json& state, const Json& user) {
    Json out = Json::array();
    for (const Json& id : user["sucursales"])
        for (const Json& s : state["auth"]["sucursales"])
            if (s["Id"] == id)
                out.push_back(s);
    return out;
}

bool userHasSucursal(const Json& user, qint64 id) {
    for (const Json& s : user["sucursales"])
        if (s.get<qint64>() == id)
            return true;
    return false;
}

// Replaces everything under auth, tokens and devices included. It therefore has to run before a
// saved state is loaded, never after.
void seed(Json& auth) {
    auth["sucursales"] = Json::array({
        {{"Id", 1},
         {"IdCliente", 1},
         {"Nombre", "Casa Matriz Providencia"},
         {"Direccion", "Av. Providencia 1234"},
         {"Ciudad", "Santiago"},
         {"Estado", "Región Metropolitana"}},
        {{"Id", 2},
         {"IdCliente", 1},
         {"Nombre", "Sucursal Viña del Mar"},
         {"Direccion", "Av. Libertad 456"},
         {"Ciudad", "Viña del Mar"},
         {"Estado", "Valparaíso"}},
        {{"Id", 3}, {"IdCliente", 1}, {"Nombre", "Bodega Quilicura"}},
    });
    // Passwords of the demo only.
    auth["users"] = Json::array({
        {{"id", 1},
         {"name", "Ana Cajera"},
         {"email", "cajera@orvia.demo"},
         {"password", "cajera123"},
         {"type", 2},
         {"rol", "cajero"},
         {"permisos", Json::array({"mesas.editar"})},
         {"sucursales", Json::array({1})}},
        {{"id", 2},
         {"name", "Carlos Administrador"},
         {"email", "admin@orvia.demo"},
         {"password", "admin123"},
         {"type", 0},
         {"rol", "admin"},
         {"permisos", Json::array({"*"})},
         {"sucursales", Json::array({1, 2, 3})}},
    });
    // The numbers of "sucursal_id" tie each person to one branch, and a PIN counts only there.
    auth["mozos"] = Json::array({
        {{"id", 11},
         {"name", "Pedro Mozo"},
         {"email", "pedro@orvia.demo"},
         {"rol", "mozo"},
         {"sucursal_id", 1},
         {"pin", "1234"}},
        {{"id", 12},
         {"name", "Luisa Mesera"},
         {"email", "luisa@orvia.demo"},
         {"rol", "mozo"},
         {"sucursal_id", 1},
         {"pin", "2580"}},
        // The branch's supervisor: voids in the sales history need a supervisor's PIN.
        {{"id", 14},
         {"name", "Marta Supervisora"},
         {"email", "marta@orvia.demo"},
         {"rol", "supervisor"},
         {"sucursal_id", 1},
         {"pin", "9090"}},
        {{"id", 13},
         {"name", "Jorge Supervisor"},
         {"email", nullptr},
         {"rol", "supervisor"},
         {"sucursal_id", 2},
         {"pin", "0000"}},
    });
    // Maps a token's text to a user id. The user itself is looked up at each request, so a change
    // to the user applies to tokens already given out.
    auth["tokens"] = Json::object();
    auth["devices"] = Json::object();
    // Kitchen printers per branch id, as the heartbeat delivers them; empty until the printing
    // area or a test adds some.
    auth["impresoras"] = Json::object();
}

} // namespace

// Also sets currentUser, which the login check of the other areas relies on: while it is unset,
// that check lets every request through. It is called at request time, so the order in which areas
// register does not matter to it.
void registerAuthRoutes(DemoServer& s) {
    seed(s.state["auth"]);

    // Returns a copy of the whole user record, password included, so pass it through publicUser
    // before sending it. A missing header, an unknown token and a token whose user is gone all
    // give null.
    s.currentUser = [&s](const Request& req) -> Json {
        const QByteArray h = req.header("Authorization");
        if (!h.startsWith("Bearer "))
            return nullptr;
        // Skips the 7 characters of "Bearer ".
        const std::string token = h.mid(7).trimmed().toStdString();
        const Json& tokens = s.state["auth"]["tokens"];
        const auto it = tokens.find(token);
        if (token.empty() || it == tokens.end())
            return nullptr;
        for (const Json& u : s.state["auth"]["users"])
            if (u["id"] == *it)
                return u;
        return nullptr;
    };

    s.route("POST", "/api/login", [&s](const Request& req) {
        const Json body = bodyOf(req);
        const std::string email = textAt(body, "email").toStdString();
        const std::string password = textAt(body, "password").toStdString();
        if (email.empty() || password.empty())
            return refused(422, "El correo y la contraseña son obligatorios.");
        for (const Json& u : s.state["auth"]["users"]) {
            // Both texts must match exactly, capitals and spaces included. An unknown address and
            // a wrong password end in the same 401.
            if (u["email"] == email && u["password"] == password) {
                const QString token = newToken();
                // Adds a token and removes none, so one user can be logged in on several terminals
                // at once. The key "tokens" exists since the seeding, so the insertion grows only
                // that object and u, which points into "users", stays valid for the answer.
                s.state["auth"]["tokens"][token.toStdString()] = u["id"];
                return Reply::json(Json{{"access_token", token.toStdString()},
                                        {"token_type", "Bearer"},
                                        {"user", publicUser(u)},
                                        {"sucursales", sucursalesOf(s.state, u)}});
            }
        }
        return refused(401, "Credenciales incorrectas. Verifique su correo y contraseña.");
    });

    s.route("POST", "/api/sucursales", [&s](const Request& req) {
        const Json user = s.currentUser(req);
        if (user.is_null())
            return refused(401, "No autenticado.");
        return Reply::json(Json{{"user", publicUser(user)}, {"sucursales", sucursalesOf(s.state, user)}});
    });

    // Registers a terminal or updates one already known by its UUID. Requests are refused in
    // order: 401 without a login, 422 for missing data, 403 for a branch the user does not have.
    s.route("POST", "/api/dispositivos/registrar", [&s](const Request& req) {
        const Json user = s.currentUser(req);
        if (user.is_null())
            return refused(401, "No autenticado.");
        const Json body = bodyOf(req);
        const std::string uuid = textAt(body, "uuid").toStdString();
        const auto sucursalId = wholeAt(body, "sucursal_id");
        if (uuid.empty() || !sucursalId)
            return refused(422, "Faltan el uuid o la sucursal del dispositivo.");
        if (!userHasSucursal(user, *sucursalId))
            return refused(403, "El usuario no tiene acceso a esa sucursal.");
        // The state is vector-backed: no reference into it survives a change elsewhere in it.
        Json device =
            s.state["auth"]["devices"].contains(uuid) ? s.state["auth"]["devices"][uuid] : Json::object();
        // Only a new device takes a number. Registering again keeps its id and its
        // "pos_terminal_id", while the name, type and branch below are replaced. Device 7 becomes
        // "POS-7" and, when no name is sent, "Caja 7".
        if (!device.contains("id")) {
            device["id"] = s.nextId("device");
            device["pos_terminal_id"] = "POS-" + std::to_string(device["id"].get<qint64>());
        }
        std::string nombre = textAt(body, "nombre").toStdString();
        if (nombre.empty())
            nombre = "Caja " + std::to_string(device["id"].get<qint64>());
        device["nombre"] = nombre;
        device["tipo"] = textAt(body, "tipo").toStdString();
        device["sucursal_id"] = *sucursalId;
        // Written back last, once the number has been taken and the fields are complete.
        s.state["auth"]["devices"][uuid] = device;
        return Reply::json(Json{{"success", true},
                                {"device",
                                 {{"id", device["id"]},
                                  {"nombre", device["nombre"]},
                                  {"pos_terminal_id", device["pos_terminal_id"]}}}});
    });

    // The heartbeat carries no token: the device is known by its UUID.
    s.route("POST", "/api/dispositivos/heartbeat", [&s](const Request& req) {
        const Json body = bodyOf(req);
        const std::string uuid = textAt(body, "uuid").toStdString();
        if (uuid.empty() || !s.state["auth"]["devices"].contains(uuid))
            return refused(404, "Dispositivo no registrado.");
        Json device = s.state["auth"]["devices"][uuid];
        // A heartbeat that names a branch moves the device to it, and the printers and jobs below
        // are those of the new branch. Without one the branch from registration stays.
        if (const auto sid = wholeAt(body, "sucursal_id"))
            device["sucursal_id"] = *sid;
        device["heartbeats"] = device.value("heartbeats", 0) + 1;
        s.state["auth"]["devices"][uuid] = device;
        // Printers and queues are keyed by the branch number as text, so branch 2 is looked up as
        // "2".
        const std::string sid = std::to_string(device.value("sucursal_id", 0));
        // A copy, because the loop below may add "printing" to the state and move what a reference
        // would point to.
        const Json impresoras = s.state["auth"]["impresoras"];
        Json answer = {{"success", true},
                       {"impresoras", impresoras.contains(sid) ? impresoras[sid] : Json::array()}};
        // Jobs queued for this branch by the printing area go out once.
        for (const char* kind : {"printer_tests", "kitchen_prints"}) {
            // Reading the queue creates it as null when nothing was ever queued, which is why its
            // type is tested before use.
            Json& queue = s.state["printing"][kind];
            if (queue.is_object() && queue.contains(sid)) {
                // Copied into the answer before the erase, which destroys the entry.
                answer[kind] = queue[sid];
                queue.erase(sid);
            } else {
                // The terminal finds both lists in every answer, empty when there is nothing to
                // print.
                answer[kind] = Json::array();
            }
        }
        return Reply::json(answer);
    });

    s.route("POST", "/api/auth/lista-mozos", [&s](const Request& req) {
        if (s.currentUser(req).is_null())
            return refused(401, "No autenticado.");
        const auto sid = wholeAt(bodyOf(req), "sucursal_id");
        Json personal = Json::array();
        // Takes each person by value, so erasing the PIN touches the copy and not the state.
        // Without a branch in the request the staff of all branches is listed.
        for (Json m : s.state["auth"]["mozos"]) {
            if (sid && m["sucursal_id"].get<qint64>() != *sid)
                continue;
            m.erase("pin");
            personal.push_back(m);
        }
        return Reply::json(Json{{"success", true}, {"personal", personal}});
    });

    // Finds the member of staff with this PIN in the given branch. The role is returned but not
    // judged here, so a caller that needs a supervisor must look at "rol".
    s.route("POST", "/api/auth/validate-pin", [&s](const Request& req) {
        if (s.currentUser(req).is_null())
            return refused(401, "No autenticado.");
        const Json body = bodyOf(req);
        const auto sid = wholeAt(body, "sucursal_id");
        // A PIN sent as the number 1234 reads as "1234", but "0000" has to arrive as text, since
        // the number 0 reads as "0".
        const std::string pin = textAt(body, "pin").toStdString();
        for (Json m : s.state["auth"]["mozos"]) {
            // Unlike the list above, a request without a branch matches nobody. PIN 1234 is
            // accepted for branch 1 and refused for branch 2.
            if (sid && m["sucursal_id"].get<qint64>() == *sid && m["pin"] == pin) {
                m.erase("pin");
                return Reply::json(Json{{"success", true}, {"user", m}});
            }
        }
        return refused(401, "PIN inválido o no autorizado.");
    });
}

} // namespace orvia::demo
