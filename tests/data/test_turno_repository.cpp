/*
 * Drives TurnoRepository against a fake HTTP server and checks both directions of its calls: the
 * exact JSON bytes it posts, and the result it builds from the answer. A test first arms the
 * server for a path, then runs the repository's coroutine to its end with waitFor, then reads the
 * result or the recorded requests. The functions ending in _data fill the rows that the test of
 * the same name fetches. Server and repository are rebuilt between rows, so replies and request
 * counts do not carry over.
 */
#include "api_test_env.h"
#include "data/repositories/turno_repository.h"
#include "wait_for.h"

#include <QTest>

using namespace orvia;
using namespace orvia::test;

// Lets a Reply travel as a cell of a data table, since Qt Test stores and fetches cells by their
// metatype.
Q_DECLARE_METATYPE(Reply)

namespace {
const QString kActivo = QStringLiteral("/api/caja/turno-activo");
const QString kApertura = QStringLiteral("/api/caja/apertura");
const QString kCierre = QStringLiteral("/api/caja/cierre");
const QString kMovimiento = QStringLiteral("/api/caja/movimiento");

// Keeps the body byte for byte, so a row can serve HTML, plain text or a bare null under a chosen
// status. The content type stays JSON unless the row overrides it.
Reply replyOf(int status, const QByteArray& body, const QByteArray& type = "application/json") {
    Reply r;
    r.status = status;
    r.body = body;
    r.contentType = type;
    return r;
}
} // namespace

class TurnoRepositoryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ApiTestEnv> env;
    // Works through a raw pointer taken from env, so it must not outlive env. Being declared after
    // env, it is also destroyed first when the test object goes.
    std::unique_ptr<TurnoRepository> repo;

