/*
 * Checks the login, restore, branch change, list refresh and logout of AuthViewModel without any
 * window. Each test builds a fresh TerminalFixture, scripts the office's replies, runs the view
 * model's coroutines to their end with waitFor and then compares three places that must agree: the
 * view model, the storage and the requests the office received. A login that brings a branch also
 * registers the terminal before it finishes, so the registration reply has to be scripted before
 * the login starts. Replies can be replaced midway, which lets a test log in normally and then
 * have the next step refused.
 */
#include "support/terminal_fixture.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QTest>
#include <qcorotask.h>

using namespace orvia;
using namespace orvia::test;

// Lets Json pass through addColumn and QFETCH, which keep their values in QVariant. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(orvia::Json)

namespace {
const QString kLogin = QStringLiteral("/api/login");
const QString kRegistrar = QStringLiteral("/api/dispositivos/registrar");
const QString kHeartbeat = QStringLiteral("/api/dispositivos/heartbeat");
const QString kSucursales = QStringLiteral("/api/sucursales");

// Gives ids in steps of ten: branches(3) holds 10, 20 and 30, named "Sucursal 1" to "Sucursal 3".
// The list starts as an array, so branches(0) is an empty array and not null.
Json branches(int n) {
    Json list = Json::array();
    for (int i = 1; i <= n; ++i)
        list.push_back(TerminalFixture::sucursal(10 * i, ("Sucursal " + std::to_string(i)).c_str()));
    return list;
}
} // namespace

class AuthViewModelTest : public QObject {
    Q_OBJECT
private slots:
    // A missing list, a list of the wrong type and an empty one all count as no branches, and the
    // login must succeed with each of them.
    void loginSelectsTheFirstBranchAndRegisters_data() {
        QTest::addColumn<Json>("sucursales"); // null: member missing
        QTest::addColumn<int>("count");
        QTest::newRow("none (member missing)") << Json() << 0;
        QTest::newRow("not an array") << Json("x") << 0;
        QTest::newRow("empty") << Json::array() << 0;
        QTest::newRow("one") << branches(1) << 1;
        QTest::newRow("three") << branches(3) << 3;
    }
    void loginSelectsTheFirstBranchAndRegisters() {
        QFETCH(Json, sucursales);
        QFETCH(int, count);
        TerminalFixture f;
        f.office.onJson("POST", kLogin, TerminalFixture::loginAnswer(sucursales));
        // The office will give this terminal the id 31, which has to turn up in the storage below.
        f.answerRegistration(31);

        QVERIFY(orvia::test::waitFor(f.auth->login("ana@demo.cl", "secreta")));
        QVERIFY(!f.auth->isLoading());
        QVERIFY(!f.auth->errorMessage());
        QCOMPARE(f.auth->user()->name, QStringLiteral("Ana Cajera"));
        QCOMPARE(f.auth->sucursales().size(), count);
        QCOMPARE(orvia::test::waitFor(f.storage->getToken()).value_or(QString()), QStringLiteral("tok-123"));
        QCOMPARE(orvia::test::waitFor(f.storage->getSucursales()).size(), count);
        // The key must exist even for an empty list. The size check alone could not tell a saved
        // empty list from one that was never saved.
        QVERIFY(f.storage->preferences().contains("sucursales_list"));

        const Json login = f.office.requestsTo(kLogin).first().json();
        COMPARE_JSON(login, (Json{{"email", "ana@demo.cl"}, {"password", "secreta"}}));
        // There is no token yet when the login is sent, so the request must not carry one.
        QVERIFY(f.office.requestsTo(kLogin).first().header("Authorization").isEmpty());

        // Without a branch there is nothing to register the terminal for, so the login ends with
        // neither a registration nor a heartbeat.
        if (count == 0) {
            QVERIFY(!f.auth->selectedSucursal());
            QCOMPARE(f.office.countTo(kRegistrar), 0);
            QVERIFY(!f.device->heartbeatRunning());
            QVERIFY(!orvia::test::waitFor(f.storage->getSelectedSucursalId()));
        } else {
            QCOMPARE(f.auth->selectedSucursal()->id, 10);
            QCOMPARE(orvia::test::waitFor(f.storage->getSelectedSucursalId()).value_or(0), 10);
            QCOMPARE(orvia::test::waitFor(f.storage->getSelectedSucursalNombre()).value_or(QString()),
                     QStringLiteral("Sucursal 1"));
            // Read without waiting: the registration is part of the login, so it has already been
            // answered when login() finishes.
            QCOMPARE(f.office.countTo(kRegistrar), 1);
            COMPARE_JSON(f.office.requestsTo(kRegistrar).first().json()["sucursal_id"], Json(10));
            QCOMPARE(orvia::test::waitFor(f.storage->getDeviceId()).value_or(0), 31);
            QVERIFY(f.device->heartbeatRunning());
        }
    }

