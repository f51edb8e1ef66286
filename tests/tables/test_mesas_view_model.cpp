// MesasViewModel over MesaRepository against a fake back office: plan loads, derived figures,
// overlapping loads and what each operation does to the busy state, the error and the plan.

#include "../data/api_test_env.h"
#include "data/repositories/mesa_repository.h"
#include "support/terminal_fixture.h"
#include "viewmodels/tables/mesas_view_model.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace orvia;
using namespace orvia::test;

// Runs the view model and its repository together against a fake HTTP server, so each check covers
// the request body, the reading of the answer and the state the screens see. A test prepares
// answers on the server, waits for a coroutine of the view model, then looks at its figures, its
// error, its busy state and the requests the server recorded. Most successful changes are followed
// by a new load of the plan, so the number of requests to the plan's path tells whether a reload
// took place. The changed signal is watched for the order in which the busy state goes on and off.
Q_DECLARE_METATYPE(orvia::Json)

namespace {
// Every plan load posts to this path, so countTo(kMapa) is the number of loads since the server
// was last reset.
const QString kMapa = QStringLiteral("/api/mesas/mapa");
const QString kMozos = QStringLiteral("/api/auth/lista-mozos");

// Without an order the key is left out entirely, not sent as null. The number is sent as text, as
// in the bodies the view model writes.
Json mesa(qint64 id, const char* estado, Json comanda = nullptr) {
    Json m = {{"id", id}, {"numero", std::to_string(id)}, {"estado", estado}};
    if (!comanda.is_null())
        m["comanda_activa"] = comanda;
    return m;
}
// The order has a state of its own, which may differ from its table's: an occupied table can hold
// an order already at "precuenta", and the figures depend on that difference.
Json comanda(qint64 comensales, const char* estado = "abierta") {
    return Json{{"id", 100}, {"comensales", comensales}, {"estado", estado}};
}
// Tables without a zone travel in a list beside the zones. The view model appends them after the
// tables of all zones.
Json mapa(Json zonas, Json sinZona = Json::array()) {
    return Json{{"success", true}, {"data", {{"zonas", zonas}, {"mesas_sin_zona", sinZona}}}};
}
Json zona(qint64 id, Json mesas) {
    return Json{{"id", id}, {"nombre", "Zona " + std::to_string(id)}, {"mesas", mesas}};
}
// Two zones (1: tables 1, 2; 2: table 3) and table 9 without a zone.
Json plan() {
    // Table 2 says "libre" but holds an order for 3 diners, so it counts as taken. The plan
    // therefore has 4 tables, 3 free and 1 taken.
    return mapa(Json::array({zona(1, Json::array({mesa(1, "disponible"), mesa(2, "libre", comanda(3))})),
                             zona(2, Json::array({mesa(3, "disponible")}))}),
                Json::array({mesa(9, "libre")}));
}
// A late answer keeps a request open long enough for another one to overtake it or run beside it.
Reply delayed(Json body, int ms) {
    Reply r = Reply::json(body);
    r.delayMs = ms;
    return r;
}
// Reduces a list to its ids, so that one comparison checks both which tables are there and their
// order.
QList<qint64> idsOf(const QList<MesaModel>& mesas) {
    QList<qint64> ids;
    for (const MesaModel& m : mesas)
        ids << m.id;
    return ids;
}
} // namespace

