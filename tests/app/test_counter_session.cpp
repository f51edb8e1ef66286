/*
 * Runs the whole app against scripted back office replies and checks what survives when the
 * session's branch or login changes. Each test registers its routes on the fixture, stores a login
 * and starts the app, waits for the restored session to load its branch, and only then changes
 * branch, logs out or syncs. Branch 20 is always the newcomer, and the handlers tell branches
 * apart by the id in the request body. Two tests hold a reply back and release it by hand, which
 * makes the moment between the change and the answer observable.
 */
#include "support/app_fixture.h"
#include "ui/counter/retail_pos_screen.h"
#include "ui/counter/top_header_bar.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/shift/turno_view_model.h"
#include "wait_for.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <qcorotask.h>

using namespace orvia;
using namespace orvia::test;

using SessionEvent = std::function<void(AppFixture&)>;
// Makes the function type known to QVariant, through which the data table stores its columns and
// QFETCH reads them back.
Q_DECLARE_METATYPE(SessionEvent)

namespace {
const QString kCatalogo = QStringLiteral("/api/refreshProductosPorSucursal");

// The smallest catalogue that can be sold from: one category with one product. It carries no
// Configuraciones, so a test that needs the module switches goes through catalogoCon().
Json catalogo() {
    return {{"categorias", Json::array({{{"Id", 1},
                                         {"categoria_nombre", "Almacén"},
                                         {"productos", Json::array({{{"producto_id", 7},
                                                                     {"producto_nombre", "Arroz"},
                                                                     {"producto_precio", 1690}}})}}})}};
}

// The catalogue of a branch with the shift switch on and the tables switch as given.
Json catalogoCon(bool mesas) {
    // The switches travel as 1 or 0 inside a one-element array, so mesas = false still sends
    // modulo_mesas, with the value 0.
    Json c = catalogo();
    c["Configuraciones"] = Json::array({{{"modulo_turnos", 1}, {"modulo_mesas", mesas ? 1 : 0}}});
    return c;
}

// Gives 0 for a body that is not an object or has no IdSucursal. The object check comes first
// because value() throws on any other JSON type. As 0 is not 20, the handlers below answer such a
// request like one from branch 10.
qint64 sucursalDe(const Request& req) {
    const Json b = req.json();
    return b.is_object() ? b.value("IdSucursal", qint64(0)) : 0;
}

// The app-side model that selectSucursal() takes, with only id and name filled.
// TerminalFixture::sucursal() is used where the back office's JSON is needed instead.
SucursalModel sucursal(qint64 id, const char* nombre) {
    SucursalModel s;
    s.id = id;
    s.nombre = QString::fromUtf8(nombre);
    return s;
}
} // namespace

