// The staff PIN dialog in a 1366x768 window against a fake back office, driven by object name.

#include "data/repositories/mesa_repository.h"
#include "support/terminal_fixture.h"
#include "support/test_env.h"
#include "support/ui_test_helpers.h"
#include "ui/common/keypad.h"
#include "ui/common/modal_host.h"
#include "ui/common/pin_auth_dialog.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "viewmodels/tables/mesas_view_model.h"
#include "wait_for.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>
#include <memory>
#include <qcoro/qcorotask.h>

using namespace orvia;
using namespace orvia::test;

// Drives the staff PIN dialog through taps and key presses and checks what it shows, what it sends
// to the fake back office and what its caller gets back. A test builds a Fixture, sets the
// server's reply for the PIN check, then calls open(), which starts a coroutine that awaits the
// dialog and stores its outcome. The replies have to be set before the fourth digit, because that
// digit sends the request. Tests then read widgets by object name while the dialog is up, and the
// stored outcome once it has closed. The metatype lets a Reply travel through a QTest data column.
Q_DECLARE_METATYPE(Reply)

namespace {
const QString kPin = QStringLiteral("/api/auth/validate-pin");
const QString kMozos = QStringLiteral("/api/auth/lista-mozos");

// A delay keeps the check pending long enough for a test to look at the waiting state or cancel
// it. Inside Fixture the member of the same name hides this function, so it is called from the
// test bodies.
Reply answer(const Json& body, int status = 200, int delayMs = 0) {
    Reply r = Reply::json(body, status);
    r.delayMs = delayMs;
    return r;
}

// The terminal's data layer with branch 10 selected, and a till-sized window with its dialog host.
struct Fixture {
    // Declaration order matters here: the repository takes the api from t, the view model takes
    // the repository, and the host takes the window. Destruction runs the other way, so each
    // object outlives the ones built on it.
    TerminalFixture t;
    MesaRepository repo{t.api.get()};
    MesasViewModel mesas{&repo};
    QWidget window;
    ModalHost host{&window};
    // Shared with the coroutine that waits for the dialog, which may finish after the fixture is gone.
    std::shared_ptr<std::optional<std::optional<MozoModel>>> answer =
        std::make_shared<std::optional<std::optional<MozoModel>>>();
    // The outer optional says whether the dialog has finished, the inner one whether it gave a
    // staff member. Empty means still open, a value holding nothing means cancelled, and a value
    // holding a MozoModel means the PIN was accepted. The reference needs the pointer above it to
    // be initialised first.
    std::optional<std::optional<MozoModel>>& result = *answer;

    explicit Fixture(bool withBranch = true) {
        // Both replies are in place before any call below can send a request.
        t.answerRegistration();
        t.answerHeartbeat();
        orvia::test::waitFor(t.storage->saveToken(QStringLiteral("tok-1")));
        UserModel u;
        u.id = 5;
        u.name = QStringLiteral("Ana Cajera");
        orvia::test::waitFor(t.storage->saveCurrentUser(u));
        if (withBranch) {
            orvia::test::waitFor(t.storage->saveSelectedSucursal(10, QStringLiteral("Centro")));
            // Runs after the token, user and branch are in storage. The 10 saved above is the
            // sucursal_id that the PIN requests are later expected to carry.
            QVERIFY(orvia::test::waitFor(t.auth->checkExistingToken()));
        }
        window.setObjectName(QStringLiteral("tillWindow"));
        window.resize(1366, 768);
        // The selector names the window by its object name, so the background colour does not
        // spread to the dialog and its widgets, as a bare QWidget rule would.
        window.setStyleSheet(
            QStringLiteral("QWidget#tillWindow { background: %1; }").arg(Theme::rgba(Theme::PageBackground)));
        window.show();
        // isVisible() on a child is true only when its window is shown as well, so the visibility
        // checks depend on this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    ~Fixture() {
        host.closeAll();
        // The dialog's waiter resumes from the event loop: let it end before the window goes.
        if (opened)
            (void)QTest::qWaitFor([this] { return answer->has_value(); });
    }

