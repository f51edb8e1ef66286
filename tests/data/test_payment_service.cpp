/*
 * Runs the payment service against a fake back office, checking both what it sends and what it
 * makes of the answers. Each test first tells the fake server how to answer a path, then calls the
 * service and waits for its coroutine, then compares the result and often the exact request the
 * server received. Around that stand checks of plain data: how one gateway entry is read from
 * JSON, how a list of them is searched, and whether the built-in gateway table is complete. The
 * environment, a storage instance and the service are built anew for every test, so cached lists
 * and request counts start from nothing.
 */
#include "api_test_env.h"
#include "data/services/payment_service.h"
#include "support/test_env.h"
#include "wait_for.h"

#include <QTest>

using namespace orvia;
using namespace orvia::test;

// Lets a Reply travel in a test data column, since addColumn and QFETCH keep their values in a
// QVariant. The macro specialises a Qt template, so it has to stand at global scope and before the
// class that uses it.
Q_DECLARE_METATYPE(Reply)

namespace {
const QString kDisponibles = QStringLiteral("/api/v1/pagos/disponibles");
const QString kIniciar = QStringLiteral("/api/v1/pagos/iniciar");
const QString kBancoEstado = QStringLiteral("/api/v1/pagos/bancoestado/confirmar");
const QString kProsegur = QStringLiteral("/api/v1/pagos/prosegur/confirmar");

// Builds the body the list request expects, so lista({"bci_pagos"}) gives
// {"pasarelas":[{"gateway":"bci_pagos"}]}. Starting from an explicit array matters for lista({}):
// a default Json would go out as null, which is not an empty list.
Json lista(std::initializer_list<const char*> gateways) {
    Json l = Json::array();
    for (const char* g : gateways)
        l.push_back(Json{{"gateway", g}});
    return Json{{"pasarelas", l}};
}

// Takes JSON text rather than a built object so that a test states the exact JSON type of a value:
// "true" in quotes and a bare true must read differently.
PaymentGatewayInfo entry(const char* text) {
    return PaymentGatewayInfo::fromJson(Json::parse(text));
}
} // namespace

class PaymentServiceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ApiTestEnv> env;
    // Declared between env and service on purpose: members are destroyed in reverse order, so even
    // without cleanup() the service goes before the storage and API it was given as raw pointers.
    std::unique_ptr<StorageService> ownStorage;
    std::unique_ptr<PaymentService> service;

    // Blocks until the coroutine is done, so a test reads like plain calls. With force the service
    // asks the server again even when it holds a cached list for the branch.
    QList<PaymentGatewayInfo> read(qint64 sucursal, bool force = false) {
        return orvia::test::waitFor(service->obtenerPasarelasDisponibles(sucursal, force));
    }

