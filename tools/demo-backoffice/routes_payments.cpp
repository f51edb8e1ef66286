#include "route_helpers.h"

#include <QUrl>
#include <cmath>

// Payments of the demo: the branch's gateway list with every kind, cloud card charges that the
// "terminal" approves after a few status reads, and the confirmations the serial card terminal and
// the cash machine send, recorded as they came.
//
// state["pagos"]["cobros"] holds the charges by trace id; "bancoestado" and "prosegur" the
// confirmations received, newest last.
//
// Hooks for the run command:
//   ORVIA_DEMO_SERIAL_PORT    the serial terminal stand-in's device ("puerto_com"); absent: the
//                             entry names none and the terminal takes its own default
//   ORVIA_DEMO_CASH_URL       the cash machine stand-in, https://host:port (default
//                             https://127.0.0.1:15601)
//   ORVIA_DEMO_CASH_USER, ORVIA_DEMO_CASH_PASSWORD
//                             its login; without a password the entry is incomplete and the
//                             terminal says so (no password is built in)

namespace orvia::demo {

using namespace routes;

// A charge whose whole pesos end in 666 (1.666, 6.666, 12.666...) is declined by the demo terminal.
bool demoDeclines(double monto) {
    return qint64(std::trunc(monto)) % 1000 == 666;
}

namespace {

// Status reads before the terminal gives its final answer: INFORMADO, PROCESANDO, then the answer.
constexpr int kReadsBeforeAnswer = 3;

const QString kEstadoPrefix = QStringLiteral("/api/v1/pagos/estado/");
const QString kCancelarPrefix = QStringLiteral("/api/v1/pagos/cancelar/");

Json& pagos(DemoServer& s) {
    Json& p = s.state["pagos"];
    if (!p.is_object())
        p = Json::object();
    return p;
}

Json& cobros(DemoServer& s) {
    Json& c = pagos(s)["cobros"];
    if (!c.is_object())
        c = Json::object();
    return c;
}

Json* cobro(DemoServer& s, const QString& traceId) {
    Json& c = cobros(s);
    const auto it = c.find(traceId.toStdString());
    return it == c.end() ? nullptr : &*it;
}

std::string env(const char* name, const char* def = "") {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? std::string(def) : v.toStdString();
}

Json pasarelas() {
    Json list = Json::array();
    list.push_back({{"gateway", "transbank_c2c"}, {"es_default", true}, {"terminal_id", "DEMO-TBK-01"}});
    list.push_back({{"gateway", "getnet_c2c"}, {"es_default", false}, {"terminal_id", "DEMO-GETNET-01"}});
    list.push_back({{"gateway", "bci_pagos"}, {"es_default", false}, {"terminal_id", "DEMO-BCI-01"}});
    list.push_back({{"gateway", "mercadopago"}, {"es_default", false}, {"terminal_id", "DEMO-MP-01"}});

    Json serial = {{"gateway", "bancoestado_pos"}, {"es_default", false}, {"baud_rate", 115200}};
    if (const std::string port = env("ORVIA_DEMO_SERIAL_PORT"); !port.empty())
        serial["puerto_com"] = port;
    list.push_back(serial);

    const QUrl cash(QString::fromStdString(env("ORVIA_DEMO_CASH_URL", "https://127.0.0.1:15601")));
    list.push_back({{"gateway", "prosegur_cash"},
                    {"es_default", false},
                    {"middleware_ip", cash.host().toStdString()},
                    {"puerto", cash.port(15601)},
                    {"usuario", env("ORVIA_DEMO_CASH_USER", "demo-caja")},
                    {"password", env("ORVIA_DEMO_CASH_PASSWORD")},
                    {"pos_id", "POS001"},
                    {"device_id_prosegur", "CashRecycler"}});
    return list;
}

// The terminal's answer once the customer has "paid".
void settle(DemoServer& s, Json& c) {
    const double monto = c["monto"].get<double>();
    if (demoDeclines(monto)) {
        c["estado"] = "RECHAZADO";
        c["is_approved"] = false;
        c["codigo_respuesta"] = "51";
        c["glosa_respuesta"] = "Fondos insuficientes";
        return;
    }
    const qint64 n = s.nextId("autorizacion");
    c["estado"] = "PROCESADO";
    c["is_approved"] = true;
    c["codigo_respuesta"] = "00";
    c["glosa_respuesta"] = "Aprobado";
    c["codigo_autorizacion"] = QString::number(100000 + n % 900000).toStdString();
    c["ultimos_digitos"] = "4242";
    c["medio_pago"] = "Crédito";
    c["numero_operacion"] = QString::number(n).toStdString();
    c["voucher"] = QStringLiteral("TERMINAL DEMO %1\nAUTORIZACION %2\nMONTO $%3\nTARJETA **** 4242")
                       .arg(QString::fromStdString(c["terminal_id"].get<std::string>()),
                            QString::fromStdString(c["codigo_autorizacion"].get<std::string>()),
                            QString::number(qint64(std::trunc(monto))))
                       .toStdString();
}

bool isFinal(const Json& c) {
    const std::string e = c.value("estado", "");
    return e == "PROCESADO" || e == "COMPLETADO" || e == "RECHAZADO" || e == "CANCELADO";
}

Json answerOf(const Json& c) {
    Json out = {{"success", true}};
    for (const char* k :
         {"trace_id", "estado", "is_approved", "codigo_respuesta", "glosa_respuesta", "codigo_autorizacion",
          "ultimos_digitos", "medio_pago", "numero_operacion", "voucher"})
        if (c.contains(k))
            out[k] = c[k];
    return out;
}

// A confirmation as it came, with the time it arrived; the charge it names takes its outcome.
Reply record(DemoServer& s, const Request& req, const char* area) {
    if (!authorized(s, req))
        return refused(401, "No autenticado.");
    Json body = bodyOf(req);
    Json& list = pagos(s)[area];
    if (!list.is_array())
        list = Json::array();
    list.push_back({{"recibido", now()}, {"body", body}});
    if (Json* c = cobro(s, textAt(body, "trace_id")); c && !isFinal(*c)) {
        const bool ok = valueAt(body, "is_approved") == Json(true);
        (*c)["estado"] = ok ? "COMPLETADO" : "RECHAZADO";
        (*c)["is_approved"] = ok;
    }
    return Reply::json(Json{{"success", true}, {"message", "Confirmación registrada"}});
}

} // namespace

void registerPaymentRoutes(DemoServer& s) {
    s.route("GET", QStringLiteral("/api/v1/pagos/disponibles"), [&s](const Request& req) {
        if (!authorized(s, req))
            return refused(401, "No autenticado.");
        if (!whole(Json(req.queryValue(QStringLiteral("sucursal_id")).toStdString())))
            return refused(422, "Falta sucursal_id.");
        return Reply::json(Json{{"success", true}, {"pasarelas", pasarelas()}});
    });

    s.route("POST", QStringLiteral("/api/v1/pagos/iniciar"), [&s](const Request& req) {
        if (!authorized(s, req))
            return refused(401, "No autenticado.");
        const Json body = bodyOf(req);
        const auto sucursal = wholeAt(body, "sucursal_id");
        const auto monto = amountAt(body, "monto");
        if (!sucursal)
            return refused(422, "Falta sucursal_id.");
        if (!monto || *monto <= 0)
            return refused(422, "El monto del cobro debe ser mayor que cero.");
        const QString gateway =
            textAt(body, "gateway").isEmpty() ? QStringLiteral("transbank_c2c") : textAt(body, "gateway");
        QString terminal = textAt(body, "terminal_id");
        if (terminal.isEmpty())
            terminal = QStringLiteral("DEMO-TERMINAL");
        const std::string trace = "DEMO-" + QString::number(s.nextId("pago")).toStdString();
        cobros(s)[trace] = {{"trace_id", trace},
                            {"gateway", gateway.toStdString()},
                            {"sucursal_id", *sucursal},
                            {"monto", *monto},
                            {"terminal_id", terminal.toStdString()},
                            {"estado", "INFORMADO"},
                            {"is_approved", false},
                            {"lecturas", 0},
                            {"creado", now()}};
        return Reply::json(
            Json{{"success", true}, {"trace_id", trace}, {"terminal_id", terminal.toStdString()}});
    });

    s.routePrefix("GET", kEstadoPrefix, [&s](const Request& req) {
        if (!authorized(s, req))
            return refused(401, "No autenticado.");
        Json* c = cobro(s, req.path.mid(kEstadoPrefix.size()));
        if (!c)
            return refused(404, "Cobro no encontrado.");
        // Only cloud charges move on their own; the serial terminal and the cash machine confirm.
        const std::string gateway = (*c)["gateway"].get<std::string>();
        if (!isFinal(*c) && gateway != "bancoestado_pos" && gateway != "prosegur_cash") {
            const int lecturas = (*c)["lecturas"].get<int>() + 1;
            (*c)["lecturas"] = lecturas;
            if (lecturas >= kReadsBeforeAnswer)
                settle(s, *c);
            else if (lecturas == kReadsBeforeAnswer - 1)
                (*c)["estado"] = "PROCESANDO";
        }
        return Reply::json(answerOf(*c));
    });

    s.routePrefix("POST", kCancelarPrefix, [&s](const Request& req) {
        if (!authorized(s, req))
            return refused(401, "No autenticado.");
        const QString target = req.path.mid(kCancelarPrefix.size());
        if (target == QLatin1String("FLUSH_BEFORE_RETRY") || target == QLatin1String("FORCE_CANCEL") ||
            target == QLatin1String("CANCEL_ON_CLOSE"))
            return Reply::json(Json{{"success", true}, {"message", "Cola del terminal liberada"}});
        Json* c = cobro(s, target);
        if (!c)
            return refused(404, "Cobro no encontrado.");
        // A charge already paid stays paid: the terminal reads that afterwards.
        if (!isFinal(*c)) {
            (*c)["estado"] = "CANCELADO";
            (*c)["glosa_respuesta"] = "Cancelado desde la caja";
        }
        return Reply::json(Json{{"success", true}, {"estado", (*c)["estado"]}});
    });

    s.route("POST", QStringLiteral("/api/v1/pagos/bancoestado/confirmar"),
            [&s](const Request& req) { return record(s, req, "bancoestado"); });
    s.route("POST", QStringLiteral("/api/v1/pagos/prosegur/confirmar"),
            [&s](const Request& req) { return record(s, req, "prosegur"); });
}

} // namespace orvia::demo