// The open ticket belongs to one cashier at one branch.
class CounterSessionTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs something that happens to the session with whether it must empty the ticket.
    // The event is a function taking the fixture, so a row can script its own replies before it
    // acts.
    void cartFollowsTheSession_data() {
        QTest::addColumn<SessionEvent>("event");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("another branch") << SessionEvent([](AppFixture& f) {
            QVERIFY(orvia::test::waitFor(f.auth()->selectSucursal(sucursal(20, "Norte"))));
        }) << true;
        // Selecting a branch is not enough to empty the ticket: with id 10 chosen again, both
        // lines must stay.
        QTest::newRow("the same branch again") << SessionEvent([](AppFixture& f) {
            QVERIFY(orvia::test::waitFor(f.auth()->selectSucursal(sucursal(10, "Centro"))));
        }) << false;
        // The new list still contains branch 10, so the selection remains valid and the cart must
        // outlive the refresh.
        QTest::newRow("branch list refreshed") << SessionEvent([](AppFixture& f) {
            f.office.onJson("POST", "/api/sucursales",
                            Json::array({TerminalFixture::sucursal(10, "Centro")}));
            orvia::test::waitFor(f.auth()->loadSucursales());
        }) << false;
        QTest::newRow("logout") << SessionEvent([](AppFixture& f) {
            f.office.onJson("POST", "/api/logout", Json::object());
            orvia::test::waitFor(f.auth()->logout());
        }) << true;
        // A 401 on an ordinary request ends the session without any call to logout(). The result
        // of loadSucursales() is not checked, since the refusal is the point of the row.
        QTest::newRow("forced logout") << SessionEvent([](AppFixture& f) {
            f.office.onJson("POST", "/api/sucursales", Json{{"message", "Unauthenticated."}}, 401);
            orvia::test::waitFor(f.auth()->loadSucursales());
            QVERIFY(f.auth()->user()); // the user stays known until the next login
        }) << true;
    }
    void cartFollowsTheSession() {
        QFETCH(SessionEvent, event);
        QFETCH(bool, emptied);
        AppFixture f;
        // Routes are registered before start(), because the restored session asks for its
        // catalogue without any action by the test.
        f.office.onJson("POST", kCatalogo, catalogo());
        f.storeLogin();
        f.start();
        // isCreated() is asked first, so the selected branch is read only once the auth object
        // exists.
        QTRY_VERIFY(f.app->context().auth.isCreated() && f.auth()->selectedSucursal());
        PosViewModel* pos = &f.app->context().posViewModel();
        // The counter page loads the branch's catalogue itself once the session is restored.
        QTRY_VERIFY(!pos->isLoading() && !pos->categorias().isEmpty());
        // One line comes from the catalogue and one is typed in by hand, so a kept cart has size 2
        // and an emptied one has 0, whatever the origin of the line.
        pos->addToCart(pos->categorias().at(0).productos.at(0));
        pos->addGenericItemToCart(QStringLiteral("Bolsa"), QStringLiteral("un"), 1, 100);

        // A QVERIFY that fails inside the event leaves only the event's function; it is recorded
        // as a failure and the checks below still run.
        event(f);

        // Read directly after the event, with no polling: the catalogue route goes on answering,
        // so after a branch change a later look could find the categories filled again.
        QCOMPARE(pos->cart().size(), emptied ? 0 : 2);
        // Nothing of the previous branch's catalogue can be sold until the new one is loaded.
        QCOMPARE(pos->categorias().isEmpty(), emptied);
    }

    // Until the new branch says which shift it has, none counts as open: the checkout gate stays
    // closed and the header offers neither the old shift nor an opening.
    void shiftIsForgottenAtABranchChange() {
        AppFixture f;
        f.office.onJson("POST", kCatalogo, catalogoCon(false));
        std::function<void()> answerNorte;
        // Branch 20 has shift 30 and any other has shift 12, so the number on the badge tells
        // whose answer is shown.
        f.office.onHandler("POST", "/api/caja/turno-activo", [&](const Request& req) {
            const qint64 id = sucursalDe(req) == 20 ? 30 : 12;
            Reply r = Reply::json(
                Json{{"turno", {{"id", id}, {"IdSucursal", sucursalDe(req)}, {"estado", "abierto"}}}});
            // Instead of sending the reply, keeps the function that sends it. Branch 20's shift
            // stays unanswered until the test calls answerNorte().
            if (sucursalDe(req) == 20)
                r.hold = [&](std::function<void()> send) { answerNorte = std::move(send); };
            return r;
        });
        f.storeLogin();
        f.start();
        // The label is looked up on each poll and tested for null before its text is read, since
        // it may not exist yet.
        QTRY_VERIFY(f.find<QLabel>("shiftBadgeText") &&
                    f.find<QLabel>("shiftBadgeText")->text().contains(QStringLiteral("#12")));
        TurnoViewModel* turno = &f.app->context().turnoViewModel();
        QWidget* badge = f.find<QWidget>("shiftBadge");
        QPushButton* abrir = f.find<QPushButton>("abrirCajaButton");
        QVERIFY(badge && abrir);

        // Choosing the branch completes while the shift reply is still held, which leaves the app
        // between the two branches for the checks that follow.
        QVERIFY(orvia::test::waitFor(f.auth()->selectSucursal(sucursal(20, "Norte"))));
        QVERIFY(!turno->hasTurnoActivo());
        // Both being false is a third state, the shift not known yet. Were sinTurnoAbierto() true
        // here, the header could offer an opening for a branch that already has shift 30.
        QVERIFY(!turno->sinTurnoAbierto());
        QVERIFY(!badge->isVisibleTo(f.nav()));
        QVERIFY(!abrir->isVisibleTo(f.nav()));

        // The sender is set only when the request arrives, and calling an empty std::function
        // throws, so the test waits for it before releasing.
        QTRY_VERIFY(answerNorte);
        QVERIFY(!turno->hasTurnoActivo());
        answerNorte();
        QTRY_VERIFY(turno->hasTurnoActivo());
        QCOMPARE(turno->turno()->id, 30);
        QTRY_VERIFY(f.find<QLabel>("shiftBadgeText")->text().contains(QStringLiteral("#30")));
        QVERIFY(badge->isVisibleTo(f.nav()));
    }

    // A header sync started for one branch applies nothing of it once another branch is chosen
    // during its catalogue wait: the header shows the new branch's shift only.
    void syncOfAnotherBranchAppliesNothing() {
        AppFixture f;
        // Off during start-up, so the first catalogue load goes through and the badge can reach
        // #12. It is switched on just before the sync.
        bool holdCentro = false;
        std::function<void()> answerCentro;
        f.office.onHandler("POST", kCatalogo, [&](const Request& req) {
            Reply r = Reply::json(catalogoCon(false));
            if (holdCentro && sucursalDe(req) == 10) {
                // Holds a single request: the flag drops at once, and any later catalogue request
                // is answered immediately.
                holdCentro = false;
                r.hold = [&](std::function<void()> send) { answerCentro = std::move(send); };
            }
            return r;
        });
        f.office.onHandler("POST", "/api/caja/turno-activo", [](const Request& req) {
            const qint64 id = sucursalDe(req) == 20 ? 30 : 12;
            return Reply::json(
                Json{{"turno", {{"id", id}, {"IdSucursal", sucursalDe(req)}, {"estado", "abierto"}}}});
        });
        f.office.onJson(
            "POST", "/api/sucursales",
            Json::array({TerminalFixture::sucursal(10, "Centro"), TerminalFixture::sucursal(20, "Norte")}));
        f.storeLogin();
        f.start();
        QTRY_VERIFY(f.find<QLabel>("shiftBadgeText") &&
                    f.find<QLabel>("shiftBadgeText")->text().contains(QStringLiteral("#12")));
        auto* header = f.find<TopHeaderBar>("topHeaderBar");
        QVERIFY(header);
        holdCentro = true;
        auto* sync = f.find<QToolButton>("syncButton");
        QVERIFY(sync);
        sync->click();
        QVERIFY(header->isSyncing());
        // From here the sync is known to be waiting on branch 10's catalogue, which is the moment
        // the branch must change.
        QTRY_VERIFY(answerCentro);

        QVERIFY(orvia::test::waitFor(f.auth()->selectSucursal(sucursal(20, "Norte"))));
        QTRY_VERIFY(f.find<QLabel>("shiftBadgeText")->text().contains(QStringLiteral("#30")));
        // Counts the shift requests made so far, so the loop below looks only at those sent after
        // the release. With 3 already made, mid(3) starts at the fourth.
        const qsizetype asked = f.office.requestsTo("/api/caja/turno-activo").size();
        answerCentro();
        QTRY_VERIFY(!header->isSyncing());
        // Something that must not happen cannot be polled for; the pause gives a late request time
        // to show up.
        QTest::qWait(50);
        // Passes when nothing more was asked. What it forbids is a shift request for a branch
        // other than 20.
        for (const Request& r : f.office.requestsTo("/api/caja/turno-activo").mid(asked))
            QCOMPARE(sucursalDe(r), 20);
        TurnoViewModel* turno = &f.app->context().turnoViewModel();
        QVERIFY(turno->hasTurnoActivo());
        QCOMPARE(turno->turno()->id, 30);
        QVERIFY(f.find<QLabel>("shiftBadgeText")->text().contains(QStringLiteral("#30")));
    }

    // The tables of a branch are left when the branch chosen next has none.
    void tablesAreLeftForABranchWithoutThem() {
        AppFixture f;
        // Tables are on for every branch but 20, so only the branch change can take them away.
        f.office.onHandler("POST", kCatalogo, [](const Request& req) {
            return Reply::json(catalogoCon(sucursalDe(req) != 20));
        });
        f.office.onJson("POST", "/api/caja/turno-activo",
                        Json{{"turno", {{"id", 12}, {"IdSucursal", 10}, {"estado", "abierto"}}}});
        f.storeLogin();
        f.start();
        QTRY_VERIFY(f.find<QPushButton>("modeMesasButton") &&
                    f.find<QPushButton>("modeMesasButton")->isVisibleTo(f.nav()));
        // The test keeps this pointer over waits that run the event loop; QPointer turns null if
        // the screen is destroyed meanwhile, which the QVERIFY2 below reports.
        QPointer screen = f.find<RetailPosScreen>("counterScreen");
        QVERIFY(screen);
        f.find<QPushButton>("modeMesasButton")->click();
        QCOMPARE(screen->mode(), ModoPantalla::Mesas);

        QVERIFY(orvia::test::waitFor(f.auth()->selectSucursal(sucursal(20, "Norte"))));
        QVERIFY2(screen, "held widget screen closed while the test waited");
        // Polled, since the screen may leave the tables only after selectSucursal() has finished.
        QTRY_COMPARE(screen->mode(), ModoPantalla::Retail);
        QTRY_VERIFY(f.find<QWidget>("counterLayout")->isVisibleTo(f.nav()));
        QVERIFY(!f.find<QPushButton>("modeMesasButton")->isVisibleTo(f.nav()));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included here, after
// the class.
QTEST_MAIN(CounterSessionTest)
#include "test_counter_session.moc"
