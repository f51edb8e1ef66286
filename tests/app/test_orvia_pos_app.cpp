/*
 * Drives the whole terminal application against a fake back office and checks how it starts,
 * publishes its shared objects, logs out and closes. Each test builds its own AppFixture and
 * prepares the stored data and replies that start-up depends on before it calls start(). From then
 * on pages, requests and dialogs change in the event loop, so most checks wait for a state instead
 * of reading it once. The fixture owns the application, and objects that must outlive the
 * application's close are declared before the fixture.
 */
#include "data/services/kitchen_printer_service.h"
#include "data/services/tcp_raw_sender.h"
#include "support/app_fixture.h"
#include "support/tcp_printer_fake.h"
#include "support/test_env.h"
#include "support/ui_test_helpers.h"
#include "ui/common/fit_label.h"
#include "ui/common/theme.h"
#include "wait_for.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <qcorotask.h>

using namespace orvia;
using namespace orvia::test;

namespace {
const QString kHeartbeat = QStringLiteral("/api/dispositivos/heartbeat");
const QString kRegistrar = QStringLiteral("/api/dispositivos/registrar");

// The value repeats the text, so a test needs one string per button.
AlertButton button(const QString& text) {
    AlertButton b;
    b.text = text;
    b.value = text;
    return b;
}

// A page with nothing but an object name. The forced logout test pushes it above the counter and
// later searches for that name to see that the widget is really gone.
class ExtraPage : public QWidget {
public:
    ExtraPage() { setObjectName("extraPage"); }
};
} // namespace

class OrviaPosAppTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test, so every page is built with the theme in
    // place.
    void initTestCase() { Theme::apply(*qApp); }

    // The last row keeps the token but loses the branch name, and must end at the login page just
    // as an empty store does.
    void startUpGoesWhereTheStoredLoginSays_data() {
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("branch");
        QTest::addColumn<QString>("page");
        QTest::newRow("complete login") << true << true << "counterScreen";
        QTest::newRow("nothing stored") << false << false << "loginScreen";
        QTest::newRow("token without branch") << true << false << "loginScreen";
    }
    void startUpGoesWhereTheStoredLoginSays() {
        QFETCH(bool, token);
        QFETCH(bool, branch);
        QFETCH(QString, page);
        // The splash waits before it looks at the stored login: the page changes, and the terminal
        // registers, no sooner than its delay (timers never fire early, however busy the machine).
        // Declared before the fixture: its close still answers requests, and the lambdas below see them.
        QElapsedTimer sinceStart;
        // -1 stands for "not happened yet"; 0 could not, because it is a possible elapsed time.
        qint64 leftSplashAt = -1;
        qint64 firstRegistrationAt = -1;
        AppFixture f;
        if (token) {
            f.storeLogin();
            if (!branch) {
                // A second service on the same directory edits the store before the application
                // opens it. sync() writes the removal out at once; otherwise the application could
                // still read the old branch name.
                StorageService s(f.dir.path());
                s.preferences().remove("sucursal_nombre");
                s.preferences().sync();
            }
        }
        // Connected before start(), so the first registration cannot be missed. Later ones do not
        // overwrite the time.
        connect(&f.office, &FakeBackOffice::requestReceived, this, [&](const QString& path) {
            if (path == kRegistrar && firstRegistrationAt < 0)
                firstRegistrationAt = sinceStart.elapsed();
        });
        // The clock starts before the application does, so a measured time can only be longer than
        // the splash's own wait, and the lower bounds below hold on a slow machine too.
        sinceStart.start();
        f.start();
        // Connected after start(), so showing the splash itself is not counted; the first change
        // seen here is the one that leaves it.
        connect(f.nav(), &Navigator::currentPageChanged, this, [&] {
            if (leftSplashAt < 0)
                leftSplashAt = sinceStart.elapsed();
        });
        QCOMPARE(f.app->navigator()->windowTitle(), QStringLiteral("Orvia Pos"));
        QCOMPARE(f.pageName(), QStringLiteral("splashScreen"));

        QTRY_COMPARE(f.pageName(), page);
        QVERIFY2(leftSplashAt >= f.options.splash.checkDelayMs, qPrintable(QString::number(leftSplashAt)));
        // The value is still -1 when no registration was sent, or when it has not arrived yet, and
        // then there is no time to compare.
        if (firstRegistrationAt >= 0)
            QVERIFY(firstRegistrationAt >= f.options.splash.checkDelayMs);
        // A depth of one means the splash was replaced and does not lie beneath the new page.
        QCOMPARE(f.nav()->depth(), 1);
        if (page == QLatin1String("counterScreen")) {
            QCOMPARE(f.find<FitLabel>("headerTitle")->text(), QStringLiteral("CENTRO"));
            QVERIFY(f.find<QLabel>("headerCashier")->text().contains("Ana Cajera"));
            // The restored login registers the terminal for its branch.
            QVERIFY(f.office.waitForRequests(kRegistrar));
            COMPARE_JSON(f.office.requestsTo(kRegistrar).first().json()["sucursal_id"], Json(10));
        } else {
            QCOMPARE(f.office.countTo(kRegistrar), 0);
        }
    }

    void splashScreenshot() {
        AppFixture f;
        // A minute's delay keeps the splash up until its animation has ended, so the picture
        // cannot catch the next page.
        f.options.splash.checkDelayMs = 60000;
        f.start();
        QTest::qWait(f.options.splash.animationMs + 100); // the animation has settled
        QCOMPARE(f.pageName(), QStringLiteral("splashScreen"));
        saveScreenshot(f.nav(), "splash_screen");
    }

    void rootPublishesTheSharedObjects() {
        AppFixture f;
        f.start();
        // Addresses are compared, not values: the context must hand out the very objects the
        // application owns.
        QCOMPARE(&f.app->context().storage(), f.app->storage());
        QCOMPARE(&f.app->context().device(), f.app->device());
        QCOMPARE(&f.app->context().printer(), f.app->printer());
        QCOMPARE(&f.app->context().payments(), f.app->payments());
        QCOMPARE(&f.app->context().navigator(), f.app->navigator());
        // The view model exists once the splash asked for it, and stays the same object.
        QTRY_VERIFY(f.app->context().auth.isCreated());
        QCOMPARE(&f.app->context().authViewModel(), f.auth());
        // The UUID is made at start, before any registration.
        QTRY_VERIFY(orvia::test::waitFor(f.app->storage()->getDeviceUuid()).has_value());
    }

    // Without an address given, the terminal starts with a valid stored one and talks to it.
    void startUpUsesTheStoredServerAddress() {
        // The variable is taken away while the application starts, so that it cannot supply the
        // address in place of the stored one. Whether it was set is kept apart, because an empty
        // variable must also be put back.
        const QByteArray previous = qgetenv("ORVIA_BASE_URL");
        const bool hadPrevious = qEnvironmentVariableIsSet("ORVIA_BASE_URL");
        qunsetenv("ORVIA_BASE_URL");
        AppFixture f;
        // Stored with an extra slash at the end; the address in use is expected without it.
        orvia::test::waitFor(
            StorageService(f.dir.path()).saveCustomBaseUrl(f.office.baseUrl() + QStringLiteral("/")));
        f.options.baseUrl.reset();
        f.storeLogin();
        f.start();
        // Put back before the first check, since a failing check returns at once and would leave
        // the variable unset for the tests that follow.
        if (hadPrevious)
            qputenv("ORVIA_BASE_URL", previous);
        QCOMPARE(f.app->serverAddress().baseUrl(), f.office.baseUrl());
        QCOMPARE(&f.app->context().serverAddress(), &f.app->serverAddress());
        QVERIFY(f.office.waitForRequests(kRegistrar, 1));
    }

    void forcedLogoutClearsEveryPageAndOverlay() {
        AppFixture f;
        // A shift is open, so the counter's start-up offers no dialog and reports nothing.
        f.office.onJson("POST", "/api/caja/turno-activo",
                        Json{{"turno", {{"id", 1}, {"IdSucursal", 10}, {"estado", "abierto"}}}});
        f.storeLogin();
        f.start();
        QTRY_COMPARE(f.pageName(), QStringLiteral("counterScreen"));
        QVERIFY(f.office.waitForRequests(kHeartbeat));

        f.nav()->push(new ExtraPage);
        // Two dialogs are stacked, so the logout has to clear more than the top one.
        f.modals()->open(new AlertDialog("Confirmar", "¿Seguro?", {button("Sí")}),
                         ModalOptions::dialog(false));
        f.modals()->open(new AlertDialog("Otro", "Encima", {button("OK")}));
        QCOMPARE(f.modals()->count(), 2);

        // A 401 to a request made with the stored token is what forces the logout; loading the
        // branches is just a handy way to send one.
        f.office.onJson("POST", "/api/sucursales", Json{{"message", "Unauthenticated."}}, 401);
        orvia::test::waitFor(f.auth()->loadSucursales());

        QCOMPARE(f.nav()->depth(), 1);
        QCOMPARE(f.pageName(), QStringLiteral("loginScreen"));
        QCOMPARE(f.modals()->count(), 0);
        QTRY_VERIFY(f.snacks()->isShowing());
        QCOMPARE(f.snacks()->currentText(), OrviaPosApp::kSesionExpirada);
        QCOMPARE(f.snacks()->currentBackground(), QColor::fromRgba(0xFFFF5252));
        QCOMPARE(f.snacks()->currentDurationMs(), 4000);
        QVERIFY(!orvia::test::waitFor(f.app->storage()->getToken()));
        // The heartbeat goes on, and the view model keeps what it held.
        QVERIFY(f.app->device()->heartbeatRunning());
        // A beat may already be on its way when the count is read, so two more are asked for; the
        // second shows that the timer still runs.
        const int before = f.office.countTo(kHeartbeat);
        QVERIFY(f.office.waitForRequests(kHeartbeat, before + 2));
        QVERIFY(f.auth()->user());
        QCOMPARE(f.auth()->selectedSucursal()->id, 10);

        // The pages leave the stack at once, but their widgets may be deleted later in the event
        // loop, hence the retries.
        QTRY_VERIFY(!f.nav()->findChild<QWidget*>("extraPage"));
        QTRY_VERIFY(!f.nav()->findChild<QWidget*>("counterScreen"));
    }

    // Unlike a forced logout, the cashier's own logout stops the heartbeat and empties the view
    // model.
    void counterLogoutEndsAtALoneLoginScreen() {
        AppFixture f;
        f.storeLogin();
        f.start();
        QTRY_COMPARE(f.pageName(), QStringLiteral("counterScreen"));
        QVERIFY(f.office.waitForRequests(kHeartbeat));
        tapOn(f.nav(), f.find<QToolButton>("logoutButton"));
        QTRY_VERIFY(f.modals()->findDialog("alertDialog"));
        tapOn(f.nav(), f.modals()->findDialog("alertDialog")->findChild<QPushButton*>("logoutConfirm"));
        QTRY_COMPARE(f.pageName(), QStringLiteral("loginScreen"));
        QCOMPARE(f.nav()->depth(), 1);
        QVERIFY(!f.app->device()->heartbeatRunning());
        QVERIFY(!orvia::test::waitFor(f.app->storage()->getToken()));
        QVERIFY(!f.auth()->user());
    }

    // The terminal closing while a heartbeat's kitchen order waits on a printer that never answers:
    // the close ends it long before its own bound, and leaves nothing in flight.
    void closingEndsTheWorkInFlight() {
        // Declared before the fixture, so it is destroyed after it and the printer stays silent
        // until the application has closed.
        TcpPrinterFake unanswered(TcpPrinterFake::Mode::Unanswered);
        QVERIFY(unanswered.start());
        AppFixture f;
        // The order's item belongs to kitchen 1, and the printer for kitchen 1 in the same answer
        // points at the fake's port. One heartbeat answer is therefore enough to start a print
        // job.
        const Json order{{"venta_id", 77},
                         {"items", Json::array({Json{{"nombre", "Completo"}, {"cocina_id", 1}}})}};
        const Json printer{{"id_cocina", 1}, {"direccion_ip", "127.0.0.1"}, {"puerto", unanswered.port()}};
        f.office.onJson(
            "POST", kHeartbeat,
            Json{{"impresoras", Json::array({printer})}, {"kitchen_prints", Json::array({order})}});
        f.storeLogin();
        LogCapture log;
        f.start();
        // Ten minutes, so the connection cannot time out by itself during the test and only the
        // close can end it. The context exists only after start(), so this cannot be set earlier.
        f.app->context().kitchen().timings.connectTimeoutMs = 600000;
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(
                QStringLiteral("Conectando a impresora de cocina en 127.0.0.1:%1").arg(unanswered.port())),
            AppFixture::kSlowPeerMs);
        // Destroys the application while the job is still connecting. The log must then show that
        // the sender was stopped, and no report of work left over.
        f.app.reset();
        QVERIFY(log.contains(TcpRawSender::kStopped));
        QVERIFY(!log.contains(QStringLiteral("Trabajo aún en curso al cerrar")));
    }
};

QTEST_MAIN(OrviaPosAppTest)
#include "test_orvia_pos_app.moc"