private slots:
    // QTest calls this before every test function and again before every data row, so no row sees
    // the cache or the stored device ids of the one before.
    void init() {
        env = std::make_unique<ApiTestEnv>();
        // The service gets this instance, while the tests save the device id and uuid through
        // env->storage.
        ownStorage =
            std::make_unique<StorageService>(env->dir.path()); // a second instance on the same stores
        service = std::make_unique<PaymentService>(env->api.get(), ownStorage.get());
    }
    // The service goes first because it was built on the other two; env goes last because it owns
    // the API and the folder that ownStorage works on.
    void cleanup() {
        service.reset();
        ownStorage.reset();
        env.reset();
    }

    // An entry may lack every field or hold values of the wrong type. The accessors answer a
    // default or nothing in those cases, so a badly configured gateway still gives usable port
    // settings.
    void gatewayEntryDefaults() {
        const auto empty = entry("{}");
        QVERIFY(!empty.gateway());
        QVERIFY(!empty.esDefault());
        QVERIFY(!empty.terminalId());
        QCOMPARE(empty.puertoCom(), PaymentGatewayInfo::kDefaultSerialPort);
        QCOMPARE(empty.baudRate(), 115200);
        QCOMPARE(empty.puerto(), 15601);
        QCOMPARE(empty.posId(), QStringLiteral("POS001"));
        QCOMPARE(empty.deviceIdProsegur(), QStringLiteral("CashRecycler"));
        QVERIFY(!empty.cashMachineComplete());

        // Values read through their text form.
        const auto e = entry(R"({"gateway":"bancoestado_pos","es_default":"true","terminal_id":4411,
            "puerto_com":"  COM7 ","baud_rate":"9600","middleware_ip":"10.0.0.5","puerto":"15700",
            "usuario":"caja","password":"x","pos_id":"P9","device_id_prosegur":"CR2"})");
        QCOMPARE(*e.gateway(), QStringLiteral("bancoestado_pos"));
        QVERIFY(!e.esDefault()); // only the JSON boolean counts
        // The number 4411 in the JSON comes back as text, and the quoted "9600" below as a number:
        // the accessors convert in both directions. The port name also loses the spaces around it.
        QCOMPARE(*e.terminalId(), QStringLiteral("4411"));
        QCOMPARE(e.puertoCom(), QStringLiteral("COM7"));
        QCOMPARE(e.baudRate(), 9600);
        QCOMPARE(e.puerto(), 15700);
        QCOMPARE(e.posId(), QStringLiteral("P9"));
        QCOMPARE(e.deviceIdProsegur(), QStringLiteral("CR2"));
        QVERIFY(e.cashMachineComplete());

        // Three ways for a present value to be unusable: a name of spaces only, a speed that is no
        // number, and 99999, which is above 65535, the highest port number. Each falls back to the
        // same default as a missing field.
        const auto bad =
            entry(R"({"puerto_com":"   ","baud_rate":"rápido","puerto":99999,"es_default":true})");
        QCOMPARE(bad.puertoCom(), PaymentGatewayInfo::kDefaultSerialPort);
        QCOMPARE(bad.baudRate(), 115200);
        QCOMPARE(bad.puerto(), 15601);
        QVERIFY(bad.esDefault());
        // An empty password counts as none, so an address and a user alone do not make the entry
        // complete.
        QVERIFY(!entry(R"({"middleware_ip":"1.2.3.4","usuario":"u","password":""})").cashMachineComplete());
    }

    void gatewayLookups() {
        // The flagged entry is deliberately not the first, and the getnet_c2c id appears twice
        // with a terminal id only on the second, so each lookup below has a wrong entry it could
        // pick.
        const QList<PaymentGatewayInfo> l = {entry(R"({"gateway":"prosegur_cash"})"),
                                             entry(R"({"gateway":"getnet_c2c","es_default":true})"),
                                             entry(R"({"gateway":"getnet_c2c","terminal_id":"2"})")};
        QVERIFY(tieneGateway(l, gateway::kProsegurCash));
        QVERIFY(!tieneGateway(l, gateway::kTransbankC2c));
        QCOMPARE(*gatewayPorDefecto(l).gateway(), gateway::kGetnetC2c);
        QVERIFY(!gatewayConId(l, gateway::kGetnetC2c)->terminalId()); // the first of its id
        // mid(0, 1) leaves just the prosegur_cash entry, which has no default flag: with nothing
        // flagged, the first entry is the default. For an empty list the answer is an empty entry,
        // not a failure.
        QCOMPARE(*gatewayPorDefecto(l.mid(0, 1)).gateway(), gateway::kProsegurCash);
        QVERIFY(gatewayPorDefecto({}).isEmpty());
        QVERIFY(!gateway::isCardGateway(gateway::kProsegurCash));
        // A fixed count: adding or removing a card gateway in the table means changing this number
        // too.
        QCOMPARE(gateway::cardGateways().size(), 5);
    }

    // A row says everything its screens ask of it: a gateway added half-filled shows blank cards,
    // a nameless refusal or a dialog without words.
    void gatewayTableRowsAreWhole() {
        QStringList ids;
        for (const PaymentGateway& g : gateway::filas()) {
            const QByteArray id = g.id.toUtf8();
            QVERIFY2(!ids.contains(g.id), id.constData());
            ids.append(g.id);
            QVERIFY2(!g.etiquetaCaja.isEmpty() && !g.tituloPendiente.isEmpty(), id.constData());
            // Both colours must be fully opaque. One left at 0, or written as 0xRRGGBB without its
            // alpha byte, has alpha 0 and would be drawn invisible.
            QVERIFY2(qAlpha(g.colorCaja) == 255 && qAlpha(g.marca) == 255, id.constData());
            // Compares addresses, not contents: fila() must hand out the table's own row. This
            // holds only while filas() gives access to that same table and does not build a copy
            // for each call.
            QCOMPARE(gateway::fila(g.id), &g);
            QCOMPARE(gateway::isCardGateway(g.id), g.esTarjeta());
            QCOMPARE(gateway::isCashMachine(g.id), g.terminal == PaymentGateway::Terminal::Maquina);
            if (g.esTarjeta())
                QVERIFY2(!g.etiquetaCajaCorta.isEmpty() && !g.nombre.isEmpty() && !g.aviso.isEmpty(),
                         id.constData());
            // The texts of the waiting dialog are required of cloud rows alone; other kinds of
            // terminal may leave them blank.
            if (g.terminal == PaymentGateway::Terminal::Nube) {
                const PaymentGateway::TextosNube& t = g.nube;
                for (const QString& texto : {t.titulo, t.iniciando, t.iniciado, t.esperandoEquipo,
                                             t.botonCancelar, t.cancelando, t.ayuda, t.tiempoAgotado})
                    QVERIFY2(!texto.isEmpty(), id.constData());
                QVERIFY2(g.icono != PaymentGateway::Icono::Ninguno, id.constData());
                // Checked by address because filaNube() never comes back empty: a cloud row it
                // failed to find would quietly turn into the Transbank one.
                QCOMPARE(&gateway::filaNube(g.id), &g);
            }
        }
        // An id the terminal does not know charges as Transbank, and is neither card nor machine.
        const QString otro = QStringLiteral("otra_pasarela");
        QVERIFY(!gateway::fila(otro));
        QCOMPARE(gateway::filaNube(otro).id, gateway::kTransbankC2c);
        // The fallback also covers known ids of the wrong kind: a cash machine asked for as a
        // card, and a gateway that is not a cloud one asked for as a cloud row.
        QCOMPARE(gateway::filaTarjeta(gateway::kProsegurCash).id, gateway::kTransbankC2c);
        QCOMPARE(gateway::filaNube(gateway::kBancoEstadoPos).id, gateway::kTransbankC2c);
        QVERIFY(!gateway::isCardGateway(otro));
        QVERIFY(!gateway::isCashMachine(std::nullopt));
    }

    void listIsCachedPerBranch() {
        env->server.onJson("GET", kDisponibles, lista({"transbank_c2c", "prosegur_cash"}));
        // Every read of the cache answers it whole, not only the first.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(read(3).size(), 2);
        QCOMPARE(env->server.countTo(kDisponibles), 1);
        // Forcing goes to the server even though the cache is filled, which the count shows by
        // rising from 1 to 2.
        QCOMPARE(read(3, true).size(), 2);
        QCOMPARE(env->server.countTo(kDisponibles), 2);

        // A failed refresh answers the cache of the same branch and nothing of another one.
        env->server.onJson("GET", kDisponibles, Json{{"message", "caído"}}, 500);
        QCOMPARE(read(3, true).size(), 2);
        LogCapture log;
        QVERIFY(read(4).isEmpty());
        QVERIFY(log.contains(QStringLiteral("Error al obtener pasarelas disponibles: caído")));
        // The cache still belongs to branch 3.
        QCOMPARE(read(3).size(), 2);
        // The four requests are the first read, the forced one, the forced one that failed and the
        // one for branch 4. The last read of branch 3 added none, so the failure for branch 4
        // neither emptied nor took over the cache.
        QCOMPARE(env->server.countTo(kDisponibles), 4);
    }

    // The terminal shutting down with the list still asked for: the API service drops the request
    // after the payment service is gone, and the waiter ends with nothing, touching neither.
    void listAnsweredAfterTheServiceWent() {
        Reply never = Reply::json(lista({"transbank_c2c"}));
        // The hold is given the function that would release the answer and drops it, so the
        // request stays open until the client side ends it.
        never.hold = [](std::function<void()>) {};
        env->server.on("GET", kDisponibles, never);
        // The optional tells "not finished yet" (no value) from "finished with nothing" (an empty
        // list). It is shared so that the coroutine can still write to it whenever it resumes.
        auto out = std::make_shared<std::optional<QList<PaymentGatewayInfo>>>();
        // Everything the coroutine needs comes in as parameters, which are copied into its frame.
        // Captures would live in the lambda object instead and could be gone by the time it
        // resumes.
        auto ask = [](PaymentService* s,
                      std::shared_ptr<std::optional<QList<PaymentGatewayInfo>>> o) -> QCoro::Task<> {
            *o = co_await s->obtenerPasarelasDisponibles(3);
        };
        auto task = ask(service.get(), out);
        Q_UNUSED(task);
        // Without this wait the service could be destroyed before the request had reached the
        // server, and the test would no longer cover a request in flight.
        QVERIFY(env->server.waitForRequests(kDisponibles));
        // The order is the point of the test: the service goes first, and only then does
        // destroying the API end the pending request and wake the waiter.
        service.reset();
        env->api.reset();
        QTRY_VERIFY(out->has_value());
        QVERIFY((*out)->isEmpty());
    }

    void listRefusals_data() {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("no list") << Reply::json(Json{{"data", Json::array()}});
        QTest::newRow("list is an object") << Reply::json(Json{{"pasarelas", Json::object()}});
        // One bad element refuses the whole list. If the good first entry were kept, the read of
        // branch 6 in the test would give 1 instead of 0.
        QTest::newRow("an element is not an object")
            << Reply::json(Json::parse(R"({"pasarelas":[{"gateway":"bci_pagos"},"getnet_c2c"]})"));
        QTest::newRow("body is a list") << Reply::json(Json::parse(R"([{"gateway":"bci_pagos"}])"));
        QTest::newRow("not JSON") << Reply::text("<html>");
    }
    void listRefusals() {
        QFETCH(Reply, reply);
        // Fills the cache of branch 5 with one entry, so the sizes below tell the cases apart: 1
        // means the cache was kept, 0 means nothing was found or an empty list was accepted.
        env->server.onJson("GET", kDisponibles, lista({"bci_pagos"}));
        QCOMPARE(read(5).size(), 1);
        env->server.on("GET", kDisponibles, reply);
        QCOMPARE(read(5, true).size(), 1); // the same branch: the cache stands
        QCOMPARE(read(6, true).size(), 0); // another branch: nothing
        env->server.onJson("GET", kDisponibles, lista({}));
        QCOMPARE(read(5, true).size(), 0); // a successful empty list replaces the cache
        QCOMPARE(read(5).size(), 0);
    }

    void listQuery_data() {
        QTest::addColumn<qint64>("deviceId"); // 0: none stored
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("query");
        QTest::newRow("device id wins over uuid") << qint64(7) << "u-1"
                                                  << "sucursal_id=3&canal=pos&device_id=7";
        // The space is percent-encoded and the slash is not, as a slash is legal inside a query.
        QTest::newRow("uuid only") << qint64(0) << "u 1/2"
                                   << "sucursal_id=3&canal=pos&device_uuid=u%201/2";
        QTest::newRow("neither") << qint64(0) << ""
                                 << "sucursal_id=3&canal=pos";
    }
    void listQuery() {
        QFETCH(qint64, deviceId);
        QFETCH(QString, uuid);
        QFETCH(QString, query);
        if (deviceId)
            orvia::test::waitFor(env->storage->saveDeviceId(deviceId));
        orvia::test::waitFor(env->storage->saveDeviceUuid(uuid));
        env->server.onJson("GET", kDisponibles, lista({}));
        read(3);
        // value(0) gives a default entry if no request came, so the test then fails on the
        // comparison instead of reading past the end.
        QCOMPARE(env->server.requestsTo(kDisponibles).value(0).query, query);
    }

    void startRequest() {
        orvia::test::waitFor(env->storage->saveDeviceId(7));
        orvia::test::waitFor(env->storage->saveDeviceUuid(QStringLiteral("u-1")));
        // The trace id is sent as a number and must come back as text, and the terminal id differs
        // from the T-1 asked for, which shows that the result carries the server's choice.
        env->server.onJson("POST", kIniciar, Json{{"trace_id", 123}, {"terminal_id", "T-9"}});
        const auto r =
            orvia::test::waitFor(service->iniciarCobro(gateway::kGetnetC2c, 3, 12345, QStringLiteral("T-1")));
        QVERIFY(r.success);
        QCOMPARE(*r.traceId, QStringLiteral("123"));
        QCOMPARE(*r.terminalId, QStringLiteral("T-9"));
        // Compared byte for byte, so field order counts too. The amount is a double and goes out
        // as 12345.0, venta_id is sent as an explicit null, and both device identifiers are
        // present, while the list query sends the id alone.
        QCOMPARE(env->lastBody(kIniciar),
                 QByteArray(R"({"sucursal_id":3,"monto":12345.0,"venta_id":null,"canal":"pos","device_id":7,)"
                            R"("device_uuid":"u-1","terminal_id":"T-1","gateway":"getnet_c2c"})"));

        // An empty terminal id and gateway are left out.
        orvia::test::waitFor(service->iniciarCobro(QString(), 3, 990.5, QString()));
        QCOMPARE(env->lastBody(kIniciar), QByteArray(R"({"sucursal_id":3,"monto":990.5,"venta_id":null,)"
                                                     R"("canal":"pos","device_id":7,"device_uuid":"u-1"})"));
    }

    void startAnswers_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("traceId"); // "-": none
        QTest::addColumn<QString>("error");   // "-": none
        // Success means just that the server accepted the start, so code that goes on to poll the
        // state has to check for a trace id separately.
        QTest::newRow("no trace id is still a success") << Reply::json(Json{{"ok", true}}) << true << "-"
                                                        << "-";
        QTest::newRow("null trace id") << Reply::json(Json{{"trace_id", nullptr}}) << true << "-"
                                       << "-";
        QTest::newRow("server message")
            << Reply::json(Json{{"message", "Terminal ocupado"}}, 500) << false << "-"
            << "Terminal ocupado";
        // With no message to show, the text is built from the status code, here 502.
        QTest::newRow("error without message") << Reply::text("", 502) << false << "-"
                                               << "Error en el servidor (502)";
        QTest::newRow("answer that is no object")
            << Reply::json(Json::array({1})) << false << "-" << PaymentService::kErrorIniciar;
    }
    void startAnswers() {
        QFETCH(Reply, reply);
        QFETCH(bool, success);
        QFETCH(QString, traceId);
        QFETCH(QString, error);
        env->server.on("POST", kIniciar, reply);
        const auto r = orvia::test::waitFor(service->iniciarCobro(gateway::kTransbankC2c, 1, 100));
        QCOMPARE(r.success, success);
        QCOMPARE(r.traceId.value_or("-"), traceId);
        QCOMPARE(r.error.value_or("-"), error);
    }

    void startUnreachable() {
        env->pointAtClosedPort();
        const auto r = orvia::test::waitFor(service->iniciarCobro(gateway::kTransbankC2c, 1, 100));
        QVERIFY(!r.success);
        QCOMPARE(*r.error, ApiService::kConnectionError);
        const auto s = orvia::test::waitFor(service->consultarEstado(QStringLiteral("t")));
        QVERIFY(!s.success);
        QVERIFY(!s.isApproved);
        QCOMPARE(*s.error, ApiService::kConnectionError);
        const PaymentCancelResult c = orvia::test::waitFor(
            service->cancelarCobro(QStringLiteral("t"), gateway::kBciPagos, 1, std::nullopt));
        QVERIFY(!c.success);
        // The cancelAnswers row whose answer never comes carries the same connection error text,
        // so the text cannot tell the cases apart. This flag does: false when the connection was
        // never made, true when the request went out and its fate is not known.
        QVERIFY(!c.outcomeUnknown); // nothing went out
    }

    void statusFields_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<QString>("voucher"); // "-": none
        QTest::newRow("approved") << QByteArray(R"({"estado":"PROCESADO","is_approved":true})") << true
                                  << "-";
        // Only the JSON boolean approves a payment. Text or a 1 must not, because a wrong yes here
        // would count an unpaid sale as paid.
        QTest::newRow("approval as text") << QByteArray(R"({"is_approved":"true"})") << false << "-";
        QTest::newRow("approval as one") << QByteArray(R"({"is_approved":1})") << false << "-";
        QTest::newRow("voucher of the payload")
            << QByteArray(R"({"is_approved":true,"payload_response":{"voucher":"V-1","x":2}})") << true
            << "V-1";
        // A voucher at the top level wins over the one in the payload, which serves just as a
        // fallback: A is taken, not B.
        QTest::newRow("own voucher first")
            << QByteArray(R"({"voucher":"A","payload_response":{"voucher":"B"}})") << false << "A";
        QTest::newRow("payload that is no object")
            << QByteArray(R"({"payload_response":"V"})") << false << "-";
    }
    void statusFields() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, approved);
        QFETCH(QString, voucher);
        const QString path = QStringLiteral("/api/v1/pagos/estado/tr-1");
        env->server.on("GET", path, Reply::json(Json::parse(answer.toStdString())));
        const auto r = orvia::test::waitFor(service->consultarEstado(QStringLiteral("tr-1")));
        QVERIFY(r.success);
        QCOMPARE(r.isApproved, approved);
        QCOMPARE(r.voucher.value_or("-"), voucher);
        // The expected payload is taken from the answer itself, so the rows need no column for it.
        const Json sent = Json::parse(answer.toStdString());
        const Json* payload = json::object(sent, "payload_response");
        QCOMPARE(r.payloadResponse.has_value(), payload != nullptr);
        if (payload)
            QVERIFY(*r.payloadResponse == *payload);
    }

    void statusTexts() {
        const QString path = QStringLiteral("/api/v1/pagos/estado/9");
        // Numbers are read as text, so the response code 0 must arrive as "0" and not be lost as
        // an empty value, while the null operation number becomes no value at all.
        env->server.onJson("GET", path,
                           Json::parse(R"({"estado":"COMPLETADO","is_approved":true,"codigo_respuesta":0,
            "glosa_respuesta":"Aprobada","codigo_autorizacion":"A1B2","ultimos_digitos":4242,
            "medio_pago":"Débito","numero_operacion":null})"));
        const auto r = orvia::test::waitFor(service->consultarEstado(QStringLiteral("9")));
        QCOMPARE(*r.estado, QStringLiteral("COMPLETADO"));
        QCOMPARE(*r.codigoRespuesta, QStringLiteral("0"));
        QCOMPARE(*r.glosaRespuesta, QStringLiteral("Aprobada"));
        QCOMPARE(*r.codigoAutorizacion, QStringLiteral("A1B2"));
        QCOMPARE(*r.ultimosDigitos, QStringLiteral("4242"));
        QCOMPARE(*r.medioPago, QStringLiteral("Débito"));
        QVERIFY(!r.numeroOperacion);
        QVERIFY(!r.error);

        env->server.onJson("GET", path, Json{{"error", "Cobro inexistente"}}, 404);
        QCOMPARE(*orvia::test::waitFor(service->consultarEstado(QStringLiteral("9"))).error,
                 QStringLiteral("Cobro inexistente"));
        env->server.on("GET", path, Reply::text("ok"));
        QCOMPARE(*orvia::test::waitFor(service->consultarEstado(QStringLiteral("9"))).error,
                 PaymentService::kErrorEstado);
    }

    // The status is polled every few seconds while the cashier waits: an answer of more than a few
    // fields is refused, as any answer over its cap, before it is decoded.
    void statusAnswerIsBoundedSmall() {
        const QString path = QStringLiteral("/api/v1/pagos/estado/tr-9");
        // 200 * 1024 is 204800 bytes and must pass; the second answer holds 1 << 20, or 1048576,
        // and must be refused. The cap therefore lies somewhere between the two, and a change to
        // it has to stay there.
        const std::string voucher(200 * 1024, 'v');
        env->server.onJson("GET", path, Json{{"estado", "COMPLETADO"}, {"voucher", voucher}});
        const auto within = orvia::test::waitFor(service->consultarEstado(QStringLiteral("tr-9")));
        QVERIFY(within.success);
        QCOMPARE(within.voucher.value_or(QString()).size(), qsizetype(voucher.size()));

        env->server.onJson(
            "GET", path,
            Json{{"estado", "COMPLETADO"}, {"payload_response", {{"x", std::string(1 << 20, 'x')}}}});
        const auto over = orvia::test::waitFor(service->consultarEstado(QStringLiteral("tr-9")));
        QVERIFY(!over.success);
        QCOMPARE(over.error.value_or(QString()), ApiService::kAnswerTooLarge);
    }

    // Whatever a trace id holds, it stays one segment of the path.
    void traceIdIsOnePathSegment() {
        // Each character would break the URL if sent as it is: the slash would add a segment, the
        // question mark start a query, the hash start a fragment that is never sent, and the
        // percent sign look like an escape.
        const QString id = QStringLiteral("a/b c?d#e%f");
        const QString encoded = QStringLiteral("a%2Fb%20c%3Fd%23e%25f");
        // The fake server matches the decoded path, so the answers are registered under the plain
        // id; rawPath below shows what really went over the wire.
        env->server.onJson("GET", QStringLiteral("/api/v1/pagos/estado/a/b c?d#e%f"),
                           Json{{"estado", "INFORMADO"}});
        env->server.onJson("POST", QStringLiteral("/api/v1/pagos/cancelar/a/b c?d#e%f"),
                           Json{{"success", true}});
        QCOMPARE(*orvia::test::waitFor(service->consultarEstado(id)).estado, QStringLiteral("INFORMADO"));
        QVERIFY(
            orvia::test::waitFor(service->cancelarCobro(id, gateway::kBciPagos, 2, std::nullopt)).success);
        const auto& reqs = env->server.requests();
        QCOMPARE(reqs.size(), 2);
        QCOMPARE(reqs[0].rawPath, QStringLiteral("/api/v1/pagos/estado/") + encoded);
        QCOMPARE(reqs[0].query, QString());
        QCOMPARE(reqs[1].rawPath, QStringLiteral("/api/v1/pagos/cancelar/") + encoded);
        QCOMPARE(reqs[1].query, QString());
    }

    void cancelBody_data() {
        QTest::addColumn<QString>("terminal"); // "-": none
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no terminal id") << "-" << QByteArray(R"({"sucursal_id":2,"gateway":"bci_pagos"})");
        // Unlike iniciarCobro, which leaves an empty terminal id out, a cancel sends it as "".
        // Only a missing one drops the field.
        QTest::newRow("empty terminal id is sent")
            << "" << QByteArray(R"({"sucursal_id":2,"terminal_id":"","gateway":"bci_pagos"})");
        QTest::newRow("terminal id") << "T7"
                                     << QByteArray(
                                            R"({"sucursal_id":2,"terminal_id":"T7","gateway":"bci_pagos"})");
    }
    void cancelBody() {
        QFETCH(QString, terminal);
        QFETCH(QByteArray, body);
        // kForceCancel takes the place of a trace id in the path; the body is the same as for any
        // other cancel.
        const QString path = QStringLiteral("/api/v1/pagos/cancelar/FORCE_CANCEL");
        env->server.onJson("POST", path, Json{{"success", true}});
        QVERIFY(orvia::test::waitFor(
                    service->cancelarCobro(PaymentService::kForceCancel, gateway::kBciPagos, 2,
                                           terminal == "-" ? std::nullopt : std::optional(terminal)))
                    .success);
        QCOMPARE(env->lastBody(path), body);
    }

    // Only "success" true takes the cancel; a refusal carries the server's words, and an answer that
    // never came is no refusal.
    void cancelAnswers_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("unknown");
        QTest::addColumn<QString>("error"); // "-": none
        const QString ours = PaymentService::kErrorCancelar;
        QTest::newRow("taken") << Reply::json(Json{{"success", true}}) << true << false << "-";
        QTest::newRow("taken, the charge cancelled")
            << Reply::json(Json{{"success", true}, {"estado", "CANCELADO"}}) << true << false << "-";
        // The state outweighs the success flag: a charge already paid was not cancelled, whatever
        // the flag says. The answer has no message, so the service's own text is used.
        QTest::newRow("taken, but the charge was already paid")
            << Reply::json(Json{{"success", true}, {"estado", "PROCESADO"}}) << false << false << ours;
        QTest::newRow("refused in a 2xx answer")
            << Reply::json(Json{{"success", false}, {"message", "El cobro ya está en proceso"}}) << false
            << false << "El cobro ya está en proceso";
        QTest::newRow("refused, the server's error")
            << Reply::json(Json{{"success", false}, {"error", "Terminal ocupado"}}) << false << false
            << "Terminal ocupado";
        QTest::newRow("refused without words")
            << Reply::json(Json{{"success", false}}) << false << false << ours;
        QTest::newRow("success as text") << Reply::json(Json{{"success", "true"}}) << false << false << ours;
        QTest::newRow("no success") << Reply::json(Json::object()) << false << false << ours;
        QTest::newRow("not JSON") << Reply::text("ok") << false << false << ours;
        QTest::newRow("refused status") << Reply::json(Json{{"message", "Cobro en proceso."}}, 409) << false
                                        << false << "Cobro en proceso.";
        Reply never = Reply::json(Json{{"success", true}});
        never.hold = [](std::function<void()>) {};
        QTest::newRow("no answer") << never << false << true << ApiService::kConnectionError;
    }
    void cancelAnswers() {
        QFETCH(Reply, reply);
        QFETCH(bool, taken);
        QFETCH(bool, unknown);
        QFETCH(QString, error);
        // Only the row without an answer shortens the timeout. The others keep the normal one, so
        // a slow machine does not turn a real answer into an unknown outcome.
        if (unknown)
            env->api->timings.postTimeoutMs = 50;
        env->server.on("POST", QStringLiteral("/api/v1/pagos/cancelar/TR-3"), reply);
        const PaymentCancelResult r = orvia::test::waitFor(
            service->cancelarCobro(QStringLiteral("TR-3"), gateway::kGetnetC2c, 2, QStringLiteral("T7")));
        QCOMPARE(r.success, taken);
        QCOMPARE(r.outcomeUnknown, unknown);
        QCOMPARE(r.error.value_or("-"), error);
    }

    void confirmations() {
        env->server.onJson("POST", kBancoEstado, Json::object());
        env->server.onJson("POST", kProsegur, Json::object());
        BancoEstadoConfirmacion be;
        be.aprobado = true;
        be.codigoAutorizacion = QStringLiteral("123456");
        be.tipoTarjeta = QStringLiteral("DB");
        be.ultimos4 = QStringLiteral("4242");
        be.codigoRespuesta = QStringLiteral("00");
        be.voucher = QStringLiteral("VOUCHER");
        QVERIFY(orvia::test::waitFor(service->confirmarBancoEstado(be)));
        // Missing values are treated in two ways: the operation number is sent as null, but the
        // trace id is left out altogether and, once set, comes first.
        QCOMPARE(
            env->lastBody(kBancoEstado),
            QByteArray(R"({"is_approved":true,"response_code":"00","authorization_code":"123456",)"
                       R"("operation_number":null,"last4":"4242","card_type":"DB","voucher":"VOUCHER"})"));
        be.traceId = QStringLiteral("tr");
        orvia::test::waitFor(service->confirmarBancoEstado(be));
        QVERIFY(env->lastBody(kBancoEstado).startsWith(R"({"trace_id":"tr","is_approved":true,)"));

        ProsegurConfirmacion pc;
        pc.mensaje = QStringLiteral("Tiempo agotado");
        // True means that the server took the report, not that the payment was approved: this one
        // reports a failed payment, as aprobado has not been set.
        QVERIFY(orvia::test::waitFor(service->confirmarProsegur(pc)));
        QCOMPARE(env->lastBody(kProsegur), QByteArray(R"({"is_approved":false,"message":"Tiempo agotado"})"));
        // The same object is reused, so the message set earlier is still there and appears in the
        // second body too.
        pc.aprobado = true;
        pc.traceId = QStringLiteral("t1");
        pc.operationId = QStringLiteral("op-5");
        pc.totalDeposited = 20000;
        pc.totalDispensed = 500;
        // A zero that was set is sent as 0, whereas the amounts never set in the first report were
        // left out. Testing for zero instead of for a missing value would lose it.
        pc.totalNotDispensed = 0;
        pc.raw = Json{{"status", "FINISHED"}};
        QVERIFY(orvia::test::waitFor(service->confirmarProsegur(pc)));
        QCOMPARE(
            env->lastBody(kProsegur),
            QByteArray(R"({"trace_id":"t1","is_approved":true,"operation_id":"op-5","total_deposited":20000,)"
                       R"("total_dispensed":500,"total_not_dispensed":0,"message":"Tiempo agotado",)"
                       R"("raw":{"status":"FINISHED"}})"));

        env->server.onJson("POST", kProsegur, Json{{"message", "no"}}, 500);
        QVERIFY(!orvia::test::waitFor(service->confirmarProsegur(pc)));
    }
};

QTEST_MAIN(PaymentServiceTest)
#include "test_payment_service.moc"
