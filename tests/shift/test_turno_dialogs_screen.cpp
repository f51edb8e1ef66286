/*
 * Plays a cashier's shift through the real counter window: the opening, petty cash, the closing
 * and its Z report, with taps and keys sent to widgets found by object name. Till is both the
 * running application and its back office. Its handlers share one Json shift, so what one request
 * changes is what the next turno-activo answer reports. A case builds a Till, sets its flags, and
 * then needs open() to succeed, because the counter screen exists only after login and start.
 * Dialogs and answers arrive asynchronously, so a check that something did not happen is placed
 * after a wait for proof that the work before it ended.
 */
#include "data/services/printer_service.h"
#include "support/app_fixture.h"
#include "support/tcp_printer_fake.h"
#include "support/ui_test_helpers.h"
#include "ui/common/theme.h"
#include "ui/counter/retail_pos_screen.h"
#include "ui/shift/cierre_caja_dialog.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/shift/turno_view_model.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

// A sanitized build on a busy machine takes seconds to close and open a dialog: waits end as soon as
// the state is there, so a long bound costs nothing when all goes well.
constexpr int kLongWaitMs = 60000;
using namespace orvia;
using namespace orvia::test;

namespace {

const QString kCatalogo = QStringLiteral("/api/refreshProductosPorSucursal");
const QString kActivo = QStringLiteral("/api/caja/turno-activo");
const QString kApertura = QStringLiteral("/api/caja/apertura");
const QString kCierre = QStringLiteral("/api/caja/cierre");
const QString kMovimiento = QStringLiteral("/api/caja/movimiento");
// Object names rather than titles: dialog() finds the dialogs by these and dialogsNamed() counts
// them, so they must match the names the dialogs give themselves.
const QString kApp = QStringLiteral("aperturaCajaDialog");
const QString kMov = QStringLiteral("movimientoCajaDialog");
const QString kZ = QStringLiteral("cierreCajaDialog");

// One category with one product is enough for open(), which waits until categorias() is no longer
// empty.
Json catalogo() {
    const Json config = {{"BackGroundColor", "#F1F5F9"}, {"modulo_turnos", 1}, {"modulo_credito", 1}};
    // Json::array is spelled out because bare braces around a single object may be taken as a copy
    // of that object instead of an array of one.
    Json productos = Json::array({{{"producto_id", 11},
                                   {"producto_nombre", "Agua mineral"},
                                   {"producto_precio", 1190},
                                   {"producto_codigo", "7801"},
                                   {"stock", 20}}});
    return {
        {"Configuraciones", Json::array({config})},
        {"categorias", Json::array({{{"Id", 1}, {"categoria_nombre", "Bebidas"}, {"productos", productos}}})},
        {"impresoras", Json::array()},
        {"user", {{"rzn_soc_emisor", "Comercial Centro SpA"}, {"rut_emisor", "76.111.222-3"}}}};
}

// The counter against a back office that keeps one shift: opened, moved and closed as the terminal
// asks, so every refresh sees what the last request did.
struct Till : AppFixture {
    Json shift; // null: no open shift
    // Read at each turno-activo request, so a test can let checks fail first and then have the
    // server recover without building a new Till.
    bool checkFails = false;
    // Holds back only the closing answer. A value above zero keeps the request in flight long
    // enough to look at the dialog while it waits.
    int cierreDelayMs = 0;

