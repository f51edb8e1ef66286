// The terminal against the real demo back office program: a demo cashier and the demo
// administrator log in through the login screen and reach the counter page.

#include "demo_process.h"
#include "escpos_reader.h"
#include "support/app_fixture.h"
#include "support/tcp_printer_fake.h"
#include "support/ui_test_helpers.h"
#include "ui/common/fit_label.h"
#include "ui/common/theme.h"
#include "ui/counter/retail_pos_screen.h"
#include "viewmodels/accounts/cuentas_corrientes_controller.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/history/historial_ventas_controller.h"
#include "viewmodels/shift/turno_view_model.h"
#include "wait_for.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace orvia;
using namespace orvia::test;

namespace {

// Waits for the PIN dialog, then taps one on-screen key per character: "1234" taps key_1, key_2,
// key_3 and key_4. No confirm key follows, so callers go straight on to wait for the dialog that
// the PIN opens.
void typePin(AppFixture& f, const QString& pin) {
    QTRY_VERIFY(f.modals()->findDialog("pinAuthDialog"));
    QPointer<ModalDialog> d = f.modals()->findDialog("pinAuthDialog");
    QTest::qWait(30);
    for (const QChar c : pin)
        tapOn(f.nav(), d->findChild<QPushButton*>(QStringLiteral("key_") + c));
}

// The button of the card whose label `labelName` reads `text`.
template <typename T>
T* buttonOfCard(QWidget* dialog, const char* labelName, const QString& text, const QString& prefix) {
    // Climbs from the matching label through its parents and searches everything below each one.
    // The nearest ancestor holding a fitting button wins, so a card's own button is met before
    // those of a wider container. The climb ends before the dialog itself is searched.
    for (QLabel* l : dialog->findChildren<QLabel*>(QString::fromLatin1(labelName)))
        if (l->text() == text)
            for (QWidget* w = l->parentWidget(); w && w != dialog; w = w->parentWidget())
                for (T* b : w->findChildren<T*>())
                    if (b->objectName().startsWith(prefix))
                        return b;
    // Null means no such card or button yet, which lets callers poll on the result.
    return nullptr;
}

} // namespace

// One demo process serves all tests here, while each test builds its own app. What a test changes
// in the demo is still there for the next one, and Qt Test runs the slots in the order they are
// declared.
class DemoEndToEnd : public QObject {
    Q_OBJECT
    DemoProcess m_demo;

private slots:
    void initTestCase() {
        // The theme is applied to the application before any test builds a widget.
        Theme::apply(*qApp);
        // A failure in initTestCase() stops the run before the first test, so no login is tried
        // without a back office.
        QVERIFY2(m_demo.start(), "the demo back office did not start listening");
    }

