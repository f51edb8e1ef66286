/*
 * Checks the shift view model without any window: real storage, repository and HTTP calls against
 * a scripted local server. Each case gets a fresh ApiTestEnv, repository and model, queues or
 * installs the answers, waits on the returned future, and then compares the model's state and the
 * requests the server logged. The rule running through the cases is that only a clear answer
 * changes the held shift: failures leave it and set error(), and of overlapping operations the
 * later one wins. Cases that need an open shift begin with holdShift(), which also empties the
 * server's log.
 */
#include "../data/api_test_env.h"
#include "data/repositories/turno_repository.h"
#include "viewmodels/shift/turno_view_model.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

// Needed by addColumn and QFETCH to carry these types in test tables. It has to stand at global
// scope and before the first use.
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(orvia::Json)

namespace {
const QString kActivo = QStringLiteral("/api/caja/turno-activo");
const QString kApertura = QStringLiteral("/api/caja/apertura");
const QString kCierre = QStringLiteral("/api/caja/cierre");
const QString kMovimiento = QStringLiteral("/api/caja/movimiento");

// extra is merged last and wins over the defaults: passing "estado" as "cerrado" replaces
// "abierto", while new keys such as totals are simply added.
Json turno(qint64 id, qint64 sucursal, Json extra = Json::object()) {
    Json t = {{"id", id}, {"IdSucursal", sucursal}, {"estado", "abierto"}, {"monto_apertura", 20000}};
    t.update(extra);
    return t;
}
// Status 0 is a marker inside the table and is not sent: failedCheckKeepsTheShift() turns it into
// a connection to a closed port.
Reply noServer() {
    Reply r;
    r.status = 0;
    return r;
}
} // namespace

class TurnoViewModelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ApiTestEnv> env;
    // Built on env's api and used by vm through a plain pointer, so it must live longer than vm
    // and shorter than env.
    std::unique_ptr<TurnoRepository> repo;
    std::unique_ptr<TurnoViewModel> vm;

    // Holds shift 9 of branch 1, read through an ordinary check.
    void holdShift() {
        // Queued as a single answer: the cases install their own replies for later checks.
        env->server.enqueue("POST", kActivo, Reply::json(Json{{"turno", turno(9, 1)}}));
        orvia::test::waitFor(vm->verificarTurnoActivo(1));
        QVERIFY(vm->hasTurnoActivo());
        // Clears the log and the scripted answers, so that the counts and request positions in a
        // case start from zero.
        env->server.reset();
    }