    // The handlers capture this and run later, so a Till has to stay where it was built. The
    // argument decides whether a shift is already open when the terminal first asks.
    explicit Till(bool open = false) {
        if (open)
            shift = {{"id", 12}, {"IdSucursal", 10}, {"estado", "abierto"}, {"monto_apertura", 20000}};
        office.onJson("POST", kCatalogo, catalogo());
        office.onJson("POST", "/api/sucursales", Json{{"sucursales", Json::array()}});
        office.onHandler("POST", kActivo, [this](const Request&) {
            if (checkFails)
                return Reply::json(Json{{"message", "Servicio no disponible"}}, 503);
            // Having no shift is an explicit null under "turno" with a normal status, which the
            // terminal must tell apart from the 503 above, where the state is unknown.
            return Reply::json(shift.is_null() ? Json{{"turno", nullptr}} : Json{{"turno", shift}});
        });
        // Number 13 differs from the 12 of a shift that was open from the start, so a badge
        // reading 13 proves the shift came from this request. The amount is the one sent, not a
        // fixed figure.
        office.onHandler("POST", kApertura, [this](const Request& req) {
            shift = {{"id", 13},
                     {"IdSucursal", 10},
                     {"estado", "abierto"},
                     {"monto_apertura", req.json()["monto_apertura"]}};
            return Reply::json(Json{{"success", true}, {"turno", shift}}, 201);
        });
        // The answer carries no totals, so the terminal learns the new sum only by asking
        // turno-activo again. A shift must be open here, since value() throws on a null Json.
        office.onHandler("POST", kMovimiento, [this](const Request& req) {
            const Json body = req.json();
            // Anything but "retiro" is added to the income total. The sum starts from 0, so a
            // first "ingreso" of 5000 leaves total_ingresos_extra at 5000.
            const char* key = body["tipo"] == "retiro" ? "total_retiros_extra" : "total_ingresos_extra";
            shift[key] = shift.value(key, 0.0) + body["monto"].get<double>();
            return Reply::json(Json{{"success", true}, {"data", {{"id", 1}}}});
        });
        office.onHandler("POST", kCierre, [this](const Request& req) {
            // Copied before shift is set to null below: the report needs the figures, while checks
            // must find no shift from this moment, even when the answer itself is still delayed.
            Json closed = shift;
            closed["estado"] = "cerrado";
            closed["total_ventas_efectivo"] = 30000;
            closed["monto_cierre_declarado"] = req.json()["monto_declarado"];
            // Without the difference the terminal has to work it out: 45000 declared against 48500
            // gives a shortage of 3500, and 48500 declared gives zero.
            closed["monto_cierre_sistema"] = 48500; // no "diferencia" in this answer
            closed["fecha_cierre"] = "2025-03-05 21:30:00";
            shift = nullptr;
            Reply r = Reply::json(Json{{"success", true}, {"turno", closed}});
            r.delayMs = cierreDelayMs;
            return r;
        });
    }

    // Null while another page is in front; open() relies on that to wait for the counter.
    RetailPosScreen* screen() const { return qobject_cast<RetailPosScreen*>(page()); }

    // Returns false instead of asserting, because QVERIFY leaves with a plain return and cannot be
    // used in a function that gives back a value. The login is stored before start(), so the
    // application comes up with a session.
    bool open() {
        storeLogin();
        start();
        if (!QTest::qWaitForWindowExposed(nav()))
            return false;
        QCoreApplication::processEvents();
        nav()->resize(1366, 768);
        if (!QTest::qWaitFor([this] { return screen() != nullptr; }, 5000))
            return false;
        // Both halves are needed: initRunning() can also be false before a load has begun, and the
        // categories show that one has delivered.
        return QTest::qWaitFor(
            [this] {
                return !screen()->initRunning() && !app->context().posViewModel().categorias().isEmpty();
            },
            5000);
    }

