// The settings panel's controller against FakeBackOffice, loopback printers and a USB device list
// given through the platform's USB seam.

#include "core/config/app_config.h"
#include "data/repositories/catalog_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/services/kitchen_printer_service.h"
#include "data/services/printer_service.h"
#include "escpos_reader.h"
#include "support/fake_platform.h"
#include "support/tcp_printer_fake.h"
#include "support/terminal_fixture.h"
#include "ui/common/theme.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/settings/app_settings_controller.h"
#include "wait_for.h"

#include <QCoroTask>
#include <QSettings>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

namespace {

// The tests count requests to this path to learn whether a save registered the terminal, because a
// new name and a branch change both post here.
const QString kRegistrar = QStringLiteral("/api/dispositivos/registrar");
const QString kSucursales = QStringLiteral("/api/sucursales");

// The back office, storage and login come from TerminalFixture; this adds the printer, kitchen and
// view model objects the panel needs, and the panel's controller. A test prepares storage and
// fakes first, then calls openLoaded(), edits the fields through the returned reference, and calls
// save(). The order matters because the controller reads stored values and scans devices while it
// loads.
struct Settings : TerminalFixture {
    // Shared with the PrinterService built in the constructor, so a test can still plug in devices
    // or install printers through these pointers afterwards, as long as it does so before the
    // panel opens and scans.
    std::shared_ptr<FakeSpooler> spooler = std::make_shared<FakeSpooler>();
    std::shared_ptr<FakeUsbPort> usb = std::make_shared<FakeUsbPort>();
    std::unique_ptr<PrinterService> printer;
    std::unique_ptr<CatalogRepository> catalogRepo;
    std::unique_ptr<PosRepository> posRepo;
    std::unique_ptr<PosViewModel> pos;
    std::shared_ptr<KitchenPrinterService> kitchen = std::make_shared<KitchenPrinterService>();
    std::unique_ptr<AppSettingsController> c;
    // Counts the calls of the refresh callback. A finished save makes exactly one, even when
    // nothing was changed; a refused or failed save makes none.
    int refreshes = 0;
    // The branch that was selected at the moment the refresh callback ran, not at the end of the
    // test. It is empty both before any refresh and when no branch was selected, so read it
    // together with the refresh count.
    std::optional<qint64> branchAtRefresh;
    int registrationsAtRefresh = -1;

    Settings() {
        printer =
            std::make_unique<PrinterService>(storage.get(), usb, std::make_shared<FakePdfPrinter>(), spooler);
        // Only the settle time is named here; the other timings take the defaults of their type.
        printer->setTimings({.settleMs = 0});
        catalogRepo = std::make_unique<CatalogRepository>(api.get());
        posRepo = std::make_unique<PosRepository>(api.get());
        pos = std::make_unique<PosViewModel>(catalogRepo.get(), posRepo.get(), storage.get(), device.get(),
                                             &address);
        kitchen->timings.settleMs = 0;
        // Default answers, in place before a test does anything. A test that needs another one
        // installs it later: onJson and onHandler replace the answer for the path, while enqueue
        // supplies a single reply, after which the default applies again.
        answerRegistration(9);
        answerHeartbeat();
        answerBranches();
    }
    // The controller holds raw pointers to the services, and its callback captures this fixture,
    // so it goes first, while all the members and the base are still alive.
    ~Settings() { c.reset(); }

    void answerBranches() {
        // The order of the two branches is part of the tests: 10 is the one chosen when nothing is
        // selected, and at(1) picks 20 as the branch to change to.
        office.onJson("POST", kSucursales,
                      Json{{"sucursales", Json::array({sucursal(10, "Centro", "Av. Central 100"),
                                                       sucursal(20, "Norte")})}});
    }

    // A stored login at branch 10 ("Centro"), restored into the view model.
    void loggedIn() {
        // Token, user and branch have to be in storage before checkExistingToken() runs, since the
        // login is restored from there.
        orvia::test::waitFor(storage->saveToken(QStringLiteral("tok")));
        UserModel u;
        u.id = 5;
        u.name = QStringLiteral("Ana Cajera");
        orvia::test::waitFor(storage->saveCurrentUser(u));
        orvia::test::waitFor(storage->saveSelectedSucursal(10, QStringLiteral("Centro")));
        // A QVERIFY that fails in a helper returns from the helper only. The failure is recorded,
        // but the calling test goes on with a half prepared login, so the first failure in the log
        // is the one to look at.
        QVERIFY(orvia::test::waitFor(auth->checkExistingToken()));
        // Restoring the login sends a registration on its own. Tests take the number of
        // registrations as a baseline before they save; without this wait, a late one would be
        // counted as if the save had sent it.
        QVERIFY(office.waitForRequests(kRegistrar));
        // The registration stores the device and the name it sent once its answer is in.
        QVERIFY(QTest::qWaitFor([this] { return orvia::test::waitFor(storage->getDeviceId()).has_value(); },
                                20000));
    }

    // The name the terminal keeps: none when empty (not even the one the registration stored).
    void storeDeviceNombre(const QString& name) {
        // Call this after loggedIn(), whose registration stores a name of its own, and before
        // openLoaded(), which reads the stored name into the panel.
        prefs().remove(QStringLiteral("device_nombre"));
        if (!name.isEmpty())
            orvia::test::waitFor(storage->saveDeviceNombre(name));
    }

    // Creates the controller without loading anything. A second call destroys the previous
    // controller, so references returned earlier must not be used after it.
    AppSettingsController& open() {
        AppSettingsController::Services s{.storage = storage.get(),
                                          .device = device.get(),
                                          .printer = printer.get(),
                                          .auth = auth.get(),
                                          .pos = pos.get(),
                                          .kitchen = kitchen.get(),
                                          .serverAddress = &address};
        // Runs inside the controller's save and notes the state as it is at that moment. That is
        // how a test can tell that the branch change was already complete when the refresh came,
        // rather than merely complete by the end.
        c = std::make_unique<AppSettingsController>(s, [this] {
            ++refreshes;
            // The explicit optional is needed because a plain qint64 and std::nullopt have no
            // common type for the conditional operator.
            branchAtRefresh =
                auth->selectedSucursal() ? std::optional<qint64>(auth->selectedSucursal()->id) : std::nullopt;
            registrationsAtRefresh = office.countTo(kRegistrar);
        });
        return *c;
    }