    // The last column says whether the branch dialog is expected between the login and the
    // counter. The cashier's only branch leaves nothing to choose.
    void demoUsersReachTheCounter_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("choosesBranch");
        QTest::newRow("cashier with one branch") << "cajera@orvia.demo"
                                                 << "cajera123" << false;
        QTest::newRow("administrator with several") << "admin@orvia.demo"
                                                    << "admin123" << true;
    }
    void demoUsersReachTheCounter() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, choosesBranch);

        AppFixture f;
        // The address has to be set before the app starts, as the app is built from these options.
        f.options.baseUrl = m_demo.baseUrl();
        QVERIFY(f.startAtLogin());
        QTest::keyClicks(f.find<QLineEdit>("emailField"), email);
        QTest::keyClicks(f.find<QLineEdit>("passwordField"), password);
        // Return in the password field submits the form, so no button is tapped.
        QTest::keyClick(f.find<QLineEdit>("passwordField"), Qt::Key_Return);

        if (choosesBranch) {
            // The long limits allow for a real process answering over a socket. They are upper
            // bounds: each wait ends as soon as its condition holds.
            QTRY_VERIFY_WITH_TIMEOUT(f.modals()->findDialog("sucursalDialog"), 60000);
            ModalDialog* dialog = f.modals()->findDialog("sucursalDialog");
            tapOn(f.nav(), dialog->findChild<QWidget*>("sucursalRow2"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.pageName(), QStringLiteral("counterScreen"), 60000);
        // Compared with the name of the branch the session holds, not a fixed text, so the check
        // fits both rows and does not depend on the branch tapped.
        QCOMPARE(f.find<FitLabel>("headerTitle")->text(), f.auth()->selectedSucursal()->nombre.toUpper());
        QVERIFY(f.auth()->user().has_value());
        QVERIFY(f.find<QLabel>("headerCashier")->text().contains(f.auth()->user()->name));
        // The demo catalogue is on the counter, its first category chosen.
        PosViewModel& pos = f.app->context().posViewModel();
        // The counter page can be on screen before its catalogue has arrived, and first() below
        // needs at least one category.
        QTRY_VERIFY_WITH_TIMEOUT(!pos.categorias().isEmpty(), 60000);
        QCOMPARE(pos.categoriaSeleccionadaIndex(), 0);
        // The count is that of the chosen category, not of the whole catalogue: 12 products there
        // would read "12 ÍTEMS".
        QCOMPARE(f.find<QLabel>("productCountLabel")->text(),
                 QString::number(pos.categorias().first().productos.size()) + QStringLiteral(" ÍTEMS"));
        // Registered with the demo: it answered a device id, and the heartbeat runs.
        StorageService storage(f.dir.path());
        // A second storage object on the app's own directory reads what the app has saved. The id
        // is read anew on each poll, because registration may end after the counter is shown.
        QTRY_VERIFY_WITH_TIMEOUT(orvia::test::waitFor(storage.getDeviceId()).has_value(), 60000);
        QVERIFY(f.app->device()->heartbeatRunning());
    }

    // A cashier opens a shift, takes cash out, closes it with a count and leaves the Z report,
    // against the demo's own shift routes.
    void demoShiftOpensMovesAndCloses() {
        AppFixture f;
        f.options.baseUrl = m_demo.baseUrl();
        QVERIFY(f.startAtLogin());
        QTest::keyClicks(f.find<QLineEdit>("emailField"), QStringLiteral("cajera@orvia.demo"));
        QTest::keyClicks(f.find<QLineEdit>("passwordField"), QStringLiteral("cajera123"));
        QTest::keyClick(f.find<QLineEdit>("passwordField"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(f.pageName(), QStringLiteral("counterScreen"), 60000);
        // The till's own size, wide enough for the header to show its shift buttons.
        QVERIFY(QTest::qWaitForWindowExposed(f.nav()));
        QCoreApplication::processEvents();
        f.nav()->resize(1366, 768);
        TurnoViewModel& turno = f.app->context().turnoViewModel();
        // Looks the widget up afresh on each call and gives null when the dialog or the child is
        // missing. That makes it usable as a polling condition and avoids keeping pointers into
        // dialogs that close.
        auto in = [&f](const char* dialog, const char* name) {
            ModalDialog* d = f.modals()->findDialog(QString::fromLatin1(dialog));
            return d ? d->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
        };
        // The cast turns a missing dialog, a missing field and a widget of another class alike
        // into null, which the check catches before any key is sent.
        auto type = [&](const char* dialog, const char* name, const QString& text) {
            auto* field = qobject_cast<QLineEdit*>(in(dialog, name));
            QVERIFY(field);
            field->setFocus();
            QTest::keyClicks(field, text);
        };

        // A shift left open by an earlier run is closed first, so the opening is offered.
        if (!QTest::qWaitFor([&] { return f.modals()->findDialog("aperturaCajaDialog") != nullptr; },
                             20000)) {
            QTRY_VERIFY_WITH_TIMEOUT(turno.hasTurnoActivo(), 20000);
            // Closed through the view model, without the dialogs, because this only prepares the
            // test.
            QVERIFY(orvia::test::waitFor(turno.cerrarTurno(std::nullopt, 0)).has_value());
            // Runs the counter's start-up again, which now finds no open shift and offers the
            // opening.
            f.find<RetailPosScreen>("counterScreen")->initData();
            QTRY_VERIFY_WITH_TIMEOUT(f.modals()->findDialog("aperturaCajaDialog"), 20000);
        }
        // The chip sets the opening fund of 20000 that the later figures rest on.
        tapOn(f.nav(), in("aperturaCajaDialog", "aperturaChip20000"));
        tapOn(f.nav(), in("aperturaCajaDialog", "aperturaSubmitButton"));
        // Waits for the dialog to go as well as for the shift to open, as the next taps are meant
        // for the header beneath it.
        QTRY_VERIFY_WITH_TIMEOUT(turno.hasTurnoActivo() && !f.modals()->findDialog("aperturaCajaDialog"),
                                 20000);
        QCOMPARE(turno.turno()->montoApertura, 20000.0);

        QTRY_VERIFY_WITH_TIMEOUT(f.find<QWidget>("pettyCashButton")->isVisibleTo(f.nav()), 20000);
        tapOn(f.nav(), f.find<QWidget>("pettyCashButton"));
        QTRY_VERIFY(f.modals()->findDialog("movimientoCajaDialog"));
        // The dot groups thousands: "2.000" is two thousand, as the withdrawal total of 2000.0
        // confirms below.
        type("movimientoCajaDialog", "movimientoMontoField", QStringLiteral("2.000"));
        type("movimientoCajaDialog", "movimientoMotivoField", QStringLiteral("Hielo"));
        // The counter's reload after the opening may still be checking the shift.
        QTRY_VERIFY_WITH_TIMEOUT(in("movimientoCajaDialog", "movimientoSubmitButton")->isEnabled(), 20000);
        tapOn(f.nav(), in("movimientoCajaDialog", "movimientoSubmitButton"));
        QTRY_COMPARE_WITH_TIMEOUT(f.snacks()->currentText(), QStringLiteral("Retiro de $ 2.000 registrado."),
                                  20000);
        // Not polled: by the time the message is shown, the withdrawal must already be counted in
        // the shift.
        QCOMPARE(turno.turno()->totalRetirosExtra, 2000.0);

        tapOn(f.nav(), f.find<QWidget>("cierreZButton"));
        QTRY_VERIFY(f.modals()->findDialog("cierreCajaDialog"));
        // No sale is made during this shift, so only the fund and the withdrawal decide the
        // expected cash.
        type("cierreCajaDialog", "cierreDeclaradoField", QStringLiteral("18.000"));
        QTRY_VERIFY_WITH_TIMEOUT(in("cierreCajaDialog", "cierreSubmitButton")->isEnabled(), 20000);
        tapOn(f.nav(), in("cierreCajaDialog", "cierreSubmitButton"));
        // The report appears inside the closing dialog, which stays open after the submit, so it
        // is looked up under the same dialog name.
        QTRY_VERIFY_WITH_TIMEOUT(in("cierreCajaDialog", "zReport"), 20000);
        // Fund 20.000 less 2.000 taken out: the count of 18.000 is exact.
        QCOMPARE(qobject_cast<QLabel*>(in("cierreCajaDialog", "zResultLabel"))->text(),
                 QStringLiteral("CUADRATURA EXACTA"));
        // The shift has already ended while the report is still being read; leaving the report is
        // not what closes it.
        QVERIFY(!turno.hasTurnoActivo());
        // The report is taller than the till's window; its way out stays in view below it.
        QVERIFY(shownWhole(f.nav(), in("cierreCajaDialog", "zCloseButton")));
        tapOn(f.nav(), in("cierreCajaDialog", "zCloseButton"));
        // Dismissing the report leads back to the offer of a new opening, and the demo is left
        // without an open shift for the test that follows.
        QTRY_VERIFY_WITH_TIMEOUT(f.modals()->findDialog("aperturaCajaDialog"), 20000);
    }

    // From the counter of the demo cashier: a payment on an account, then in the history the
    // demo's kiosk sale confirmed as paid with any staff PIN and voided with the supervisor's.
    void accountsAndHistoryAgainstTheDemo() {
        AppFixture f;
        f.options.baseUrl = m_demo.baseUrl();
        QVERIFY(f.startAtLogin());
        QTest::keyClicks(f.find<QLineEdit>("emailField"), QStringLiteral("cajera@orvia.demo"));
        QTest::keyClicks(f.find<QLineEdit>("passwordField"), QStringLiteral("cajera123"));
        QTest::keyClick(f.find<QLineEdit>("passwordField"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(f.pageName(), QStringLiteral("counterScreen"), 60000);
        f.nav()->resize(1366, 768);
        // Stands in for the receipt printer on a loopback socket. It is configured before any
        // payment, since the test counts the jobs each payment prints.
        TcpPrinterFake printer;
        printer.start();
        PrinterConfig pc;
        pc.connectionType = QStringLiteral("network");
        pc.ip = TcpPrinterFake::host();
        pc.port = printer.port();
        orvia::test::waitFor(f.app->printer()->saveSettings(pc));
        // The payments below are taken with a shift open, and the previous test ends with its
        // shift closed.
        QVERIFY(f.openShiftAtCounter());

        QTRY_VERIFY_WITH_TIMEOUT(f.find<QToolButton>("cuentasButton")->isVisibleTo(f.nav()), 60000);
        tapOn(f.nav(), f.find<QToolButton>("cuentasButton"));
        QTRY_VERIFY(f.modals()->findDialog("cuentasCorrientesDialog"));
        QPointer<ModalDialog> cuentas = f.modals()->findDialog("cuentasCorrientesDialog");
        const QString juan = QStringLiteral("Juan Pérez Soto");
        QVERIFY2(cuentas, "held widget cuentas closed while the test waited");
        QTRY_VERIFY_WITH_TIMEOUT(buttonOfCard<QPushButton>(cuentas, "cuentaNombre", juan, "abonarButton_"),
                                 60000);
        // A short pause runs the event loop before the tap. The button is then looked up again,
        // because a list rebuilt in the meantime would leave an earlier pointer dangling.
        QTest::qWait(30);
        tapOn(f.nav(), buttonOfCard<QPushButton>(cuentas, "cuentaNombre", juan, "abonarButton_"));
        QTRY_VERIFY(f.modals()->findDialog("abonoDialog"));
        QPointer<ModalDialog> abono = f.modals()->findDialog("abonoDialog");
        QTest::keyClicks(abono->findChild<QLineEdit*>("abonoMontoField"), QStringLiteral("5.000"));
        QVERIFY2(abono, "held widget abono closed while the test waited");
        tapOn(f.nav(), abono->findChild<QPushButton*>("abonoConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(f.snacks()->currentText(), CuentasCorrientesController::kAbonoRegistrado,
                                  60000);
        // The payment on the account prints the first job, index 0; the sale confirmed later adds
        // index 1.
        QVERIFY(printer.waitForJobs(1));
        // Cleared so that a later wait on the message cannot be met by this old text.
        f.snacks()->clear();
        tapOn(f.nav(), cuentas->findChild<QToolButton*>("cuentasCloseButton"));
        QTRY_VERIFY(!f.modals()->findDialog("cuentasCorrientesDialog"));

        tapOn(f.nav(), f.find<QToolButton>("historyButton"));
        typePin(f, QStringLiteral("1234"));
        QTRY_VERIFY_WITH_TIMEOUT(f.modals()->findDialog("historialVentasDialog"), 60000);
        QPointer<ModalDialog> historial = f.modals()->findDialog("historialVentasDialog");
        // The card's text includes the state of the payment, so this string finds the sale only
        // while it is still pending.
        const QString kiosko =
            QStringLiteral("Cliente: Mesa de pasillo · Medio: Efectivo (Pendiente en Caja)");
        QTRY_VERIFY_WITH_TIMEOUT(
            buttonOfCard<QPushButton>(historial, "ventaCliente", kiosko, "validarButton_"), 60000);
        QTest::qWait(30);
        tapOn(f.nav(), buttonOfCard<QPushButton>(historial, "ventaCliente", kiosko, "validarButton_"));
        QTRY_VERIFY(f.modals()->findDialog("efectivoDialog"));
        tapOn(f.nav(), f.modals()->findDialog("efectivoDialog")->findChild<QPushButton*>("efectivoConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(f.snacks()->currentText(),
                                  QStringLiteral("Pago en efectivo confirmado correctamente"), 60000);
        // The ticket of the payment, which opens the drawer: one pulse, not a second one apart.
        QVERIFY(printer.waitForJobs(2));
        // The drawer pulse has to be inside the ticket's own bytes, so the second job is decoded
        // and must name at least one drawer pin.
        QVERIFY(!EscPosReader::read(printer.jobs().at(1)).drawerPins.isEmpty());
        // Leaves time for a further job to arrive. A pulse sent separately would make the count 3.
        QTest::qWait(200);
        QCOMPARE(printer.jobs().size(), 2);
        f.snacks()->clear();

        // The same sale once confirmed: its label now ends in "(Pagado)". Finding a button through
        // this text shows that the list has taken up the new state.
        const QString pagada = QStringLiteral("Cliente: Mesa de pasillo · Medio: Efectivo (Pagado)");
        QTRY_VERIFY_WITH_TIMEOUT(
            buttonOfCard<QToolButton>(historial, "ventaCliente", pagada, "anularButton_"), 60000);
        QTest::qWait(30);
        tapOn(f.nav(), buttonOfCard<QToolButton>(historial, "ventaCliente", pagada, "anularButton_"));
        // Voiding asks for a PIN of its own, although one was already typed to open the history.
        typePin(f, QStringLiteral("9090"));
        QTRY_VERIFY_WITH_TIMEOUT(f.modals()->findDialog("anulacionDialog"), 60000);
        tapOn(f.nav(),
              f.modals()->findDialog("anulacionDialog")->findChild<QPushButton*>("anulacionConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(f.snacks()->currentText(), QStringLiteral("Venta anulada correctamente"),
                                  60000);
        // The lookup turning null is the success here: no void button can be reached any more from
        // a card that reads as paid.
        QTRY_VERIFY_WITH_TIMEOUT(
            !buttonOfCard<QToolButton>(historial, "ventaCliente", pagada, "anularButton_"), 60000);
    }

    // Runs after the last test even when one has failed, so the demo process is stopped either
    // way.
    void cleanupTestCase() { m_demo.stop(); }
};

// Creates the QApplication that qApp refers to in initTestCase().
QTEST_MAIN(DemoEndToEnd)
#include "test_demo_end_to_end.moc"