    void open(std::optional<MozoModel> preseleccionado = std::nullopt) {
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine frame, while captures would die with the lambda when open() returns
        // and the coroutine is still suspended. After resuming it touches just the shared pointer,
        // not the fixture.
        auto run = [](Fixture* f, std::shared_ptr<std::optional<std::optional<MozoModel>>> out,
                      std::optional<MozoModel> pre) -> QCoro::Task<> {
            *out = co_await PinAuthDialog::show(
                &f->window, &f->mesas, f->t.auth.get(), QStringLiteral("Historial de Ventas"),
                QStringLiteral("Ingrese su PIN para revisar ventas de la sucursal"), pre);
        };
        opened = true;
        // The task starts running at once and goes on after this handle is dropped, so open() can
        // return while the dialog is still up.
        auto task = run(this, answer, std::move(preseleccionado));
        Q_UNUSED(task);
        QTRY_VERIFY(dialog());
    }
    bool opened = false;
    ModalDialog* dialog() const { return host.findDialog(QStringLiteral("pinAuthDialog")); }
    // Looks inside the open dialog and gives null when there is none, so the helpers below that
    // dereference the result need an open dialog.
    template <typename T = QWidget> T* child(const QString& name) const {
        return dialog() ? dialog()->findChild<T*>(name) : nullptr;
    }
    void type(const QString& digits) {
        for (QChar c : digits)
            tapOn(&window, child<QPushButton>(Keypad::objectNameFor(QString(c))));
    }
    int dots() const { return child(QStringLiteral("pinDots"))->property("filled").toInt(); }
    // A hidden label counts as no error, whatever text it still holds.
    QString error() const {
        QLabel* l = child<QLabel>(QStringLiteral("pinError"));
        return l->isVisible() ? l->text() : QString();
    }
    bool keypadShown() const { return child(QStringLiteral("pinKeypad"))->isVisible(); }
    bool spinnerShown() const { return child<Spinner>(QStringLiteral("pinSpinner"))->isVisible(); }
};
} // namespace

// Qt Test runs the private slots by itself: initTestCase comes first, and a slot ending in _data
// fills the rows for the test it is named after. Each test has its own Fixture, so no replies or
// stored login carry over.
class PinAuthDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void rightPinAnswersTheServersStaffMember() {
        Fixture f;
        f.t.office.onJson("POST", kMozos,
                          Json{{"personal", Json::array({{{"id", 3}, {"name", "Luis"}},
                                                         {{"id", 4}, {"name", "Eva"}},
                                                         {{"id", 6}, {"name", ""}}})}});
        // The staff list is loaded before the dialog opens, so that there are chips to show.
        orvia::test::waitFor(f.mesas.fetchMozos(10));
        // The server answers with id 4, while id 3 is preselected and id 6 gets marked later. The
        // result can therefore be traced to the reply and not to a chip. The 150 ms leave time to
        // see the progress ring.
        f.t.office.on("POST", kPin,
                      answer(Json{{"success", true}, {"user", {{"id", 4}, {"name", "Eva"}}}}, 200, 150));
        MozoModel luis;
        luis.id = 3;
        luis.name = QStringLiteral("Luis");
        f.open(luis);

        QCOMPARE(f.child<QLabel>("pinTitle")->text(), QStringLiteral("Historial de Ventas"));
        QCOMPARE(f.child<QLabel>("pinSubtitle")->text(),
                 QStringLiteral("Ingrese su PIN para revisar ventas de la sucursal"));
        QVERIFY(f.child("mozoChips")->isVisible());
        QVERIFY(f.child<QPushButton>("mozoChip3")->isChecked());
        QVERIFY(!f.child<QPushButton>("mozoChip4")->isChecked());
        QCOMPARE(f.child<QPushButton>("mozoChip6")->text(), QString());
        QCOMPARE(f.dialog()->width(), 440);
        // The limit is 90 % of the window height: 768 * 9 / 10 gives 691 in whole numbers.
        QVERIFY(f.dialog()->height() <= 768 * 9 / 10);
        for (const char* key : {"key_1", "key_5", "key_9", "key_C", "key_0", "key_back"})
            QCOMPARE(f.child<QPushButton>(key)->size(), QSize(76, 60));

        // Marking a chip changes only the screen.
        tapOn(&f.window, f.child<QPushButton>("mozoChip6"));
        QVERIFY(f.child<QPushButton>("mozoChip6")->isChecked());
        QVERIFY(!f.child<QPushButton>("mozoChip3")->isChecked());
        f.type("07");
        QCOMPARE(f.dots(), 2);
        saveScreenshot(&f.window, "pin_auth_dialog");

