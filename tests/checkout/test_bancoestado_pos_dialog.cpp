// The BancoEstado card terminal's dialog in a till-sized window, against a fake back office and a
// terminal on a pseudo-terminal, driven by object name, with screenshots of its main states.

#include "../data/api_test_env.h"
#include "core/utils/app_formatters.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "support/fake_serial_terminal.h"
#include "support/terminal_fixture.h"
#include "support/ui_test_helpers.h"
#include "ui/checkout/bancoestado_pos_dialog.h"
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/theme.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <memory>

using namespace orvia;
using namespace orvia::test;

namespace {
// The reply to the first route carries the trace_id that the report to the second one repeats,
// which is how the tests tie a report to its charge.
const QString kIniciar = QStringLiteral("/api/v1/pagos/iniciar");
const QString kConfirmar = QStringLiteral("/api/v1/pagos/bancoestado/confirmar");
using C = BancoEstadoPosController;

// A framed terminal answer, ready to send. In these tests code "00" is an approval, while "02" and
// "33" are declines with different messages. Authorization and operation number are fixed, so the
// checks can name them.
QByteArray answer(const QString& codigo, const QString& ultimos4 = QStringLiteral("4242"),
                  const QString& tipo = QStringLiteral("DB")) {
    PtyCardTerminal::Answer a;
    a.codigo = codigo;
    a.autorizacion = QStringLiteral("884211");
    a.operacion = QStringLiteral("000777");
    a.ultimos4 = ultimos4;
    a.tipo = tipo;
    // Fixed whatever the test charges: it equals the rounded 1500.5 of approvedSale(), and the
    // tests that open with 1500 or 990 get the same figure.
    a.monto = 1501;
    a.voucher = {QStringLiteral("BANCOESTADO\r\nTOTAL $1.501"), QStringLiteral("GRACIAS")};
    return PtyCardTerminal::frame(PtyCardTerminal::answerPayload(a));
}

// Short probe waits keep the tests quick. The 200 ms pause leaves the approved state on screen
// long enough for a polling check to see it, and the 30 s sale time-out lies well beyond the 10 s
// waits below, so a sale does not expire while a test is still looking at the waiting state.
C::Timings timings() {
    C::Timings t;
    t.closeAfterApprovalMs = 200;
    t.serial.probeWaitMs = 20;
    t.serial.probeRetryWaitMs = 20;
    t.serial.saleTimeoutMs = 30000;
    return t;
}

// The order of the members matters: `payments` is built from pointers that `env` owns, so `env`
// comes first and is destroyed after it. The window is declared later still and goes before both.
struct Fixture {
    ApiTestEnv env;
    PaymentService payments{env.api.get(), env.storage.get()};
    PtyCardTerminal terminal;
    Navigator nav;
    // Empty until show() has returned a result. It is shared because the coroutine in open() keeps
    // its own copy and may write to it after open() has returned.
    std::shared_ptr<std::optional<PaymentStatusResult>> outcome =
        std::make_shared<std::optional<PaymentStatusResult>>();