private slots:
    void init() {
        env = std::make_unique<ApiTestEnv>();
        repo = std::make_unique<TurnoRepository>(env->api.get());
        vm = std::make_unique<TurnoViewModel>(env->storage.get(), repo.get());
    }
    // Reverse order of creation: the model goes before the repository and storage it points to.
    void cleanup() {
        vm.reset();
        repo.reset();
        env.reset();
    }

    // No shift, no error and no loading before the first check.
    void startsEmpty() {
        QVERIFY(!vm->turno());
        QVERIFY(!vm->isLoading());
        QVERIFY(!vm->error());
        QVERIFY(!vm->hasTurnoActivo());
    }

    void opensWithStoredDevice() {
        // Stored beforehand because abrirTurno() takes no device argument; the 41 must turn up in
        // the request body through the storage alone.
        orvia::test::waitFor(env->storage->saveDeviceId(41));
        env->server.onJson("POST", kApertura, Json{{"turno", turno(9, 1)}});
        QSignalSpy changed(vm.get(), &TurnoViewModel::changed);
        QList<bool> loadingSeen;
        QObject scope; // ends the connection before the locals it writes
        // Records the loading flag at each signal. The list {true, false} therefore also proves
        // that exactly two signals came: one on starting, one with the result.
        connect(vm.get(), &TurnoViewModel::changed, &scope, [&] { loadingSeen << vm->isLoading(); });

        QVERIFY(orvia::test::waitFor(vm->abrirTurno(1, QStringLiteral("Apertura"), 20000)));
        QVERIFY(vm->hasTurnoActivo());
        QCOMPARE(vm->turno()->id, 9);
        QVERIFY(!vm->error());
        QCOMPARE(loadingSeen, (QList<bool>{true, false}));
        // Compared byte for byte, so the order of the keys, both spellings of the branch and the
        // amount written as 20000.0 are all fixed. Changing any of them breaks this case.
        QCOMPARE(
            env->lastBody(kApertura),
            QByteArray(
                R"({"idSucursal":1,"IdSucursal":1,"monto_apertura":20000.0,"notas":"Apertura","device_id":41})"));
    }

    // A refusal shows the server's own words, a null answer a fixed text, and an answer lacking
    // the shift is reported as an unexpected error.
    void openFailures_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused with message")
            << Reply::json(Json{{"message", "Ya hay un turno abierto"}}, 409) << "Ya hay un turno abierto";
        QTest::newRow("null answer") << Reply::text("null", 200, "application/json")
                                     << "No se pudo abrir el turno.";
        QTest::newRow("answer without shift") << Reply::json(Json{{"ok", true}})
                                              << "Error inesperado: " + TurnoRepository::kSinTurnoEnRespuesta;
    }
    void openFailures() {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        env->server.on("POST", kApertura, reply);
        // The future yields false, and the reason is found only in error(); no shift may be left
        // behind.
        QVERIFY(!orvia::test::waitFor(vm->abrirTurno(1, std::nullopt, 1000)));
        QVERIFY(!vm->turno());
        QCOMPARE(vm->error(), error);
        QVERIFY(!vm->isLoading());
    }

    void movementReReadsTheShift() {
        holdShift();
        env->server.onJson("POST", kMovimiento, Json{{"data", {{"id", 1}}}});
        // The new total is offered only here, as the movement's answer has none, so seeing 3500 in
        // the model depends on the second request.
        env->server.onJson("POST", kActivo, Json{{"turno", turno(9, 1, {{"total_retiros_extra", 3500}})}});
        QVERIFY(orvia::test::waitFor(vm->registrarMovimiento("retiro", "Gas", 3500)));
        // the movement first, then the re-read of the held shift's branch
        QCOMPARE(env->server.requests().size(), 2);
        QCOMPARE(env->server.requests()[0].path, kMovimiento);
        QCOMPARE(env->server.requests()[1].path, kActivo);
        // registrarMovimiento() is given no branch: the 1 comes from the shift being held.
        QCOMPARE(env->lastBody(kActivo), QByteArray(R"({"idSucursal":1,"IdSucursal":1})"));
        QCOMPARE(vm->turno()->totalRetirosExtra, 3500.0);
        QVERIFY(!vm->isLoading());
    }

    void movementFailures_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << Reply::json(Json{{"error", "Monto supera el efectivo"}}, 422)
                                 << "Monto supera el efectivo";
        QTest::newRow("null answer") << Reply::text("null", 200, "application/json")
                                     << "Error al registrar movimiento.";
    }
    void movementFailures() {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        holdShift();
        env->server.on("POST", kMovimiento, reply);
        QVERIFY(!orvia::test::waitFor(vm->registrarMovimiento("ingreso", "Sencillo", 100)));
        QCOMPARE(vm->error(), error);
        // A movement that was not recorded changes no totals, so there is no second request, and
        // the shift stays as it was.
        QCOMPARE(env->server.countTo(kActivo), 0);
        QCOMPARE(vm->turno()->id, 9);
    }

    // Both calls give up before anything starts: not even a loading signal is sent, so a listener
    // sees no flicker.
    void withoutShiftNothingIsSent() {
        QSignalSpy changed(vm.get(), &TurnoViewModel::changed);
        QVERIFY(!orvia::test::waitFor(vm->registrarMovimiento("retiro", "x", 1)));
        QVERIFY(!orvia::test::waitFor(vm->cerrarTurno(std::nullopt, 1)));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(env->server.requests().size(), 0);
    }

    void closes() {
        holdShift();
        // The system figure is sent as text, "48500", and must still be read as a number. The
        // difference fits the two amounts: 48000 - 48500 = -500.
        env->server.onJson("POST", kCierre,
                           Json{{"turno", turno(9, 1,
                                                {{"estado", "cerrado"},
                                                 {"monto_cierre_declarado", 48000},
                                                 {"monto_cierre_sistema", "48500"},
                                                 {"diferencia", -500},
                                                 {"fecha_cierre", "2024-05-06 21:00:00"}})}});
        const auto cerrado = orvia::test::waitFor(vm->cerrarTurno(QStringLiteral("ok"), 48000));
        QVERIFY(cerrado);
        QCOMPARE(*cerrado->montoCierreSistema, 48500.0);
        QCOMPARE(*cerrado->diferencia, -500.0);
        QVERIFY(cerrado->fechaCierre);
        // The closed shift is handed to the caller and no longer held, so the caller's copy is the
        // one left for the report.
        QVERIFY(!vm->turno());
        QVERIFY(!vm->hasTurnoActivo());
        // The id is taken from the held shift, and the declared amount goes out under two keys
        // with the same value.
        QCOMPARE(
            env->lastBody(kCierre),
            QByteArray(
                R"({"turno_id":9,"monto_declarado":48000.0,"monto_cierre_declarado":48000.0,"notas":"ok"})"));
    }

    void closeFailures_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << Reply::json(Json{{"message", "Turno ya cerrado"}}, 409)
                                 << "Turno ya cerrado";
        QTest::newRow("null answer") << Reply::text("null", 200, "application/json")
                                     << "Error al realizar el cierre Z.";
        // An empty object says nothing about success, so it counts as a failure. With "success":
        // true and no shift the same call is accepted, as closeAcceptedWithoutTheShift() shows.
        QTest::newRow("answer without shift")
            << Reply::json(Json::object()) << "Error inesperado: " + TurnoRepository::kSinTurnoEnRespuesta;
    }
    void closeFailures() {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        holdShift();
        env->server.on("POST", kCierre, reply);
        QVERIFY(!orvia::test::waitFor(vm->cerrarTurno(std::nullopt, 1)));
        QCOMPARE(vm->error(), error);
        // A closing that failed leaves the shift open in the terminal, so the cashier can try
        // again.
        QVERIFY(vm->hasTurnoActivo());
    }

    // A bare yes to the close is a close: the shift is gone and its report keeps what the terminal
    // knew, the figure only the server has left unknown.
    void closeAcceptedWithoutTheShift() {
        // Used in place of holdShift(), whose shift has no totals; the report must later repeat
        // the 15000 and 2000 given here.
        env->server.enqueue(
            "POST", kActivo,
            Reply::json(Json{
                {"turno", turno(9, 1, {{"total_ventas_efectivo", 15000}, {"total_retiros_extra", 2000}})}}));
        orvia::test::waitFor(vm->verificarTurnoActivo(1));
        QVERIFY(vm->hasTurnoActivo());
        env->server.onJson("POST", kCierre, Json{{"success", true}});
        const std::optional<TurnoModel> z =
            orvia::test::waitFor(vm->cerrarTurno(QStringLiteral("Sin novedad"), 33000));
        QVERIFY(z);
        QVERIFY(!vm->error());
        QVERIFY(!vm->hasTurnoActivo());
        QVERIFY(vm->sinTurnoAbierto());
        QVERIFY(!z->isAbierto());
        QCOMPARE(z->id, 9);
        QCOMPARE(z->montoApertura, 20000.0);
        QCOMPARE(z->totalVentasEfectivo, 15000.0);
        QCOMPARE(z->totalRetirosExtra, 2000.0);
        QCOMPARE(z->montoCierreDeclarado, std::optional<double>(33000));
        // The declared 33000 is known, but the expected amount is not. The difference is therefore
        // empty and not zero, which would claim that the cash matched.
        QVERIFY(!z->montoCierreSistema);
        QVERIFY(!z->diferenciaCierre());
        // The answer brought no date, so the terminal has filled one in itself.
        QVERIFY(z->fechaCierre);
        QCOMPARE(z->notasCierre, QStringLiteral("Sin novedad"));
    }

    // A 2xx answer that says "success": false is a refusal, whatever it is answering.
    void successFalseIsARefusal_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("movement with message")
            << kMovimiento << Json{{"success", false}, {"message", "Caja bloqueada"}} << "Caja bloqueada";
        QTest::newRow("movement with error")
            << kMovimiento << Json{{"success", false}, {"error", "Sin saldo"}} << "Sin saldo";
        // With neither a message nor an error to show, the text falls back to the same one a null
        // answer gives.
        QTest::newRow("movement bare")
            << kMovimiento << Json{{"success", false}} << "Error al registrar movimiento.";
        QTest::newRow("close with message")
            << kCierre << Json{{"success", false}, {"message", "Hay ventas pendientes"}}
            << "Hay ventas pendientes";
    }
    void successFalseIsARefusal() {
        QFETCH(QString, path);
        QFETCH(Json, answer);
        QFETCH(QString, error);
        holdShift();
        env->server.onJson("POST", path, answer);
        // The path column chooses the call, so one table serves movements and closings alike.
        if (path == kMovimiento)
            QVERIFY(!orvia::test::waitFor(vm->registrarMovimiento("retiro", "Pago proveedor", 5000)));
        else
            QVERIFY(!orvia::test::waitFor(vm->cerrarTurno(std::nullopt, 1000)));
        QCOMPARE(vm->error(), error);
        QVERIFY(vm->hasTurnoActivo());
        QCOMPARE(env->server.countTo(kActivo), 0); // nothing to re-read
    }

    // A check that fails never turns a held shift into "no shift".
    void failedCheckKeepsTheShift_data() {
        QTest::addColumn<Reply>("reply"); // status 0: no server
        QTest::addColumn<QString>("error");
        QTest::newRow("no connection")
            << noServer() << "Error al consultar turno activo: " + ApiService::kConnectionError;
        QTest::newRow("server error") << Reply::text("<h1>502</h1>", 502, "text/html")
                                      << "Error al consultar turno activo: Error en el servidor (502)";
        QTest::newRow("refused with message") << Reply::json(Json{{"message", "No autorizado"}}, 403)
                                              << "Error al consultar turno activo: No autorizado";
        QTest::newRow("shift not an object")
            << Reply::json(Json{{"turno", "9"}})
            << "Error al consultar turno activo: el turno recibido no es válido";
    }
    void failedCheckKeepsTheShift() {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        holdShift();
        // The port is changed after holdShift(), which still needs the server to answer. A status
        // of 0 cannot be sent as a reply, so the connection itself is made to fail.
        if (reply.status == 0)
            env->pointAtClosedPort();
        else
            env->server.on("POST", kActivo, reply);
        // The future's value is not used: the outcome of a check is read from the model, where the
        // shift and an error can stand side by side.
        orvia::test::waitFor(vm->verificarTurnoActivo(1));
        QVERIFY(vm->hasTurnoActivo());
        QCOMPARE(vm->turno()->id, 9);
        QCOMPARE(vm->error(), error);
        QVERIFY(!vm->isLoading());
    }

    // The counterpart of a failed check: an explicit null from a working server is believed, and
    // the held shift is dropped without an error.
    void checkWithoutShiftClearsIt() {
        holdShift();
        env->server.onJson("POST", kActivo, Json{{"success", true}, {"turno", nullptr}});
        orvia::test::waitFor(vm->verificarTurnoActivo(1));
        QVERIFY(!vm->turno());
        QVERIFY(!vm->error());
    }

    // The newest check decides, whatever order the answers arrive in.
    void overlappingChecks_data() {
        QTest::addColumn<bool>("olderIsSlow");
        QTest::newRow("older answer arrives last") << true;
        QTest::newRow("older answer arrives first") << false;
    }
    void overlappingChecks() {
        QFETCH(bool, olderIsSlow);
        // branch 1 has shift 9 open, branch 2 none; the branch tells the two checks apart
        env->server.onHandler("POST", kActivo, [&](const Request& req) {
            const bool older = req.json().value("IdSucursal", 0) == 1;
            Reply r = Reply::json(older ? Json{{"turno", turno(9, 1)}} : Json::object());
            // With olderIsSlow true, branch 1 gives true == true and waits 300 ms while branch 2
            // answers at once. With false, branch 2 gives false == false and is the one that
            // waits.
            r.delayMs = older == olderIsSlow ? 300 : 0;
            return r;
        });
        auto first = vm->verificarTurnoActivo(1);
        // The first request must have arrived before the second check starts, otherwise which one
        // is older would be left to chance.
        QVERIFY(env->server.waitForRequests(kActivo, 1));
        auto second = vm->verificarTurnoActivo(2);
        orvia::test::waitFor(first);
        orvia::test::waitFor(second);
        QVERIFY(env->server.waitForRequests(kActivo, 2));
        // Branch 2 has no shift and was asked last, so the model ends empty in both rows. Shift 9
        // here would mean that the older answer had won.
        QVERIFY(!vm->turno());
        QVERIFY(!vm->isLoading());
    }

    void checkOverlappingAnOpening() {
        // a check that started before the shift was opened does not undo the opening
        Reply slow = Reply::json(Json::object());
        // Long enough for the opening, which is answered at once, to finish while the check is
        // still waiting. An empty object means no shift and would clear the model if it were
        // applied.
        slow.delayMs = 300;
        env->server.on("POST", kActivo, slow);
        env->server.onJson("POST", kApertura, Json{{"turno", turno(12, 1)}});
        auto check = vm->verificarTurnoActivo(1);
        // Makes sure that the check is really under way before the shift is opened.
        QVERIFY(env->server.waitForRequests(kActivo, 1));
        QVERIFY(orvia::test::waitFor(vm->abrirTurno(1, std::nullopt, 5000)));
        // The late answer has to be in before the model is examined, or the case would pass
        // without having tested anything.
        orvia::test::waitFor(check);
        QVERIFY(vm->hasTurnoActivo());
        QCOMPARE(vm->turno()->id, 12);
        QVERIFY(!vm->isLoading());
    }

    void goneViewModelDropsLateAnswer() {
        Reply slow = Reply::json(Json{{"turno", turno(9, 1)}});
        slow.delayMs = 100;
        env->server.on("POST", kActivo, slow);
        auto check = vm->verificarTurnoActivo(1);
        QVERIFY(env->server.waitForRequests(kActivo, 1));
        // The model is destroyed with its request pending, while repo and env live on to receive
        // the answer.
        vm.reset();
        // There is nothing left to compare: the case holds if the future still finishes and the
        // late answer does not touch the destroyed model.
        orvia::test::waitFor(check);
    }
};

// No widgets are used, so a QCoreApplication is enough: it supplies the event loop for the network
// calls and lets the case run without a display.
QTEST_GUILESS_MAIN(TurnoViewModelTest)
#include "test_turno_view_model.moc"
