/*
 * Checks how current accounts are read from JSON and how their service lists, quickly creates and
 * credits them, using a local server that gives canned replies. Data-driven slots fill a table in
 * a _data function, and the slot of the same name fetches one row by column name. The model tests
 * parse text directly, while the service tests register a reply, await the call and then compare
 * the result, the recorded request or the captured log. A new environment and service are built
 * before each test row and torn down after it, so requests and replies don't carry over between
 * rows.
 */
#include "api_test_env.h"
#include "data/models/cuenta_corriente_model.h"
#include "data/services/cuenta_corriente_service.h"
#include "support/test_env.h"
#include "wait_for.h"

#include <QTest>

using namespace orvia;
using namespace orvia::test;

// Lets Reply be a table column, since addColumn and QFETCH carry values as registered meta types.
// It has to stand outside any namespace and before the first slot that uses it.
Q_DECLARE_METATYPE(Reply)

namespace {
// The same strings register a reply and look up the recorded requests, so they must equal the
// service's paths exactly. The query is recorded apart from the path and doesn't belong here.
const QString kCuentas = QStringLiteral("/api/cuentas-corrientes");
const QString kRapido = QStringLiteral("/api/cuentas-corrientes/rapido");
const QString kAbono = QStringLiteral("/api/cuentas-corrientes/abono");

// Keeps the list's order, so comparing the result checks order and count as well as the ids.
QList<qint64> idsOf(const QList<CuentaCorrienteModel>& cuentas) {
    QList<qint64> ids;
    for (const CuentaCorrienteModel& c : cuentas)
        ids << c.id;
    return ids;
}

// Exceptions from the parse and from fromJson pass through, which readsWorkers needs to see a
// malformed record refused.
CuentaCorrienteModel cuenta(const char* text) {
    return CuentaCorrienteModel::fromJson(Json::parse(text));
}
} // namespace

class CuentaCorrienteTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ApiTestEnv> env;
    // Declared after env because it is given a raw pointer to env's api: members are destroyed in
    // reverse order, so the service goes first even without cleanup.
    std::unique_ptr<CuentaCorrienteService> service;