    // Opens the panel and waits for its load, the branch reload and the USB scan.
    AppSettingsController& openLoaded() {
        // The branch reload and the USB scan may still be running when loadInitialData() is done,
        // so their two flags are polled as well. Without that, a test could edit a field or read
        // the device list before the scan has made its own choice.
        AppSettingsController& s = open();
        orvia::test::waitFor(s.loadInitialData());
        // Running out of the five seconds is not reported here; the test then continues with
        // whatever has been loaded, and its own comparisons have to catch it.
        [[maybe_unused]] const bool settled = QTest::qWaitFor(
            [&] { return !s.sucursal().isLoadingSucursales() && !s.impresora().isScanningUsb(); }, 5000);
        return s;
    }

    // Runs the whole save to its end and needs a controller from open() first. Tests that look at
    // a save in progress call guardarTodo() themselves and keep the task.
    AppSettingsController::SaveOutcome save() { return orvia::test::waitFor(c->guardarTodo()); }
    QSettings& prefs() { return storage->preferences(); }
};

using Kind = AppSettingsController::SaveOutcome::Kind;

} // namespace

// Registers the types with Qt's meta-type system, which test data columns go through;
// drawerPulse_data has a column of type Mode. The macro has to stand at global scope, hence after
// the unnamed namespace is closed.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(orvia::test::TcpPrinterFake::Mode)

class AppSettingsControllerTest : public QObject {
    Q_OBJECT
private slots:
    // ---- Opening -------------------------------------------------------------------------------

    void nameAtOpening_data() {
        // Qt Test calls a slot ending in _data first and then runs the slot of the same name once
        // per row. Here a stored name wins over everything; without one the host name is proposed
        // as "POS (host)", unless it is empty or exactly "localhost", which both give "Caja POS".
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("shown");
        QTest::newRow("stored name kept") << "Caja 2"
                                          << "CAJA-01"
                                          << "Caja 2";
        QTest::newRow("host name proposed") << ""
                                            << "CAJA-01"
                                            << "POS (CAJA-01)";
        QTest::newRow("localhost") << ""
                                   << "localhost"
                                   << "Caja POS";
        QTest::newRow("no host name") << ""
                                      << ""
                                      << "Caja POS";
        // The comparison with "localhost" respects case, so the upper case spelling counts as an
        // ordinary host name and is proposed.
        QTest::newRow("exact comparison") << ""
                                          << "LOCALHOST"
                                          << "POS (LOCALHOST)";
    }
    void nameAtOpening() {
        QFETCH(QString, stored);
        QFETCH(QString, host);
        QFETCH(QString, shown);
        Settings f;
        f.loggedIn();
        f.storeDeviceNombre(stored);
        // Has to be replaced before the panel opens, because the proposed name is made during the
        // load.
        f.device->hostNameProvider = [host] { return host; };
        AppSettingsController& s = f.openLoaded();
        QCOMPARE(s.dispositivo().deviceNombre, shown);
        // A proposed name is only shown. With nothing stored, the saved name stays empty after
        // opening, and this difference is what makes the next save store and register the
        // proposal.
        QCOMPARE(s.dispositivo().savedDeviceNombre(), stored);
        QVERIFY(!s.dispositivo().deviceUuid().isEmpty());
        // Four columns is what the panel shows when no grid setting has been stored.
        QCOMPARE(s.grilla().gridColumns(), 4);
    }

    void firstBranchChosenWhenNoneSelected() {
        // There is no loggedIn() here, so no branch is stored and the panel has to fall back to
        // the first entry of the list it loads, which is 10.
        Settings f;
        AppSettingsController& s = f.openLoaded();
        QVERIFY(s.sucursal().selectedSucursal());
        QCOMPARE(s.sucursal().selectedSucursal()->id, qint64(10));
        QCOMPARE(s.sucursal().sucursales().size(), 2);
    }

    // ---- The save ------------------------------------------------------------------------------

