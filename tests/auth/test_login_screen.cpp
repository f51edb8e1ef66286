/*
 * Works the login page as a cashier would, with key presses and taps, and checks the resulting
 * page, dialog, message and requests. Each test sets its replies on the fake back office, brings
 * the application to the login page with startAtLogin(), fills the form and submits it. Depending
 * on the answer, the page gives way to the counter, opens the branch dialog or shows the reason in
 * a snack bar. Widgets are found by object name, and those held across event processing sit in a
 * QPointer where a dialog may close meanwhile.
 */
#include "support/app_fixture.h"
#include "support/ui_test_helpers.h"
#include "ui/auth/login_screen.h"
#include "ui/common/theme.h"
#include "wait_for.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <qcorotask.h>

using namespace orvia;
using namespace orvia::test;

namespace {
const QString kLogin = QStringLiteral("/api/login");
const QString kRegistrar = QStringLiteral("/api/dispositivos/registrar");

// Ids go 10, 20, 30. Only the second branch has no address, so a list of two or more also covers
// the text shown in its place.
Json branches(int n) {
    Json list = Json::array();
    for (int i = 1; i <= n; ++i)
        list.push_back(TerminalFixture::sucursal(10 * i, ("Sucursal " + std::to_string(i)).c_str(),
                                                 i == 2 ? nullptr : "Av. Siempre Viva 742"));
    return list;
}

// This and the next two helpers search again at each call, so no test keeps a pointer to a widget
// whose page has been replaced.
QLineEdit* emailField(AppFixture& f) {
    return f.find<QLineEdit>("emailField");
}
QLineEdit* passwordField(AppFixture& f) {
    return f.find<QLineEdit>("passwordField");
}
QPushButton* loginButton(AppFixture& f) {
    return f.find<QPushButton>("loginButton");
}

// Clears both fields first, so leftover text cannot mix with the new. Real key presses are sent
// instead of setText(), so the text passes through the fields' own input handling.
void typeLogin(AppFixture& f, const QString& email, const QString& password) {
    emailField(f)->clear();
    passwordField(f)->clear();
    QTest::keyClicks(emailField(f), email);
    QTest::keyClicks(passwordField(f), password);
}

// Submits the form from the password field, the second way in besides the button.
void pressEnter(AppFixture& f) {
    QTest::keyClick(passwordField(f), Qt::Key_Return);
}
} // namespace

class LoginScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void loginScreenShowsItsTexts() {
        AppFixture f;
        QVERIFY(f.startAtLogin());
        QCOMPARE(f.find<QToolButton>("serverConfigButton")->toolTip(), QStringLiteral("Configurar Servidor"));
        QCOMPARE(f.find<QLabel>("loginTitle")->text(), QStringLiteral("ORVIA POS"));
        QCOMPARE(f.find<QLabel>("versionLabel")->text(), QStringLiteral("Versión 1.0.11 • Nexvarra"));
        QCOMPARE(loginButton(f)->text(), QStringLiteral("INGRESAR A CAJA"));
        QCOMPARE(passwordField(f)->placeholderText(), QStringLiteral("••••••••"));

        // The eye switches the password between hidden and shown.
        QCOMPARE(passwordField(f)->echoMode(), QLineEdit::Password);
        tapOn(f.nav(), f.find<QToolButton>("togglePasswordButton"));
        QCOMPARE(passwordField(f)->echoMode(), QLineEdit::Normal);
        tapOn(f.nav(), f.find<QToolButton>("togglePasswordButton"));
        QCOMPARE(passwordField(f)->echoMode(), QLineEdit::Password);

