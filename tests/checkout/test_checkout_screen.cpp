/*
 * Drives the checkout as a cashier would, from the counter's pay button to the success dialog,
 * against a fake back office and a fake network printer. A test first sets the server's answers,
 * then opens the fixture, fills the cart, taps controls by object name and waits for dialogs,
 * requests or print jobs to appear. Results are checked on both sides: what the screen shows, and
 * what was sent to the server or printer. Dialogs open and close through the event loop, so they
 * are awaited with a time limit and mostly held in guarded pointers.
 */
#include "app/orvia_pos_app.h"
#include "checkout_fixture.h"
#include "data/services/printer_service.h"
#include "escpos_reader.h"
#include "support/pending_payment_checks.h"
#include "support/sale_ledger.h"
#include "support/tcp_printer_fake.h"
#include "support/test_env.h"
#include "support/ui_test_helpers.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/checkout/ticket_success_dialog.h"
#include "viewmodels/payments/transbank_c2c_controller.h"
#include "wait_for.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

namespace {

// Looks a widget up by type and object name. A null parent or an unknown name gives null, and the
// warning names the widget, which tells the cause when a caller uses the result straight away.
template <typename T> T* in(QWidget* parent, const QString& name) {
    T* w = parent ? parent->findChild<T*>(name) : nullptr;
    if (!w)
        qWarning() << "no widget" << name;
    return w;
}

// Taps a control of a dialog, scrolled into view first as a cashier would.
void tapIn(QWidget* window, ModalDialog* dialog, const QString& name) {
    // A failed QVERIFY leaves only this helper: the failure is recorded, but the calling test goes
    // on with its next line.
    QWidget* w = in<QWidget>(dialog, name);
    QVERIFY(w);
    // Only controls inside the scrolling body need to be brought into view; those outside it, and
    // dialogs of other kinds, are tapped where they are.
    if (auto* sd = qobject_cast<ScrollingDialog*>(dialog); sd && sd->body()->isAncestorOf(w)) {
        // Layouts still pending (a line that just appeared) move the control first.
        QCoreApplication::processEvents();
        // Scrolling moves the control again, so events are processed once more before the tap
        // takes its position.
        sd->scrollArea()->ensureWidgetVisible(w);
        QCoreApplication::processEvents();
    }
    tapOn(window, w);
}

// The trace TR1 is part of the status and cancel paths. A fake start answer has to hand out this
// same trace, or the later calls go to paths with no answer set.
const QString kIniciar = QStringLiteral("/api/v1/pagos/iniciar");
const QString kEstado = QStringLiteral("/api/v1/pagos/estado/TR1");
const QString kCancelar = QStringLiteral("/api/v1/pagos/cancelar/TR1");

// The cloud terminal answers its start with trace TR1, then "still waiting" twice before the
// customer's card is approved.
void cloudTerminalApproves(FakeBackOffice& office) {
    office.onJson("POST", kIniciar, Json{{"trace_id", "TR1"}, {"terminal_id", "TBK-1"}});
    // The two queued replies are used up first; after them the standing answer below approves
    // every further read. So an approval takes at least three status reads.
    office.enqueue("GET", kEstado, Reply::json(Json{{"estado", "PROCESANDO"}}));
    office.enqueue("GET", kEstado, Reply::json(Json{{"estado", "PROCESANDO"}}));
    office.onJson("GET", kEstado,
                  Json{{"estado", "COMPLETADO"},
                       {"is_approved", true},
                       {"codigo_autorizacion", "884211"},
                       {"numero_operacion", "000777"},
                       {"ultimos_digitos", "4242"}});
    // The cancel is answered too, so a test can show either that it was sent or that it was not.
    office.onJson("POST", kCancelar, Json{{"success", true}});
}

// Shortens the terminal dialog's waits so a charge takes a fraction of a second. Polls come every
// 20 ms, and an approval stays on screen for about 100 ms before the dialog closes itself.
TransbankC2CController::Timings quickCloud() {
    TransbankC2CController::Timings t;
    t.pollIntervalMs = 20;
    t.tickMs = 20;
    t.giveUpSeconds = 1000000; // never while a test runs
    t.giveUpSecondsGetnet = 1000000;
    t.closeAfterApprovalMs = 100;
    t.retryDelayMs = 10;
    return t;
}

// From the counter into the checkout with a card on the cloud terminal chosen.
CheckoutDialog* openCardCheckout(CheckoutFixture& f) {
    // Only the sandwich goes into the cart, so the amount charged on the terminal is 10000.
    f.add(QStringLiteral("Sándwich mechada"));
    tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
    QPointer<CheckoutDialog> d = nullptr;
    // The lambda assigns and tests in one go: the dialog is looked up again on each pass until it
    // exists, and a timeout returns null for the caller to check.
    if (!QTest::qWaitFor([&] { return (d = f.modals()->findDialog<CheckoutDialog>()); }, 5000))
        return nullptr;
    // The timings must be in place before the payment is confirmed, because the terminal dialog is
    // opened from this checkout.
    d->timings.nube = quickCloud();
    // The card entry for the terminal appears once the gateway list has been answered, which can
    // be after the dialog opens. The caller still has to tap it.
    if (!QTest::qWaitFor([&] { return d->findChild<QWidget*>(QStringLiteral("medioCard_2_transbank_c2c")); },
                         5000))
        return nullptr;
    return d;
}

} // namespace