private slots:
    void init() {
        env = std::make_unique<ApiTestEnv>();
        service = std::make_unique<CuentaCorrienteService>(env->api.get());
    }
    void cleanup() {
        // The service holds a pointer into the environment, so it is released before what it
        // points to.
        service.reset();
        env.reset();
    }

    void readsAccount_data() {
        // Rows must stream their values in this column order and with these exact types, hence
        // qint64(0) rather than 0. A bare literal becomes a QString, so byte columns need the
        // QByteArray wrapper.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<double>("limite");
        QTest::addColumn<double>("saldo");
        QTest::addColumn<QString>("rut"); // "-": none
        QTest::addColumn<bool>("activo");
        // Sets the defaults the other rows fall back to: id 0, "particular", zero amounts, no rut
        // and active.
        QTest::newRow("empty record")
            << QByteArray("{}") << qint64(0) << "particular" << 0.0 << 0.0 << "-" << true;
        // Quoted numbers are read by value: "12" gives 12 and "80.5" gives 80.5.
        QTest::newRow("numbers as text")
            << QByteArray(R"({"id":"12","limite_credito":"150000","saldo_deudor":"80.5","tipo":"empresa"})")
            << qint64(12) << "empresa" << 150000.0 << 80.5 << "-" << true;
        // 12.0 is a floating-point value in JSON, yet it has to be accepted as the integer id 12.
        QTest::newRow("integral decimal id")
            << QByteArray(R"({"id":12.0})") << qint64(12) << "particular" << 0.0 << 0.0 << "-" << true;
        // Values of the wrong kind give the default instead of throwing. A boolean is not a number
        // here: true reads as 0.0, not 1.0.
        QTest::newRow("unreadable values")
            << QByteArray(R"({"id":"doce","limite_credito":"sin límite","saldo_deudor":true,"rut":null})")
            << qint64(0) << "particular" << 0.0 << 0.0 << "-" << true;
        // A numeric rut is turned into its digits as text. The state is compared with case, so
        // "Activo" is not the active state.
        QTest::newRow("rut as number and inactive in case")
            << QByteArray(R"({"id":3,"rut":12345678,"estado":"Activo"})") << qint64(3) << "particular" << 0.0
            << 0.0 << "12345678" << false;
        // An explicit null counts as a missing key, so the account stays active and "particular".
        QTest::newRow("null state is active") << QByteArray(R"({"estado":null,"tipo":null})") << qint64(0)
                                              << "particular" << 0.0 << 0.0 << "-" << true;
    }
    void readsAccount() {
        QFETCH(QByteArray, answer);
        QFETCH(qint64, id);
        QFETCH(QString, tipo);
        QFETCH(double, limite);
        QFETCH(double, saldo);
        QFETCH(QString, rut);
        QFETCH(bool, activo);
        const auto c = CuentaCorrienteModel::fromJson(Json::parse(answer.toStdString()));
        QCOMPARE(c.id, id);
        QCOMPARE(c.tipo, tipo);
        QCOMPARE(c.esEmpresa(), tipo == "empresa");
        QCOMPARE(c.limiteCredito, limite);
        QCOMPARE(c.saldoDeudor, saldo);
        // An absent rut is folded into the table's mark, so a "-" row fails if the model yields an
        // empty string instead of no value.
        QCOMPARE(c.rut.value_or("-"), rut);
        QCOMPARE(c.esActivo(), activo);
    }

    void readsWorkers() {
        const auto c = cuenta(R"({"tipo":"empresa","beneficiarios":[
            {"id":"4","nombre":"Ana","rut":"11.111.111-1"},
            {"id":5,"nombre":"Luis","estado":"bloqueado"}]})");
        // Workers follow the same lenient reading as accounts: the id "4" becomes 4, a missing
        // state is active, and "bloqueado" is not.
        QCOMPARE(c.beneficiarios.size(), 2);
        QCOMPARE(c.beneficiarios[0].id, 4);
        QCOMPARE(c.beneficiarios[0].rut, QStringLiteral("11.111.111-1"));
        QVERIFY(c.beneficiarios[0].activo());
        QVERIFY(!c.beneficiarios[1].activo());
        QVERIFY(!c.beneficiarios[1].rut);
        // Something other than a list under the key means no workers, but a list with an entry
        // that is not an object makes the whole account throw, even when the entries before it are
        // good. The service's list tests below depend on that exception.
        QVERIFY(cuenta(R"({"beneficiarios":{"id":1}})").beneficiarios.isEmpty());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, cuenta(R"({"beneficiarios":[{"id":1},"Ana"]})"));
    }

    void puedeComprar_data() {
        // The rule these rows pin down: an inactive account buys nothing, a limit of zero or less
        // is no limit, and otherwise balance plus amount may reach the limit but not pass it.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<double>("monto");
        QTest::addColumn<bool>("puede");
        // The missing limit reads as 0, so a debt of 900000 does not stop a purchase of 10000000.
        QTest::newRow("no limit, any amount") << QByteArray(R"({"saldo_deudor":900000})") << 1e7 << true;
        QTest::newRow("negative limit is no limit")
            << QByteArray(R"({"limite_credito":-1})") << 5000.0 << true;
        QTest::newRow("unreadable limit is no limit")
            << QByteArray(R"({"limite_credito":"n/a"})") << 5000.0 << true;
        // 80 + 20 = 100 equals the limit and passes. The cupo_disponible of 0 would refuse it,
        // which shows that the decision rests on limit and balance alone.
        QTest::newRow("up to the limit")
            << QByteArray(R"({"limite_credito":100,"saldo_deudor":80,"cupo_disponible":0})") << 20.0 << true;
        // 80 + 21 = 101 exceeds 100 and is refused, although cupo_disponible claims 1000.
        QTest::newRow("above the limit")
            << QByteArray(R"({"limite_credito":"100","saldo_deudor":"80","cupo_disponible":1000})") << 21.0
            << false;
        // Activity is checked whatever the amount: even 0.0 is refused.
        QTest::newRow("inactive, nothing") << QByteArray(R"({"estado":"suspendido"})") << 0.0 << false;
        QTest::newRow("inactive by case") << QByteArray(R"({"estado":"ACTIVO"})") << 1.0 << false;
    }
    void puedeComprar() {
        QFETCH(QByteArray, answer);
        QFETCH(double, monto);
        QFETCH(bool, puede);
        QCOMPARE(CuentaCorrienteModel::fromJson(Json::parse(answer.toStdString())).puedeComprar(monto),
                 puede);
    }

    void listRequest() {
        env->server.onJson("GET", kCuentas, Json{{"cuentas", Json::array()}});
        orvia::test::waitFor(service->getCuentas(7));
        // The first call is awaited before this one starts, which fixes the order of the two
        // recorded requests. Without a branch the query must be absent altogether, not sent with
        // an empty value.
        orvia::test::waitFor(service->getCuentas(std::nullopt));
        const auto reqs = env->server.requestsTo(kCuentas);
        QCOMPARE(reqs.size(), 2);
        QCOMPARE(reqs[0].method, QByteArray("GET"));
        QCOMPARE(reqs[0].query, QStringLiteral("sucursal_id=7"));
        QCOMPARE(reqs[1].query, QString());
    }

    void listAnswers_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QList<qint64>>("ids");
        // Separates the two ways to an empty list: an exception caught and logged by getCuentas,
        // or an answer that simply holds no accounts for it.
        QTest::addColumn<bool>("logged");
        // Ids 3 and 1 stay in that order, so the service must not sort by id or name.
        QTest::newRow("in server order")
            << Reply::json(Json::parse(R"({"cuentas":[{"id":3,"nombre":"B"},{"id":"1","nombre":"A"}]})"))
            << QList<qint64>{3, 1} << false;
        // Account 3 is readable, but the worker 7 in account 4 is not an object. The exception
        // drops the whole list, so a caller gets no partial one.
        QTest::newRow("one bad worker loses all")
            << Reply::json(Json::parse(R"({"cuentas":[{"id":3},{"id":4,"beneficiarios":[7]}]})"))
            << QList<qint64>{} << true;
        QTest::newRow("one bad account loses all")
            << Reply::json(Json::parse(R"({"cuentas":[{"id":3},"x"]})")) << QList<qint64>{} << true;
        // A "cuentas" that is no list gives nothing and logs nothing, unlike a list with a bad
        // entry.
        QTest::newRow("cuentas not a list")
            << Reply::json(Json::parse(R"({"cuentas":{"id":3}})")) << QList<qint64>{} << false;
        QTest::newRow("bare list") << Reply::json(Json::parse(R"([{"id":3}])")) << QList<qint64>{} << false;
        QTest::newRow("error status")
            << Reply::json(Json{{"message", "No autorizado"}}, 403) << QList<qint64>{} << false;
    }
    void listAnswers() {
        QFETCH(Reply, reply);
        QFETCH(QList<qint64>, ids);
        QFETCH(bool, logged);
        env->server.on("GET", kCuentas, reply);
        // Opened before the call, because the message in question is written while the call runs.
        LogCapture log;
        const auto cuentas = orvia::test::waitFor(service->getCuentas(1));
        QList<qint64> got;
        for (const auto& c : cuentas)
            got << c.id;
        QCOMPARE(got, ids);
        QCOMPARE(log.contains("Error en getCuentas: "), logged);
    }

    // The list is read out of the answer's text as it is parsed (a large one off the event loop), with
    // the rules of a whole parse: the last value of a repeated key counts, and an answer that turns
    // out to be no JSON lists nothing, whatever came before the break.
    void listReadFromItsText_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QString>("nombre"); // of the first account
        QTest::addColumn<QString>("logged"); // a part of the log, or empty
        // Left without its closing "]}" so that each large row can add its own ending: a proper
        // one, a bad last account, or none.
        QByteArray many = R"({"cuentas":[)";
        QList<qint64> manyIds;
        // Size ends the loop, not a count: 600 << 10 is 614400 bytes, which at roughly 100 bytes
        // per account makes several thousand of them.
        for (qint64 id = 1; many.size() < (600 << 10); ++id) {
            many +=
                (id > 1 ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(id) +
                R"(,"nombre":"Almacén Ñuñoa","beneficiarios":[{"id":1,"nombre":"Ana"}],"saldo_deudor":"1500"})";
            manyIds << id;
        }
        const QByteArray json = "application/json";
        QTest::newRow("a large list") << json << many + "]}" << manyIds << "Almacén Ñuñoa"
                                      << "";
        // The one bad entry comes after thousands of good ones, so accounts already read must be
        // thrown away when it is reached.
        QTest::newRow("a large list with one bad account at its end")
            << json << many + R"(,{"id":0,"beneficiarios":[7]}]})" << QList<qint64>{} << ""
            << "Error en getCuentas: ";
        // The text stops after a complete account but before the list closes, so it is not JSON.
        // The accounts seen so far must not be returned.
        QTest::newRow("a large list cut short") << json << many << QList<qint64>{} << ""
                                                << "";
        // toLatin1 writes ñ as a single byte, which is not valid UTF-8. The name comes out right
        // only if the charset in the content type is honoured.
        QTest::newRow("latin-1 named")
            << QByteArray("application/json; charset=ISO-8859-1")
            << QStringLiteral(R"({"cuentas":[{"id":2,"nombre":"Peñalolén"}]})").toLatin1() << QList<qint64>{2}
            << "Peñalolén"
            << "";
        // The numbers 1 and 2 would fail as accounts, but the later key replaces them, so their
        // failure must be neither returned nor logged.
        QTest::newRow("a bad list replaced by a later one")
            << json << QByteArray(R"({"cuentas":[1,2],"cuentas":[{"id":5,"nombre":"E"}]})")
            << QList<qint64>{5} << "E"
            << "";
        // The reverse case: the good account 5 is no fallback once a later list for the same key
        // fails.
        QTest::newRow("a good list replaced by a later bad one")
            << json << QByteArray(R"({"cuentas":[{"id":5}],"cuentas":[{"id":6},"x"]})") << QList<qint64>{}
            << ""
            << "Error en getCuentas: ";
        QTest::newRow("a list replaced by a later null")
            << json << QByteArray(R"({"cuentas":[{"id":5}],"cuentas":null})") << QList<qint64>{} << ""
            << "";
        QTest::newRow("lists below the top are none")
            << json << QByteArray(R"({"data":{"cuentas":[{"id":5}]}})") << QList<qint64>{} << ""
            << "";
        // The object and the list stand above the nested arrays, so the answer passes kMaxDepth.
        // The request layer logs this, not getCuentas, hence the different message.
        QTest::newRow("nested too deep")
            << json << "{\"cuentas\":[" + nestedArrays(json::kMaxDepth) + "]}" << QList<qint64>{} << ""
            << "API Service GET Error: la respuesta anida más de 512 niveles";
        QTest::newRow("not json") << QByteArray("text/html") << QByteArray("<html>") << QList<qint64>{} << ""
                                  << "";
        QTest::newRow("json null") << json << QByteArray("null") << QList<qint64>{} << ""
                                   << "";
    }
    void listReadFromItsText() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QList<qint64>, ids);
        QFETCH(QString, nombre);
        QFETCH(QString, logged);
        env->server.on("GET", kCuentas, Reply::text(body, 200, contentType));
        LogCapture log;
        const auto cuentas = orvia::test::waitFor(service->getCuentas(1));
        QCOMPARE(idsOf(cuentas), ids);
        // Rows that expect no accounts leave nombre empty, and it is not compared for them.
        if (!cuentas.isEmpty())
            QCOMPARE(cuentas.first().nombre, nombre);
        // An empty expectation doesn't demand a silent log, just that getCuentas reported no
        // exception. Other lines may be there.
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
        else
            QVERIFY(!log.contains("Error en getCuentas: "));
    }

    void listWithoutConnection() {
        // A failed connection also ends as an empty list, so a caller can't tell it from a branch
        // without accounts.
        env->pointAtClosedPort();
        QVERIFY(orvia::test::waitFor(service->getCuentas(1)).isEmpty());
    }

    void quickCreateBody_data() {
        QTest::addColumn<QString>("rut");      // "-": none
        QTest::addColumn<QString>("telefono"); // "-": none
        QTest::addColumn<qint64>("sucursal");  // 0: none
        // Bodies are compared byte for byte, so key order and number format count too: the limit
        // passed as 50000 is sent as 50000.0.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("everything")
            << "11111111-1"
            << "+56911112222" << qint64(2)
            << QByteArray(
                   R"({"nombre":"Juan Pérez","tipo":"particular","limite_credito":50000.0,"rut":"11111111-1","telefono":"+56911112222","IdSucursal":2})");
        // An optional that holds an empty string is treated like a missing one: its key is left
        // out, not sent as "".
        QTest::newRow("empty tax id and phone")
            << ""
            << "" << qint64(2)
            << QByteArray(
                   R"({"nombre":"Juan Pérez","tipo":"particular","limite_credito":50000.0,"IdSucursal":2})");
        QTest::newRow("nothing optional")
            << "-"
            << "-" << qint64(0)
            << QByteArray(R"({"nombre":"Juan Pérez","tipo":"particular","limite_credito":50000.0})");
    }
    void quickCreateBody() {
        QFETCH(QString, rut);
        QFETCH(QString, telefono);
        QFETCH(qint64, sucursal);
        QFETCH(QByteArray, body);
        // Turns "-" into no value but keeps "" as a present, empty string, which is what tells the
        // second row from the third.
        auto opt = [](const QString& s) { return s == "-" ? std::nullopt : std::optional<QString>(s); };
        env->server.onJson("POST", kRapido, Json{{"cuenta", {{"id", 8}}}});
        orvia::test::waitFor(service->crearCuentaRapida(
            QStringLiteral("Juan Pérez"), opt(rut), sucursal ? std::optional<qint64>(sucursal) : std::nullopt,
            opt(telefono), "particular", 50000));
        QCOMPARE(env->lastBody(kRapido), body);
    }

    void quickCreateAnswers_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<qint64>("id"); // -1: none
        QTest::addColumn<bool>("logged");
        QTest::newRow("created") << Reply::json(Json::parse(R"({"cuenta":{"id":"8","nombre":"Juan"}})"))
                                 << qint64(8) << false;
        // A successful status without an account gives no value and no log line, while a "cuenta"
        // that is not an object is logged as an error.
        QTest::newRow("no account") << Reply::json(Json{{"ok", true}}, 201) << qint64(-1) << false;
        QTest::newRow("account not an object") << Reply::json(Json{{"cuenta", 8}}) << qint64(-1) << true;
        // An empty body under status 200 is logged as an error, whereas the 422 below yields no
        // value without that line.
        QTest::newRow("empty body") << Reply::text("", 200) << qint64(-1) << true;
        QTest::newRow("refused") << Reply::json(Json{{"message", "RUT duplicado"}}, 422) << qint64(-1)
                                 << false;
    }
    void quickCreateAnswers() {
        QFETCH(Reply, reply);
        QFETCH(qint64, id);
        QFETCH(bool, logged);
        env->server.on("POST", kRapido, reply);
        LogCapture log;
        const auto c = orvia::test::waitFor(
            service->crearCuentaRapida("Juan", std::nullopt, 1, std::nullopt, "particular", 0));
        // The id -1 stands for no account, and the text "8" must arrive as 8.
        QCOMPARE(c ? c->id : -1, id);
        QCOMPARE(log.contains("Error en crearCuentaRapida: "), logged);
    }

    void paymentBody_data() {
        QTest::addColumn<bool>("optionals");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("with shift, branch and note")
            << true
            << QByteArray(
                   R"({"cuenta_id":5,"monto":12500.0,"medio_pago":"efectivo","turno_id":9,"IdSucursal":1,"descripcion":"Abono parcial"})");
        // Missing optionals drop their keys; they are not sent as null.
        QTest::newRow("without them")
            << false << QByteArray(R"({"cuenta_id":5,"monto":12500.0,"medio_pago":"efectivo"})");
    }
    void paymentBody() {
        QFETCH(bool, optionals);
        QFETCH(QByteArray, body);
        env->server.onJson("POST", kAbono, Json{{"mensaje", "ok"}});
        if (optionals)
            orvia::test::waitFor(
                service->registrarAbono(5, 12500, "efectivo", 9, 1, QStringLiteral("Abono parcial")));
        else
            orvia::test::waitFor(
                service->registrarAbono(5, 12500, "efectivo", std::nullopt, std::nullopt, std::nullopt));
        QCOMPARE(env->lastBody(kAbono), body);
    }

    void paymentAnswers_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text"); // mensaje on success, error otherwise
        QTest::addColumn<QByteArray>("resultado");
        // The answer has no "success" key, so an object under a 2xx status counts as recorded
        // unless it says otherwise. The resultado is handed on as JSON.
        QTest::newRow("recorded")
            << Reply::json(Json::parse(
                   R"({"mensaje":"Abono aplicado","resultado":{"saldo_anterior":30000,"saldo_nuevo":17500}})"))
            << true << "Abono aplicado" << QByteArray(R"({"saldo_anterior":30000,"saldo_nuevo":17500})");
        QTest::newRow("recorded without message") << Reply::json(Json{{"success", true}}) << true
                                                  << "Abono registrado correctamente." << QByteArray();
        // A 2xx status is not enough: "success" false makes it a refusal, with the text taken from
        // "message" or, as in the next row, from "error".
        QTest::newRow("2xx success false with message")
            << Reply::json(Json{{"success", false}, {"message", "Cuenta bloqueada"}}) << false
            << "Cuenta bloqueada" << QByteArray();
        QTest::newRow("2xx success false with error")
            << Reply::json(Json{{"success", false}, {"error", "Monto mayor a la deuda"}}) << false
            << "Monto mayor a la deuda" << QByteArray();
        // A numeric 0 counts as false. "mensaje" is the success text and is not used for a
        // failure, so the generic error appears.
        QTest::newRow("2xx success 0 without text") << Reply::json(Json{{"success", 0}, {"mensaje", "nada"}})
                                                    << false << "Error al registrar abono." << QByteArray();
        QTest::newRow("422 with message") << Reply::json(Json{{"message", "El monto debe ser positivo"}}, 422)
                                          << false << "El monto debe ser positivo" << QByteArray();
        QTest::newRow("500 without message") << Reply::text("<html/>", 500, "text/html") << false
                                             << "Error en el servidor (500)" << QByteArray();
        // Unlike an object without "success", a null body is a failure, since nothing confirms the
        // payment.
        QTest::newRow("null body") << Reply::text("null", 200, "application/json") << false
                                   << "Error al registrar abono." << QByteArray();
        // The wrong JSON type is reported behind the connection prefix although the server did
        // answer.
        QTest::newRow("list body") << Reply::json(Json::array({1})) << false
                                   << "Error de conexión: la respuesta del servidor no es un objeto JSON"
                                   << QByteArray();
    }
    void paymentAnswers() {
        QFETCH(Reply, reply);
        QFETCH(bool, success);
        QFETCH(QString, text);
        QFETCH(QByteArray, resultado);
        env->server.on("POST", kAbono, reply);
        const AbonoResult r = orvia::test::waitFor(
            service->registrarAbono(5, 100, "tarjeta", std::nullopt, std::nullopt, std::nullopt));
        QCOMPARE(r.success, success);
        // The table has one text column, so the outcome decides which of the two result fields it
        // is held against.
        QCOMPARE(success ? r.mensaje : r.error, text);
        QCOMPARE(r.resultado ? QByteArray::fromStdString(r.resultado->dump()) : QByteArray(), resultado);
    }

    void paymentWithoutConnection() {
        env->pointAtClosedPort();
        const AbonoResult r = orvia::test::waitFor(
            service->registrarAbono(5, 100, "efectivo", std::nullopt, std::nullopt, std::nullopt));
        QVERIFY(!r.success);
        // Here the error is the bare constant, without the prefix and detail that an unusable
        // answer gets.
        QCOMPARE(r.error, ApiService::kConnectionError);
    }
};

// Runs the slots under a core application, which supplies the event loop for the network without
// needing a display. The .moc include is required because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(CuentaCorrienteTest)
#include "test_cuenta_corriente.moc"