    // These are the default replies for a server that works; a test that needs another one
    // registers or enqueues it after construction and before open().
    Fixture() {
        env.server.onJson("POST", kIniciar, Json{{"trace_id", "BE-1"}});
        env.server.onJson("POST", kConfirmar, Json{{"success", true}});
        QVERIFY(terminal.open());
        auto* page = new QWidget;
        page->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::rgba(Theme::PageBackground)));
        nav.push(page);
        nav.resize(1366, 768);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
    }
    // Runs before the members are destroyed, so a dialog that a test left open is closed while the
    // payments and the terminal still exist.
    ~Fixture() { nav.modalHost()->closeAll(); }

    // Starts the charge and returns as soon as the dialog is there, not when the charge ends. An
    // empty `puerto` means the pseudo-terminal's own device; the port tests pass a path that does
    // not exist.
    void open(double monto, C::Timings t = timings(), QString puerto = {}) {
        Json entry{{"gateway", "bancoestado_pos"},
                   {"puerto_com", (puerto.isEmpty() ? terminal.devicePath() : puerto).toStdString()},
                   {"baud_rate", 115200}};
        // Captures nothing and takes everything as parameters: parameters are copied into the
        // coroutine's frame, while captures would live in the lambda object, which is gone when
        // open() returns and the coroutine is still suspended.
        auto run = [](Fixture* f, std::shared_ptr<std::optional<PaymentStatusResult>> out, Json entry,
                      double monto, C::Timings t) -> QCoro::Task<> {
            *out =
                co_await BancoEstadoPosDialog::show(f->nav, f->payments, PaymentGatewayInfo::fromJson(entry),
                                                    10, monto, QStringLiteral("Mesa 2"), t);
        };
        auto task = run(this, outcome, entry, monto, t);
        // Dropping the task does not stop the coroutine. It runs on with the event loop and leaves
        // its result in `outcome`.
        Q_UNUSED(task);
        QTRY_VERIFY(dialog());
    }
    ModalDialog* dialog() const {
        return nav.modalHost()->findDialog(QStringLiteral("bancoEstadoPosDialog"));
    }
    // Null both when the dialog is closed and when no child has that name and type; hidden
    // children are found too, hence the separate shown().
    template <typename T = QWidget> T* child(const QString& name) const {
        return dialog() ? dialog()->findChild<T*>(name) : nullptr;
    }
    // Dereferences the label unchecked, so it may only be called while the dialog is open.
    // Conditions that can outlive the dialog test dialog() first.
    QString text(const QString& name) const { return child<QLabel>(name)->text(); }
    bool shown(const QString& name) const { return child(name) && child(name)->isVisible(); }
    QPushButton* button() const { return child<QPushButton>(QStringLiteral("bePosButton")); }
    // The latest report to the server, or null when there was none.
    Json lastConfirm() const {
        const auto reqs = env.server.requestsTo(kConfirmar);
        return reqs.isEmpty() ? Json() : reqs.last().json();
    }
    // The 0200 frame is the request to charge. Once the terminal has it, a cancel can no longer
    // simply close the dialog.
    bool waitForTerminalSale() {
        return QTest::qWaitFor(
            [&] { return !terminal.framesFromTill().filter(QStringLiteral("0200|")).isEmpty(); }, 10000);
    }
    // The frame can reach the terminal before the dialog has updated itself, so this also waits
    // for the button and the status text. Tests that press cancel or look at the waiting state
    // start from here.
    bool waitForTerminalWaiting() {
        return waitForTerminalSale() &&
               QTest::qWaitFor(
                   [&] {
                       return dialog() && button()->text() == QStringLiteral("Cancelar Cobro") &&
                              text("bePosStatus") ==
                                  QStringLiteral("Esperando lectura de tarjeta y digitación de PIN...");
                   },
                   10000);
    }
};
} // namespace