class TestCheckoutScreen : public QObject {
    Q_OBJECT
private slots:
    // From the counter's pay button to the success dialog, with change, and the receipt printed.
    void wholeCashSale() {
        // Declared before the fixture and so destroyed after it: the till has its printer until
        // the very end.
        TcpPrinterFake receipt;
        QVERIFY(receipt.start());
        CheckoutFixture f;
        QVERIFY(f.open());
        // Points the till at the fake printer. Automatic printing is left at its default, and the
        // test relies on that for the first receipt.
        PrinterConfig pc;
        pc.connectionType = QStringLiteral("network");
        pc.ip = TcpPrinterFake::host();
        pc.port = receipt.port();
        QVERIFY(orvia::test::waitFor(f.shell().printer().saveSettings(pc)));
        // A long connection limit keeps a busy test machine from looking like a printer failure,
        // while the short settle time keeps the test quick.
        f.shell().printer().setTimings({.connectTimeoutMs = 60000, .settleMs = 5});

        // 10.000 for the sandwich and 2.990 for the coffee make the 12.990 checked below.
        f.add(QStringLiteral("Sándwich mechada"));
        f.add(QStringLiteral("Café americano"));
        auto* pay = f.find<QPushButton>(QStringLiteral("payButton"));
        QVERIFY(pay && pay->isVisible() && pay->isEnabled());
        tapOn(f.nav(), pay);

        QPointer<ModalDialog> d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        QVERIFY(QTest::qWaitForWindowExposed(f.nav()));
        // The gateway list is requested on opening; the form is used only after that request has
        // reached the server.
        QVERIFY(f.office.waitForRequests(kPasarelas));
        // Waiting runs the event loop, in which the dialog could close. The guarded pointer turns
        // null then, and this gives a readable failure instead of a crash.
        QVERIFY2(d, "held widget d closed while the test waited");
        QCOMPARE(in<QLabel>(d, QStringLiteral("checkoutTitulo"))->text(),
                 QStringLiteral("PAGO Y FACTURACIÓN"));
        QCOMPARE(in<QLabel>(d, QStringLiteral("checkoutMonto"))->text(), QStringLiteral("$ 12.990"));
        QCOMPARE(in<QPushButton>(d, QStringLiteral("checkoutConfirm"))->text(),
                 QStringLiteral("CONFIRMAR PAGO Y EMITIR DTE"));

        saveScreenshot(f.nav(), QStringLiteral("checkout_open_1366x768"));
        // 10% of 12990 is 1299, so the amount to pay rises to 14289.
        tapIn(f.nav(), d, QStringLiteral("propinaChip10"));
        QCOMPARE(in<QLabel>(d, QStringLiteral("checkoutMonto"))->text(), QStringLiteral("$ 14.289"));
        // The note button writes plain digits in the field, and the change follows from the total
        // with tip: 20000 - 14289 = 5711.
        tapIn(f.nav(), d, QStringLiteral("billete20000"));
        QCOMPARE(in<QLineEdit>(d, QStringLiteral("recibidoField"))->text(), QStringLiteral("20000"));
        QCOMPARE(in<QLabel>(d, QStringLiteral("vueltoValor"))->text(), QStringLiteral("$ 5.711"));
        saveScreenshot(f.nav(), QStringLiteral("checkout_cash_1366x768"));

        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        QPointer<ModalDialog> s = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (s = f.modals()->findDialog(QStringLiteral("ticketSuccessDialog"))); }, 5000));
        // The checkout must be gone once the success dialog shows, not left open beneath it.
        QVERIFY(!f.modals()->findDialog(QStringLiteral("checkoutDialog")));
        QVERIFY2(s, "held widget s closed while the test waited");
        QCOMPARE(in<QLabel>(s, QStringLiteral("successTitulo"))->text(),
                 QStringLiteral("¡VENTA COMPLETADA!"));
        QCOMPARE(in<QLabel>(s, QStringLiteral("successSubtitulo"))->text(),
                 QStringLiteral("Venta #501 registrada con éxito"));
        // What the server received: cash as mean 1, the tip as a separate amount and the id of the
        // open shift.
        const Json sale = f.lastSale();
        QCOMPARE(sale["medio"].get<int>(), 1);
        QCOMPARE(sale["propina"].get<double>(), 1299.0);
        QCOMPARE(sale["idTurno"].get<int>(), 12);
        // The cart is emptied only by a registered sale; the refused sale further down keeps it.
        QVERIFY(f.pos().cart().isEmpty());

        // The printer prints by itself once.
        QVERIFY(receipt.waitForJobs(1));
        // The raw printer bytes are decoded to their text lines, so the checks do not depend on
        // the control codes between them.
        const QString ticket = EscPosReader::read(receipt.lastJob()).nonEmptyTexts().join(QLatin1Char('\n'));
        QVERIFY2(ticket.contains(QStringLiteral("CAFE CENTRO SPA")), qPrintable(ticket));
        QVERIFY(ticket.contains(QStringLiteral("5.711")));
        auto* success = qobject_cast<TicketSuccessDialog*>(s);
        // The next step presses the print button, so the automatic print has to be over first.
        QVERIFY(QTest::qWaitFor([&] { return !success->controller()->imprimiendo(); }, 5000));
        saveScreenshot(f.nav(), QStringLiteral("checkout_success_1366x768"));

        // A second press prints a copy.
        tapIn(f.nav(), s, QStringLiteral("successImprimir"));
        // Jobs are counted from the start of the test: the automatic receipt was the first and
        // this copy is the second.
        QVERIFY(receipt.waitForJobs(2));
        QVERIFY(EscPosReader::read(receipt.lastJob()).indexOf(QStringLiteral("COPIA / REIMPRESION"), true) >=
                0);

        tapIn(f.nav(), s, QStringLiteral("successNuevaVenta"));
        QVERIFY(QTest::qWaitFor([&] { return !f.modals()->hasOpenDialogs(); }, 5000));
    }

    // The cards follow the gateway list; the sections follow the chosen mean.
    void formFollowsTheMean() {
        CheckoutFixture f;
        // The list is set before the fixture opens. Json::array makes the outer braces an array,
        // and each inner group of pairs becomes one gateway object.
        f.pasarelas(Json::array({{{"gateway", "bancoestado_pos"}},
                                 {{"gateway", "prosegur_cash"}, {"es_default", true}},
                                 {{"gateway", "getnet_c2c"}},
                                 {{"gateway", "transbank_c2c"}}}));
        QVERIFY(f.open());
        f.add(QStringLiteral("Sándwich mechada"));
        f.add(QStringLiteral("Café americano"));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        QPointer<ModalDialog> d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        // Visibility is asked relative to the dialog, so a section scrolled out of view still
        // counts as shown. One that does not exist counts as hidden, just like one that was
        // switched off.
        auto shown = [&](const char* name) {
            auto* w = d->findChild<QWidget*>(QString::fromUtf8(name));
            return w && w->isVisibleTo(d);
        };
        auto text = [&](const char* name) { return in<QLabel>(d, QString::fromUtf8(name))->text(); };
        // The cash machine is the default: the dialog opens with it marked.
        QVERIFY(QTest::qWaitFor([&] { return shown("medioCard_1_prosegur_cash"); }, 5000));
        // The machine replaces the drawer's section: with it selected there is no received amount
        // to type.
        QVERIFY(shown("maquinaSection"));
        QVERIFY(!shown("efectivoSection"));
        QVERIFY2(d, "held widget d closed while the test waited");
        // With a machine in the list, plain cash is renamed so the cashier can tell drawer and
        // machine apart; three card gateways also mean short labels without the word for card.
        QCOMPARE(in<QPushButton>(d, QStringLiteral("medioCard_1"))->text(),
                 QStringLiteral("EFECTIVO (CAJA)"));
        QCOMPARE(in<QPushButton>(d, QStringLiteral("medioCard_2_getnet_c2c"))->text(),
                 QStringLiteral("GETNET"));
        QVERIFY(
            in<QPushButton>(d, QStringLiteral("medioCard_1_prosegur_cash"))->property("selected").toBool());
        saveScreenshot(f.nav(), QStringLiteral("checkout_gateways_1366x768"));

        tapIn(f.nav(), d, QStringLiteral("medioCard_2_getnet_c2c"));
        QVERIFY(shown("checkoutAvisoTerminal"));
        QCOMPARE(text("checkoutAvisoTerminal"),
                 QStringLiteral("Cobro mediante terminal POS físico Getnet (Cloud to Cloud)"));
        // Card and cash machine exclude each other: choosing getnet_c2c also removes the machine's
        // section.
        QVERIFY(!shown("maquinaSection"));

        // A courtesy sets the amount to $0 and takes away the tip, while the caption still shows
        // what the sale was worth.
        tapIn(f.nav(), d, QStringLiteral("medioCard_6"));
        QCOMPARE(text("checkoutLeyenda"), QStringLiteral("VALOR ORIGINAL: $ 12.990 (100% BONIFICADO)"));
        QCOMPARE(text("checkoutMonto"), QStringLiteral("$0"));
        QVERIFY(!shown("propinaSection"));
        QVERIFY(shown("cortesiaSection"));
        QCOMPARE(in<QPushButton>(d, QStringLiteral("checkoutConfirm"))->text(),
                 QStringLiteral("REGISTRAR CORTESÍA ($0)"));

        // Back to plain cash by hand: the machine is the default gateway, but it is not selected
        // again once the cashier has chosen.
        tapIn(f.nav(), d, QStringLiteral("medioCard_1"));
        QVERIFY(shown("efectivoSection"));
        tapIn(f.nav(), d, QStringLiteral("propinaChipOtro"));
        QPointer tip = in<QLineEdit>(d, QStringLiteral("propinaManualField"));
        d->findChild<QScrollArea*>()->ensureWidgetVisible(tip);
        tip->setFocus();
        // The keys are sent one by one, so the field is checked as it grows. The finished -500
        // raises the error and adds nothing to the total.
        QTest::keyClicks(tip, QStringLiteral("-500"));
        QVERIFY(shown("propinaError"));
        QCOMPARE(text("propinaError"), payments::kPropinaNegativa);
        QCOMPARE(text("checkoutMonto"), QStringLiteral("$ 12.990"));
        // The refused -500 is not a starting point for the button: the field becomes 1000, not
        // 500, the error goes away and the total is 12990 + 1000 = 13990.
        tapIn(f.nav(), d, QStringLiteral("propinaMas1000"));
        QVERIFY2(tip, "held widget tip closed while the test waited");
        QCOMPARE(tip->text(), QStringLiteral("1000"));
        QVERIFY(!shown("propinaError"));
        QCOMPARE(text("checkoutMonto"), QStringLiteral("$ 13.990"));
    }

    // A card sale on the cloud terminal from the counter: the terminal dialog polls the server
    // until the card is approved, the sale is posted once and the success dialog shows the card.
    void wholeCloudCardSale() {
        TcpPrinterFake receipt;
        QVERIFY(receipt.start());
        CheckoutFixture f;
        // A single card gateway, so its entry carries the long label with the terminal's name.
        f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "TBK-1"}}}));
        // The terminal's answers are set before the till opens, so no request can arrive ahead of
        // them.
        cloudTerminalApproves(f.office);
        QVERIFY(f.open());
        PrinterConfig pc;
        pc.connectionType = QStringLiteral("network");
        pc.ip = TcpPrinterFake::host();
        pc.port = receipt.port();
        QVERIFY(orvia::test::waitFor(f.shell().printer().saveSettings(pc)));
        f.shell().printer().setTimings({.connectTimeoutMs = 60000, .settleMs = 5});
        QPointer<CheckoutDialog> d = openCardCheckout(f);
        QVERIFY(d);
        QCOMPARE(in<QPushButton>(d, QStringLiteral("medioCard_2_transbank_c2c"))->text(),
                 QStringLiteral("TARJETA / TRANSBANK"));
        QVERIFY2(d, "held widget d closed while the test waited");
        tapIn(f.nav(), d, QStringLiteral("medioCard_2_transbank_c2c"));
        QCOMPARE(in<QLabel>(d, QStringLiteral("checkoutAvisoTerminal"))->text(),
                 QStringLiteral("Cobro mediante terminal POS físico Transbank"));
        // A card payment has no cash received and no change, so that section must be hidden.
        QVERIFY(!d->findChild<QWidget*>(QStringLiteral("efectivoSection"))->isVisibleTo(d));
        saveScreenshot(f.nav(), QStringLiteral("checkout_card_1366x768"));

        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        QPointer<ModalDialog> c2c;
        QVERIFY(QTest::qWaitFor(
            [&] { return (c2c = f.modals()->findDialog(QStringLiteral("transbankC2CDialog"))); }, 5000));
        // The charge is the whole sale without tip: one sandwich at 10.000.
        QCOMPARE(c2c->findChild<QLabel*>(QStringLiteral("c2cAmount"))->text(), QStringLiteral("$10.000"));
        // The dialog closes itself soon after the approval shows, maybe before this test looks again:
        // what its status line shows is recorded as it changes, with the screenshot of the approval.
        auto* charge = c2c->findChild<TransbankC2CController*>();
        QPointer<QLabel> status = c2c->findChild<QLabel*>(QStringLiteral("c2cStatus"));
        QVERIFY(charge && status);
        // Starts with the text already on the line, because the connection below reports only what
        // changes from now on.
        QStringList shown{status->text()};
        QObject scope; // ends the connection before the locals it writes
        // The label is captured as a guarded pointer and checked on each signal, since the dialog
        // may destroy it. Repeated texts are skipped, so the list holds one entry per change.
        QObject::connect(charge, &TransbankC2CController::changed, &scope, [&shown, &f, status] {
            if (!status || (!shown.isEmpty() && shown.last() == status->text()))
                return;
            shown << status->text();
            // The picture is taken inside the signal, while the approval is certain to be on
            // screen; after the wait below the dialog may already be gone.
            if (status->text() == TransbankC2CController::kAprobado)
                saveScreenshot(f.nav(), QStringLiteral("checkout_card_approved_1366x768"));
        });
        // Waits on the recorded texts, not on the label, so an approval that came and went still
        // counts. On failure the message lists the texts seen.
        QTRY_VERIFY2_WITH_TIMEOUT(shown.contains(QStringLiteral("¡Pago Aprobado con Éxito!")),
                                  qPrintable(shown.join(QStringLiteral(" | "))), 5000);

        QPointer<ModalDialog> s = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (s = f.modals()->findDialog(QStringLiteral("ticketSuccessDialog"))); }, 5000));
        QVERIFY(!f.modals()->findDialog(QStringLiteral("checkoutDialog")));
        QVERIFY(!f.modals()->findDialog(QStringLiteral("transbankC2CDialog")));
        // One start, status read until the approval, nothing cancelled, one sale.
        QCOMPARE(f.office.countTo(kIniciar), 1);
        // Two waiting answers and one approval make three reads at the least; a further poll is
        // allowed.
        QVERIFY(f.office.countTo(kEstado) >= 3);
        QCOMPARE(f.office.countTo(kCancelar), 0);
        QCOMPARE(f.office.countTo(kStoreVenta), 1);
        // The start request has to name the gateway and carry the amount, as the server picks the
        // terminal and the charge from what it is sent.
        const Json started = f.office.requestsTo(kIniciar).first().json();
        QCOMPARE(started["gateway"].get<std::string>(), std::string("transbank_c2c"));
        QCOMPARE(started["monto"].get<double>(), 10000.0);
        QCOMPARE(f.lastSale()["medio"].get<int>(), 2);
        QVERIFY(f.pos().cart().isEmpty());
        QVERIFY2(s, "held widget s closed while the test waited");
        auto* success = qobject_cast<TicketSuccessDialog*>(s);
        // The approval's code travels from the terminal's answer through the checkout to the
        // success dialog, together with the gateway that charged.
        QCOMPARE(success->controller()->args().codigoAutorizacion, std::optional(QStringLiteral("884211")));
        QCOMPARE(success->controller()->args().gateway, std::optional(QStringLiteral("transbank_c2c")));
        QStringList values;
        // Each row's accessible name is put in front of its text, so name and value can be checked
        // as one string.
        for (QLabel* l : s->findChildren<QLabel*>())
            if (l->objectName().startsWith(QStringLiteral("successFila")))
                values << l->accessibleName() + l->text();
        QVERIFY2(values.contains(QStringLiteral("Medio de Pago:Tarjeta")), qPrintable(values.join(u'|')));
        QVERIFY(!values.join(u'|').contains(QStringLiteral("Vuelto")));
        QVERIFY(receipt.waitForJobs(1));
        const QString ticket = EscPosReader::read(receipt.lastJob()).nonEmptyTexts().join(QLatin1Char('\n'));
        QVERIFY2(ticket.contains(QStringLiteral("10.000")), qPrintable(ticket));
        // Nothing is given back on a card sale, so neither the dialog nor the printed receipt may
        // have a line for change.
        QVERIFY(!ticket.contains(QStringLiteral("VUELTO")));
        QVERIFY(QTest::qWaitFor([&] { return !success->controller()->imprimiendo(); }, 5000));
        saveScreenshot(f.nav(), QStringLiteral("checkout_card_success_1366x768"));
        tapIn(f.nav(), s, QStringLiteral("successNuevaVenta"));
        QVERIFY(QTest::qWaitFor([&] { return !f.modals()->hasOpenDialogs(); }, 5000));
    }

    // The server ends the session on the sale's post after the card was approved: the payment is
    // cancelled on the terminal and the cancel is logged, and the login screen follows.
    void forcedLogoutCancelsApprovedPayment() {
        CheckoutFixture f;
        f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "TBK-1"}}}));
        cloudTerminalApproves(f.office);
        // The terminal approves, but the post of the sale is refused with 401: the customer is
        // charged while no sale exists, which is the case the cancel has to settle.
        f.office.onJson("POST", kStoreVenta, Json{{"message", "Unauthenticated."}}, 401);
        QVERIFY(f.open());
        QPointer<CheckoutDialog> d = openCardCheckout(f);
        QVERIFY(d);
        tapIn(f.nav(), d, QStringLiteral("medioCard_2_transbank_c2c"));
        // Started before the confirmation, so that the lines logged during the payment and the
        // logout are there to be checked.
        LogCapture log;
        QVERIFY2(d, "held widget d closed while the test waited");
        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        QVERIFY(f.office.waitForRequests(kStoreVenta));
        // The cancel has to follow the refused sale without anyone pressing a button.
        QVERIFY(f.office.waitForRequests(kCancelar));
        // The log line reports the outcome of the cancel, so it can come later than the request
        // itself and is awaited separately.
        QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("Pago anulado en el terminal.")); },
                                5000));
        QCOMPARE(f.pageName(), QStringLiteral("loginScreen"));
        QVERIFY(!f.modals()->hasOpenDialogs());
        QCOMPARE(f.snacks()->currentText(), OrviaPosApp::kSesionExpirada);
        // The cancel names the gateway, so that it reaches the terminal system that took the
        // payment.
        const Json sent = f.office.requestsTo(kCancelar).first().json();
        QCOMPARE(sent["gateway"].get<std::string>(), std::string("transbank_c2c"));
        QVERIFY(log.contains(QStringLiteral("Checkout cerrado sin registrar la venta")));
        // The authorisation code is in the log as well, so the payment can be traced by hand if
        // need be.
        QVERIFY(log.contains(QStringLiteral("884211")));
        // The refused sale is not posted again and the charge is not started again.
        QCOMPARE(f.office.countTo(kStoreVenta), 1);
        QCOMPARE(f.office.countTo(kIniciar), 1);
    }

    // The session ends while the cloud terminal waits for the card: the charge is kept, and after the
    // next login the counter shows it in red until the cashier acknowledges it; it is cancelled with
    // the new session, never without one.
    void forcedLogoutMidCardSaleShowsThePendingPayment() {
        CheckoutFixture f;
        f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "TBK-1"}}}));
        // Only the start is answered here; the approving answers are left out because this charge
        // must still be waiting when the session ends.
        f.office.onJson("POST", kIniciar, Json{{"trace_id", "TR1"}, {"terminal_id", "TBK-1"}});
        bool expired = false;
        // The handler reads the flag on every request, so setting it later turns the next poll
        // into a 401 without touching the setup.
        f.office.onHandler("GET", kEstado, [&expired](const Request&) {
            return expired ? Reply::json(Json{{"message", "Unauthenticated."}}, 401)
                           : Reply::json(Json{{"estado", "PROCESANDO"}});
        });
        // The cancel succeeds only with the token of the new session. An attempt with the old one,
        // or with none, gets a 401 and leaves the charge pending.
        f.office.onHandler("POST", kCancelar, [](const Request& r) {
            return r.header("Authorization") == QByteArray("Bearer tok-nuevo")
                       ? Reply::json(Json{{"success", true}})
                       : Reply::json(Json{{"message", "Unauthenticated."}}, 401);
        });
        QVERIFY(f.open());
        QPointer<CheckoutDialog> d = openCardCheckout(f);
        QVERIFY(d);
        tapIn(f.nav(), d, QStringLiteral("medioCard_2_transbank_c2c"));
        QVERIFY2(d, "held widget d closed while the test waited");
        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        QTRY_VERIFY(f.modals()->findDialog(QStringLiteral("transbankC2CDialog")));
        // At least one status read must have arrived before the session ends, which proves the
        // charge was started and is being followed.
        QVERIFY(f.office.waitForRequests(kEstado));
        expired = true;
        QTRY_COMPARE(f.pageName(), QStringLiteral("loginScreen"));
        QVERIFY(!f.modals()->hasOpenDialogs());

        QVERIFY(f.logInAgain());
        expectCancelledPendingPayment(f, kCancelar, "TBK-1",
                                      {QStringLiteral("Tarjeta (Transbank) · $ 10.000")},
                                      QStringLiteral("counter_pending_payment"));
        // A failed check inside the helper returns only from the helper, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        // The charge never became a sale: after the new login it is cancelled, not posted.
        QCOMPARE(f.office.countTo(kStoreVenta), 0);
    }

    // The official PDF's notice is good news: green like the dialog's other success marks, with its
    // icon, never the red of a failure.
    void pdfNoticeIsGreen() {
        CheckoutFixture f;
        QVERIFY(f.open());
        PrinterConfig pc;
        // Printing is switched off, so the dialog opens without a receipt being sent and the
        // notice is looked at alone.
        pc.enabled = false;
        QVERIFY(orvia::test::waitFor(f.shell().printer().saveSettings(pc)));
        // The result of a sale is filled in by hand and the dialog opened directly, with no
        // checkout before it. The amounts agree with each other: 10000 net + 1900 tax = 11900.
        TicketSuccessArgs a;
        a.venta.success = true;
        a.venta.ventaId = 77;
        a.venta.tipoDte = TipoDte::Boleta;
        a.venta.linkPdf = QStringLiteral("http://127.0.0.1:9/boleta.pdf");
        a.venta.modoImpresionDte = QStringLiteral("pdf_dtemite");
        a.medio = MedioPago::Tarjeta;
        a.subtotal = 11900;
        a.neto = 10000;
        a.iva = 1900;
        a.montoPagado = 11900;
        QPointer<TicketSuccessDialog> s = TicketSuccessDialog::open(f.shell(), a);
        QVERIFY(QTest::qWaitForWindowExposed(f.nav()));
        // Lets the pending layout and painting run, so the colours are read from the finished
        // dialog.
        QCoreApplication::processEvents();
        QVERIFY2(s, "held widget s closed while the test waited");
        QPointer notice = in<QWidget>(s, QStringLiteral("successPdf"));
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(in<QLabel>(s, QStringLiteral("successPdfTexto"))->text(),
                 QStringLiteral("PDF DTEmite generado correctamente"));
        QVERIFY(!in<QLabel>(s, QStringLiteral("successPdfIcon"))->pixmap().isNull());
        QVERIFY2(notice, "held widget notice closed while the test waited");
        const QImage img = notice->grab().toImage();
        // A point near the right edge at half height, away from the icon and the text, so the
        // sample is the notice's background.
        const QColor back = img.pixelColor(img.width() - 8, img.height() / 2);
        // Compares the colour channels and not an exact value, so the shade may change as long as
        // green leads over red.
        QVERIFY2(back.green() > back.red() && back.green() >= back.blue(), qPrintable(back.name()));
        const QColor ink =
            in<QLabel>(s, QStringLiteral("successPdfTexto"))->palette().color(QPalette::WindowText);
        QVERIFY2(ink.green() > ink.red() && ink.green() > ink.blue(), qPrintable(ink.name()));
        saveScreenshot(f.nav(), QStringLiteral("success_pdf_notice_1366x768"));
        tapIn(f.nav(), s, QStringLiteral("successNuevaVenta"));
        QVERIFY(QTest::qWaitFor([&] { return !f.modals()->hasOpenDialogs(); }, 5000));
    }

    // Every payment-mean card shows its whole label on the till's screens, with every gateway kind, and
    // the dialog's buttons show without scrolling.
    void cardsReadableOnTillScreens_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }
    void cardsReadableOnTillScreens() {
        QFETCH(QSize, size);
        CheckoutFixture f;
        Json all = Json::array();
        // All six gateway kinds at once give the greatest number of cards the dialog has to lay
        // out in these tests.
        for (const char* g :
             {"prosegur_cash", "bancoestado_pos", "bci_pagos", "getnet_c2c", "transbank_c2c", "mercadopago"})
            all.push_back({{"gateway", g}});
        f.pasarelas(all);
        QVERIFY(f.open(size));
        f.add(QStringLiteral("Jugo natural"));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        QPointer<CheckoutDialog> d = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (d = f.modals()->findDialog<CheckoutDialog>()); }, 5000));
        // Waits for one of the gateway cards, which shows that the list has been answered and the
        // cards rebuilt; counting earlier would find only those of an empty list.
        QVERIFY(QTest::qWaitFor(
            [&] { return d->findChild<QWidget*>(QStringLiteral("medioCard_2_mercadopago")) != nullptr; },
            5000));
        QCoreApplication::processEvents();
        const auto cards = d->findChildren<MedioPagoCard*>();
        // Drawer cash, cash machine, five card gateways, transfer, credit, cheque and courtesy: 1
        // + 1 + 5 + 4 = 11. A new gateway kind in the list changes this number.
        QCOMPARE(int(cards.size()), 11);
        QPointer holder = d->findChild<QWidget*>(QStringLiteral("medioCards"));
        for (MedioPagoCard* c : cards) {
            QVERIFY2(c->textoCompleto(), qPrintable(c->text()));
            // The card's rectangle is moved into the holder's coordinates, so a card that sticks
            // out on any side is caught.
            const QRect r(c->mapTo(holder, QPoint(0, 0)), c->size());
            QVERIFY2(holder->rect().contains(r), qPrintable(c->text()));
            QVERIFY2(c->width() >= MedioPagoCard::kMinWidth, qPrintable(c->text()));
        }
        // Below the cards, which may scroll, the way out and the confirmation stay in view.
        for (const char* name : {"checkoutCancel", "checkoutConfirm"})
            QVERIFY2(shownWhole(f.nav(), d->findChild<QWidget*>(QString::fromLatin1(name))), name);
        saveScreenshot(f.nav(),
                       QStringLiteral("checkout_all_cards_%1x%2").arg(size.width()).arg(size.height()));
    }

    // A weighed total with a fraction of a peso: "Exacto" writes whole pesos and the sale goes through.
    void exactoOnFractionalTotal() {
        CheckoutFixture f;
        QVERIFY(f.open());
        // 0.355 kg at 2990 per kg is 1061.45, a total with a fraction of a peso.
        f.pos().addGenericItemToCart(QStringLiteral("Queso mantecoso"), QStringLiteral("kg"), 0.355, 2990);
        // The product is not exact in binary, so it is compared with a small tolerance.
        QVERIFY(qAbs(f.pos().subtotal() - 1061.45) < 0.001);
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        QPointer<ModalDialog> d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        QVERIFY(f.office.waitForRequests(kPasarelas));
        QCoreApplication::processEvents();
        QVERIFY2(d, "held widget d closed while the test waited");
        tapIn(f.nav(), d, QStringLiteral("exactoChip"));
        // The field gets the rounded 1061, the cash check rounds the total the same way, and the
        // change is $ 0 and not a negative fraction.
        QCOMPARE(in<QLineEdit>(d, QStringLiteral("recibidoField"))->text(), QStringLiteral("1061"));
        QCOMPARE(in<QLabel>(d, QStringLiteral("vueltoValor"))->text(), QStringLiteral("$ 0"));
        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        QVERIFY(QTest::qWaitFor(
            [&] { return f.modals()->findDialog(QStringLiteral("ticketSuccessDialog")) != nullptr; }, 5000));
        // The fraction the customer did not pay must not hold the sale back: it is posted, and
        // once.
        QCOMPARE(f.office.countTo(kStoreVenta), 1);
    }

    // An invoice asks for the receiver; Enter in the RUT field writes it in the tax form.
    void invoiceReceiver() {
        CheckoutFixture f;
        QVERIFY(f.open());
        f.add(QStringLiteral("Jugo natural"));
        // The document type is set before paying, because the checkout shows its title and the
        // receiver's section according to it.
        f.pos().setTipoDte(TipoDte::Factura);
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        QPointer<ModalDialog> d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        QCOMPARE(in<QLabel>(d, QStringLiteral("checkoutDocumento"))->text(),
                 QStringLiteral("Emisión de Factura Electrónica (DTE 33)"));
        QVERIFY2(d, "held widget d closed while the test waited");
        QVERIFY(d->findChild<QWidget*>(QStringLiteral("receptorSection"))->isVisibleTo(d));
        QPointer rut = in<QLineEdit>(d, QStringLiteral("receptorRut"));
        d->findChild<QScrollArea*>()->ensureWidgetVisible(rut);
        rut->setFocus();
        // Typed with dots and a small k, as people write it; Enter drops the dots and makes the k
        // a capital.
        QTest::keyClicks(rut, QStringLiteral("76.123.456-k"));
        QVERIFY2(rut, "held widget rut closed while the test waited");
        QTest::keyClick(rut, Qt::Key_Return);
        QCOMPARE(rut->text(), QStringLiteral("76123456-K"));
    }

    // Without an open shift the pay button offers to open one instead of the checkout.
    void closedShiftOffersOpening() {
        CheckoutFixture f;
        QVERIFY(f.open());
        // The till opens with an active shift. From here the server answers without one, and the
        // till has to ask again before it notices.
        f.office.onJson("POST", QStringLiteral("/api/caja/turno-activo"), Json::object());
        orvia::test::waitFor(f.shell().turnoViewModel().verificarTurnoActivo(10));
        // Confirms the starting point: with a shift still active the pay button would open the
        // checkout and the test would prove nothing.
        QVERIFY(!f.shell().turnoViewModel().hasTurnoActivo());
        f.add(QStringLiteral("Jugo natural"));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        QVERIFY(QTest::qWaitFor(
            [&] { return f.find<QPushButton>(QStringLiteral("cajaCerradaAbrir")) != nullptr; }, 5000));
        QVERIFY(!f.modals()->findDialog(QStringLiteral("checkoutDialog")));
        QVERIFY(f.modals()->topDialog()->findChild<QLabel*>());
        // The alert's title carries the padlock.
        auto* icon = f.modals()->topDialog()->findChild<QLabel*>(QStringLiteral("alertIcon"));
        QVERIFY(icon && icon->isVisible());
        QVERIFY(!icon->pixmap().isNull());
        // Cancelling goes back to the counter, and the checkout must not follow.
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("cajaCerradaCancelar")));
        QVERIFY(QTest::qWaitFor([&] { return !f.modals()->hasOpenDialogs(); }, 5000));
        QVERIFY(!f.modals()->findDialog(QStringLiteral("checkoutDialog")));
    }

    // "ABRIR CAJA AHORA", then a successful opening, leads straight into the checkout with the same cart.
    void openingFromTheGateLeadsIntoTheCheckout() {
        CheckoutFixture f;
        QVERIFY(f.open());
        Json shift; // none until the opening
        // Both handlers share the shift: it is null at first, the opening fills it in, and any
        // later question about the active shift returns it.
        f.office.onHandler("POST", QStringLiteral("/api/caja/turno-activo"), [&shift](const Request&) {
            return Reply::json(Json{{"turno", shift}});
        });
        f.office.onHandler("POST", QStringLiteral("/api/caja/apertura"), [&shift](const Request& req) {
            // The opening amount is copied from the request, so the shift holds what the cashier
            // chose.
            shift = {{"id", 13},
                     {"IdSucursal", 10},
                     {"estado", "abierto"},
                     {"monto_apertura", req.json()["monto_apertura"]}};
            return Reply::json(Json{{"success", true}, {"turno", shift}}, 201);
        });
        orvia::test::waitFor(f.shell().turnoViewModel().verificarTurnoActivo(10));
        QVERIFY(!f.shell().turnoViewModel().hasTurnoActivo());
        f.add(QStringLiteral("Jugo natural"));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        QVERIFY(QTest::qWaitFor(
            [&] { return f.find<QPushButton>(QStringLiteral("cajaCerradaAbrir")) != nullptr; }, 5000));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("cajaCerradaAbrir")));
        QPointer<ModalDialog> apertura = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (apertura = f.modals()->findDialog(QStringLiteral("aperturaCajaDialog"))); }, 5000));
        // The button fills in the opening amount, so the form can be sent without typing.
        tapOn(f.nav(), apertura->findChild<QWidget*>(QStringLiteral("aperturaChip20000")));
        QVERIFY2(apertura, "held widget apertura closed while the test waited");
        tapOn(f.nav(), apertura->findChild<QWidget*>(QStringLiteral("aperturaSubmitButton")));
        // No tap on the pay button comes in between: the checkout has to open by itself once the
        // shift is open. The longer limit covers the requests on the way.
        QVERIFY(
            QTest::qWaitFor([&] { return f.modals()->findDialog(QStringLiteral("checkoutDialog")); }, 20000));
        QVERIFY(!f.modals()->findDialog(QStringLiteral("aperturaCajaDialog")));
        QVERIFY(f.shell().turnoViewModel().hasTurnoActivo());
        // The detour through the opening must not lose the product already in the cart.
        QCOMPARE(f.pos().cart().size(), 1);
    }

    // The printer refuses: the orange notice, and the button stays for another try.
    void printFailureNotice() {
        // This printer refuses the job, so the failure comes from the device and not from wrong
        // settings.
        TcpPrinterFake receipt(TcpPrinterFake::Mode::Refuse);
        QVERIFY(receipt.start());
        CheckoutFixture f;
        QVERIFY(f.open());
        PrinterConfig pc;
        pc.connectionType = QStringLiteral("network");
        pc.ip = TcpPrinterFake::host();
        pc.port = receipt.port();
        // Without automatic printing the press below is the first attempt, so the notice can only
        // come from it.
        pc.autoPrint = false;
        QVERIFY(orvia::test::waitFor(f.shell().printer().saveSettings(pc)));
        f.add(QStringLiteral("Jugo natural"));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        ModalDialog* d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        // The sale goes through although the printer refuses: printing starts after the sale is
        // registered.
        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        ModalDialog* s = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (s = f.modals()->findDialog(QStringLiteral("ticketSuccessDialog"))); }, 5000));
        QPointer print = in<QPushButton>(s, QStringLiteral("successImprimir"));
        tapOn(f.nav(), print);
        QVERIFY(QTest::qWaitFor(
            [&] { return f.snacks()->currentText() == TicketSuccessController::kErrorImpresion; }, 5000));
        // Orange marks a warning: the sale stands and only the paper is missing.
        QCOMPARE(f.snacks()->currentBackground(), Theme::Orange);
        QVERIFY2(print, "held widget print closed while the test waited");
        // The button is disabled while a job runs and must come back after a failure, or the
        // receipt could not be tried again.
        QVERIFY(QTest::qWaitFor([&] { return print->isEnabled(); }, 5000));
    }

    // A sale post that goes out unanswered, and its repost too: the checkout stays, its form fixed,
    // and says why until an answer settles it; the next confirmation posts the same sale: one sale.
    void unansweredSaleSaysSoAndPostsAgain() {
        CheckoutFixture f;
        SaleLedger ledger;
        QVERIFY(f.open());
        // The ledger takes over the answers for sales after the till is open. It keeps the sales
        // it has recorded, so repeated posts can be told from new sales.
        ledger.attach(f.office, kStoreVenta);
        // Two answers are lost: the one to the first post and the one to its automatic repost.
        ledger.loseNext = 2;
        f.add(QStringLiteral("Sándwich mechada"));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        QPointer<ModalDialog> d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        QVERIFY(f.office.waitForRequests(kPasarelas));
        // Looks the notice up on each call, and gives null once the dialog has closed, so the
        // waits below fail cleanly instead of reading a deleted widget.
        const auto aviso = [&] {
            return d ? in<QLabel>(d, QStringLiteral("checkoutVentaSinConfirmar")) : nullptr;
        };
        // The notice exists from the start but stays hidden until a sale goes unanswered.
        QVERIFY(aviso() && !aviso()->isVisible());
        tapIn(f.nav(), d, QStringLiteral("billete20000"));
        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        // The long limit leaves room for both posts to go unanswered before the notice shows.
        QVERIFY2(QTest::qWaitFor([&] { return aviso() && aviso()->isVisible(); }, 60000),
                 "the checkout closed or never said the sale is unconfirmed");
        QCOMPARE(aviso()->text(), CheckoutController::kAvisoSinConfirmar);
        // The server did record the sale although its answers were lost, and the repost was
        // recognised as the same one: two posts, one record.
        QCOMPARE(ledger.recorded.size(), 1);
        QTest::qWait(100); // its layout and scroll run before the picture is taken
        saveScreenshot(f.nav(), QStringLiteral("checkout_sin_confirmar_1366x768"));

        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        QPointer<ModalDialog> s = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (s = f.modals()->findDialog(QStringLiteral("ticketSuccessDialog"))); }, 60000));
        QCOMPARE(ledger.recorded.size(), 1);
        // Two unanswered posts and the one from the second confirmation make three, while the
        // ledger above still holds a single sale.
        QCOMPARE(f.office.countTo(kStoreVenta), 3);
        QVERIFY(f.pos().cart().isEmpty());
        tapIn(f.nav(), s, QStringLiteral("successNuevaVenta"));
        QVERIFY(QTest::qWaitFor([&] { return !f.modals()->hasOpenDialogs(); }, 60000));
    }

    // A short cash amount keeps the dialog open with the notice; the cart stays.
    void refusalKeepsDialog() {
        CheckoutFixture f;
        QVERIFY(f.open());
        f.add(QStringLiteral("Sándwich mechada"));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        QPointer<ModalDialog> d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        // 5000 against a total of 10000 is clearly short.
        tapIn(f.nav(), d, QStringLiteral("billete5000"));
        QVERIFY2(d, "held widget d closed while the test waited");
        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        QVERIFY(QTest::qWaitFor(
            [&] { return f.snacks()->currentText() == CheckoutController::kMontoInsuficiente; }, 5000));
        QVERIFY(f.modals()->findDialog(QStringLiteral("checkoutDialog")));
        // The refusal is decided in the till: nothing is sent to the server.
        QCOMPARE(f.office.countTo(kStoreVenta), 0);
        tapIn(f.nav(), d, QStringLiteral("checkoutCancel"));
        QVERIFY(QTest::qWaitFor([&] { return !f.modals()->hasOpenDialogs(); }, 5000));
        // Cancelling after the refusal leaves the product in the cart, so the cashier can start
        // the payment again.
        QCOMPARE(f.pos().cart().size(), 1);
    }
};

// The dialogs are widgets, so this program needs a full application object and a display platform,
// unlike the tests of the rules alone.
QTEST_MAIN(TestCheckoutScreen)
#include "test_checkout_screen.moc"