        // A tap on a filled field selects all of it.
        QTest::keyClicks(emailField(f), "ana@demo.cl");
        tapOn(f.nav(), emailField(f));
        // Retried, because the selection may be made only after the tap itself has been handled.
        QTRY_COMPARE(emailField(f)->selectedText(), QStringLiteral("ana@demo.cl"));
        // Empties the field again so that the screenshot shows the page as it first appears.
        emailField(f)->clear();
        saveScreenshot(f.nav(), "login_screen");
    }

    // A field holding only spaces counts as missing, in the email as well as in the password.
    void missingFieldsSendNothing_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("both empty") << ""
                                    << "";
        QTest::newRow("password empty") << "ana@demo.cl"
                                        << "";
        QTest::newRow("password spaces") << "ana@demo.cl"
                                         << "   ";
        QTest::newRow("email spaces") << "  "
                                      << "secreta";
    }
    void missingFieldsSendNothing() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        AppFixture f;
        QVERIFY(f.startAtLogin());
        typeLogin(f, email, password);
        tapOn(f.nav(), loginButton(f));
        QTRY_COMPARE(f.snacks()->currentText(), LoginScreen::kFaltanDatos);
        QCOMPARE(f.snacks()->currentDurationMs(), 4000);
        // Leaves time for a request that should not exist to arrive before the count is read.
        QTest::qWait(20);
        QCOMPARE(f.office.countTo(kLogin), 0);
    }

    // With no branch or one there is nothing to choose, so the counter opens directly. From two on
    // the dialog comes first; the row with three stands for that case.
    void loginGoesToTheCounterOrTheBranchDialog_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("no branch") << 0;
        QTest::newRow("one branch") << 1;
        QTest::newRow("three branches") << 3;
    }
    void loginGoesToTheCounterOrTheBranchDialog() {
        QFETCH(int, count);
        AppFixture f;
        f.office.onJson("POST", kLogin, TerminalFixture::loginAnswer(branches(count)));
        QVERIFY(f.startAtLogin());
        typeLogin(f, " ana@demo.cl ", "secreta ");
        pressEnter(f);

        if (count < 2) {
            QTRY_COMPARE(f.pageName(), QStringLiteral("counterScreen"));
            QCOMPARE(f.modals()->count(), 0);
        } else {
            QTRY_VERIFY(f.modals()->findDialog("sucursalDialog"));
            QCOMPARE(f.pageName(), QStringLiteral("loginScreen"));
            // The first branch is already selected and registered.
            QCOMPARE(f.office.countTo(kRegistrar), 1);
            COMPARE_JSON(f.office.requestsTo(kRegistrar).first().json()["sucursal_id"], Json(10));
            // Becomes null if the dialog is destroyed while the test lets events run, so a lost
            // dialog can be reported instead of being used after its end.
            QPointer<ModalDialog> dialog = f.modals()->findDialog("sucursalDialog");
            QVERIFY(dialog->findChild<QLabel*>("alertTitle")->text() == "Seleccione Sucursal de Trabajo");
            QVERIFY2(dialog, "held widget dialog closed while the test waited");
            // The pattern accepts only names that end in a number, so parts inside a row with
            // longer names are not counted.
            QCOMPARE(dialog->findChildren<QFrame*>(QRegularExpression("^sucursalRow\\d+$")).size(), 3);
            QStringList addresses;
            for (auto* l : dialog->findChildren<QLabel*>("sucursalAddress"))
                addresses << l->text();
            // The second branch has a null address and must show this text.
            QVERIFY(addresses.contains("Sin dirección"));
            saveScreenshot(f.nav(), "branch_dialog");

            // A tap outside does not close it.
            QWidget* barrier = dialog->parentWidget();
            // The point (5, 5) lies near the corner of the dialog's parent, away from the dialog
            // itself, and is converted to the navigator's coordinates because the tap is sent
            // there.
            tapAt(f.nav(), barrier->mapTo(f.nav(), QPoint(5, 5)));
            QTest::qWait(20);
            QVERIFY(f.modals()->findDialog("sucursalDialog"));
            // Nor does Escape.
            QTest::keyClick(f.nav()->focusWidget(), Qt::Key_Escape);
            QVERIFY(f.modals()->findDialog("sucursalDialog"));

            // Rows are numbered from 0, so row 2 is the third branch, with id 30.
            tapOn(f.nav(), dialog->findChild<QWidget*>("sucursalRow2"));
            QTRY_COMPARE(f.pageName(), QStringLiteral("counterScreen"));
            QCOMPARE(f.modals()->count(), 0);
            QCOMPARE(f.auth()->selectedSucursal()->id, 30);
            // The choice sends a second registration, so the last request is the one to compare;
            // the first named branch 10.
            COMPARE_JSON(f.office.requestsTo(kRegistrar).last().json()["sucursal_id"], Json(30));
        }
        // Both texts go out trimmed.
        COMPARE_JSON(f.office.requestsTo(kLogin).first().json(),
                     (Json{{"email", "ana@demo.cl"}, {"password", "secreta"}}));
        QCOMPARE(f.nav()->depth(), 1);
    }

    // A registration status of 0 marks a row that does not get as far as registering, so no reply
    // is set for it.
    void refusedLoginShowsTheReason_data() {
        QTest::addColumn<Json>("loginReply");
        QTest::addColumn<int>("loginStatus");
        QTest::addColumn<Json>("registrationReply");
        QTest::addColumn<int>("registrationStatus");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << Json{{"message", "Credenciales incorrectas"}} << 401 << Json() << 0
                                        << "Credenciales incorrectas";
        QTest::newRow("registration refused")
            << TerminalFixture::loginAnswer(branches(1)) << 200 << Json{{"message", "Terminal no autorizado"}}
            << 500 << "Terminal no autorizado";
        // The text continues with a detail that depends on the failure, so the row gives only its
        // beginning and the test compares with startsWith.
        QTest::newRow("unexpected answer") << Json{{"access_token", "t"}, {"user", "ana"}} << 200 << Json()
                                           << 0 << "Error inesperado al iniciar sesión: ";
    }
    void refusedLoginShowsTheReason() {
        QFETCH(Json, loginReply);
        QFETCH(int, loginStatus);
        QFETCH(Json, registrationReply);
        QFETCH(int, registrationStatus);
        QFETCH(QString, message);
        AppFixture f;
        f.office.onJson("POST", kLogin, loginReply, loginStatus);
        if (registrationStatus)
            f.office.onJson("POST", kRegistrar, registrationReply, registrationStatus);
        QVERIFY(f.startAtLogin());
        typeLogin(f, "ana@demo.cl", "x");
        pressEnter(f);
        QTRY_VERIFY(f.snacks()->isShowing());
        QVERIFY2(f.snacks()->currentText().startsWith(message), qPrintable(f.snacks()->currentText()));
        QCOMPARE(f.snacks()->currentBackground(), QColor::fromRgba(0xFFD32F2F));
        QCOMPARE(f.snacks()->currentDurationMs(), 4000);
        QCOMPARE(f.pageName(), QStringLiteral("loginScreen"));
        // The button must work again after a refusal, or the cashier could not retry.
        QVERIFY(loginButton(f)->isEnabled());
        // Matters most in the registration row: there the login itself was accepted, and its token
        // must still not remain.
        QVERIFY(!orvia::test::waitFor(f.app->storage()->getToken()));
        QVERIFY(!f.app->device()->heartbeatRunning());
    }

    // A registration answer without a device id is no refusal, so the page goes on to the counter
    // without a message.
    void registrationWithoutDeviceIdStillLogsIn() {
        AppFixture f;
        f.office.onJson("POST", kLogin, TerminalFixture::loginAnswer(branches(1)));
        f.office.onJson("POST", kRegistrar, Json{{"success", true}});
        QVERIFY(f.startAtLogin());
        typeLogin(f, "ana@demo.cl", "x");
        pressEnter(f);
        QTRY_COMPARE(f.pageName(), QStringLiteral("counterScreen"));
    }

    void doubleEnterSendsOneLogin() {
        AppFixture f;
        Reply slow = Reply::json(TerminalFixture::loginAnswer(branches(1)));
        // Keeps the first login unanswered while the second Enter and the tap arrive.
        slow.delayMs = 300;
        f.office.on("POST", kLogin, slow);
        QVERIFY(f.startAtLogin());
        typeLogin(f, "ana@demo.cl", "x");
        pressEnter(f);
        // While it runs the button is disabled and shows the spinner.
        QVERIFY(!loginButton(f)->isEnabled());
        // Read right after the key press and without a wait, so the button has to change within
        // the press itself. A later change would leave a gap for a second login.
        QVERIFY(loginButton(f)->text().isEmpty());
        QVERIFY(f.find<QWidget>("loginSpinner")->isVisible());
        // Enter comes through the password field and the tap through the button, so both ways of
        // submitting are tried while the login runs.
        pressEnter(f);
        tapOn(f.nav(), loginButton(f));
        QTRY_COMPARE(f.pageName(), QStringLiteral("counterScreen"));
        QCOMPARE(f.office.countTo(kLogin), 1);
    }

    // The refused choice costs only the change: the login stays valid and branch 10, registered by
    // the login, remains selected in both the view model and the storage.
    void refusedBranchChoiceStaysOnLogin() {
        AppFixture f;
        f.office.onJson("POST", kLogin, TerminalFixture::loginAnswer(branches(2)));
        // The queued reply serves the login's own registration. The refusal set next then meets
        // the one sent for the chosen branch.
        f.office.enqueue("POST", kRegistrar, Reply::json(Json{{"device", {{"id", 9}}}}));
        f.office.onJson("POST", kRegistrar, Json{{"message", "Sucursal sin licencia"}}, 403);
        QVERIFY(f.startAtLogin());
        typeLogin(f, "ana@demo.cl", "x");
        pressEnter(f);
        QTRY_VERIFY(f.modals()->findDialog("sucursalDialog"));
        // Row 1 is the second branch, with id 20.
        tapOn(f.nav(), f.modals()->findDialog("sucursalDialog")->findChild<QWidget*>("sucursalRow1"));
        // The dialog closes although the choice is refused, and the reason appears on the login
        // page behind it.
        QTRY_COMPARE(f.modals()->count(), 0);
        QTRY_COMPARE(f.snacks()->currentText(), QStringLiteral("Sucursal sin licencia"));
        QCOMPARE(f.snacks()->currentBackground(), QColor::fromRgba(0xFFD32F2F));
        // One second longer than the 4000 ms of a refused login, which also tells the two messages
        // apart.
        QCOMPARE(f.snacks()->currentDurationMs(), 5000);
        QCOMPARE(f.pageName(), QStringLiteral("loginScreen"));
        QCOMPARE(f.auth()->selectedSucursal()->id, 10);
        QCOMPARE(orvia::test::waitFor(f.app->storage()->getSelectedSucursalId()).value_or(0), 10);
    }

    void serverDialogPointsTheNextLoginElsewhere() {
        AppFixture f;
        FakeBackOffice other;
        // An empty branch list keeps the branch dialog out of the way, so the login leads straight
        // to the counter.
        other.onJson("POST", kLogin, TerminalFixture::loginAnswer(Json::array()));
        QVERIFY(f.startAtLogin());

        tapOn(f.nav(), f.find<QToolButton>("serverConfigButton"));
        QTRY_VERIFY(f.modals()->findDialog("serverDialog"));
        QPointer field = f.modals()->findDialog("serverDialog")->findChild<QLineEdit*>("serverUrlField");
        QCOMPARE(field->text(), f.office.baseUrl());
        QVERIFY2(field, "held widget field closed while the test waited");
        QCOMPARE(f.nav()->focusWidget(), field);
        saveScreenshot(f.nav(), "server_dialog");

        // "Cancelar" changes nothing, but the typed text stays for this login screen.
        field->selectAll();
        // Typed with spaces around it: the reopened dialog must show the text exactly as typed,
        // while the address in use after saving is trimmed.
        QTest::keyClicks(field, "  " + other.baseUrl() + " ");
        tapOn(f.nav(), f.modals()->findDialog("serverDialog")->findChild<QPushButton*>("serverCancelButton"));
        QTRY_COMPARE(f.modals()->count(), 0);
        QTest::qWait(20); // the dialog's answer reaches the screen on the next turn
        QCOMPARE(f.app->serverAddress().baseUrl(), f.office.baseUrl());

        tapOn(f.nav(), f.find<QToolButton>("serverConfigButton"));
        QTRY_VERIFY(f.modals()->findDialog("serverDialog"));
        // The first dialog is closed, so the field has to be fetched again from the new one.
        field = f.modals()->findDialog("serverDialog")->findChild<QLineEdit*>("serverUrlField");
        QCOMPARE(field->text(), "  " + other.baseUrl() + " ");
        tapOn(f.nav(), f.modals()->findDialog("serverDialog")->findChild<QPushButton*>("serverSaveButton"));
        QTRY_COMPARE(f.modals()->count(), 0);
        QTRY_COMPARE(f.app->serverAddress().baseUrl(), other.baseUrl());
        QTRY_COMPARE(f.snacks()->currentText(), "Servidor actualizado: " + other.baseUrl());
        // The new address is already in use, yet nothing is written under this key.
        QVERIFY(!f.app->storage()->preferences().contains("custom_base_url"));

        typeLogin(f, "ana@demo.cl", "x");
        pressEnter(f);
        QTRY_COMPARE(f.pageName(), QStringLiteral("counterScreen"));
        // The two counts show where the login went: to the new office once and to the old one not
        // at all.
        QCOMPARE(other.countTo(kLogin), 1);
        QCOMPARE(f.office.countTo(kLogin), 0);
    }

    void serverDialogEmptyOrOutsideTapKeepsTheAddress() {
        AppFixture f;
        QVERIFY(f.startAtLogin());
        tapOn(f.nav(), f.find<QToolButton>("serverConfigButton"));
        QTRY_VERIFY(f.modals()->findDialog("serverDialog"));
        ModalDialog* dialog = f.modals()->findDialog("serverDialog");
        QPointer field = dialog->findChild<QLineEdit*>("serverUrlField");
        field->clear();
        // Saving only spaces keeps the current address. The message appears all the same and names
        // the address that stayed.
        QTest::keyClicks(field, "   ");
        tapOn(f.nav(), dialog->findChild<QPushButton*>("serverSaveButton"));
        QTRY_COMPARE(f.modals()->count(), 0);
        QCOMPARE(f.app->serverAddress().baseUrl(), f.office.baseUrl());
        QTRY_COMPARE(f.snacks()->currentText(), "Servidor actualizado: " + f.office.baseUrl());

        // A tap outside closes it without a change.
        tapOn(f.nav(), f.find<QToolButton>("serverConfigButton"));
        QTRY_VERIFY(f.modals()->findDialog("serverDialog"));
        // Both pointers are fetched again, because the earlier dialog and its field belong to a
        // window that has closed.
        dialog = f.modals()->findDialog("serverDialog");
        field = dialog->findChild<QLineEdit*>("serverUrlField");
        // Differs from the current address, so taking it over by mistake would show in the check
        // below.
        field->setText("http://127.0.0.1:1");
        tapAt(f.nav(), dialog->parentWidget()->mapTo(f.nav(), QPoint(5, 5)));
        QTRY_COMPARE(f.modals()->count(), 0);
        // The answer is handled after the dialog has gone; without this pause the check could pass
        // before a wrong change was made.
        QTest::qWait(20);
        QCOMPARE(f.app->serverAddress().baseUrl(), f.office.baseUrl());

        // So does Escape in its field.
        tapOn(f.nav(), f.find<QToolButton>("serverConfigButton"));
        QTRY_VERIFY(f.modals()->findDialog("serverDialog"));
        field = f.modals()->findDialog("serverDialog")->findChild<QLineEdit*>("serverUrlField");
        field->setText("http://127.0.0.1:1");
        // The key goes to the field and not to the dialog, since the field is what a cashier would
        // be typing in.
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_COMPARE(f.modals()->count(), 0);
        QTest::qWait(20);
        QCOMPARE(f.app->serverAddress().baseUrl(), f.office.baseUrl());
    }
};

// Needs a full QApplication, because these tests create and operate real widgets.
QTEST_MAIN(LoginScreenTest)
#include "test_login_screen.moc"