private slots:
    // Qt Test calls this before each data row, not just once per test function. That is why
    // requestBodies can expect a count of exactly 1 in every row.
    void init() {
        env = std::make_unique<ApiTestEnv>();
        repo = std::make_unique<TurnoRepository>(env->api.get());
    }
    void cleanup() {
        // The repository goes before the environment that owns the API object it was given.
        repo.reset();
        env.reset();
    }

    // Bodies are compared as bytes, so key order, number format and the choice between null and a
    // missing key all matter. The op column selects the call in the switch of requestBodies.
    void requestBodies_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("check with device")
            << 0 << kActivo << QByteArray(R"({"idSucursal":3,"IdSucursal":3,"device_id":41})");
        QTest::newRow("check never registered")
            << 1 << kActivo << QByteArray(R"({"idSucursal":3,"IdSucursal":3})");
        // The amount goes in as the integer 20000 and comes out as 20000.0, because it travels as
        // a floating point number.
        QTest::newRow("open with notes")
            << 2 << kApertura
            << QByteArray(
                   R"({"idSucursal":3,"IdSucursal":3,"monto_apertura":20000.0,"notas":"caja 2","device_id":41})");
        // The two missing optionals are written differently: notas stays in the body as null,
        // while device_id is left out altogether.
        QTest::newRow("open without notes or device")
            << 3 << kApertura
            << QByteArray(R"({"idSucursal":3,"IdSucursal":3,"monto_apertura":15000.5,"notas":null})");
        QTest::newRow("close, declared cash under both spellings")
            << 4 << kCierre
            << QByteArray(
                   R"({"turno_id":9,"monto_declarado":48500.0,"monto_cierre_declarado":48500.0,"notas":null})");
        // A declared amount of zero is still sent under both keys, so an empty till is not
        // mistaken for an amount not given.
        QTest::newRow("close with notes")
            << 5 << kCierre
            << QByteArray(
                   R"({"turno_id":9,"monto_declarado":0.0,"monto_cierre_declarado":0.0,"notas":"faltó sencillo"})");
        QTest::newRow("movement") << 6 << kMovimiento
                                  << QByteArray(
                                         R"({"turno_id":9,"tipo":"retiro","monto":3500.0,"motivo":"Gas"})");
    }
    void requestBodies() {
        QFETCH(int, op);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // One canned shift serves all seven operations, because this test looks at the requests
        // and ignores the results.
        env->server.onJson("POST", path, Json{{"turno", {{"id", 9}}}});
        switch (op) {
        case 0:
            orvia::test::waitFor(repo->getTurnoActivo(3, 41));
            break;
        case 1:
            orvia::test::waitFor(repo->getTurnoActivo(3, std::nullopt));
            break;
        case 2:
            orvia::test::waitFor(repo->abrirTurno(3, 41, QStringLiteral("caja 2"), 20000));
            break;
        case 3:
            orvia::test::waitFor(repo->abrirTurno(3, std::nullopt, std::nullopt, 15000.5));
            break;
        case 4:
            orvia::test::waitFor(repo->cerrarTurno(9, std::nullopt, 48500));
            break;
        case 5:
            orvia::test::waitFor(repo->cerrarTurno(9, QStringLiteral("faltó sencillo"), 0));
            break;
        case 6:
            // The reason comes before the amount in the call, while the body writes monto before
            // motivo.
            orvia::test::waitFor(repo->registrarMovimiento(9, "retiro", "Gas", 3500));
            break;
        }
        // A count of one rules out a silent retry or a double send, either of which would record
        // the movement or shift twice.
        QCOMPARE(env->server.countTo(path), 1);
        QCOMPARE(env->lastBody(path), body);
        QCOMPARE(env->server.requestsTo(path).last().method, QByteArray("POST"));
    }

    // Only a readable, successful answer without a shift means "no open shift".
    void openShiftCheck_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<qint64>("turnoId"); // 0: none
        QTest::addColumn<QString>("error");
        // The id arrives as the text "12" and must still be read as the number 12.
        QTest::newRow("open shift") << replyOf(200, R"({"turno":{"id":"12","estado":"abierto"}})") << true
                                    << qint64(12) << QString();
        QTest::newRow("no shift") << replyOf(200, R"({"message":"sin turno"})") << true << qint64(0)
                                  << QString();
        QTest::newRow("shift null") << replyOf(200, R"({"turno":null})") << true << qint64(0) << QString();
        // A turno of the wrong type is an error and not "no shift"; otherwise a garbled answer
        // would look like a closed till.
        QTest::newRow("shift not an object")
            << replyOf(200, R"({"turno":"12"})") << false << qint64(0) << "el turno recibido no es válido";
        QTest::newRow("body not JSON") << replyOf(200, "<html>ok</html>", "text/html") << false << qint64(0)
                                       << "respuesta no válida del servidor";
        // The server's own message wins; the next row has no readable message and falls back to a
        // text built from the status, here 500.
        QTest::newRow("error with message") << replyOf(422, R"({"message":"Sucursal inválida"})") << false
                                            << qint64(0) << "Sucursal inválida";
        QTest::newRow("error without message")
            << replyOf(500, "fallo", "text/plain") << false << qint64(0) << "Error en el servidor (500)";
    }
    void openShiftCheck() {
        QFETCH(Reply, reply);
        QFETCH(bool, success);
        QFETCH(qint64, turnoId);
        QFETCH(QString, error);
        env->server.on("POST", kActivo, reply);
        const TurnoActivoResult r = orvia::test::waitFor(repo->getTurnoActivo(1, std::nullopt));
        QCOMPARE(r.success, success);
        // A turnoId of 0 stands for no shift, which covers failures too: an unsuccessful result
        // must not carry one.
        QCOMPARE(r.turno.has_value(), turnoId != 0);
        if (r.turno)
            QCOMPARE(r.turno->id, turnoId);
        QCOMPARE(r.error, error);
    }

    // A refused connection must end as a failure with its own text, so that being offline is not
    // taken for having no open shift.
    void checkWithoutConnection() {
        env->pointAtClosedPort();
        const TurnoActivoResult r = orvia::test::waitFor(repo->getTurnoActivo(1, std::nullopt));
        QVERIFY(!r.success);
        QVERIFY(!r.turno);
        QCOMPARE(r.error, ApiService::kConnectionError);
    }

    void openAndCloseOutcomes_data() {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("unexpected");
        QTest::addColumn<QString>("error"); // "-": none
        // Each case is added twice, once for opening and once for closing, since both calls must
        // read answers by the same rules. The prefix keeps the row names apart.
        for (bool closing : {false, true}) {
            const char* op = closing ? "close: " : "open: ";
            QTest::addRow("%sshift", op)
                << closing << replyOf(200, R"({"turno":{"id":5}})") << true << false << "-";
            // The server accepted the request but returned no usable shift. The unexpected flag
            // separates this from a refusal, where nothing was opened or closed.
            QTest::addRow("%sanswer without shift", op) << closing << replyOf(201, R"({"ok":true})") << false
                                                        << true << TurnoRepository::kSinTurnoEnRespuesta;
            QTest::addRow("%sshift not an object", op) << closing << replyOf(200, R"({"turno":[1]})") << false
                                                       << true << TurnoRepository::kSinTurnoEnRespuesta;
            QTest::addRow("%splain text answer", op)
                << closing << replyOf(200, "listo", "text/plain") << false << true
                << TurnoRepository::kSinTurnoEnRespuesta;
            // A literal null body is the odd case: no success, but also no unexpected flag and no
            // error text.
            QTest::addRow("%snull answer", op) << closing << replyOf(200, "null") << false << false << "-";
            QTest::addRow("%srefused with message", op)
                << closing << replyOf(409, R"({"message":"Ya existe un turno abierto"})") << false << false
                << "Ya existe un turno abierto";
            // The text is also taken from "error" when the answer has no "message".
            QTest::addRow("%srefused with error", op)
                << closing << replyOf(400, R"({"error":"Monto inválido"})") << false << false
                << "Monto inválido";
            QTest::addRow("%sserver failure", op) << closing << replyOf(503, "<h1>caído</h1>", "text/html")
                                                  << false << false << "Error en el servidor (503)";
        }
    }
    void openAndCloseOutcomes() {
        QFETCH(bool, closing);
        QFETCH(Reply, reply);
        QFETCH(bool, success);
        QFETCH(bool, unexpected);
        QFETCH(QString, error);
        env->server.on("POST", closing ? kCierre : kApertura, reply);
        const TurnoResult r =
            closing ? orvia::test::waitFor(repo->cerrarTurno(5, std::nullopt, 100))
                    : orvia::test::waitFor(repo->abrirTurno(1, std::nullopt, std::nullopt, 100));
        QCOMPARE(r.success, success);
        QCOMPARE(r.unexpected, unexpected);
        QCOMPARE(r.turno.has_value(), success);
        if (success)
            QCOMPARE(r.turno->id, 5);
        // The error is optional here, so "-" stands for an absent one. An error that is present
        // but empty would fail the comparison.
        QCOMPARE(r.error.value_or(QStringLiteral("-")), error);
    }

    void movementOutcomes() {
        // Queued replies are used up in order: the first movement gets the 200, the second the
        // 422.
        env->server.enqueue("POST", kMovimiento, Reply::json(Json{{"data", {{"id", 77}}}}));
        env->server.enqueue("POST", kMovimiento, Reply::json(Json{{"message", "Turno cerrado"}}, 422));
        const TurnoResult ok =
            orvia::test::waitFor(repo->registrarMovimiento(9, "ingreso", "Sencillo", 5000));
        QVERIFY(ok.success);
        // The data field holds the whole answer, outer "data" key included, and not just the inner
        // object.
        QCOMPARE(ok.data->dump(), std::string(R"({"data":{"id":77}})"));
        const TurnoResult refused =
            orvia::test::waitFor(repo->registrarMovimiento(9, "ingreso", "Sencillo", 5000));
        QVERIFY(!refused.success);
        QCOMPARE(refused.error, QStringLiteral("Turno cerrado"));

        // From here on no request reaches the server, so this part has to follow the two answered
        // movements.
        env->pointAtClosedPort();
        for (auto task : {0, 1, 2}) {
            TurnoResult r = task == 0 ? orvia::test::waitFor(repo->registrarMovimiento(9, "retiro", "x", 1))
                            : task == 1
                                ? orvia::test::waitFor(repo->abrirTurno(1, std::nullopt, std::nullopt, 1))
                                : orvia::test::waitFor(repo->cerrarTurno(9, std::nullopt, 1));
            QVERIFY(!r.success);
            // No answer arrived at all, which is a plain failure and not an answer of unexpected
            // shape.
            QVERIFY(!r.unexpected);
            QCOMPARE(r.error, ApiService::kConnectionError);
        }
    }
};

QTEST_GUILESS_MAIN(TurnoRepositoryTest)
#include "test_turno_repository.moc"