    // The second login must not inherit the branch selected by the first, whether it brings no
    // branches or a different one.
    void nextLoginReplacesWhatAForcedLogoutLeft_data() {
        QTest::addColumn<Json>("sucursales");
        QTest::addColumn<qint64>("selected"); // 0: none
        QTest::newRow("cashier without branches") << Json::array() << qint64(0);
        QTest::newRow("cashier of another branch")
            << Json::array({TerminalFixture::sucursal(77, "Norte")}) << qint64(77);
    }
    void nextLoginReplacesWhatAForcedLogoutLeft() {
        QFETCH(Json, sucursales);
        QFETCH(qint64, selected);
        TerminalFixture f;
        // The queued reply serves the first login only; the standing reply set on the next line
        // answers the second.
        f.office.enqueue("POST", kLogin, Reply::json(TerminalFixture::loginAnswer(branches(2))));
        f.office.onJson("POST", kLogin, TerminalFixture::loginAnswer(sucursales));
        f.answerRegistration();
        QVERIFY(orvia::test::waitFor(f.auth->login("ana@demo.cl", "x")));
        // A forced logout clears the store but leaves the view model as it was.
        orvia::test::waitFor(f.storage->clearSession());
        // Makes sure the old selection is really still there, since otherwise the second login
        // would have nothing to replace.
        QCOMPARE(f.auth->selectedSucursal()->id, 10);

        QVERIFY(orvia::test::waitFor(f.auth->login("beto@demo.cl", "y")));
        QCOMPARE(f.auth->sucursales().size(), int(sucursales.size()));
        // With no branches the old selection has to be dropped, not kept for want of a new one.
        if (selected == 0)
            QVERIFY(!f.auth->selectedSucursal());
        else
            QCOMPARE(f.auth->selectedSucursal()->id, selected);
        // A missing id reads as 0, which is also the row's mark for no selection, so one
        // comparison covers both rows.
        QCOMPARE(orvia::test::waitFor(f.storage->getSelectedSucursalId()).value_or(0), selected);
    }