// The view model holds a plain pointer to the repository, and the repository one to the
// environment's API client. Neither owns what it points to, so the fixture keeps all three alive
// for the length of a test.
class MesasViewModelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ApiTestEnv> env;
    std::unique_ptr<MesaRepository> repo;
    std::unique_ptr<MesasViewModel> vm;

    // Queues the answer for one load only. Tests that trigger further loads must queue or register
    // their own answers for them.
    void loadPlan() {
        env->server.enqueue("POST", kMapa, Reply::json(plan()));
        orvia::test::waitFor(vm->loadMapa(1));
        QCOMPARE(vm->totalMesas(), 4);
    }
    QString lastBody(const QString& path) const { return QString::fromUtf8(env->lastBody(path)); }

    // Turns the operation named in a data row into the matching call, so one test body can cover
    // them all. The name is taken by value because a coroutine can outlive the caller's argument.
    // A name that matches none of the branches runs cambiarMesa, which is how the "cambiar" row
    // gets there.
    QCoro::Task<bool> runOperation(QString operation) {
        MesasViewModel* m = vm.get();
        // Lists built here: GCC cannot keep a braced list alive across co_await.
        const QList<qint64> lineas{30};
        const QList<qint64> mesas{13};
        if (operation == QLatin1String("abrir"))
            co_return co_await m->abrirComanda(2, 12, std::nullopt, std::nullopt, 1, 7);
        if (operation == QLatin1String("agregar"))
            co_return co_await m->agregarItemsAComanda(8, Json::array(), 1);
        if (operation == QLatin1String("eliminar"))
            co_return co_await m->eliminarItemDeComanda(8, 30, 1);
        if (operation == QLatin1String("cantidad"))
            co_return co_await m->modificarCantidadItem(8, 1, 30, 1);
        if (operation == QLatin1String("precuenta"))
            co_return co_await m->solicitarPrecuenta(8, 1);
        if (operation == QLatin1String("separar"))
            co_return co_await m->separarItems(8, lineas, 14, 1);
        if (operation == QLatin1String("unir"))
            co_return co_await m->unirMesas(12, mesas, 1);
        co_return co_await m->cambiarMesa(14, 12, 1);
    }