    // Name and its registration, printer, grid, server, then the branch change, and only after it the
    // refresh: each step sees the ones before it done.
    void saveRunsItsStepsInOrder() {
        Settings f;
        f.loggedIn();
        FakeBackOffice other; // the server the panel points the terminal at
        other.onJson("POST", kRegistrar, Json{{"device", {{"id", 31}}}});
        other.onJson("POST", "/api/dispositivos/heartbeat", Json::object());
        struct Seen {
            QString nombre;
            QVariant port;
            QVariant grid;
        };
        // One list for both servers, so that its order is the order of the registrations across
        // the two: index 0 is the one for the name, index 1 the one for the branch change.
        QList<Seen> seen;
        // Reads the preferences while the request is being answered. Each entry therefore shows
        // what had been stored by then, which a look at the preferences after the save could not
        // tell.
        auto record = [&](const Request& r) {
            seen << Seen{QString::fromStdString(r.json().value("nombre", std::string())),
                         f.prefs().value(QStringLiteral("printer_port")),
                         f.prefs().value(QStringLiteral("grid_columns"))};
            return Reply::json(Json{{"device", {{"id", 31}}}});
        };
        // Takes over from the fixed answers on this path for both servers. It is installed before
        // the panel opens, but after loggedIn(), so the registration of the login itself is not in
        // the list.
        f.office.onHandler("POST", kRegistrar, record);
        other.onHandler("POST", kRegistrar, record);

        AppSettingsController& s = f.openLoaded();
        // The login has already registered once, so the test compares with this count and not with
        // zero.
        const int before = f.office.countTo(kRegistrar);
        // The blanks around the name, the address, the port and the server are deliberate: the
        // checks below expect each value without them.
        s.dispositivo().deviceNombre = QStringLiteral("  Caja Norte 1 ");
        s.impresora().setConnectionType(QStringLiteral("network"));
        s.impresora().printerIp = QStringLiteral(" 127.0.0.1 ");
        s.impresora().printerPort = QStringLiteral("9101 ");
        s.grilla().setGridColumns(5);
        s.servidor().baseUrl = QStringLiteral(" ") + other.baseUrl() + QStringLiteral(" ");
        // Branch 20, while the login is at 10, so this save includes a branch change and with it a
        // second registration.
        s.sucursal().setSelectedSucursal(f.auth->sucursales().at(1));

        const auto outcome = f.save();
        QCOMPARE(outcome.kind, Kind::Saved);
        QVERIFY(outcome.notice);
        QCOMPARE(outcome.notice->text, AppSettingsController::kGuardado);
        QCOMPARE(outcome.notice->background, Theme::Green);

        // The name's registration went first, to the old server, before the printer was stored.
        QCOMPARE(f.office.countTo(kRegistrar), before + 1);
        // The last request to the old server is the one for the name. It arrived there because the
        // server address is switched only after this step.
        const auto first = f.office.requestsTo(kRegistrar).last().json();
        COMPARE_JSON(first["nombre"], Json("Caja Norte 1"));
        QCOMPARE(f.prefs().value(QStringLiteral("device_nombre")).toString(), QStringLiteral("Caja Norte 1"));
        // The branch change went to the new server, with printer and grid already stored.
        QCOMPARE(other.countTo(kRegistrar), 1);
        COMPARE_JSON(other.requestsTo(kRegistrar).first().json()["sucursal_id"], Json(20));
        QCOMPARE(seen.size(), 2);
        // When the name was registered the grid had not been stored yet: either the key was
        // missing or it held something other than the 5 typed here.
        QVERIFY(!seen[0].grid.isValid() || seen[0].grid.toInt() != 5);
        // The typed "9101 " was already stored as 9101 when the branch change reached the new
        // server, so the printer step lies between the two registrations.
        QCOMPARE(seen[1].port.toInt(), 9101);
        QCOMPARE(seen[1].grid.toInt(), 5);
        QCOMPARE(f.address.baseUrl(), other.baseUrl());
        QCOMPARE(f.prefs().value(QStringLiteral("custom_base_url")).toString(), other.baseUrl());
        // The refresh came once, after the branch change had finished.
        QCOMPARE(f.refreshes, 1);
        QCOMPARE(f.branchAtRefresh, std::optional<qint64>(20));
        QCOMPARE(f.printer->config().ip, QStringLiteral("127.0.0.1"));
        QCOMPARE(f.printer->config().port, 9101);
        QCOMPARE(f.printer->config().connectionType, QStringLiteral("network"));
        QVERIFY(!s.isSaving());
        // The terminal's address now points at the second back office, which is declared after the
        // fixture and so destroyed before it. The heartbeat is stopped while both still exist, so
        // that it does not go on calling a server that is gone.
        f.device->stopHeartbeat();
    }