    // The rows follow the choice of the error text: the answer's "message", or its "error", or
    // else a general text with the status, as in "Error en el servidor (500)". A 200 whose body is
    // null counts as refused too and has a text of its own.
    void refusedLogin_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong password")
            << 401 << QByteArray(R"({"message":"Credenciales incorrectas"})") << "Credenciales incorrectas";
        QTest::newRow("error member")
            << 422 << QByteArray(R"({"error":"Usuario bloqueado"})") << "Usuario bloqueado";
        QTest::newRow("no text") << 500 << QByteArray("<html></html>") << "Error en el servidor (500)";
        QTest::newRow("success without a body") << 200 << QByteArray("null") << "Error al iniciar sesión.";
    }
    void refusedLogin() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        TerminalFixture f;
        f.office.on("POST", kLogin, Reply::text(body, status, "application/json"));
        QVERIFY(!orvia::test::waitFor(f.auth->login("ana@demo.cl", "mala")));
        QCOMPARE(f.auth->errorMessage().value_or(QString()), error);
        QVERIFY(!f.auth->isLoading());
        QVERIFY(!f.auth->user());
        // Nothing of a refused login may reach the storage, or the next start could take it for a
        // valid one.
        QVERIFY(!orvia::test::waitFor(f.storage->getToken()));
        QCOMPARE(f.forcedLogouts, 0); // a refused login is not a forced logout
        QCOMPARE(f.office.countTo(kRegistrar), 0);
    }

    // These answers arrive with status 200 but in the wrong shape. In the last row the token, the
    // user and the first branch are readable and only the second branch is not; even then nothing
    // may be stored.
    void unexpectedLoginAnswerStoresNothing_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not an object") << QByteArray(R"(["tok"])");
        QTest::newRow("plain text") << QByteArray("bienvenido");
        QTest::newRow("user not an object") << QByteArray(R"({"access_token":"t","user":"ana"})");
        QTest::newRow("branch not an object")
            << QByteArray(R"({"access_token":"t","user":{"id":1},"sucursales":[{"Id":1},"dos"]})");
    }
    void unexpectedLoginAnswerStoresNothing() {
        QFETCH(QByteArray, body);
        TerminalFixture f;
        // Only "bienvenido" starts with a b, so that row alone goes out as plain text. The other
        // bodies start with a bracket or a brace and are sent as JSON.
        f.office.on("POST", kLogin,
                    Reply::text(body, 200, body.startsWith('b') ? "text/plain" : "application/json"));
        QVERIFY(!orvia::test::waitFor(f.auth->login("ana@demo.cl", "x")));
        // The detail after the prefix depends on what failed, so the test asks only that the
        // prefix is there and that something follows it.
        QVERIFY2(f.auth->errorMessage() &&
                     f.auth->errorMessage()->startsWith("Error inesperado al iniciar sesión: ") &&
                     f.auth->errorMessage()->size() > AuthViewModel::kUnexpectedPrefix.size(),
                 qPrintable(f.auth->errorMessage().value_or("<none>")));
        QVERIFY(!f.auth->isLoading());
        QVERIFY(!orvia::test::waitFor(f.storage->getToken()));
        QVERIFY(!orvia::test::waitFor(f.storage->getCurrentUser()));
        // The key itself must be absent; an empty list stored under it would already be a trace of
        // the login.
        QVERIFY(!f.storage->preferences().contains("sucursales_list"));
    }

    // The login answer is good, but branch 10 cannot be registered. The whole login then counts as
    // failed, and the token, user, branches and selection must be gone from both the view model
    // and the storage.
    void refusedRegistrationUndoesTheLogin() {
        TerminalFixture f;
        f.office.onJson("POST", kLogin, TerminalFixture::loginAnswer(branches(2)));
        f.office.onJson("POST", kRegistrar, Json{{"message", "Dispositivo bloqueado"}}, 500);
        QVERIFY(!orvia::test::waitFor(f.auth->login("ana@demo.cl", "x")));
        QCOMPARE(f.auth->errorMessage().value_or(QString()), QStringLiteral("Dispositivo bloqueado"));
        QVERIFY(!orvia::test::waitFor(f.storage->getToken()));
        QVERIFY(!orvia::test::waitFor(f.storage->getCurrentUser()));
        QVERIFY(!orvia::test::waitFor(f.storage->getSelectedSucursalId()));
        QVERIFY(!f.auth->user());
        QVERIFY(!f.auth->selectedSucursal());
        QVERIFY(f.auth->sucursales().isEmpty());
        QVERIFY(!f.device->heartbeatRunning());

        // A later logout leaves the last error text in place.
        orvia::test::waitFor(f.auth->logout());
        QCOMPARE(f.auth->errorMessage().value_or(QString()), QStringLiteral("Dispositivo bloqueado"));
    }

    // A registration fails by its error answer, not by a missing id. With status 200 and no device
    // id, or no body at all, the login still completes and the heartbeat starts.
    void registrationWithoutDeviceIdLetsTheLoginGoOn_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no device id") << QByteArray(R"({"ok":true})");
        QTest::newRow("no body") << QByteArray("null");
    }
    void registrationWithoutDeviceIdLetsTheLoginGoOn() {
        QFETCH(QByteArray, answer);
        TerminalFixture f;
        f.office.onJson("POST", kLogin, TerminalFixture::loginAnswer(branches(1)));
        f.office.on("POST", kRegistrar, Reply::text(answer, 200, "application/json"));
        QVERIFY(orvia::test::waitFor(f.auth->login("ana@demo.cl", "x")));
        QCOMPARE(f.auth->selectedSucursal()->id, 10);
        QVERIFY(orvia::test::waitFor(f.storage->getToken()));
        QVERIFY(f.device->heartbeatRunning());
    }

    // Closing the terminal mid-login ends the login: no part of it stays suspended.
    void closingDuringLoginEndsIt_data() {
        // The path of the one request that stays unanswered, so the login is caught once at its
        // first step and once at its second.
        QTest::addColumn<QString>("pending");
        QTest::newRow("login") << kLogin;
        QTest::newRow("registration") << kRegistrar;
    }
    void closingDuringLoginEndsIt() {
        QFETCH(QString, pending);
        TerminalFixture f;
        f.office.onJson("POST", kLogin, TerminalFixture::loginAnswer(branches(1)));
        f.answerRegistration();
        Reply never = Reply::json(Json::object());
        // Ten minutes, far longer than the test runs, so the answer never arrives.
        never.delayMs = 600000;
        // Set last, so it replaces the normal answer for this path and leaves the other one
        // working.
        f.office.on("POST", pending, never);
        // The task is kept instead of awaited, so the objects can be destroyed while the login is
        // suspended.
        auto login = f.auth->login("ana@demo.cl", "x");
        // Once the request has reached the office, the login is known to be waiting for its
        // answer.
        QVERIFY(f.office.waitForRequests(pending));
        // The order matters: the users of the API client go first and the client last. The login
        // stays suspended through the first three and ends only when the client drops its pending
        // request, so it finishes with the view model, repository and device already gone.
        f.auth.reset();
        f.repo.reset();
        f.device.reset();
        QVERIFY(!login.isReady());
        f.api.reset();
        QVERIFY(login.isReady());
        // An interrupted login reports failure, not success.
        QVERIFY(!orvia::test::waitFor(std::move(login)));
    }

    void loginNotifiesWhileBusy() {
        TerminalFixture f;
        // The empty branch list keeps the registration out of this test, and the delay leaves the
        // login waiting on the reply for a while.
        Reply slow = Reply::json(TerminalFixture::loginAnswer(Json::array()));
        slow.delayMs = 100;
        f.office.on("POST", kLogin, slow);
        QList<bool> busy;
        QObject scope; // ends the connection before the locals it writes
        connect(f.auth.get(), &AuthViewModel::changed, &scope, [&] { busy << f.auth->isLoading(); });
        QVERIFY(orvia::test::waitFor(f.auth->login("a@b.cl", "x")));
        // Only the ends of the list are checked: the first notice must already say busy and the
        // last one idle. Other changes may be announced in between.
        QCOMPARE(busy.first(), true);
        QCOMPARE(busy.last(), false);
    }

    // Restoring needs a token that is not empty, a branch id and a branch name; each later row
    // takes one of them away. The empty string stands for an empty token that was saved, the null
    // string for none saved at all.
    void restoreStoredLogin_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("withId");
        QTest::addColumn<bool>("withName");
        QTest::addColumn<bool>("restored");
        QTest::newRow("complete") << "tok" << true << true << true;
        QTest::newRow("no branch name") << "tok" << true << false << false;
        QTest::newRow("no branch id") << "tok" << false << true << false;
        QTest::newRow("empty token") << "" << true << true << false;
        QTest::newRow("no token") << QString() << true << true << false;
    }
    void restoreStoredLogin() {
        QFETCH(QString, token);
        QFETCH(bool, withId);
        QFETCH(bool, withName);
        QFETCH(bool, restored);
        TerminalFixture f;
        f.answerRegistration();
        // Tests for null and not for empty, so that the empty token of the fourth row does get
        // stored.
        if (!token.isNull())
            orvia::test::waitFor(f.storage->saveToken(token));
        UserModel u;
        u.id = 4;
        u.name = QStringLiteral("Beto");
        orvia::test::waitFor(f.storage->saveCurrentUser(u));
        // The stored list holds the full branch with its address, which makes it visible below
        // that the restored selection is not filled in from the list.
        orvia::test::waitFor(f.storage->saveSucursales(
            {SucursalModel::fromJson(TerminalFixture::sucursal(7, "Centro", "Calle 1"))}));
        // Written straight to the preferences, because the rows need the id and the name to be
        // present independently of each other.
        if (withId)
            f.storage->preferences().setValue("sucursal_id", 7);
        if (withName)
            f.storage->preferences().setValue("sucursal_nombre", "Centro");
        f.storage->preferences().sync();

        QCOMPARE(orvia::test::waitFor(f.auth->checkExistingToken()), restored);
        if (restored) {
            // Only id and name: the rest waits for a new selection.
            QCOMPARE(f.auth->selectedSucursal()->id, 7);
            QCOMPARE(f.auth->selectedSucursal()->nombre, QStringLiteral("Centro"));
            QCOMPARE(f.auth->selectedSucursal()->idCliente, 0);
            QVERIFY(!f.auth->selectedSucursal()->direccion);
            // Waited for, as the restore may report its result before the registration reaches the
            // office.
            QVERIFY(f.office.waitForRequests(kRegistrar));
            COMPARE_JSON(f.office.requestsTo(kRegistrar).first().json()["sucursal_id"], Json(7));
        } else {
            QVERIFY(!f.auth->selectedSucursal());
            // Gives a stray registration time to arrive; without the pause the zero count would
            // prove little.
            QTest::qWait(20);
            QCOMPARE(f.office.countTo(kRegistrar), 0);
        }
        // The user and the list depend on the token alone. In the "no branch name" row the restore
        // fails, yet both are loaded.
        const bool userLoaded = !token.isEmpty();
        QCOMPARE(bool(f.auth->user()), userLoaded);
        QCOMPARE(f.auth->sucursales().size(), userLoaded ? 1 : 0);
    }

    void refusedBranchChangeKeepsTheOldBranchEverywhere() {
        TerminalFixture f;
        f.office.onJson("POST", kLogin, TerminalFixture::loginAnswer(branches(3)));
        f.answerRegistration();
        f.answerHeartbeat();
        QVERIFY(orvia::test::waitFor(f.auth->login("ana@demo.cl", "x")));

        // Replaced only after the login, so branch 10 is registered normally and just the change
        // is refused.
        f.office.onJson("POST", kRegistrar, Json{{"message", "Sucursal sin licencia"}}, 403);
        // Index 2 is the branch with id 30.
        const SucursalModel third = f.auth->sucursales().at(2);
        QVERIFY(!orvia::test::waitFor(f.auth->selectSucursal(third)));
        QCOMPARE(f.auth->errorMessage().value_or(QString()), QStringLiteral("Sucursal sin licencia"));
        QCOMPARE(f.auth->selectedSucursal()->id, 10);
        QCOMPARE(orvia::test::waitFor(f.storage->getSelectedSucursalId()).value_or(0), 10);
        // Shows that the change was really asked of the office and not dropped beforehand.
        COMPARE_JSON(f.office.requestsTo(kRegistrar).last().json()["sucursal_id"], Json(30));

        // The heartbeat reports the branch that stayed, not the refused one. A beat that set out while
        // the change was being asked may still name the refused branch; every later one names the old.
        const auto reportsOldBranch = [&f] {
            const auto beats = f.office.requestsTo(kHeartbeat);
            return !beats.isEmpty() && beats.last().json()["sucursal_id"] == Json(10);
        };
        // Waits until a beat names branch 10 again, which steps over one that may have left during
        // the change.
        QTRY_VERIFY_WITH_TIMEOUT(reportsOldBranch(), 60000);
        // Two further beats must still name the old branch, so the first match was not an old beat
        // seen by chance.
        const int seen = f.office.countTo(kHeartbeat);
        QVERIFY(f.office.waitForRequests(kHeartbeat, seen + 2));
        QVERIFY(reportsOldBranch());
    }

    // Both answers have status 200; the second lacks the device id. Neither carries an error, so
    // the change from branch 10 to branch 20 must go through.
    void branchChangeGoesOnUnlessRefusedWithAText_data() {
        QTest::addColumn<Json>("answer");
        QTest::newRow("confirmed") << Json{{"device", {{"id", 3}}}};
        QTest::newRow("no device id") << Json{{"ok", true}};
    }
    void branchChangeGoesOnUnlessRefusedWithAText() {
        QFETCH(Json, answer);
        TerminalFixture f;
        f.office.onJson("POST", kLogin, TerminalFixture::loginAnswer(branches(2)));
        f.answerRegistration();
        f.answerHeartbeat();
        QVERIFY(orvia::test::waitFor(f.auth->login("ana@demo.cl", "x")));
        f.office.onJson("POST", kRegistrar, answer);
        QVERIFY(orvia::test::waitFor(f.auth->selectSucursal(f.auth->sucursales().at(1))));
        QCOMPARE(f.auth->selectedSucursal()->id, 20);
        QCOMPARE(orvia::test::waitFor(f.storage->getSelectedSucursalNombre()).value_or(QString()),
                 QStringLiteral("Sucursal 2"));
        // The first of the two beats may have set out before the change, so only the last one is
        // compared.
        const int before = f.office.countTo(kHeartbeat);
        QVERIFY(f.office.waitForRequests(kHeartbeat, before + 2));
        COMPARE_JSON(f.office.requestsTo(kHeartbeat).last().json()["sucursal_id"], Json(20));
    }

    // Only a readable list with at least one branch replaces the old one. An empty list, no list,
    // a server error or elements that are not objects leave both branches and the user's name as
    // the login set them.
    void branchListRefresh_data() {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("userName");
        const Json two = branches(2);
        // The new list no longer holds branch 10, yet the selection checked at the end must stay
        // on it.
        QTest::newRow("new list and user") << Json{{"user", {{"id", 5}, {"name", "Ana Renombrada"}}},
                                                   {"sucursales", {TerminalFixture::sucursal(99, "Norte")}}}
                                           << 200 << QStringList{"Norte"} << "Ana Renombrada";
        QTest::newRow("empty list keeps") << Json{{"sucursales", Json::array()}} << 200
                                          << QStringList{"Sucursal 1", "Sucursal 2"} << "Ana Cajera";
        QTest::newRow("no list keeps")
            << Json{{"otra", 1}} << 200 << QStringList{"Sucursal 1", "Sucursal 2"} << "Ana Cajera";
        QTest::newRow("server error keeps")
            << Json{{"message", "caído"}} << 500 << QStringList{"Sucursal 1", "Sucursal 2"} << "Ana Cajera";
        QTest::newRow("bad element ignored")
            << Json{{"sucursales", {1, 2}}} << 200 << QStringList{"Sucursal 1", "Sucursal 2"} << "Ana Cajera";
    }
    void branchListRefresh() {
        QFETCH(Json, answer);
        QFETCH(int, status);
        QFETCH(QStringList, names);
        QFETCH(QString, userName);
        TerminalFixture f;
        f.office.onJson("POST", kLogin, TerminalFixture::loginAnswer(branches(2)));
        f.answerRegistration();
        QVERIFY(orvia::test::waitFor(f.auth->login("ana@demo.cl", "x")));
        f.office.onJson("POST", kSucursales, answer, status);

        orvia::test::waitFor(f.auth->loadSucursales());
        QStringList got;
        // The names are collected in order, once from the view model and once from the storage, so
        // a refresh that updates only one of them fails.
        for (const auto& s : f.auth->sucursales())
            got << s.nombre;
        QCOMPARE(got, names);
        QStringList stored;
        for (const auto& s : orvia::test::waitFor(f.storage->getSucursales()))
            stored << s.nombre;
        QCOMPARE(stored, names);
        QCOMPARE(f.auth->user()->name, userName);
        QCOMPARE(f.auth->selectedSucursal()->id, 10); // a refresh never changes the selection
        // The refresh, unlike the login, must carry the token that the login answer brought.
        QCOMPARE(f.office.requestsTo(kSucursales).first().header("Authorization"),
                 QByteArray("Bearer tok-123"));
    }

    void logoutStopsTheHeartbeatAndClearsTheLogin() {
        TerminalFixture f;
        f.office.onJson("POST", kLogin, TerminalFixture::loginAnswer(branches(1)));
        // Called without an id, this registers the terminal as device 9, the number still expected
        // after the logout.
        f.answerRegistration();
        f.answerHeartbeat();
        QVERIFY(orvia::test::waitFor(f.auth->login("ana@demo.cl", "x")));
        // A beat has to be seen first, so that the logout stops a heartbeat that was really
        // running.
        QVERIFY(f.office.waitForRequests(kHeartbeat));
        orvia::test::waitFor(f.auth->logout());
        QVERIFY(!f.device->heartbeatRunning());
        QVERIFY(!f.auth->user());
        QVERIFY(!f.auth->selectedSucursal());
        QVERIFY(!orvia::test::waitFor(f.storage->getToken()));
        // The terminal's identity survives.
        QCOMPARE(orvia::test::waitFor(f.storage->getDeviceId()).value_or(0), 9);
    }
};

// Runs with a core application and no display, which is enough because nothing here creates a
// widget.
QTEST_GUILESS_MAIN(AuthViewModelTest)
#include "test_auth_view_model.moc"