        // The fourth digit starts the check; the keypad gives way to the progress ring.
        f.type("42");
        QCOMPARE(f.dots(), 4);
        QVERIFY(f.spinnerShown());
        QVERIFY(!f.keypadShown());
        saveScreenshot(&f.window, "pin_auth_dialog_checking");
        QTRY_VERIFY(f.result.has_value());
        QVERIFY(f.result->has_value());
        QCOMPARE((*f.result)->id, 4);
        QCOMPARE((*f.result)->name, QStringLiteral("Eva"));
        // The body holds just the branch and the PIN, with no id from the marked chip. The PIN
        // goes as text, which keeps the leading zero of 0742.
        COMPARE_JSON(f.t.office.requestsTo(kPin).first().json(),
                     (Json{{"sucursal_id", 10}, {"pin", "0742"}}));
        QCOMPARE(f.host.count(), 0);
    }

    // A keyboard at the till types the PIN as the keypad does; Enter sends nothing a second time.
    void keyboardTypesThePin_data() {
        QTest::addColumn<QString>("keys"); // "<" is Backspace, "=" Enter, "#" the number pad's digits follow
        QTest::addColumn<QString>("sent");
        QTest::newRow("digits") << "0742"
                                << "0742";
        QTest::newRow("number pad") << "#1357"
                                    << "1357";
        // The third backspace meets an empty PIN and must do no harm: 12 becomes empty, 98 becomes
        // 9, and 876 completes 9876.
        QTest::newRow("backspace corrects") << "12<<<98<876"
                                            << "9876";
        QTest::newRow("letters do nothing") << "1a2b3c4"
                                            << "1234";
        // The first Enter comes with two digits and must not send them. The second comes while the
        // delayed reply is pending, and the request count of 1 shows that it adds nothing.
        QTest::newRow("enter before the last digit and after it") << "12=34="
                                                                  << "1234";
    }
    void keyboardTypesThePin() {
        QFETCH(QString, keys);
        QFETCH(QString, sent);
        Fixture f;
        f.t.office.on("POST", kPin,
                      answer(Json{{"success", true}, {"user", {{"id", 4}, {"name", "Eva"}}}}, 200, 100));
        f.open();
        Qt::KeyboardModifiers mods = Qt::NoModifier;
        for (QChar c : keys) {
            if (c == u'#')
                mods = Qt::KeypadModifier;
            else if (c == u'<')
                QTest::keyClick(f.dialog(), Qt::Key_Backspace);
            else if (c == u'=')
                QTest::keyClick(f.dialog(), Qt::Key_Return);
            else
                QTest::keyClick(f.dialog(), c.toLatin1(), mods);
        }
        QTRY_VERIFY(f.result.has_value());
        QVERIFY(f.result->has_value());
        QCOMPARE(f.t.office.countTo(kPin), 1);
        COMPARE_JSON(f.t.office.requestsTo(kPin).first().json(),
                     (Json{{"sucursal_id", 10}, {"pin", sent.toStdString()}}));
    }

    // Staff names show on their chips as written, with no Alt shortcut.
    void staffChipsShowNamesAsWritten() {
        Fixture f;
        // A button reads a single & as a shortcut mark and draws && as one &, so these names cover
        // an ampersand inside a word, between spaces, doubled and at the end.
        const QStringList names = {QStringLiteral("Ana&Luis"), QStringLiteral("Pía & Cía"),
                                   QStringLiteral("R&&D"), QStringLiteral("Eva&")};
        Json personal = Json::array();
        for (int i = 0; i < names.size(); ++i)
            personal.push_back({{"id", i + 1}, {"name", names[i].toStdString()}});
        f.t.office.onJson("POST", kMozos, Json{{"personal", personal}});
        orvia::test::waitFor(f.mesas.fetchMozos(10));
        f.open();
        for (int i = 0; i < names.size(); ++i) {
            auto* chip = f.child<QPushButton>(QStringLiteral("mozoChip%1").arg(i + 1));
            QVERIFY(chip);
            // Compares the text as drawn, since the raw button text may hold extra ampersands.
            QCOMPARE(drawnButtonText(chip->text()), names[i]);
            QVERIFY(chip->shortcut().isEmpty());
        }
    }

    void wrongPinShowsTheReasonAndStays_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("401 with the server's text")
            << answer(Json{{"message", "PIN incorrecto"}}, 401) << "PIN incorrecto";
        // This refusal comes with status 200 and no text, so the dialog has to fall back on its
        // own message.
        QTest::newRow("refusal without a message")
            << answer(Json{{"success", false}}) << "PIN inválido o no autorizado.";
        QTest::newRow("server error")
            << answer(Json{{"error", "Sucursal sin personal"}}, 500) << "Sucursal sin personal";
    }
    void wrongPinShowsTheReasonAndStays() {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        Fixture f;
        f.t.office.on("POST", kPin, reply);
        f.open();
        // No staff list was loaded here, so the chip row exists but stays hidden.
        QVERIFY(!f.child("mozoChips")->isVisible());
        f.type("1234");
        QTRY_COMPARE(f.error(), message);
        QCOMPARE(f.dots(), 0);
        QVERIFY(f.keypadShown());
        QVERIFY(!f.spinnerShown());
        QVERIFY(f.dialog());
        QVERIFY(!f.result);
        // A 401 on the PIN check never ends the login.
        QCOMPARE(f.t.forcedLogouts, 0);
        QVERIFY(orvia::test::waitFor(f.t.storage->getToken()));
        if (QTest::currentDataTag() == QByteArray("401 with the server's text"))
            saveScreenshot(&f.window, "pin_auth_dialog_wrong_pin");

        // The first digit of the next try removes the message.
        f.type("5");
        QCOMPARE(f.error(), QString());
        QCOMPARE(f.dots(), 1);
    }

    void unreachableServer() {
        Fixture f;
        f.open();
        // Nothing listens where the terminal looks.
        QTcpServer probe;
        // Port 0 lets the system pick a free port. Closing the probe releases it, so a connection
        // there is refused.
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        f.t.address.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        f.type("1234");
        QTRY_COMPARE(f.error(), QStringLiteral("Error de conexión: No se pudo comunicar con el servidor."));
        QVERIFY(f.keypadShown());
    }

    void lateAnswerAfterCancelIsDropped_data() {
        QTest::addColumn<bool>("tapOutside");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("tap outside") << true;
    }
    void lateAnswerAfterCancelIsDropped() {
        QFETCH(bool, tapOutside);
        Fixture f;
        LogCapture log;
        f.t.office.on("POST", kPin,
                      answer(Json{{"success", true}, {"user", {{"id", 4}, {"name", "Eva"}}}}, 200, 200));
        f.open();
        f.type("1234");
        QVERIFY(f.spinnerShown());
        // Cancelling waits until the request has reached the server, so that a reply really is on
        // its way when the dialog closes.
        QVERIFY(f.t.office.waitForRequests(kPin));
        // "Cancelar" works during the check too.
        if (tapOutside)
            tapAt(&f.window, QPoint(10, 10));
        else
            tapOn(&f.window, f.child<QPushButton>("pinCancelButton"));
        QTRY_VERIFY(f.result.has_value());
        QVERIFY(!f.result->has_value());
        // Carries out pending deletions, so the late reply arrives when the dialog is already
        // gone.
        flushDeletes();
        // The log entry proves that the reply did arrive. Without it the check below could pass
        // simply because the answer was still travelling.
        QTRY_VERIFY(log.contains(QStringLiteral("\"name\":\"Eva\"")));
        QTest::qWait(20);
        QVERIFY(!f.result->has_value());
        QCOMPARE(f.host.count(), 0);
    }

    // At the smallest till, with a long staff list, the keypad and the way out show without scrolling.
    void wayOutInViewAt1024x768() {
        Fixture f;
        Json personal = Json::array();
        for (int i = 1; i <= 40; ++i)
            personal.push_back({{"id", i}, {"name", QStringLiteral("Garzón %1").arg(i).toStdString()}});
        f.t.office.onJson("POST", kMozos, Json{{"personal", personal}});
        orvia::test::waitFor(f.mesas.fetchMozos(10));
        f.window.resize(1024, 768);
        f.open();
        // Pending layout requests are handled before measuring, otherwise the positions could be
        // those from before the layout settled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        for (const char* name : {"pinKeypad", "pinCancelButton"})
            QVERIFY2(shownWhole(&f.window, f.child(QString::fromLatin1(name))), name);
        saveScreenshot(&f.window, QStringLiteral("pin_auth_1024x768"));
    }

    // On a short window the dialog keeps to 90 % of its height and its content scrolls.
    void shortWindowScrolls() {
        Fixture f;
        f.window.resize(1366, 520);
        f.open();
        auto* scroll = f.child<QScrollArea>("pinScroll");
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        // 520 * 9 / 10 is 468.
        QVERIFY(f.dialog()->height() <= 520 * 9 / 10);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    }

    void withoutABranchNothingIsAsked() {
        // With false, no branch is stored and the saved login is not restored.
        Fixture f(false);
        f.open();
        f.type("1234");
        // Gives a request time to go out, so that the count of zero means something.
        QTest::qWait(30);
        QCOMPARE(f.t.office.countTo(kPin), 0);
        QCOMPARE(f.dots(), 4);
        QCOMPARE(f.error(), QString());
        QVERIFY(f.keypadShown());
        // A fifth digit stays out; the digits can be corrected.
        f.type("5");
        QCOMPARE(f.dots(), 4);
        tapOn(&f.window, f.child<QPushButton>("key_back"));
        QCOMPARE(f.dots(), 3);
        tapOn(&f.window, f.child<QPushButton>("key_C"));
        QCOMPARE(f.dots(), 0);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PinAuthDialogTest)
#include "test_pin_auth_dialog.moc"