    // An empty "typed" means that the field is left as the panel opened it, not that it is
    // cleared. The blank row uses spaces for that case: a blank name is neither stored nor
    // registered, and the save still succeeds.
    void saveSkipsWhatDidNotChange_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("registers");
        QTest::newRow("unchanged name") << "Caja 1"
                                        << "Caja 1" << false;
        QTest::newRow("blank name") << "Caja 1"
                                    << "   " << false;
        // Nothing is stored, so the name on screen is the proposal. It differs from the empty
        // stored name, and the save registers it although the user typed nothing.
        QTest::newRow("proposed name is stored") << ""
                                                 << "" << true;
        QTest::newRow("new name") << "Caja 1"
                                  << "Caja 9" << true;
    }
    void saveSkipsWhatDidNotChange() {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, registers);
        Settings f;
        f.loggedIn();
        f.storeDeviceNombre(stored);
        AppSettingsController& s = f.openLoaded();
        if (!typed.isEmpty())
            s.dispositivo().deviceNombre = typed;
        // Taken from the field and not from the row, since in the row without a typed name the
        // text depends on the host name of the machine running the test.
        const QString expected = s.dispositivo().deviceNombre.trimmed();
        const int before = f.office.countTo(kRegistrar);
        const QString url = f.address.baseUrl();
        QCOMPARE(f.save().kind, Kind::Saved);
        // The branch stays: no branch change, and the address is not stored.
        QCOMPARE(f.office.countTo(kRegistrar), before + (registers ? 1 : 0));
        if (registers)
            COMPARE_JSON(f.office.requestsTo(kRegistrar).last().json()["nombre"],
                         Json(expected.toStdString()));
        QCOMPARE(f.address.baseUrl(), url);
        // An unchanged server address is not written as a custom one, so the key stays absent.
        QVERIFY(!f.prefs().contains(QStringLiteral("custom_base_url")));
        // The refresh belongs to every completed save, also to one in which no value differed.
        QCOMPARE(f.refreshes, 1);
    }

    void failedBranchChangeKeepsThePanel() {
        Settings f;
        f.loggedIn();
        // With this name stored, the field holds the same text and the save skips the registration
        // for the name. The only registration left is the one for the branch change, so that is
        // the request which gets the refusal queued below.
        orvia::test::waitFor(f.storage->saveDeviceNombre(QStringLiteral("Caja 1")));
        AppSettingsController& s = f.openLoaded();
        s.grilla().setGridColumns(3);
        s.sucursal().setSelectedSucursal(f.auth->sucursales().at(1));
        // A single reply. The next registration gets the default answer again, which is what lets
        // the second save succeed.
        f.office.enqueue("POST", kRegistrar,
                         Reply::json(Json{{"message", "Sucursal sin licencia POS"}}, 403));

        const auto failed = f.save();
        QCOMPARE(failed.kind, Kind::Failed);
        QCOMPARE(failed.message, QStringLiteral("Sucursal sin licencia POS"));
        // The outcome names the tab that holds the cause, here the branch tab, and carries the
        // server's own message instead of a notice.
        QCOMPARE(failed.tab, int(AppSettingsController::TabSucursal));
        QVERIFY(!failed.notice);
        QCOMPARE(s.saveError(), std::optional<QString>(QStringLiteral("Sucursal sin licencia POS")));
        QVERIFY(!s.isSaving());
        QCOMPARE(f.refreshes, 0);
        // A refused change leaves the login at the old branch, while the panel keeps the new one
        // chosen; the second save below needs no new choice.
        QCOMPARE(f.auth->selectedSucursal()->id, qint64(10));
        // What came before the branch is in place.
        QCOMPARE(f.prefs().value(QStringLiteral("grid_columns")).toInt(), 3);

        // Once the server accepts, the same save completes and refreshes the new branch.
        const auto saved = f.save();
        QCOMPARE(saved.kind, Kind::Saved);
        // A successful save also clears the error that the failed one left behind.
        QVERIFY(!s.saveError());
        QCOMPARE(f.refreshes, 1);
        QCOMPARE(f.branchAtRefresh, std::optional<qint64>(20));
    }

    void portChecks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("saved"); // 0: refused
        // Blank text and text that is no number at all fall back to 9100. Text that is a number
        // but not a usable port is refused instead, as the rows further down show.
        QTest::newRow("blank") << "" << 9100;
        QTest::newRow("letters") << "abc" << 9100;
        QTest::newRow("trailing blank") << "9101 " << 9101;
        // The two ends of the accepted range, 1 and 65535; the rows after them step just outside
        // on either side with 0 and 65536.
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "65535" << 65535;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("above the range") << "65536" << 0;
        // 74636 is 65536 + 9100. Cut down to 16 bits it would become 9100, a valid port, so the
        // range has to be checked before the value is narrowed.
        QTest::newRow("would wrap to 9100") << "74636" << 0;
        QTest::newRow("negative") << "-9100" << 0;
        // A number, but not a whole one: it is refused rather than shortened to 9100 or treated
        // like letters.
        QTest::newRow("a decimal point") << "9100.5" << 0;
        QTest::newRow("an exponent") << "1e20" << 0;
        // Thirty digits do not fit a 64-bit integer, which holds 19 at most. A conversion that
        // fails by overflow must still count as out of range and not as text without a number.
        QTest::newRow("endless digits") << QString(30, u'9') << 0;
    }
    void portChecks() {
        QFETCH(QString, typed);
        QFETCH(int, saved);
        Settings f;
        f.loggedIn();
        AppSettingsController& s = f.openLoaded();
        // Name and grid are changed along with the port so that a refused save has something it
        // could have written; the checks at the end look for exactly these two values.
        s.dispositivo().deviceNombre = QStringLiteral("Caja Nueva");
        s.grilla().setGridColumns(5);
        s.impresora().printerPort = typed;
        const int before = f.office.countTo(kRegistrar);
        const auto outcome = f.save();
        // Zero marks a row that must be refused; it is not a port that could be saved.
        if (saved) {
            QCOMPARE(outcome.kind, Kind::Saved);
            QCOMPARE(f.printer->config().port, saved);
            QCOMPARE(f.prefs().value(QStringLiteral("printer_port")).toInt(), saved);
            return;
        }
        // The name is the first step of a save and the printer a later one, yet a bad port leaves
        // even the name unsent. The port is therefore checked before any step runs, and this order
        // must stay, or a refused save would be half done.
        QCOMPARE(outcome.kind, Kind::Refused);
        QCOMPARE(outcome.message, AppSettingsController::kPuertoFueraDeRango);
        QCOMPARE(outcome.tab, int(AppSettingsController::TabImpresora));
        // Nothing was written or sent.
        QVERIFY(!f.prefs().contains(QStringLiteral("printer_port")));
        QVERIFY(!f.prefs().contains(QStringLiteral("grid_columns")));
        QVERIFY(f.prefs().value(QStringLiteral("device_nombre")).toString() != QStringLiteral("Caja Nueva"));
        QCOMPARE(f.office.countTo(kRegistrar), before);
        QCOMPARE(f.refreshes, 0);
        QVERIFY(!s.isSaving());
    }

    void serverAddressChecks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no scheme") << "192.168.1.10/api" << false;
        QTest::newRow("other scheme") << "ftp://192.168.1.10" << false;
        // The port of the second back office is known only at run time, so the row leaves the text
        // empty and the test fills in the address.
        QTest::newRow("http") << "" << true; // the other back office's address
    }
    void serverAddressChecks() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        Settings f;
        FakeBackOffice other;
        other.onJson("POST", kRegistrar, Json{{"device", {{"id", 31}}}});
        other.onJson("POST", "/api/dispositivos/heartbeat", Json::object());
        if (typed.isEmpty())
            typed = other.baseUrl();
        AppSettingsController& s = f.openLoaded();
        const QString before = f.address.baseUrl();
        s.servidor().baseUrl = typed;
        const auto outcome = f.save();
        QCOMPARE(outcome.kind, accepted ? Kind::Saved : Kind::Refused);
        // An accepted address is in use exactly as typed; after a refusal the earlier one remains
        // in use, and below that the custom address key is not written either.
        QCOMPARE(f.address.baseUrl(), accepted ? typed : before);
        QCOMPARE(f.prefs().contains(QStringLiteral("custom_base_url")), accepted);
        if (!accepted)
            QCOMPARE(outcome.tab, int(AppSettingsController::TabServidor));
        // As in the ordering test, the second back office is destroyed before the fixture, so the
        // heartbeat must not outlive it.
        f.device->stopHeartbeat();
    }

    void secondPressWhileSavingIsIgnored() {
        Settings f;
        f.loggedIn();
        AppSettingsController& s = f.openLoaded();
        s.sucursal().setSelectedSucursal(f.auth->sucursales().at(1));
        // The task starts running at the call and returns when it first has to wait. That is why
        // isSaving() is already true on the next line, before any event has been processed.
        auto first = s.guardarTodo(); // waits for the branch change's registration
        QVERIFY(s.isSaving());
        // The second press is answered at once as ignored and leaves the first run alone, which
        // then completes with a single refresh.
        QCOMPARE(orvia::test::waitFor(s.guardarTodo()).kind, Kind::Ignored);
        // The task cannot be copied, so it is moved into the wait.
        QCOMPARE(orvia::test::waitFor(std::move(first)).kind, Kind::Saved);
        QCOMPARE(f.refreshes, 1);
        QCOMPARE(f.printer->config(), *s.impresora().printerConfigFromFields());
    }

    // Closed while the branch changes: the change and the refresh still happen, nothing is answered.
    void closedWhileSavingStillRefreshes() {
        Settings f;
        f.loggedIn();
        AppSettingsController& s = f.openLoaded();
        s.sucursal().setSelectedSucursal(f.auth->sucursales().at(1));
        // Started but not awaited, so the save stands at the branch change when the panel is
        // closed. screenGone() only tells the controller that its screen has closed; the fixture
        // still owns the object, and the save goes on using it.
        auto run = s.guardarTodo();
        s.screenGone();
        const auto outcome = orvia::test::waitFor(std::move(run));
        // Abandoned only means that there is no screen left to answer to. The branch has changed
        // and the refresh has run, as the checks below show.
        QCOMPARE(outcome.kind, Kind::Abandoned);
        QVERIFY(!outcome.notice);
        QCOMPARE(f.refreshes, 1);
        QCOMPARE(f.branchAtRefresh, std::optional<qint64>(20));
    }

    // ---- Sincronizar ---------------------------------------------------------------------------

    void sincronizar_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("withBranch");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stored");
        // The "stored" column tells whether the typed name ends up in the preferences. A blank
        // name is the one case that is turned away before that; without a branch, or with a server
        // that fails, the name is still kept locally.
        QTest::newRow("blank name") << "  " << true << 200 << AppSettingsController::kNombreVacio << false;
        QTest::newRow("no branch") << "Caja 7" << false << 200 << AppSettingsController::kSinSucursal << true;
        QTest::newRow("registered") << "Caja 7" << true << 200 << AppSettingsController::kRegistrado << true;
        QTest::newRow("server refuses")
            << "Caja 7" << true << 500 << AppSettingsController::kSoloLocal << true;
    }
    void sincronizar() {
        QFETCH(QString, typed);
        QFETCH(bool, withBranch);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, stored);
        // Without a login the default answer would still offer two branches and the panel would
        // choose the first, so the row without a branch also needs an empty list from the server.
        Settings f;
        if (withBranch)
            f.loggedIn();
        else
            f.office.onJson("POST", kSucursales, Json{{"sucursales", Json::array()}});
        AppSettingsController& s = f.openLoaded();
        QCOMPARE(bool(s.sucursal().selectedSucursal()), withBranch);
        s.dispositivo().deviceNombre = typed;
        // Read from the preferences and not written down as a constant, because the registration
        // of the login has already stored a name.
        const QString storedBefore = f.prefs().value(QStringLiteral("device_nombre")).toString();
        // Set only now: loggedIn() waits for a device id, which a refused registration would not
        // give it.
        f.office.onJson("POST", kRegistrar,
                        status == 200 ? Json{{"device", {{"id", 44}}}} : Json{{"message", "caído"}}, status);
        const auto n = orvia::test::waitFor(s.dispositivo().actualizarRegistroDispositivo());
        QVERIFY(n);
        QCOMPARE(n->text, text);
        QVERIFY(!s.dispositivo().isRegistering());
        QCOMPARE(f.prefs().value(QStringLiteral("device_nombre")).toString(), stored ? typed : storedBefore);
        if (text == AppSettingsController::kRegistrado) {
            QCOMPARE(n->background, Theme::Green);
            // The id of this registration, 44, takes the place of the one the login had received.
            QCOMPARE(s.dispositivo().deviceId(), std::optional<qint64>(44));
            // Registered with that name: saving the same name does not register again.
            const int before = f.office.countTo(kRegistrar);
            QCOMPARE(f.save().kind, Kind::Saved);
            QCOMPARE(f.office.countTo(kRegistrar), before);
        }
        // A failed registration is shown as a warning in orange and not as an error, since the
        // name has been kept on the terminal.
        if (text == AppSettingsController::kSoloLocal)
            QCOMPARE(n->background, Theme::Orange);
    }

    // ---- USB -----------------------------------------------------------------------------------

    void usbScan_data() {
        // The labels and the index describe the panel after the scan; savedId and savedName
        // describe what a save without any further choice then stores.
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<bool>("withPrinters");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("savedId");
        QTest::addColumn<QString>("savedName");
        // Installed printers come first and USB devices after them, so CAJA has index 0 and the
        // TM-T20 index 1. The first kind is labelled with its port, the second with its vendor and
        // product numbers.
        const QStringList all = {QStringLiteral("CAJA (Puerto: USB001)"),
                                 QStringLiteral("TM-T20 [VID: 1208, PID: 3605]")};
        QTest::newRow("stored device plugged in") << "7"
                                                  << "TM-T20" << true << all << 1 << "7"
                                                  << "TM-T20";
        QTest::newRow("stored printer installed") << "CAJA"
                                                  << "CAJA" << true << all << 0 << "CAJA"
                                                  << "CAJA";
        // A stored device that is not found gets an entry of its own at the front, marked as not
        // connected and selected. The others move down by one, and a save keeps the stored id and
        // name instead of replacing them with a device that happens to be plugged in.
        QTest::newRow("stored device unplugged")
            << "12"
            << "EPSON TM-T88" << true
            << (QStringList{QStringLiteral("EPSON TM-T88") + AppSettingsController::kNoConectado} + all) << 0
            << "12"
            << "EPSON TM-T88";
        // With no stored name to show, the label uses the id, "12", but the saved name stays
        // empty: the label's substitute is not stored.
        QTest::newRow("stored device unplugged, nothing attached")
            << "12"
            << "" << false << QStringList{QStringLiteral("12") + AppSettingsController::kNoConectado} << 0
            << "12"
            << "";
        // With nothing stored the scan selects the first entry, and the save stores it. For an
        // installed printer the name serves as the id too.
        QTest::newRow("nothing stored takes the first") << ""
                                                        << "" << true << all << 0 << "CAJA"
                                                        << "CAJA";
        QTest::newRow("nothing stored, nothing attached") << ""
                                                          << "" << false << QStringList{} << 0 << ""
                                                          << "";
    }
    void usbScan() {
        QFETCH(QString, storedId);
        QFETCH(QString, storedName);
        QFETCH(bool, withPrinters);
        QFETCH(QStringList, labels);
        QFETCH(int, index);
        QFETCH(QString, savedId);
        QFETCH(QString, savedName);
        Settings f;
        if (withPrinters) {
            f.spooler->installed << WindowsPrinterInfo{.name = QStringLiteral("CAJA"),
                                                       .portName = QStringLiteral("USB001"),
                                                       .driverName = QStringLiteral("Generic / Text Only")};
            f.usb->devices << UsbDeviceDescriptor{.identifier = QStringLiteral("7"),
                                                  .vendorId = 1208,
                                                  .productId = 3605,
                                                  .configurationCount = 1,
                                                  .manufacturer = QStringLiteral("EPSON"),
                                                  .product = QStringLiteral("TM-T20")};
        }
        PrinterConfig stored;
        stored.usbDeviceId = storedId;
        stored.usbDeviceName = storedName;
        // Stored before the panel opens, because the scan decides between the stored device and
        // the first one found.
        QVERIFY(orvia::test::waitFor(f.printer->saveSettings(stored)));
        AppSettingsController& s = f.openLoaded();
        QStringList shown;
        for (const UsbChoice& choice : s.impresora().usbChoices())
            shown << choice.label();
        QCOMPARE(shown, labels);
        QCOMPARE(s.impresora().usbChoiceIndex(), index);
        // Saves without touching the list, to show that a scan alone does not lose or swap the
        // stored printer.
        QCOMPARE(f.save().kind, Kind::Saved);
        QCOMPARE(f.printer->config().usbDeviceId, savedId);
        QCOMPARE(f.printer->config().usbDeviceName, savedName);
    }

    void choosingADeviceNamesIt() {
        Settings f;
        // The first device reports neither manufacturer nor product and the second only a
        // manufacturer, which leads through the fallbacks for the name.
        f.usb->devices << UsbDeviceDescriptor{.identifier = QStringLiteral("3"),
                                              .vendorId = 1155,
                                              .productId = 41,
                                              .configurationCount = 1,
                                              .manufacturer = std::nullopt,
                                              .product = std::nullopt}
                       << UsbDeviceDescriptor{.identifier = QStringLiteral("4"),
                                              .vendorId = 1208,
                                              .productId = 3605,
                                              .configurationCount = 1,
                                              .manufacturer = QStringLiteral("EPSON"),
                                              .product = std::nullopt};
        AppSettingsController& s = f.openLoaded();
        QCOMPARE(s.impresora().usbChoices().at(0).label(),
                 QStringLiteral("Dispositivo USB [VID: 1155, PID: 41]"));
        QCOMPARE(s.impresora().usbDeviceName(), QStringLiteral("Impresora")); // the first, chosen by the scan
        // Device "4" has no product name, so its manufacturer, EPSON, is used.
        s.impresora().chooseUsbDevice(1);
        QCOMPARE(s.impresora().usbDeviceId(), QStringLiteral("4"));
        QCOMPARE(s.impresora().usbDeviceName(), QStringLiteral("EPSON"));
        s.impresora().chooseUsbDevice(0);
        // The same device as at the start, yet with another name: chosen by hand it becomes
        // "Impresora USB", while the scan had left "Impresora".
        QCOMPARE(s.impresora().usbDeviceName(), QStringLiteral("Impresora USB"));
    }

    // ---- Printer tests through loopback printers ----------------------------------------------

    // The test page goes through the saved configuration; a device chosen on screen becomes the USB
    // device at once, one that is not plugged in is left alone.
    void testPage_data() {
        // The saved configuration is a network printer in each row, with "12" as its USB device.
        // The last column is the USB id that must be stored after the test page: it changes to
        // CAJA only when a device that is present was chosen while the screen shows USB.
        QTest::addColumn<QString>("screenType");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("storedUsbId");
        QTest::newRow("network saved, usb on screen with a device") << "usb"
                                                                    << "CAJA" << true << "CAJA";
        QTest::newRow("unplugged device is not stored again") << "usb"
                                                              << "" << true << "12";
        QTest::newRow("network on screen") << "network"
                                           << "" << true << "12";
        // Printing is off in the saved configuration but switched on in the panel. The test page
        // fails, so the saved switch decides and not the one on screen.
        QTest::newRow("printing switched off") << "network"
                                               << "" << false << "12";
    }
    void testPage() {
        QFETCH(QString, screenType);
        QFETCH(QString, chosen);
        QFETCH(bool, enabled);
        QFETCH(QString, storedUsbId);
        Settings f;
        TcpPrinterFake paper;
        QVERIFY(paper.start());
        f.spooler->installed << WindowsPrinterInfo{
            .name = QStringLiteral("CAJA"), .portName = QStringLiteral("USB001"), .driverName = QString()};
        PrinterConfig saved;
        saved.connectionType = QStringLiteral("network");
        saved.ip = TcpPrinterFake::host();
        // Read after start(), as the loopback printer has to be listening before its port can be
        // put into the configuration.
        saved.port = paper.port();
        saved.usbDeviceId = QStringLiteral("12");
        saved.usbDeviceName = QStringLiteral("EPSON TM-T88");
        saved.enabled = enabled;
        QVERIFY(orvia::test::waitFor(f.printer->saveSettings(saved)));
        AppSettingsController& s = f.openLoaded();
        s.impresora().setConnectionType(screenType);
        // Changes the field on screen only; nothing is saved, so the stored switch keeps the value
        // of the row.
        s.impresora().setPrinterEnabled(true);
        if (!chosen.isEmpty())
            s.impresora().chooseUsbDevice(1); // CAJA, after the unplugged stored device

        const auto n = orvia::test::waitFor(s.impresora().probarImpresion());
        QVERIFY(n);
        QVERIFY(!s.impresora().isPrintingTest());
        QCOMPARE(f.printer->config().usbDeviceId, storedUsbId);
        // Choosing a USB device stores that device, but not the connection type shown on screen,
        // which still waits for a save.
        QCOMPARE(f.printer->config().connectionType, QStringLiteral("network"));
        if (!enabled) {
            QCOMPARE(n->text, AppSettingsController::kPruebaFallo);
            QCOMPARE(n->background, Theme::Red);
            // With printing off the failure comes without a connection attempt, so the printer has
            // seen nobody.
            QCOMPARE(paper.connectionCount(), 0);
            return;
        }
        QCOMPARE(n->text, AppSettingsController::kPruebaOk);
        QCOMPARE(n->background, Theme::Green);
        QVERIFY(paper.waitForJobs(1));
        // The job is decoded from printer commands into text lines. The page names the saved
        // network connection even in the rows where the screen shows USB.
        const QStringList lines = EscPosReader::read(paper.lastJob()).nonEmptyTexts();
        QVERIFY2(lines.contains(QStringLiteral("Conexion: RED TCP")), qPrintable(lines.join('\n')));
        QVERIFY(lines.contains(QStringLiteral("IP: 127.0.0.1:%1").arg(paper.port())));
    }

    void drawerPulse_data() {
        QTest::addColumn<TcpPrinterFake::Mode>("mode");
        QTest::newRow("printer answers") << TcpPrinterFake::Mode::Accept;
        QTest::newRow("printer refuses") << TcpPrinterFake::Mode::Refuse;
    }
    void drawerPulse() {
        QFETCH(TcpPrinterFake::Mode, mode);
        Settings f;
        TcpPrinterFake drawer(mode);
        QVERIFY(drawer.start());
        PrinterConfig saved;
        saved.connectionType = QStringLiteral("network");
        saved.ip = TcpPrinterFake::host();
        saved.port = drawer.port();
        QVERIFY(orvia::test::waitFor(f.printer->saveSettings(saved)));
        AppSettingsController& s = f.openLoaded();
        const auto n = orvia::test::waitFor(s.impresora().probarGaveta());
        QVERIFY(n);
        if (mode == TcpPrinterFake::Mode::Refuse) {
            QCOMPARE(n->text, AppSettingsController::kGavetaFallo);
            QCOMPARE(n->background, Theme::Red);
            return;
        }
        QCOMPARE(n->text, AppSettingsController::kGavetaOk);
        QVERIFY(drawer.waitForJobs(1));
        // Compared byte for byte, so the job must hold this sequence and nothing before or after
        // it.
        QCOMPARE(drawer.lastJob(), QByteArray::fromHex("1B700032321B70013232"));
    }

    void kitchenRows() {
        // A complete entry with blanks around its address, one without a kitchen name and with a
        // port that is no number, one that is not an object, and one with neither id nor name.
        const Json list = Json::parse(R"([
            {"id_cocina": 1, "direccion_ip": " 10.0.0.5 ", "puerto": 9101, "cocina": {"nombre": "Parrilla"}},
            {"id_cocina": 3, "direccion_ip": "10.0.0.6", "puerto": "no"},
            "not an entry",
            {"direccion_ip": ""}])");
        // The rows are built directly from the entries, without a fixture. The loop leaves out
        // what is not an object, so kitchenRowOf() is only given objects and three rows remain out
        // of four entries.
        QList<KitchenRow> rows;
        for (const Json& e : list)
            if (e.is_object())
                rows << AppSettingsController::kitchenRowOf(e);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].nombre, QStringLiteral("Parrilla"));
        QCOMPARE(rows[0].direccion, QStringLiteral("10.0.0.5"));
        QCOMPARE(rows[0].puerto, 9101);
        // The name falls back in two steps: "Cocina #3" when only the id is known, plain "Cocina"
        // when that is missing too. A port that cannot be read becomes 9100.
        QCOMPARE(rows[1].nombre, QStringLiteral("Cocina #3"));
        QCOMPARE(rows[1].puerto, 9100);
        QCOMPARE(rows[2].nombre, QStringLiteral("Cocina"));
        QCOMPARE(rows[2].direccion, QString());
    }

    // One kitchen printer answers, one refuses, one has no address: the refusal fails at once
    // (the connect bound here is far longer than the whole test), and the summary counts two.
    void kitchenTests() {
        Settings f;
        f.loggedIn();
        TcpPrinterFake parrilla;
        TcpPrinterFake barra(TcpPrinterFake::Mode::Refuse);
        QVERIFY(parrilla.start());
        QVERIFY(barra.start());
        f.kitchen->timings.testConnectTimeoutMs = 10 * 60 * 1000;
        // The second entry gives its port as text and has a blank after the address; the message
        // checked below shows that both are understood. The third has no address at all, but still
        // gets a row.
        f.device->setLatestImpresoras(Json::array(
            {{{"id_cocina", 1},
              {"direccion_ip", "127.0.0.1"},
              {"puerto", parrilla.port()},
              {"cocina", {{"nombre", "Parrilla"}}}},
             {{"id_cocina", 3}, {"direccion_ip", "127.0.0.1 "}, {"puerto", std::to_string(barra.port())}},
             {{"id_cocina", 4}}}));
        AppSettingsController& s = f.openLoaded();
        // Typed but never saved. The ticket shows it as its origin, trimmed, so the kitchen test
        // takes the name from the field and not from storage.
        s.dispositivo().deviceNombre = QStringLiteral(" Caja 1 ");
        const QList<KitchenRow> rows = s.kitchenRows();
        QCOMPARE(rows.size(), 3);

        const auto ok = orvia::test::waitFor(s.probarImpresoraCocinaIndividual(rows[0].entry));
        QVERIFY(ok);
        QCOMPARE(
            ok->text,
            QStringLiteral("✅ Ticket de prueba impreso en Parrilla (127.0.0.1:%1)").arg(parrilla.port()));
        QCOMPARE(ok->background, Theme::Green);
        QVERIFY(parrilla.waitForJobs(1));
        const QStringList ticket = EscPosReader::read(parrilla.lastJob()).nonEmptyTexts();
        // Station and branch are printed in capitals, while the origin keeps its spelling.
        QVERIFY2(ticket.contains(QStringLiteral("ESTACION: PARRILLA")), qPrintable(ticket.join('\n')));
        QVERIFY(ticket.contains(QStringLiteral("SUCURSAL : CENTRO")));
        QVERIFY(ticket.contains(QStringLiteral("ORIGEN   : Caja 1")));

        const auto refused = orvia::test::waitFor(s.probarImpresoraCocinaIndividual(rows[1].entry));
        QVERIFY(refused);
        QCOMPARE(refused->text,
                 QStringLiteral("❌ Error al conectar con Cocina #3 (127.0.0.1:%1)").arg(barra.port()));
        QCOMPARE(refused->background, Theme::Red);
        // The mark for a running test is kept by address and has to be gone after a failure as
        // well, or the kitchen would look busy for good.
        QVERIFY(!s.isTestingKitchen(QStringLiteral("127.0.0.1")));

        // Without an address there is nothing to connect to, so the single test gives no notice at
        // all instead of an error.
        QVERIFY(!orvia::test::waitFor(s.probarImpresoraCocinaIndividual(rows[2].entry)));

        const auto all = orvia::test::waitFor(s.probarTodasImpresorasCocina());
        QVERIFY(all);
        // The kitchen without an address counts neither as a success nor as a failure. One of each
        // among the other two gives the orange of a mixed result.
        QCOMPARE(all->text, QStringLiteral("Resultado prueba cocinas: 1 exitosas, 1 fallidas."));
        QCOMPARE(all->background, Theme::Orange);
        QVERIFY(!s.isTestingAllKitchens());
        // Two jobs in total: one from the single test above and one from the run over all
        // kitchens.
        QVERIFY(parrilla.waitForJobs(2));
    }

    // Together with the mixed case in kitchenTests: green as long as nothing failed, orange when
    // some failed and some did not, red when all failed. No printers at all means no failures and
    // so is green.
    void kitchenSummaryColours_data() {
        QTest::addColumn<int>("answering");
        QTest::addColumn<int>("refusing");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("no address anywhere") << 0 << 0 << "0 exitosas, 0 fallidas." << Theme::Green;
        QTest::newRow("all answer") << 2 << 0 << "2 exitosas, 0 fallidas." << Theme::Green;
        QTest::newRow("all refuse") << 0 << 2 << "0 exitosas, 2 fallidas." << Theme::Red;
    }
    void kitchenSummaryColours() {
        QFETCH(int, answering);
        QFETCH(int, refusing);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        Settings f;
        std::vector<std::unique_ptr<TcpPrinterFake>> printers;
        // Each row starts with a kitchen whose address is only blanks. It must not appear in
        // either number, which is why the first row expects 0 and 0.
        Json list = Json::array({{{"id_cocina", 9}, {"direccion_ip", "  "}}});
        // The first printers answer and the rest refuse: with 0 answering and 2 refusing, both i =
        // 0 and i = 1 are created in refusing mode.
        for (int i = 0; i < answering + refusing; ++i) {
            printers.push_back(std::make_unique<TcpPrinterFake>(
                i < answering ? TcpPrinterFake::Mode::Accept : TcpPrinterFake::Mode::Refuse));
            QVERIFY(printers.back()->start());
            // All of them share one address and differ only in the port, so the summary has to
            // count entries and not addresses.
            list.push_back({{"direccion_ip", "127.0.0.1"}, {"puerto", printers.back()->port()}});
        }
        f.device->setLatestImpresoras(list);
        AppSettingsController& s = f.openLoaded();
        const auto n = orvia::test::waitFor(s.probarTodasImpresorasCocina());
        QVERIFY(n);
        QCOMPARE(n->text, QStringLiteral("Resultado prueba cocinas: ") + text);
        QCOMPARE(n->background, colour);
    }

    // A test still running when the panel closes changes nothing and answers nothing.
    void lateAnswerAfterCloseIsDropped() {
        Settings f;
        TcpPrinterFake cocina;
        QVERIFY(cocina.start());
        f.device->setLatestImpresoras(
            Json::array({{{"direccion_ip", "127.0.0.1"}, {"puerto", cocina.port()}}}));
        AppSettingsController& s = f.openLoaded();
        // Starts the test and leaves it waiting for the printer; the mark checked next is set
        // before the call returns.
        auto run = s.probarImpresoraCocinaIndividual(s.kitchenRows().first().entry);
        QVERIFY(s.isTestingKitchen(QStringLiteral("127.0.0.1")));
        s.screenGone();
        QVERIFY(!orvia::test::waitFor(std::move(run)));
        // Closing the panel does not call the ticket back: the printer still receives it, only the
        // notice is dropped.
        QVERIFY(cocina.waitForJobs(1));
        // The mark stays set on purpose here: after screenGone() the controller no longer changes
        // its state, so not even the cleanup at the end of the test touches it.
        QVERIFY(s.isTestingKitchen(QStringLiteral("127.0.0.1")));
    }
};

// Supplies main() with an application object and runs the private slots. The include after it
// brings in the meta-object code, which is needed here because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(AppSettingsControllerTest)
#include "test_app_settings_controller.moc"