// Each dialog test builds its own Fixture, so server, terminal, window and pending payments start
// fresh. The usual course is to set replies or a terminal script, call open(), wait for a state by
// its status text, act on the button or the terminal, and then compare three sides: the dialog,
// the report to the server and the returned outcome. The first three tests call the controller's
// static rules directly and need no window.
class BancoEstadoPosDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Theme::apply(*qApp); }

    // Halves round up to the whole peso: 1500.5 gives 1501, while 1500.49 gives 1500.
    void rules_data() {
        QTest::addColumn<double>("monto");
        QTest::addColumn<qint64>("pesos");
        QTest::newRow("half up") << 1500.5 << qint64(1501);
        QTest::newRow("below half") << 1500.49 << qint64(1500);
        QTest::newRow("whole") << 23990.0 << qint64(23990);
    }
    void rules() {
        QFETCH(double, monto);
        // QTEST compares with the "pesos" column of the current row.
        QTEST(C::montoTerminal(monto), "pesos");
    }

    // The ticket takes the last six digits of the number and drops leading zeros: 1700000123456
    // gives TICK123456, and 1700000000042, which ends in 000042, gives TICK42.
    void tickets() {
        QCOMPARE(C::ticketPara(1700000123456), QStringLiteral("TICK123456"));
        QCOMPARE(C::ticketPara(1700000000042), QStringLiteral("TICK42"));
    }

    // The parsed answer has code 00 and empty fields after it. Those have to end as unset
    // optionals rather than empty strings, and a missing card type falls back to "POS" in the
    // payment method.
    void results() {
        BancoEstadoSaleResult r =
            BancoEstadoProtocol::parsearRespuesta0210(QStringLiteral("0210|00|||||900"));
        const PaymentStatusResult sin = C::resultadoAprobado(r);
        QVERIFY(sin.success && sin.isApproved);
        QCOMPARE(*sin.medioPago, QStringLiteral("TARJETA / BANCOESTADO (POS)"));
        QVERIFY(!sin.ultimosDigitos && !sin.estado && !sin.payloadResponse && !sin.error);
        r.tipoTarjeta = QStringLiteral("CR");
        QCOMPARE(*C::resultadoAprobado(r).medioPago, QStringLiteral("TARJETA / BANCOESTADO (CR)"));
        // No terminal result at all counts as a cancellation by the user.
        const PaymentStatusResult no = C::resultadoNoAprobado(std::nullopt);
        QVERIFY(!no.success && !no.isApproved);
        QCOMPARE(*no.error, QStringLiteral("Operación cancelada por el usuario."));
    }

    // The terminal has no script here and stays silent until send(), so the waiting state can be
    // checked at leisure before the approval.
    void approvedSale() {
        Fixture f;
        f.open(1500.5);
        QCOMPARE(f.text("bePosTitle"), QStringLiteral("BancoEstado POS Autoservicio"));
        QCOMPARE(f.text("bePosPort"), "Nexgo UN20 · " + f.terminal.devicePath() + " (115200 8N1)");
        QCOMPARE(f.text("bePosAmountCaption"), QStringLiteral("TOTAL A COBRAR"));
        // 1500.5 is rounded before it is shown, with a dot between the thousands.
        QCOMPARE(f.text("bePosAmount"), QStringLiteral("$ 1.501"));
        QCOMPARE(f.dialog()->width(), BancoEstadoPosDialog::kWidth);
        QVERIFY(f.waitForTerminalWaiting());
        QVERIFY(f.shown("bePosProgress"));
        QVERIFY(!f.shown("bePosDetails") && !f.shown("bePosError") && !f.shown("bePosCancelNotice"));
        // The terminal and the server get the same whole pesos.
        const QString sale = f.terminal.framesFromTill().filter(QStringLiteral("0200|")).first();
        // The fields are the message type, the whole pesos, a ticket of one to six digits as in
        // tickets(), two empty fields and a 1, closed by a last bar. The ticket changes from run
        // to run, so only its form is checked.
        QVERIFY2(QRegularExpression(QStringLiteral("^0200\\|1501\\|TICK[0-9]{1,6}\\|\\|\\|1\\|$"))
                     .match(sale)
                     .hasMatch(),
                 qPrintable(sale));
        // The branch 10 is the one open() passes to show(). The amount is the rounded 1501 and not
        // the 1500.5 the dialog was opened with.
        COMPARE_JSON(f.env.server.requestsTo(kIniciar).first().json(),
                     (Json{{"sucursal_id", 10},
                           {"monto", 1501.0},
                           {"venta_id", nullptr},
                           {"canal", "pos"},
                           {"gateway", "bancoestado_pos"}}));
        saveScreenshot(&f.nav, "bancoestado_waiting");
        // A tap outside does not close it.
        tapAt(&f.nav, QPoint(20, 20));
        QVERIFY(f.dialog());

        f.terminal.send(answer(QStringLiteral("00")));
        QTRY_COMPARE(f.text("bePosStatus"), QStringLiteral("¡Transacción aprobada con éxito!"));
        QVERIFY(f.shown("bePosApprovedMark") && f.shown("bePosDetails"));
        QCOMPARE(f.text("bePosAuthCode"), QStringLiteral("884211"));
        QCOMPARE(f.text("bePosOperation"), QStringLiteral("000777"));
        QCOMPARE(f.text("bePosCard"), QStringLiteral("**** 4242"));
        QCOMPARE(f.button()->text(), QStringLiteral("Listo"));
        saveScreenshot(&f.nav, "bancoestado_approved");
        // The voucher's two parts arrive joined by a bar, and the CR LF inside the first has
        // become a plain LF. The report is read without a wait, so it must have reached the server
        // by the time the approval has been shown.
        COMPARE_JSON(f.lastConfirm(), (Json{{"trace_id", "BE-1"},
                                            {"is_approved", true},
                                            {"response_code", "00"},
                                            {"authorization_code", "884211"},
                                            {"operation_number", "000777"},
                                            {"last4", "4242"},
                                            {"card_type", "DB"},
                                            {"voucher", "BANCOESTADO\nTOTAL $1.501|GRACIAS"}}));
        // It closes by itself with the approval.
        QTRY_VERIFY(f.outcome->has_value());
        QVERIFY(!f.dialog());
        const PaymentStatusResult& r = **f.outcome;
        QVERIFY(r.success && r.isApproved);
        QCOMPARE(*r.codigoAutorizacion, QStringLiteral("884211"));
        QCOMPARE(*r.ultimosDigitos, QStringLiteral("4242"));
        QCOMPARE(*r.numeroOperacion, QStringLiteral("000777"));
        QCOMPARE(*r.glosaRespuesta, QStringLiteral("Aprobada / Pago realizado con éxito"));
        QCOMPARE(*r.medioPago, QStringLiteral("TARJETA / BANCOESTADO (DB)"));
        // Closing after the approval must not send a second report.
        QCOMPARE(f.env.server.countTo(kConfirmar), 1);
    }

    // "Listo" during the pause closes once, with the approval; an answer without card digits shows
    // no card row.
    void listoDuringThePause() {
        Fixture f;
        C::Timings t = timings();
        // A minute is far longer than the checks below wait, so only the click on "Listo" can end
        // the dialog in time.
        t.closeAfterApprovalMs = 60000;
        f.terminal.script = {{.delayMs = 0, .bytes = answer(QStringLiteral("00"), QString(), QString())}};
        f.open(990, t);
        QTRY_COMPARE(f.button()->text(), QStringLiteral("Listo"));
        QVERIFY(!f.shown("bePosCard") && !f.shown("bePosCardCaption"));
        // The first click may already destroy the button with its dialog. The guarded pointer
        // turns null then, and the second click is sent only if there is still something to press.
        QPointer<QPushButton> listo = f.button();
        QTest::mouseClick(listo, Qt::LeftButton);
        if (listo)
            QTest::mouseClick(listo, Qt::LeftButton);
        QTRY_VERIFY(f.outcome->has_value());
        QVERIFY((*f.outcome)->isApproved);
        QCOMPARE(*(*f.outcome)->medioPago, QStringLiteral("TARJETA / BANCOESTADO (POS)"));
    }

    void declined() {
        Fixture f;
        // A scripted answer goes out by itself when the sale arrives, so no send() is needed.
        f.terminal.script = {{.delayMs = 0, .bytes = answer(QStringLiteral("33"))}};
        f.open(1500);
        QTRY_COMPARE(f.text("bePosStatus"), QStringLiteral("Pago no realizado."));
        QCOMPARE(f.text("bePosError"), QStringLiteral("Tarjeta expirada"));
        QVERIFY(f.shown("bePosFailedMark") && !f.shown("bePosDetails"));
        QCOMPARE(f.button()->text(), QStringLiteral("Cerrar"));
        // A decline is reported as well, with the terminal's own code, so that the server's charge
        // does not stay open.
        COMPARE_JSON(f.lastConfirm()["is_approved"], Json(false));
        COMPARE_JSON(f.lastConfirm()["response_code"], Json("33"));
        QVERIFY(f.dialog()); // stays until the cashier closes it
        QTest::mouseClick(f.button(), Qt::LeftButton);
        QTRY_VERIFY(f.outcome->has_value());
        QVERIFY(!(*f.outcome)->isApproved);
        QCOMPARE(*(*f.outcome)->error, QStringLiteral("Tarjeta expirada"));
    }

    // At the smallest till, with its longest message, the dialog's one button shows without scrolling.
    void buttonInViewAt1024x768() {
        Fixture f;
        // Resized before open(), so the dialog is laid out for the small window from the start.
        f.nav.resize(1024, 768);
        f.open(1500, timings(), QStringLiteral("/dev/orvia-sin-terminal"));
        QTRY_COMPARE(f.text("bePosStatus"), QStringLiteral("Error en el cobro."));
        // The error text has just changed the dialog's height. Pending layout requests are
        // delivered first, because otherwise the button would be measured at its old place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QVERIFY(shownWhole(&f.nav, f.button()));
        saveScreenshot(&f.nav, "bancoestado_port_error_1024x768");
        QTest::mouseClick(f.button(), Qt::LeftButton);
        QTRY_VERIFY(f.outcome->has_value());
    }

    // A port that cannot be opened: red state, and the server's charge ends unpaid.
    void portError() {
        Fixture f;
        f.open(1500, timings(), QStringLiteral("/dev/orvia-sin-terminal"));
        QTRY_COMPARE(f.text("bePosStatus"), QStringLiteral("Error en el cobro."));
        const QString message =
            QStringLiteral("No se pudo abrir el puerto /dev/orvia-sin-terminal. Verifique que "
                           "el cable esté conectado y que no esté en uso por otra aplicación.");
        QCOMPARE(f.text("bePosError"), message);
        QCOMPARE(f.button()->text(), QStringLiteral("Cerrar"));
        // The error can show before the report has arrived, hence the wait before it is read.
        QVERIFY(f.env.server.waitForRequests(kConfirmar));
        // The terminal never answered, so beyond the trace id and the refusal each field is sent
        // as an explicit null.
        COMPARE_JSON(f.lastConfirm(), (Json{{"trace_id", "BE-1"},
                                            {"is_approved", false},
                                            {"response_code", nullptr},
                                            {"authorization_code", nullptr},
                                            {"operation_number", nullptr},
                                            {"last4", nullptr},
                                            {"card_type", nullptr},
                                            {"voucher", nullptr}}));
        saveScreenshot(&f.nav, "bancoestado_port_error");
        QTest::mouseClick(f.button(), Qt::LeftButton);
        QTRY_VERIFY(f.outcome->has_value());
        QCOMPARE(*(*f.outcome)->error, message);
        QVERIFY(!(*f.outcome)->isApproved);
    }

    // "Cancelar Cobro" once the terminal has the sale keeps the dialog until the terminal's end.
    void cancelWhileTheTerminalWaits_data() {
        QTest::addColumn<QByteArray>("late"); // what the terminal sends after the cancel
        QTest::addColumn<bool>("approved");
        QTest::addColumn<QString>("error");
        // The approved row leaves the error empty, since the test compares it only for a decline.
        QTest::newRow("late approval") << answer(QStringLiteral("00")) << true << QString();
        QTest::newRow("late decline")
            << answer(QStringLiteral("02")) << false << QStringLiteral("Transacción rechazada / Inválida");
    }
    void cancelWhileTheTerminalWaits() {
        QFETCH(QByteArray, late);
        QFETCH(bool, approved);
        QFETCH(QString, error);
        Fixture f;
        f.open(1500);
        QVERIFY(f.waitForTerminalWaiting());
        QTest::mouseClick(f.button(), Qt::LeftButton);
        // Gives a dialog that closes too early the time to do so; checking at once would pass even
        // then.
        QTest::qWait(50);
        QVERIFY(f.dialog());
        QVERIFY(!f.outcome->has_value());
        QVERIFY(f.shown("bePosCancelNotice"));
        QCOMPARE(f.text("bePosCancelNotice"), C::kCancelacionPendiente);
        QCOMPARE(f.button()->text(), QStringLiteral("Esperando al terminal..."));
        // Disabled, so a second press cannot ask for another cancel while the terminal still
        // decides.
        QVERIFY(!f.button()->isEnabled());
        if (approved)
            saveScreenshot(&f.nav, "bancoestado_cancel_pending");

        f.terminal.send(late);
        if (approved) // shown, then returned
            QTRY_COMPARE(f.text("bePosStatus"), QStringLiteral("¡Transacción aprobada con éxito!"));
        // No button is pressed here. After a cancel a decline also returns by itself, unlike in
        // declined(), where the dialog stays until "Cerrar".
        QTRY_VERIFY(f.outcome->has_value());
        // The terminal has the last word: an approval that comes after the cancel is still
        // returned as approved, because the card has been charged.
        QCOMPARE((*f.outcome)->isApproved, approved);
        if (!approved)
            QCOMPARE(*(*f.outcome)->error, error);
        COMPARE_JSON(f.lastConfirm()["is_approved"], Json(approved));
        COMPARE_JSON(f.lastConfirm()["trace_id"], Json("BE-1"));
    }

    // The session ends under the dialog (every dialog closed): the terminal's answer is still awaited
    // and kept, with an approval returned to no one, as a pending payment; the server hears nothing
    // more without a session.
    void sessionEndKeepsTheTerminalsAnswer_data() {
        QTest::addColumn<QByteArray>("late"); // what the terminal sends after the close; empty: before
        QTest::addColumn<int>("estado");
        QTest::addColumn<int>("confirmations");
        using E = PagoPendienteModel::Estado;
        // The count is the number of reports the server should have seen. An answer after the
        // close adds none, while an approval already on screen was reported before the session
        // ended. The state travels as an int, so the enum needs no metatype of its own.
        QTest::newRow("approval after the close") << answer(QStringLiteral("00")) << int(E::Aprobado) << 0;
        QTest::newRow("decline after the close") << answer(QStringLiteral("02")) << int(E::SinCobro) << 0;
        QTest::newRow("approval in its pause") << QByteArray() << int(E::Aprobado) << 1;
    }
    void sessionEndKeepsTheTerminalsAnswer() {
        QFETCH(QByteArray, late);
        QFETCH(int, estado);
        QFETCH(int, confirmations);
        Fixture f;
        C::Timings t = timings();
        t.closeAfterApprovalMs = 600000; // the approval stays on screen until the close
        f.open(1500, t);
        QVERIFY(f.waitForTerminalWaiting());
        // In the row without late bytes the approval comes first, and the close then falls into
        // its pause.
        if (late.isEmpty()) {
            f.terminal.send(answer(QStringLiteral("00")));
            QTRY_COMPARE(f.text("bePosStatus"), QStringLiteral("¡Transacción aprobada con éxito!"));
        }
        PagosPendientes& pendientes = f.payments.pendientes();
        f.nav.modalHost()->closeAll();
        QTRY_VERIFY(!f.dialog());
        QTRY_COMPARE(pendientes.lista().size(), 1);
        // A copy, which does not follow later changes; it is read again once the charge has ended.
        PagoPendienteModel p = pendientes.lista().first();
        QCOMPARE(p.terminal, PagoPendienteModel::Terminal::Serial);
        QCOMPARE(p.monto, 1500.0);
        QCOMPARE(p.traceId, std::optional(QStringLiteral("BE-1")));
        QCOMPARE(p.origen, QStringLiteral("Mesa 2"));
        // With the answer still to come the record has to be open and in progress. The terminal
        // answers only after that has been seen.
        if (!late.isEmpty()) {
            QCOMPARE(p.estado, PagoPendienteModel::Estado::EnCurso);
            QVERIFY(pendientes.enTramite(p.id));
            f.terminal.send(late);
        }
        // The charge may go on with no dialog to show it, so its end is seen through the record
        // and not through `outcome`.
        QTRY_VERIFY(!pendientes.enTramite(p.id));
        p = pendientes.lista().first();
        QCOMPARE(int(p.estado), estado);
        if (p.estado == PagoPendienteModel::Estado::Aprobado) {
            QCOMPARE(p.codigoAutorizacion, std::optional(QStringLiteral("884211")));
            QCOMPARE(p.operacion, std::optional(QStringLiteral("000777")));
        }
        // A report sent by mistake would need a moment to arrive, so the count is taken after a
        // short wait.
        QTest::qWait(100);
        QCOMPARE(f.env.server.countTo(kConfirmar), confirmations);
    }

    // The session ends before the terminal is asked to charge: it never is, nothing is reported
    // without the session, and the record keeps the server's charge.
    void sessionEndBeforeTheTerminalHasTheSale_data() {
        QTest::addColumn<bool>("duringStart"); // else during the probe
        QTest::newRow("while the server's charge opens") << true;
        QTest::newRow("during the probe") << false;
    }
    void sessionEndBeforeTheTerminalHasTheSale() {
        QFETCH(bool, duringStart);
        Fixture f;
        C::Timings t = timings();
        std::function<void()> release;
        if (duringStart) {
            // The server takes the request but keeps its reply: `hold` hands over the function
            // that sends it, and calling release() later lets it go. This makes the moment between
            // request and reply as long as the test needs.
            Reply held = Reply::json(Json{{"trace_id", "BE-9"}});
            held.hold = [&release](std::function<void()> send) { release = std::move(send); };
            f.env.server.enqueue("POST", kIniciar, held);
        } else {
            f.env.server.onJson("POST", kIniciar, Json{{"trace_id", "BE-9"}});
            // Two seconds in place of the usual 20 ms, so the close surely falls within the probe.
            t.serial.probeWaitMs = 2000; // the session ends within it
        }
        f.open(1500, t);
        // `release` is set once the request has reached the server; in the other row the status
        // text shows that the probe has begun.
        if (duringStart)
            QTRY_VERIFY(release);
        else
            QTRY_VERIFY(f.text("bePosStatus").startsWith(QStringLiteral("Conectando al terminal")));
        PagosPendientes& pendientes = f.payments.pendientes();
        f.nav.modalHost()->closeAll();
        QTRY_VERIFY(!f.dialog());
        // The trace id arrives only now, after the dialog has gone, and the record still has to
        // take it up, as the check for BE-9 below shows.
        if (release)
            release();
        QTRY_COMPARE(pendientes.lista().size(), 1);
        QTRY_VERIFY(!pendientes.enTramite(pendientes.lista().first().id));
        const PagoPendienteModel p = pendientes.lista().first();
        QCOMPARE(p.terminal, PagoPendienteModel::Terminal::Serial);
        // Nothing was charged, so the record ends as SinCobro although the server had opened its
        // charge.
        QCOMPARE(p.estado, PagoPendienteModel::Estado::SinCobro);
        QCOMPARE(p.traceId, std::optional(QStringLiteral("BE-9")));
        QCOMPARE(p.origen, QStringLiteral("Mesa 2"));
        QTest::qWait(100);
        QCOMPARE(f.env.server.countTo(kConfirmar), 0);
        QVERIFY(f.terminal.framesFromTill().filter(QStringLiteral("0200|")).isEmpty());
    }

    // The terminal never answers: at the time-out the charge ends unpaid on the server too.
    void timeOutAfterCancel() {
        Fixture f;
        C::Timings t = timings();
        // Short enough to run out during the test, since the terminal has no script and never
        // answers. For the same reason the test waits only for the sale frame and not for the
        // waiting text, which could be gone before it was seen.
        t.serial.saleTimeoutMs = 600;
        f.open(1500, t);
        QVERIFY(f.waitForTerminalSale());
        // Pressed while waiting or after the time-out: either way the dialog ends not approved.
        QTest::mouseClick(f.button(), Qt::LeftButton);
        QTRY_VERIFY(f.dialog() == nullptr || f.text("bePosStatus") == QStringLiteral("Error en el cobro."));
        // If the press came in time the button is disabled and the dialog is left to end by
        // itself; if the error is showing with an enabled button, it has to be closed by hand.
        if (f.dialog() && f.button()->isEnabled())
            QTest::mouseClick(f.button(), Qt::LeftButton);
        QTRY_VERIFY(f.outcome->has_value());
        // The time-out is the reason returned even after a cancel, because the sale had already
        // reached the terminal.
        QCOMPARE(*(*f.outcome)->error, BancoEstadoSerialService::kTiempoAgotado);
        QVERIFY(f.env.server.waitForRequests(kConfirmar));
        COMPARE_JSON(f.lastConfirm()["is_approved"], Json(false));
        COMPARE_JSON(f.lastConfirm()["trace_id"], Json("BE-1"));
    }

    // Cancelled while the server's charge is being opened: the terminal is never asked to charge.
    void cancelBeforeTheTerminalHasTheSale() {
        Fixture f;
        std::function<void()> release;
        Reply held = Reply::json(Json{{"trace_id", "BE-9"}});
        held.hold = [&release](std::function<void()> send) { release = std::move(send); };
        f.env.server.enqueue("POST", kIniciar, held);
        f.open(1500);
        QTRY_VERIFY(release);
        QCOMPARE(f.button()->text(), QStringLiteral("Cancelar Cobro"));
        QTest::mouseClick(f.button(), Qt::LeftButton);
        // The dialog returns while the server's reply is still held, so the cashier does not wait
        // for it.
        QTRY_VERIFY(f.outcome->has_value());
        QVERIFY(!(*f.outcome)->isApproved);
        QCOMPARE(*(*f.outcome)->error, QStringLiteral("Operación cancelada por el usuario."));
        // The charge gets its trace id after the cancel and must still be reported as not
        // approved, or it would stay open on the server.
        release();
        QVERIFY(f.env.server.waitForRequests(kConfirmar));
        COMPARE_JSON(f.lastConfirm()["trace_id"], Json("BE-9"));
        COMPARE_JSON(f.lastConfirm()["is_approved"], Json(false));
        // Leaves time for a sale frame sent by mistake to reach the terminal before the frames are
        // checked.
        QTest::qWait(100);
        QVERIFY(f.terminal.framesFromTill().filter(QStringLiteral("0200|")).isEmpty());
    }

    // Without the server's charge the terminal charges all the same; the report has no trace id.
    void serverDownStillCharges() {
        Fixture f;
        // Replaces the constructor's reply before open(), so opening the charge fails with a 500.
        f.env.server.onJson("POST", kIniciar, Json{{"message", "Pasarela caída"}}, 500);
        f.terminal.script = {{.delayMs = 0, .bytes = answer(QStringLiteral("00"))}};
        f.open(1500);
        QTRY_VERIFY(f.outcome->has_value());
        QVERIFY((*f.outcome)->isApproved);
        // The key is left out altogether and not sent as null, unlike the empty fields in
        // portError().
        QVERIFY(!f.lastConfirm().contains("trace_id"));
        COMPARE_JSON(f.lastConfirm()["is_approved"], Json(true));
    }
};

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// below the class; without it the program does not link.
QTEST_MAIN(BancoEstadoPosDialogTest)
#include "test_bancoestado_pos_dialog.moc"