private slots:
    // Qt Test calls this before every test function and again for every data row, so no row sees
    // answers, requests or a plan left by another.
    void init() {
        env = std::make_unique<ApiTestEnv>();
        repo = std::make_unique<MesaRepository>(env->api.get());
        vm = std::make_unique<MesasViewModel>(repo.get());
    }
    // The reverse of the order of creation: the view model goes before the repository it points
    // to, and the repository before the API client it uses.
    void cleanup() {
        vm.reset();
        repo.reset();
        env.reset();
    }

    // Each row gives a whole plan and the figures derived from it. An order makes a table taken
    // whatever its own state says, and a pre-bill on either the table or its order moves it to the
    // pre-bill count.
    void figures_data() {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QList<qint64>>("all");
        QTest::addColumn<int>("libres");
        QTest::addColumn<int>("ocupadas");
        QTest::addColumn<int>("precuenta");
        QTest::addColumn<qint64>("comensales");

        QTest::newRow("empty plan") << mapa(Json::array()) << QList<qint64>{} << 0 << 0 << 0 << qint64(0);
        QTest::newRow("zones in order, then tables without a zone")
            << plan() << QList<qint64>{1, 2, 3, 9} << 3 << 1 << 0 << qint64(3);
        // Tables 2 and 5 are the pre-bills, and tables 1, 4 and 6 are taken. Table 3, reserved and
        // without an order, falls in none of the three counts, so they add up to 5 of the 6
        // tables. Diners are 2 + 4 = 6.
        QTest::newRow("every state")
            << mapa(Json::array(
                   {zona(1, Json::array({mesa(1, "ocupada"), mesa(2, "precuenta"), mesa(3, "reservada"),
                                         mesa(4, "reservada", comanda(2)),
                                         mesa(5, "ocupada", comanda(4, "precuenta")), mesa(6, "cerrada")}))}))
            << QList<qint64>{1, 2, 3, 4, 5, 6} << 0 << 3 << 2 << qint64(6);
        // Counted as the tiles draw them.
        QTest::newRow("a state the till does not know is taken")
            << mapa(Json::array(),
                    Json::array({mesa(1, "cerrada"), mesa(2, "limpieza"), mesa(3, "disponible")}))
            << QList<qint64>{1, 2, 3} << 1 << 2 << 0 << qint64(0);
        // The three counts don't overlap: this table is "ocupada", yet it must not be added to the
        // taken ones as well.
        QTest::newRow("taken with its pre-bill is a pre-bill only")
            << mapa(Json::array(), Json::array({mesa(1, "ocupada", comanda(2, "precuenta"))}))
            << QList<qint64>{1} << 0 << 0 << 1 << qint64(2);
        // An order with zero diners still makes its table taken, so one of the two tables is free
        // and one is not, although nobody is seated on paper.
        QTest::newRow("an order with no diners adds none")
            << mapa(Json::array(), Json::array({mesa(1, "disponible", comanda(0)), mesa(2, "disponible")}))
            << QList<qint64>{1, 2} << 1 << 1 << 0 << qint64(0);
    }
    void figures() {
        QFETCH(Json, answer);
        QFETCH(QList<qint64>, all);
        QFETCH(int, libres);
        QFETCH(int, ocupadas);
        QFETCH(int, precuenta);
        QFETCH(qint64, comensales);
        env->server.onJson("POST", kMapa, answer);
        orvia::test::waitFor(vm->loadMapa(1));
        QCOMPARE(idsOf(vm->allMesas()), all);
        // With no zone selected the displayed tables are the whole plan, in the same order.
        QCOMPARE(idsOf(vm->displayedMesas()), all);
        QCOMPARE(vm->totalMesas(), int(all.size()));
        QCOMPARE(vm->mesasLibres(), libres);
        QCOMPARE(vm->mesasOcupadas(), ocupadas);
        QCOMPARE(vm->mesasPrecuenta(), precuenta);
        QCOMPARE(vm->totalComensales(), comensales);
    }

    // The selection has to survive a reload as an id, not as a position or a copy of the old zone.
    // Otherwise the screen would show another zone's tables or a stale list after the plan
    // changes.
    void loadsKeepTheSelectedZoneByItsId() {
        loadPlan();
        QCOMPARE(lastBody(kMapa), QStringLiteral(R"({"idSucursal":1})"));
        // Zone 2 is second in this plan but first in the next answer, so a selection kept by index
        // would find nothing there.
        vm->selectZona(vm->zonas().at(1));
        QCOMPARE(idsOf(vm->displayedMesas()), (QList<qint64>{3}));

        // Zone 2 gains a table: the selection follows the new list.
        env->server.enqueue(
            "POST", kMapa,
            Reply::json(mapa(Json::array({zona(2, Json::array({mesa(3, "libre"), mesa(4, "libre")}))}))));
        orvia::test::waitFor(vm->loadMapa(1, true));
        QCOMPARE(idsOf(vm->displayedMesas()), (QList<qint64>{3, 4}));

        // Zone 2 is gone: nothing is selected and every table shows.
        env->server.enqueue("POST", kMapa,
                            Reply::json(mapa(Json::array({zona(1, Json::array({mesa(1, "libre")}))}))));
        orvia::test::waitFor(vm->loadMapa(1));
        QVERIFY(!vm->selectedZona());
        QCOMPARE(idsOf(vm->displayedMesas()), (QList<qint64>{1}));
    }

    // The lists hold the busy state at each changed signal. A shown load notifies twice, on
    // starting and on ending; a silent one notifies once at the end, and never reports itself as
    // busy.
    void loadNotifiesAndKeepsThePlanOnFailure_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QList<bool>>("busySeen");
        QTest::newRow("shown") << false << QList<bool>{true, false};
        QTest::newRow("silent") << true << QList<bool>{false};
    }
    void loadNotifiesAndKeepsThePlanOnFailure() {
        QFETCH(bool, silent);
        QFETCH(QList<bool>, busySeen);
        loadPlan();
        QList<bool> seen;
        QObject scope; // ends the connection before the locals it writes
        // Records the busy state at the moment of the signal, since that is what a screen
        // redrawing itself would read.
        connect(vm.get(), &MesasViewModel::changed, &scope, [&] { seen << vm->isLoading(); });

        // The server's own message becomes the error, even for a silent load, and the four tables
        // loaded before stay in place.
        env->server.enqueue("POST", kMapa, Reply::json(Json{{"message", "Sucursal inválida"}}, 422));
        orvia::test::waitFor(vm->loadMapa(1, silent));
        QCOMPARE(seen, busySeen);
        QCOMPARE(vm->error(), std::optional<QString>("Sucursal inválida"));
        QCOMPARE(vm->totalMesas(), 4);

        // A success answer without its plan is a fault of its own.
        seen.clear();
        // The status is 200 and success is true, but the plan is absent. Treating this as an empty
        // plan would wipe every table from the screen.
        env->server.enqueue("POST", kMapa, Reply::json(Json{{"success", true}}));
        orvia::test::waitFor(vm->loadMapa(1, silent));
        QCOMPARE(vm->error(),
                 std::optional<QString>("Error al cargar mapa de mesas: la respuesta no trae el mapa"));
        QCOMPARE(vm->totalMesas(), 4);

        // A silent success leaves the error; a shown load clears it first.
        env->server.enqueue("POST", kMapa, Reply::json(plan()));
        orvia::test::waitFor(vm->loadMapa(1, silent));
        // Both rows enter this load with an error from the previous step, so an error is left at
        // the end exactly when the load was silent.
        QCOMPARE(bool(vm->error()), silent);
    }

    // Loads can overlap and end out of order. Whatever the slow one brings, another plan or a
    // failure, it must change neither the tables nor the error once a newer load has answered.
    void onlyTheNewestLoadChangesThePlan_data() {
        QTest::addColumn<bool>("slowSilent");
        QTest::addColumn<Json>("slowAnswer");
        QTest::newRow("slow silent reload with another plan")
            << true << mapa(Json::array(), Json::array({mesa(50, "libre")}));
        QTest::newRow("slow shown load with another plan")
            << false << mapa(Json::array(), Json::array({mesa(50, "libre")}));
        QTest::newRow("slow reload that fails") << true << Json{{"success", false}};
    }
    void onlyTheNewestLoadChangesThePlan() {
        QFETCH(bool, slowSilent);
        QFETCH(Json, slowAnswer);
        // Answers are handed out in the order they were queued: the first request gets the slow
        // one and the second gets the plan at once.
        env->server.enqueue("POST", kMapa, delayed(slowAnswer, 300));
        env->server.enqueue("POST", kMapa, Reply::json(plan()));

        bool slowDone = false;
        // The lambda takes its data as parameters and captures nothing. Parameters are copied into
        // the coroutine's frame, whereas captures would belong to the temporary lambda, which is
        // gone while the coroutine is still waiting.
        auto slow = [](MesasViewModel* m, bool silent, bool* done) -> QCoro::Task<> {
            co_await m->loadMapa(1, silent);
            *done = true;
        }(vm.get(), slowSilent, &slowDone);
        // The second load may start only after the server has seen the first; otherwise the two
        // could swap answers.
        QVERIFY(env->server.waitForRequests(kMapa, 1));
        orvia::test::waitFor(vm->loadMapa(1));
        QCOMPARE(idsOf(vm->allMesas()), (QList<qint64>{1, 2, 3, 9}));
        // A shown load that is still waiting keeps the view model busy even though the newer one
        // has ended. The check on slowDone covers a slow machine, where the first load may already
        // be over.
        QCOMPARE(vm->isLoading(), !slowSilent && !slowDone);

        // Created after the newer load has finished, so it counts only signals caused by the late
        // answer.
        QSignalSpy changed(vm.get(), &MesasViewModel::changed);
        QTRY_VERIFY(slowDone);
        QCOMPARE(idsOf(vm->allMesas()), (QList<qint64>{1, 2, 3, 9}));
        QVERIFY(!vm->error());
        QVERIFY(!vm->isLoading());
        // A late silent answer has nothing to tell the screens.
        if (slowSilent)
            QCOMPARE(changed.count(), 0);
    }

    // Only success set to true in the answer makes an operation succeed. Details that are absent,
    // such as the order itself, don't turn a success into a failure. The error shown is the
    // server's text when there is one, and otherwise a fixed sentence for that operation.
    void orderOperations_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Json>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");

        const Json yes = {{"success", true}, {"comanda", {{"id", 8}}}};
        QTest::newRow("open") << "abrir"
                              << "/api/mesas/comanda/abrir" << yes << 200 << true << "";
        QTest::newRow("open yes without the order")
            << "abrir"
            << "/api/mesas/comanda/abrir" << Json{{"success", true}} << 200 << true << "";
        // An HTTP failure status is a refusal as well, and its message reaches the error
        // unchanged.
        QTest::newRow("open refused") << "abrir"
                                      << "/api/mesas/comanda/abrir" << Json{{"message", "Mesa ocupada"}}
                                      << 409 << false << "Mesa ocupada";
        QTest::newRow("add") << "agregar"
                             << "/api/mesas/comanda/agregar-items" << yes << 200 << true << "";
        // The status is 200 but success is false and no text is given, so the operation's own
        // sentence is used.
        QTest::newRow("remove refused") << "eliminar"
                                        << "/api/mesas/comanda/eliminar-item" << Json{{"success", false}}
                                        << 200 << false << "Error al eliminar ítem.";
        QTest::newRow("quantity") << "cantidad"
                                  << "/api/mesas/comanda/modificar-item" << yes << 200 << true << "";
        QTest::newRow("pre-bill refused") << "precuenta"
                                          << "/api/mesas/comanda/precuenta" << Json::object() << 200 << false
                                          << "Error al generar la pre-cuenta.";
        QTest::newRow("split yes without orders")
            << "separar"
            << "/api/mesas/comanda/separar-items" << Json{{"success", true}} << 200 << true << "";
        // The refusal's text may also come under "error" instead of "message".
        QTest::newRow("join refused") << "unir"
                                      << "/api/mesas/unir" << Json{{"success", false}, {"error", "Ya unida"}}
                                      << 200 << false << "Ya unida";
        QTest::newRow("move") << "cambiar"
                              << "/api/mesas/cambiar-mesa" << yes << 200 << true << "";
    }
    void orderOperations() {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(Json, answer);
        QFETCH(int, status);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        loadPlan();
        // Forgets the request made by loadPlan, so the count of plan loads below starts from zero.
        // The answers are registered after the reset for the same reason of order.
        env->server.reset();
        env->server.onJson("POST", path, answer, status);
        env->server.onJson("POST", kMapa, plan());
        QList<bool> seen;
        QObject scope; // ends the connection before the locals it writes
        connect(vm.get(), &MesasViewModel::changed, &scope, [&] { seen << vm->isLoading(); });

        QCOMPARE(orvia::test::waitFor(runOperation(operation)), ok);
        QVERIFY(!vm->isLoading());
        // Only the first and last signals are fixed: busy on starting, idle at the end. A success
        // has the reload in between, which may add signals of its own.
        QCOMPARE(seen.first(), true);
        QCOMPARE(seen.last(), false);
        // Each success reloads the plan before it is reported; a refusal does not.
        QCOMPARE(env->server.countTo(kMapa), ok ? 1 : 0);
        QCOMPARE(vm->error().value_or(QString()), error);
    }

    // The order was accepted by the server, so the call returns true even though the reload after
    // it fails. The failure shows only in the error, and the old plan stays. Returning false here
    // could lead a user to open the same table twice.
    void failedReloadAfterASuccessStillReportsIt() {
        loadPlan();
        env->server.onJson("POST", "/api/mesas/comanda/abrir", Json{{"success", true}});
        env->server.onJson("POST", kMapa, Json{{"message", "Caído"}}, 503);
        QVERIFY(orvia::test::waitFor(vm->abrirComanda(2, 12, std::nullopt, std::nullopt, 1, std::nullopt)));
        QCOMPARE(vm->error(), std::optional<QString>("Caído"));
        QCOMPARE(vm->totalMesas(), 4);
    }

    // A load that ends while an order waits for the server does not clear the order's busy state.
    void busyWhileAnyOperationRuns() {
        loadPlan();
        env->server.onJson("POST", kMapa, plan());
        // The answer takes 300 ms, which leaves time for a whole plan load to start and end while
        // the order is still waiting.
        env->server.on("POST", "/api/mesas/comanda/precuenta", delayed(Json{{"success", true}}, 300));
        bool done = false;
        auto order = [](MesasViewModel* m, bool* d) -> QCoro::Task<> {
            co_await m->solicitarPrecuenta(8, 1);
            *d = true;
        }(vm.get(), &done);
        // The coroutine runs up to its first wait as soon as it is called, so the busy state is
        // already on before the event loop turns.
        QVERIFY(vm->isLoading());
        orvia::test::waitFor(vm->loadMapa(1));
        // If the machine is slow the order may have finished as well, and then being idle is
        // right. Only idle with the order still open would be wrong.
        QVERIFY(done || vm->isLoading());
        QTRY_VERIFY(done);
        QVERIFY(!vm->isLoading());
    }

    // Compares the exact text sent, so the order of the keys and the presence or absence of each
    // one are part of the check. The same path serves for creating, editing and moving a table,
    // and the keys are what tells them apart.
    void layoutBodiesAndReloads() {
        loadPlan();
        env->server.reset();
        env->server.onJson("POST", kMapa, plan());
        env->server.onJson("POST", "/api/mesas/guardar-mesa", Json{{"success", true}});
        env->server.onJson("POST", "/api/mesas/guardar-zona", Json{{"success", true}});
        // Here success is the text "true" and not a boolean, and it counts as a refusal.
        env->server.onJson("POST", "/api/mesas/eliminar-mesa", Json{{"success", "true"}});
        QSignalSpy changed(vm.get(), &MesasViewModel::changed);

        QVERIFY(orvia::test::waitFor(vm->crearMesa(6, "redonda", "12", 1, 2)));
        QCOMPARE(
            lastBody("/api/mesas/guardar-mesa"),
            QStringLiteral(R"({"idSucursal":1,"numero":"12","zona_id":2,"capacidad":6,"forma":"redonda",)"
                           R"("pos_x":0.0,"pos_y":0.0,"estado":"disponible"})"));
        // Without a zone the zona_id key is left out, while the body before this one carries it.
        QVERIFY(orvia::test::waitFor(vm->crearMesa(4, "cuadrada", "13", 1, std::nullopt)));
        QCOMPARE(lastBody("/api/mesas/guardar-mesa"),
                 QStringLiteral(R"({"idSucursal":1,"numero":"13","capacidad":4,"forma":"cuadrada",)"
                                R"("pos_x":0.0,"pos_y":0.0,"estado":"disponible"})"));

        // A copy is changed, not the view model's own table, so the coordinates in the next body
        // can only come from the argument.
        MesaModel m = vm->allMesas().first();
        m.posX = 120.5;
        m.posY = 40;
        // An edit keeps the table's coordinates and adds mesa_id. It sends no state, so the edit
        // form can't overwrite whether the table is in use.
        QVERIFY(orvia::test::waitFor(vm->editarMesa(8, "rectangular", m, "1A", 1, std::nullopt)));
        QCOMPARE(lastBody("/api/mesas/guardar-mesa"),
                 QStringLiteral(R"({"idSucursal":1,"numero":"1A","capacidad":8,"forma":"rectangular",)"
                                R"("pos_x":120.5,"pos_y":40.0,"mesa_id":1})"));
        // The position comes from the last two arguments, 10 and 20.5, not from the 120.5 and 40
        // held by the model. Unlike an edit, this body sends zona_id as null and marks itself with
        // is_layout. Capacity 4 and shape "cuadrada" are the model's defaults, as the plan gives
        // neither.
        QVERIFY(orvia::test::waitFor(vm->actualizarPosicionMesa(m, 1, 10, 20.5)));
        QCOMPARE(
            lastBody("/api/mesas/guardar-mesa"),
            QStringLiteral(R"({"idSucursal":1,"numero":"1","zona_id":null,"capacidad":4,"forma":"cuadrada",)"
                           R"("pos_x":10.0,"pos_y":20.5,"is_layout":true,"mesa_id":1})"));

        // Two zones on the plan: the new one comes third.
        QVERIFY(orvia::test::waitFor(vm->crearZona("Terraza", 1)));
        QCOMPARE(lastBody("/api/mesas/guardar-zona"),
                 QStringLiteral(R"({"idSucursal":1,"nombre":"Terraza","orden":3})"));
        // Five successful changes so far, each with one reload: two tables created, one edited,
        // one moved and one zone added.
        QCOMPARE(env->server.countTo(kMapa), 5);

        // A refused change reloads nothing and says nothing.
        QVERIFY(!orvia::test::waitFor(vm->eliminarMesa(1, 1)));
        QCOMPARE(env->server.countTo(kMapa), 5);
        QVERIFY(!vm->error());
        QVERIFY(!vm->isLoading());
    }

    // The selection is cleared by the deletion itself. The reload alone would not do it, because
    // the answer still contains zone 1 and a selection kept by id would find it again.
    void deletingTheSelectedZoneShowsEveryTable() {
        loadPlan();
        vm->selectZona(vm->zonas().at(0));
        env->server.onJson("POST", "/api/mesas/eliminar-zona", Json{{"success", true}});
        env->server.onJson("POST", kMapa, plan()); // the server still lists it
        QVERIFY(orvia::test::waitFor(vm->eliminarZona(1, 1)));
        QVERIFY(!vm->selectedZona());
        QCOMPARE(vm->displayedMesas().size(), 4);
    }

    // Charging reports through its result object and not through the view model's error, so a
    // refusal leaves error empty and reloads nothing. Charging and freeing a table each reload the
    // plan once when they succeed.
    void chargeAndFree() {
        loadPlan();
        vm->selectZona(std::nullopt);
        env->server.reset();
        env->server.onJson("POST", kMapa, plan());
        // This answer carries a sale but no success field, and it must count as refused: a sale in
        // the answer is not proof of a charge.
        env->server.enqueue("POST", "/api/mesas/comanda/cobrar", Reply::json(Json{{"venta", {{"Id", 1}}}}));
        env->server.enqueue(
            "POST", "/api/mesas/comanda/cobrar",
            Reply::json(
                Json{{"success", true}, {"venta", {{"Id", 2}}}, {"modo_impresion_dte", "pdf_dtemite"}}));

        CobroComandaArgs orden;
        orden.comandaId = 8;
        const CobroComandaResult refused = orvia::test::waitFor(vm->cobrarComanda(orden, 1));
        QVERIFY(!refused.success);
        QCOMPARE(refused.error, QStringLiteral("Error al cobrar la comanda."));
        QCOMPARE(env->server.countTo(kMapa), 0);
        QVERIFY(!vm->error());

        // The same arguments are sent again and meet the second queued answer, so the different
        // result comes from the answer alone.
        const CobroComandaResult charged = orvia::test::waitFor(vm->cobrarComanda(orden, 1));
        QVERIFY(charged.success);
        COMPARE_JSON(charged.venta, (Json{{"Id", 2}}));
        COMPARE_JSON(*charged.modoImpresionDte, Json("pdf_dtemite"));
        QCOMPARE(env->server.countTo(kMapa), 1);
        QVERIFY(!vm->isLoading());

        env->server.onJson("POST", "/api/mesas/liberar", Json{{"success", true}});
        QVERIFY(orvia::test::waitFor(vm->liberarMesa(1, 12)));
        // The count goes on from the charge above: one reload for that and one for freeing the
        // table.
        QCOMPARE(env->server.countTo(kMapa), 2);
        QVERIFY(!vm->isLoading());
    }

    // A failed read of the staff keeps the names already loaded, sends no changed signal and
    // leaves only a line in the log.
    void staffListKeptWhenItCannotBeRead() {
        env->server.enqueue("POST", kMozos,
                            Reply::json(Json{{"personal", Json::array({{{"id", 1}, {"name", "Luis"}}})}}));
        env->server.enqueue("POST", kMozos, Reply::json(Json{{"message", "Caído"}}, 500));
        // The capture has to exist before the requests run, or the line written by the second one
        // would be missed.
        LogCapture log;
        QSignalSpy changed(vm.get(), &MesasViewModel::changed);
        orvia::test::waitFor(vm->fetchMozos(1));
        QCOMPARE(vm->mozos().size(), 1);
        QCOMPARE(changed.count(), 1);
        orvia::test::waitFor(vm->fetchMozos(1));
        QCOMPARE(vm->mozos().size(), 1);
        // Still one signal, from the first read. The failed one changed nothing, so there is
        // nothing for a screen to redraw.
        QCOMPARE(changed.count(), 1);
        QVERIFY(log.contains("Error al cargar mozos: Caído"));
    }
};

// The coroutines and the network need an event loop, and the guiless main gives one without a
// display. The moc file follows because the test class is defined in this source file.
QTEST_GUILESS_MAIN(MesasViewModelTest)
#include "test_mesas_view_model.moc"