    // Null when no such dialog is open. Tests look it up again on each use instead of keeping the
    // pointer, as a dialog may be gone after the event loop has run.
    ModalDialog* dialog(const QString& name) const { return modals()->findDialog(name); }
    int dialogsNamed(const QString& name) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise. A count is needed because dialog()
        // would answer the same for one dialog as for two stacked ones.
        for (ModalDialog* d : modals()->dialogs())
            n += d->objectName() == name;
        return n;
    }
    // Null both when the dialog is not open and when it has no such child. Many tests dereference
    // the result directly, so they must first wait for the dialog.
    template <typename T = QWidget> T* in(const QString& dialogName, const QString& name) const {
        ModalDialog* d = dialog(dialogName);
        return d ? d->findChild<T*>(name) : nullptr;
    }
    // A failing QVERIFY2 leaves only this helper: the failure is recorded, but the calling test
    // goes on to its next line. The message reads as dialog/widget.
    void tap(const QString& dialogName, const QString& name) {
        QWidget* w = in(dialogName, name);
        QVERIFY2(w, qPrintable(dialogName + '/' + name));
        tapOn(nav(), w);
    }
    // Keys go in at the cursor and nothing is cleared first, so typing into a filled field adds to
    // its text.
    void type(const QString& dialogName, const QString& name, const QString& text) {
        auto* field = in<QLineEdit>(dialogName, name);
        QVERIFY2(field, qPrintable(dialogName + '/' + name));
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    // Visibility is judged by the hidden state up to the window and not by what covers it, so a
    // header button counts as shown even behind an open dialog.
    bool shown(const QString& name) const {
        auto* w = nav()->findChild<QWidget*>(name);
        return w && w->isVisibleTo(nav());
    }
    void tapHeader(const QString& name) {
        auto* w = nav()->findChild<QWidget*>(name);
        QVERIFY2(w && w->isVisibleTo(nav()), qPrintable(name));
        tapOn(nav(), w);
    }
    // Closes the open shift from the header with the expected cash, and answers the dialog once it
    // shows the Z report (null when it did not come).
    QPointer<CierreCajaDialog> closeToZReport() {
        tapHeader("cierreZButton");
        if (!QTest::qWaitFor([this] { return dialog(kZ) != nullptr; }, kLongWaitMs))
            return nullptr;
        // Equals the monto_cierre_sistema of the closing handler, so the difference of this report
        // is zero.
        type(kZ, "cierreDeclaradoField", QStringLiteral("48.500"));
        tap(kZ, "cierreSubmitButton");
        if (!QTest::qWaitFor([this] { return in(kZ, "zReport") != nullptr; }, kLongWaitMs))
            return nullptr;
        // The QPointer turns null once the dialog is deleted, so a caller may keep it past the
        // closing of the report.
        return qobject_cast<CierreCajaDialog*>(dialog(kZ));
    }
    // A tap on the dimmed window beside the dialog.
    void tapOutside() { tapAt(nav(), QPoint(8, nav()->height() - 8)); }
};

// The short wait runs the event loop, so pending layout and painting are done before the picture
// is taken.
void shot(QWidget* window, const QString& name) {
    QTest::qWait(30);
    saveScreenshot(window, name);
}

} // namespace

class TurnoDialogsScreenTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first case, so each window is built with the theme already in place.
    void initTestCase() { Theme::apply(*qApp); }

    // With no open shift the start-up check brings the opening up by itself; no button is tapped
    // for it.
    void startUpOffersOneOpeningAndOpens() {
        Till f;
        QVERIFY(f.open());
        QTRY_VERIFY_WITH_TIMEOUT(f.dialog(kApp), kLongWaitMs);
        // Refreshes while it is shown never stack a second one.
        f.screen()->initData();
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen()->initRunning(), kLongWaitMs);
        f.screen()->initData();
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen()->initRunning(), kLongWaitMs);
        QCOMPARE(f.dialogsNamed(kApp), 1);
        QCOMPARE(f.in<QLabel>(kApp, "headingTitle")->text(), QStringLiteral("APERTURA DE TURNO DE CAJA"));
        QCOMPARE(f.in<QPushButton>(kApp, "aperturaChip0")->text(), QStringLiteral("$0 (Sin Fondo)"));
        QCOMPARE(f.in<QPushButton>(kApp, "aperturaChip20000")->text(), QStringLiteral("$ 20.000"));

        // The chip shows a formatted "$ 20.000" but fills the field with bare digits, and stays
        // checked as the chosen amount.
        f.tap(kApp, "aperturaChip20000");
        QCOMPARE(f.in<QLineEdit>(kApp, "aperturaMontoField")->text(), QStringLiteral("20000"));
        QVERIFY(f.in<QPushButton>(kApp, "aperturaChip20000")->isChecked());
        f.type(kApp, "aperturaNotasField", QStringLiteral("Turno tarde"));
        shot(f.nav(), QStringLiteral("turno_apertura_1366x768"));

        // Taken before the submit, so a higher count later proves a check that came after the
        // opening and not one of the earlier refreshes.
        const int checks = f.office.countTo(kActivo);
        f.tap(kApp, "aperturaSubmitButton");
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialog(kApp), kLongWaitMs);
        QTRY_COMPARE(f.snacks()->currentText(), QStringLiteral("Caja abierta exitosamente con $ 20.000"));
        QCOMPARE(f.snacks()->currentBackground(), QColor::fromRgba(0xFF388E3C));
        const Json body = f.office.requestsTo(kApertura).last().json();
        QCOMPARE(body["monto_apertura"].get<double>(), 20000.0);
        QCOMPARE(body["notas"].get<std::string>(), std::string("Turno tarde"));
        // The refresh ran and found the new shift: the header offers its tools, not the opening.
        QTRY_VERIFY_WITH_TIMEOUT(f.office.countTo(kActivo) > checks, kLongWaitMs);
        // The new check has been sent by now, but the header is judged only once the refresh that
        // sent it has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen()->initRunning(), kLongWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(f.shown("cierreZButton"), kLongWaitMs);
        QVERIFY(!f.shown("abrirCajaButton"));
        QCOMPARE(f.nav()->findChild<QLabel*>("shiftBadgeText")->text(), QStringLiteral("TURNO #13 ABIERTO"));
        QVERIFY(!f.dialog(kApp));
    }

    // Covers the way back to an opening that was dismissed. The one offered at start-up has to go
    // first, since its dimmed backdrop lies over the header.
    void headerOpensTheOpeningAndATapOutsideCloses() {
        Till f;
        QVERIFY(f.open());
        QTRY_VERIFY_WITH_TIMEOUT(f.dialog(kApp), kLongWaitMs);
        f.tapOutside();
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialog(kApp), kLongWaitMs);
        QVERIFY(f.shown("abrirCajaButton"));
        QVERIFY(!f.shown("cierreZButton"));
        QVERIFY(!f.shown("pettyCashButton"));

        // Counted once start-up is over, so the last line can show that neither the refused submit
        // nor the closing asked for the shift again.
        const int checks = f.office.countTo(kActivo);
        f.tapHeader("abrirCajaButton");
        QTRY_VERIFY_WITH_TIMEOUT(f.dialog(kApp), kLongWaitMs);
        shot(f.nav(), QStringLiteral("turno_apertura_header_1366x768"));
        // A refused amount keeps the dialog with what was typed.
        f.type(kApp, "aperturaMontoField", QStringLiteral("1,5"));
        f.tap(kApp, "aperturaSubmitButton");
        QTRY_COMPARE(f.snacks()->currentText(), QStringLiteral("Por favor ingrese un monto válido."));
        QCOMPARE(f.in<QLineEdit>(kApp, "aperturaMontoField")->text(), QStringLiteral("1,5"));
        // The amount was turned down in the terminal itself: no opening request reached the back
        // office.
        QCOMPARE(f.office.countTo(kApertura), 0);
        f.tap(kApp, "aperturaCloseButton");
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialog(kApp), kLongWaitMs);
        QCOMPARE(f.office.countTo(kActivo), checks); // closing runs no refresh
    }

    // Starts with shift 12 open, so no opening stands in front of the header and the petty cash
    // button is on show.
    void pettyCashFromTheHeader() {
        Till f(true);
        QVERIFY(f.open());
        QVERIFY(!f.dialog(kApp));
        QVERIFY(!f.shown("abrirCajaButton"));
        auto* petty = f.nav()->findChild<QToolButton*>("pettyCashButton");
        QCOMPARE(petty->toolTip(), QStringLiteral("Movimiento de Caja Chica (Retiro/Ingreso)"));
        f.tapHeader("pettyCashButton");
        QTRY_VERIFY_WITH_TIMEOUT(f.dialog(kMov), kLongWaitMs);
        QVERIFY(f.in<QPushButton>(kMov, "movimientoRetiroButton")->isChecked());
        f.type(kMov, "movimientoMontoField", QStringLiteral("5.000"));
        f.type(kMov, "movimientoMotivoField", QStringLiteral("Sencillo para vuelto"));
        // Switched after typing on purpose: the hint for the reason must follow the new type while
        // the amount already entered stays.
        f.tap(kMov, "movimientoIngresoButton");
        QVERIFY(f.in<QPushButton>(kMov, "movimientoIngresoButton")->isChecked());
        QCOMPARE(f.in<QLineEdit>(kMov, "movimientoMotivoField")->placeholderText(),
                 QStringLiteral("Ej: Ingreso sencillo extra"));
        QCOMPARE(f.in<QLineEdit>(kMov, "movimientoMontoField")->text(), QStringLiteral("5.000"));
        shot(f.nav(), QStringLiteral("turno_movimiento_1366x768"));

        f.tap(kMov, "movimientoSubmitButton");
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialog(kMov), kLongWaitMs);
        QTRY_COMPARE(f.snacks()->currentText(), QStringLiteral("Ingreso de $ 5.000 registrado."));
        const Json body = f.office.requestsTo(kMovimiento).last().json();
        QCOMPARE(body["tipo"].get<std::string>(), std::string("ingreso"));
        // The dot typed in "5.000" groups thousands, so 5000 is sent and not 5.
        QCOMPARE(body["monto"].get<double>(), 5000.0);
        // The movement answer holds just an id, so this total, 0 plus 5000, can only have come
        // from a fresh check of the shift.
        QCOMPARE(f.app->context().turnoViewModel().turno()->totalIngresosExtra, 5000.0);
    }

    void closingShowsTheZReportUntilTheCashierLeaves() {
        // Declared before the Till so that it is destroyed after it: the application never
        // outlives the printer it is connected to.
        TcpPrinterFake printer;
        QVERIFY(printer.start());
        Till f(true);
        // Gives the steps between the submit and the report time to find the dialog still waiting
        // for its answer.
        f.cierreDelayMs = 300;
        QVERIFY(f.open());
        PrinterConfig config;
        config.connectionType = QStringLiteral("red");
        config.ip = TcpPrinterFake::host();
        // The port is known only after start(), so the settings are saved at run time, and before
        // the report that prints with them.
        config.port = printer.port();
        QVERIFY(orvia::test::waitFor(f.app->printer()->saveSettings(config)));

        f.tapHeader("cierreZButton");
        QTRY_VERIFY_WITH_TIMEOUT(f.dialog(kZ), kLongWaitMs);
        QCOMPARE(f.in<QLabel>(kZ, "headingTitle")->text(), QStringLiteral("CIERRE Z DE TURNO"));
        f.type(kZ, "cierreDeclaradoField", QStringLiteral("45.000"));
        shot(f.nav(), QStringLiteral("turno_cierre_1366x768"));
        f.tap(kZ, "cierreSubmitButton");
        // Sent: neither a tap outside, Escape nor "Cancelar" leaves until the answer is in.
        QTRY_VERIFY_WITH_TIMEOUT(!f.in<QPushButton>(kZ, "cierreCancelButton")->isEnabled(), kLongWaitMs);
        f.tapOutside();
        QTest::keyClick(f.dialog(kZ), Qt::Key_Escape);
        QVERIFY(f.dialog(kZ));
        QTRY_VERIFY_WITH_TIMEOUT(f.in(kZ, "zReport"), kLongWaitMs);

        QCOMPARE(f.in<QLabel>(kZ, "headingSubtitle")->text(), QStringLiteral("Turno #12 Finalizado"));
        QCOMPARE(f.in<QLabel>(kZ, "zResultLabel")->text(), QStringLiteral("FALTANTE:"));
        // 45.000 declared less 48.500 expected is -3.500, hence the shortage label above. The
        // terminal computed it, as the answer had no "diferencia".
        QCOMPARE(f.in<QLabel>(kZ, "zResultValue")->text(), QStringLiteral("-$ 3.500"));
        // The shift is closed: the header behind offers the opening again.
        QTRY_VERIFY_WITH_TIMEOUT(f.shown("abrirCajaButton"), kLongWaitMs);
        shot(f.nav(), QStringLiteral("turno_cierre_z_1366x768"));
        f.nav()->resize(1024, 768);
        shot(f.nav(), QStringLiteral("turno_cierre_z_1024x768"));
        f.nav()->resize(1366, 768);

        // After the close a tap outside does not lose the report.
        f.tapOutside();
        QVERIFY(f.dialog(kZ));

        // Two rounds show that printing neither closes the report nor uses it up. The message is
        // cleared first, or the text of round one would satisfy round two at once; waitForJobs(n)
        // counts jobs from the start of the test.
        for (int n = 1; n <= 2; ++n) {
            f.snacks()->clear();
            f.tap(kZ, "zPrintButton");
            QTRY_COMPARE(f.snacks()->currentText(), QStringLiteral("Informe Cierre Z impreso."));
            QVERIFY(printer.waitForJobs(n));
            QTRY_VERIFY_WITH_TIMEOUT(f.in<QPushButton>(kZ, "zPrintButton")->isEnabled(), kLongWaitMs);
        }

        // Taken just before leaving, so the growth awaited below belongs to the refresh that
        // follows the report.
        const int checks = f.office.countTo(kActivo);
        f.tap(kZ, "zCloseButton");
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialog(kZ), kLongWaitMs);
        // The refresh finds no shift and offers the opening, after a moment (not under the finger
        // that just left the report).
        QTRY_VERIFY_WITH_TIMEOUT(f.office.countTo(kActivo) > checks, kLongWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(f.dialog(kApp), kLongWaitMs);
    }

    // A refresh whose catalogue comes late checks the shift after the Z closed it: no opening comes up
    // over the report; leaving the report offers it.
    void aLateCheckStacksNothingOnTheZReport() {
        Till f(true);
        QVERIFY(f.open());
        // Filled by the handler below with the function that sends the held catalogue; empty until
        // the sync request has arrived.
        std::function<void()> release;
        f.office.onHandler("POST", kCatalogo, [&release](const Request&) {
            Reply r = Reply::json(catalogo());
            r.hold = [&release](std::function<void()> send) { release = std::move(send); };
            return r;
        });
        f.tapHeader("syncButton");
        // The closing may start only once the refresh is under way, otherwise the check would not
        // be a late one.
        QTRY_VERIFY_WITH_TIMEOUT(bool(release), kLongWaitMs);
        const QPointer<CierreCajaDialog> z = f.closeToZReport();
        QVERIFY(z);
        // Shortens the pause between leaving the report and the opening that follows, so the last
        // wait of the test ends soon.
        z->setTimings({.followOnPauseMs = 50});
        const int checks = f.office.countTo(kActivo);
        // Put back before the release, so that the refresh after the report gets its catalogue at
        // once instead of being held too.
        f.office.onJson("POST", kCatalogo, catalogo());
        // Empties the variable and calls what it held in one step, so the answer is sent exactly
        // once.
        std::exchange(release, nullptr)();
        // The count shows that the late check was sent, and the next line that its refresh ended.
        // Without both, finding no opening would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(f.office.countTo(kActivo) > checks, kLongWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen()->initRunning(), kLongWaitMs);
        QCOMPARE(f.dialogsNamed(kApp), 0);
        // The Z report is the one dialog left, so nothing of another name was stacked on it
        // either.
        QCOMPARE(f.modals()->dialogs().size(), 1);
        f.tap(kZ, "zCloseButton");
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialog(kZ), kLongWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(f.dialog(kApp), kLongWaitMs);
    }

    // Escape leaves the report as "CERRAR Y VOLVER" does; a press while the opening waits to come up
    // means the cashier went elsewhere, and it does not come up.
    void zReportLeavesByEscapeAndOpensNothingUnderAPress_data() {
        QTest::addColumn<bool>("press");
        QTest::newRow("left alone") << false;
        QTest::newRow("a press meanwhile") << true;
    }
    void zReportLeavesByEscapeAndOpensNothingUnderAPress() {
        QFETCH(bool, press);
        Till f(true);
        QVERIFY(f.open());
        const QPointer<CierreCajaDialog> z = f.closeToZReport();
        QVERIFY(z);
        // Long enough that the press below comes first however busy the machine.
        z->setTimings({.followOnPauseMs = press ? 60000 : 50});
        const int checks = f.office.countTo(kActivo);
        // A real key press goes to the focused widget and travels up to the dialog when not
        // consumed; the dialog itself is used when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : z.data(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialog(kZ), kLongWaitMs);
        if (!press) {
            QTRY_VERIFY_WITH_TIMEOUT(f.dialog(kApp), kLongWaitMs);
            // The opening is offered by a refresh, so by the time it shows the count must have
            // grown.
            QVERIFY(f.office.countTo(kActivo) > checks);
            return;
        }
        // The report is gone by now, so this press lands on the counter and counts as the cashier
        // moving on.
        tapAt(f.nav(), QPoint(f.nav()->width() / 2, f.nav()->height() / 2));
        QTest::qWait(100);
        QVERIFY(!f.dialog(kApp));
        // The press stops the whole follow-on, the refresh included, not just the dialog.
        QCOMPARE(f.office.countTo(kActivo), checks);
        // The header still offers the opening.
        QVERIFY(f.shown("abrirCajaButton"));
    }

    // At the smallest till every shift dialog shows its ways out without scrolling, the Z report's
    // long list included.
    void waysOutInViewAt1024x768() {
        // One Till walks through all the dialogs in turn: the opening creates the shift that petty
        // cash and the closing need.
        Till f;
        QVERIFY(f.open());
        f.nav()->resize(1024, 768);
        const auto inView = [&](const QString& dialog, std::initializer_list<const char*> names) {
            // Layout requests are delivered first, then the remaining events, so the geometry is
            // final when measured. After a resize or a dialog's change of content the old sizes
            // could still be in place.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            for (const char* name : names)
                QVERIFY2(shownWhole(f.nav(), f.in(dialog, QString::fromLatin1(name))), name);
        };
        QTRY_VERIFY_WITH_TIMEOUT(f.dialog(kApp), kLongWaitMs);
        inView(kApp, {"aperturaCloseButton", "aperturaCancelButton", "aperturaSubmitButton"});
        f.tap(kApp, "aperturaChip20000");
        f.tap(kApp, "aperturaSubmitButton");
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialog(kApp), kLongWaitMs);
        // This button appears once the refresh after the opening has found the shift, so it also
        // marks the moment the header can be used.
        QTRY_VERIFY_WITH_TIMEOUT(f.shown("pettyCashButton"), kLongWaitMs);

        f.tapHeader("pettyCashButton");
        QTRY_VERIFY_WITH_TIMEOUT(f.dialog(kMov), kLongWaitMs);
        inView(kMov, {"movimientoCancelButton", "movimientoSubmitButton"});
        f.tap(kMov, "movimientoCancelButton");
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialog(kMov), kLongWaitMs);

        f.tapHeader("cierreZButton");
        QTRY_VERIFY_WITH_TIMEOUT(f.dialog(kZ), kLongWaitMs);
        inView(kZ, {"cierreCancelButton", "cierreSubmitButton"});
        f.type(kZ, "cierreDeclaradoField", QStringLiteral("45.000"));
        QTRY_VERIFY_WITH_TIMEOUT(f.in<QPushButton>(kZ, "cierreSubmitButton")->isEnabled(), kLongWaitMs);
        f.tap(kZ, "cierreSubmitButton");
        QTRY_VERIFY_WITH_TIMEOUT(f.in(kZ, "zReport"), kLongWaitMs);
        inView(kZ, {"zPrintButton", "zCloseButton"});
        // The report itself still scrolls above them.
        auto* area = f.in<QScrollArea>(kZ, "scrollingContent");
        QVERIFY(area);
        // Reads as an implication: if the whole report is in view, there must be nothing to
        // scroll. A report cut off by its area passes, since the buttons below it were checked on
        // their own.
        QVERIFY(!shownWhole(f.nav(), f.in(kZ, "zReport")) || area->verticalScrollBar()->maximum() == 0);
        shot(f.nav(), QStringLiteral("turno_cierre_z_salida_1024x768"));
        f.tap(kZ, "zCloseButton");
        QTRY_VERIFY_WITH_TIMEOUT(!f.dialog(kZ), kLongWaitMs);
    }

    // The back office does hold shift 12, but the terminal cannot know it. An unknown state must
    // offer neither an opening, which could double the shift, nor a closing.
    void failedCheckOffersNoOpening() {
        Till f(true);
        // Set before open(), because the first check runs during start-up.
        f.checkFails = true;
        QVERIFY(f.open());
        QTRY_VERIFY_WITH_TIMEOUT(f.snacks()->isShowing(), kLongWaitMs);
        // Only the prefix is compared; what follows depends on the failure and is printed if the
        // check does not hold.
        QVERIFY2(f.snacks()->currentText().startsWith(QStringLiteral("Error al consultar turno activo: ")),
                 qPrintable(f.snacks()->currentText()));
        QCOMPARE(f.snacks()->currentBackground(), QColor::fromRgba(0xFFD32F2F));
        QVERIFY(!f.dialog(kApp));
        QVERIFY(!f.shown("abrirCajaButton"));
        QVERIFY(!f.shown("cierreZButton"));
        // The server answers again: a sync shows the open shift, still without "ABRIR CAJA".
        f.checkFails = false;
        f.tapHeader("syncButton");
        QTRY_VERIFY_WITH_TIMEOUT(f.shown("cierreZButton"), kLongWaitMs);
        QVERIFY(!f.shown("abrirCajaButton"));
        QVERIFY(!f.dialog(kApp));
    }
};

// Creates a full QApplication, which widgets need. The moc include after it is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TurnoDialogsScreenTest)
#include "test_turno_dialogs_screen.moc"
