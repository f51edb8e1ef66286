#include "checkout_fixture.h"
#include "data/services/printer_service.h"
#include "escpos_reader.h"
#include "support/tcp_printer_fake.h"
#include "support/ui_test_helpers.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/checkout/ticket_success_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

namespace {

template <typename T> T* in(QWidget* parent, const QString& name) {
    T* w = parent ? parent->findChild<T*>(name) : nullptr;
    if (!w)
        qWarning() << "no widget" << name;
    return w;
}

// Taps a control of a dialog, scrolled into view first as a cashier would.
void tapIn(QWidget* window, ModalDialog* dialog, const QString& name) {
    QWidget* w = in<QWidget>(dialog, name);
    QVERIFY(w);
    if (auto* sd = qobject_cast<ScrollingDialog*>(dialog); sd && sd->body()->isAncestorOf(w)) {
        sd->scrollArea()->ensureWidgetVisible(w);
        QCoreApplication::processEvents();
    }
    tapOn(window, w);
}

} // namespace

class TestCheckoutScreen : public QObject {
    Q_OBJECT
private slots:
    // From the counter's pay button to the success dialog, with change, and the receipt printed.
    void wholeCashSale() {
        TcpPrinterFake receipt;
        QVERIFY(receipt.start());
        CheckoutFixture f;
        QVERIFY(f.open());
        PrinterConfig pc;
        pc.connectionType = QStringLiteral("network");
        pc.ip = TcpPrinterFake::host();
        pc.port = receipt.port();
        QVERIFY(QCoro::waitFor(f.shell().printer().saveSettings(pc)));
        f.shell().printer().timings.connectTimeoutMs = 60000;
        f.shell().printer().timings.settleMs = 5;

        f.add(QStringLiteral("Sándwich mechada"));
        f.add(QStringLiteral("Café americano"));
        auto* pay = f.find<QPushButton>(QStringLiteral("payButton"));
        QVERIFY(pay && pay->isVisible() && pay->isEnabled());
        tapOn(f.nav(), pay);

        ModalDialog* d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        QVERIFY(QTest::qWaitForWindowExposed(f.nav()));
        QVERIFY(f.office.waitForRequests(kPasarelas));
        QCOMPARE(in<QLabel>(d, QStringLiteral("checkoutTitulo"))->text(),
                 QStringLiteral("PAGO Y FACTURACIÓN"));
        QCOMPARE(in<QLabel>(d, QStringLiteral("checkoutMonto"))->text(), QStringLiteral("$ 12.990"));
        QCOMPARE(in<QPushButton>(d, QStringLiteral("checkoutConfirm"))->text(),
                 QStringLiteral("CONFIRMAR PAGO Y EMITIR DTE"));

        saveScreenshot(f.nav(), QStringLiteral("checkout_open_1366x768"));
        tapIn(f.nav(), d, QStringLiteral("propinaChip10"));
        QCOMPARE(in<QLabel>(d, QStringLiteral("checkoutMonto"))->text(), QStringLiteral("$ 14.289"));
        tapIn(f.nav(), d, QStringLiteral("billete20000"));
        QCOMPARE(in<QLineEdit>(d, QStringLiteral("recibidoField"))->text(), QStringLiteral("20000"));
        QCOMPARE(in<QLabel>(d, QStringLiteral("vueltoValor"))->text(), QStringLiteral("$ 5.711"));
        saveScreenshot(f.nav(), QStringLiteral("checkout_cash_1366x768"));

        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        ModalDialog* s = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (s = f.modals()->findDialog(QStringLiteral("ticketSuccessDialog"))); }, 5000));
        QVERIFY(!f.modals()->findDialog(QStringLiteral("checkoutDialog")));
        QCOMPARE(in<QLabel>(s, QStringLiteral("successTitulo"))->text(),
                 QStringLiteral("¡VENTA COMPLETADA!"));
        QCOMPARE(in<QLabel>(s, QStringLiteral("successSubtitulo"))->text(),
                 QStringLiteral("Venta #501 registrada con éxito"));
        const Json sale = f.lastSale();
        QCOMPARE(sale["medio"].get<int>(), 1);
        QCOMPARE(sale["propina"].get<double>(), 1299.0);
        QCOMPARE(sale["idTurno"].get<int>(), 12);
        QVERIFY(f.pos().cart().isEmpty());

        // The printer prints by itself once.
        QVERIFY(receipt.waitForJobs(1));
        const QString ticket = EscPosReader::read(receipt.lastJob()).nonEmptyTexts().join(QLatin1Char('\n'));
        QVERIFY2(ticket.contains(QStringLiteral("CAFE CENTRO SPA")), qPrintable(ticket));
        QVERIFY(ticket.contains(QStringLiteral("5.711")));
        auto* success = qobject_cast<TicketSuccessDialog*>(s);
        QVERIFY(QTest::qWaitFor([&] { return !success->controller()->imprimiendo(); }, 5000));
        saveScreenshot(f.nav(), QStringLiteral("checkout_success_1366x768"));

        // A second press prints a copy.
        tapIn(f.nav(), s, QStringLiteral("successImprimir"));
        QVERIFY(receipt.waitForJobs(2));
        QVERIFY(EscPosReader::read(receipt.lastJob()).indexOf(QStringLiteral("COPIA / REIMPRESION"), true) >=
                0);

        tapIn(f.nav(), s, QStringLiteral("successNuevaVenta"));
        QVERIFY(QTest::qWaitFor([&] { return !f.modals()->hasOpenDialogs(); }, 5000));
    }

    // The cards follow the gateway list; the sections follow the chosen mean.
    void formFollowsTheMean() {
        CheckoutFixture f;
        f.pasarelas(Json::array({{{"gateway", "bancoestado_pos"}},
                                 {{"gateway", "prosegur_cash"}, {"es_default", true}},
                                 {{"gateway", "getnet_c2c"}},
                                 {{"gateway", "transbank_c2c"}}}));
        QVERIFY(f.open());
        f.add(QStringLiteral("Sándwich mechada"));
        f.add(QStringLiteral("Café americano"));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        ModalDialog* d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        auto shown = [&](const char* name) {
            auto* w = d->findChild<QWidget*>(QString::fromUtf8(name));
            return w && w->isVisibleTo(d);
        };
        auto text = [&](const char* name) { return in<QLabel>(d, QString::fromUtf8(name))->text(); };
        // The cash machine is the default: the dialog opens with it marked.
        QVERIFY(QTest::qWaitFor([&] { return shown("medioCard_1_prosegur_cash"); }, 5000));
        QVERIFY(shown("maquinaSection"));
        QVERIFY(!shown("efectivoSection"));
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
        QVERIFY(!shown("maquinaSection"));

        tapIn(f.nav(), d, QStringLiteral("medioCard_6"));
        QCOMPARE(text("checkoutLeyenda"), QStringLiteral("VALOR ORIGINAL: $ 12.990 (100% BONIFICADO)"));
        QCOMPARE(text("checkoutMonto"), QStringLiteral("$0"));
        QVERIFY(!shown("propinaSection"));
        QVERIFY(shown("cortesiaSection"));
        QCOMPARE(in<QPushButton>(d, QStringLiteral("checkoutConfirm"))->text(),
                 QStringLiteral("REGISTRAR CORTESÍA ($0)"));

        tapIn(f.nav(), d, QStringLiteral("medioCard_1"));
        QVERIFY(shown("efectivoSection"));
        tapIn(f.nav(), d, QStringLiteral("propinaChipOtro"));
        auto* tip = in<QLineEdit>(d, QStringLiteral("propinaManualField"));
        d->findChild<QScrollArea*>()->ensureWidgetVisible(tip);
        tip->setFocus();
        QTest::keyClicks(tip, QStringLiteral("-500"));
        QVERIFY(shown("propinaError"));
        QCOMPARE(text("propinaError"), checkout::kPropinaNegativa);
        QCOMPARE(text("checkoutMonto"), QStringLiteral("$ 12.990"));
        tapIn(f.nav(), d, QStringLiteral("propinaMas1000"));
        QCOMPARE(tip->text(), QStringLiteral("1000"));
        QVERIFY(!shown("propinaError"));
        QCOMPARE(text("checkoutMonto"), QStringLiteral("$ 13.990"));
    }

    // A weighed total with a fraction of a peso: "Exacto" writes whole pesos and the sale goes through.
    void exactoOnFractionalTotal() {
        CheckoutFixture f;
        QVERIFY(f.open());
        f.pos().addGenericItemToCart(QStringLiteral("Queso mantecoso"), QStringLiteral("kg"), 0.355, 2990);
        QVERIFY(qAbs(f.pos().subtotal() - 1061.45) < 0.001);
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        ModalDialog* d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        QVERIFY(f.office.waitForRequests(kPasarelas));
        QCoreApplication::processEvents();
        tapIn(f.nav(), d, QStringLiteral("exactoChip"));
        QCOMPARE(in<QLineEdit>(d, QStringLiteral("recibidoField"))->text(), QStringLiteral("1061"));
        QCOMPARE(in<QLabel>(d, QStringLiteral("vueltoValor"))->text(), QStringLiteral("$ 0"));
        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        QVERIFY(QTest::qWaitFor(
            [&] { return f.modals()->findDialog(QStringLiteral("ticketSuccessDialog")) != nullptr; }, 5000));
        QCOMPARE(f.office.countTo(kStoreVenta), 1);
    }

    // An invoice asks for the receiver; Enter in the RUT field writes it in the tax form.
    void invoiceReceiver() {
        CheckoutFixture f;
        QVERIFY(f.open());
        f.add(QStringLiteral("Jugo natural"));
        f.pos().setTipoDte(33);
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        ModalDialog* d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        QCOMPARE(in<QLabel>(d, QStringLiteral("checkoutDocumento"))->text(),
                 QStringLiteral("Emisión de Factura Electrónica (DTE 33)"));
        QVERIFY(d->findChild<QWidget*>(QStringLiteral("receptorSection"))->isVisibleTo(d));
        auto* rut = in<QLineEdit>(d, QStringLiteral("receptorRut"));
        d->findChild<QScrollArea*>()->ensureWidgetVisible(rut);
        rut->setFocus();
        QTest::keyClicks(rut, QStringLiteral("76.123.456-k"));
        QTest::keyClick(rut, Qt::Key_Return);
        QCOMPARE(rut->text(), QStringLiteral("76123456-K"));
    }

    // Without an open shift the pay button offers to open one instead of the checkout.
    void closedShiftOffersOpening() {
        CheckoutFixture f;
        QVERIFY(f.open());
        f.office.onJson("POST", QStringLiteral("/api/caja/turno-activo"), Json::object());
        QCoro::waitFor(f.shell().turnoViewModel().verificarTurnoActivo(10));
        QVERIFY(!f.shell().turnoViewModel().hasTurnoActivo());
        f.add(QStringLiteral("Jugo natural"));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        QVERIFY(QTest::qWaitFor(
            [&] { return f.find<QPushButton>(QStringLiteral("cajaCerradaAbrir")) != nullptr; }, 5000));
        QVERIFY(!f.modals()->findDialog(QStringLiteral("checkoutDialog")));
        QVERIFY(f.modals()->topDialog()->findChild<QLabel*>());
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("cajaCerradaCancelar")));
        QVERIFY(QTest::qWaitFor([&] { return !f.modals()->hasOpenDialogs(); }, 5000));
        QVERIFY(!f.modals()->findDialog(QStringLiteral("checkoutDialog")));
    }

    // "ABRIR CAJA AHORA", then a successful opening, leads straight into the checkout with the same cart.
    void openingFromTheGateLeadsIntoTheCheckout() {
        CheckoutFixture f;
        QVERIFY(f.open());
        Json shift; // none until the opening
        f.office.onHandler("POST", QStringLiteral("/api/caja/turno-activo"), [&shift](const Request&) {
            return Reply::json(Json{{"turno", shift}});
        });
        f.office.onHandler("POST", QStringLiteral("/api/caja/apertura"), [&shift](const Request& req) {
            shift = {{"id", 13},
                     {"IdSucursal", 10},
                     {"estado", "abierto"},
                     {"monto_apertura", req.json()["monto_apertura"]}};
            return Reply::json(Json{{"success", true}, {"turno", shift}}, 201);
        });
        QCoro::waitFor(f.shell().turnoViewModel().verificarTurnoActivo(10));
        QVERIFY(!f.shell().turnoViewModel().hasTurnoActivo());
        f.add(QStringLiteral("Jugo natural"));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        QVERIFY(QTest::qWaitFor(
            [&] { return f.find<QPushButton>(QStringLiteral("cajaCerradaAbrir")) != nullptr; }, 5000));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("cajaCerradaAbrir")));
        ModalDialog* apertura = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (apertura = f.modals()->findDialog(QStringLiteral("aperturaCajaDialog"))); }, 5000));
        tapOn(f.nav(), apertura->findChild<QWidget*>(QStringLiteral("aperturaChip20000")));
        tapOn(f.nav(), apertura->findChild<QWidget*>(QStringLiteral("aperturaSubmitButton")));
        QVERIFY(
            QTest::qWaitFor([&] { return f.modals()->findDialog(QStringLiteral("checkoutDialog")); }, 20000));
        QVERIFY(!f.modals()->findDialog(QStringLiteral("aperturaCajaDialog")));
        QVERIFY(f.shell().turnoViewModel().hasTurnoActivo());
        QCOMPARE(f.pos().cart().size(), 1);
    }

    // The printer refuses: the orange notice, and the button stays for another try.
    void printFailureNotice() {
        TcpPrinterFake receipt(TcpPrinterFake::Mode::Refuse);
        QVERIFY(receipt.start());
        CheckoutFixture f;
        QVERIFY(f.open());
        PrinterConfig pc;
        pc.connectionType = QStringLiteral("network");
        pc.ip = TcpPrinterFake::host();
        pc.port = receipt.port();
        pc.autoPrint = false;
        QVERIFY(QCoro::waitFor(f.shell().printer().saveSettings(pc)));
        f.add(QStringLiteral("Jugo natural"));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        ModalDialog* d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        ModalDialog* s = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (s = f.modals()->findDialog(QStringLiteral("ticketSuccessDialog"))); }, 5000));
        auto* print = in<QPushButton>(s, QStringLiteral("successImprimir"));
        tapOn(f.nav(), print);
        QVERIFY(QTest::qWaitFor(
            [&] { return f.snacks()->currentText() == TicketSuccessController::kErrorImpresion; }, 5000));
        QCOMPARE(f.snacks()->currentBackground(), Theme::Orange);
        QVERIFY(QTest::qWaitFor([&] { return print->isEnabled(); }, 5000));
    }

    // A short cash amount keeps the dialog open with the notice; the cart stays.
    void refusalKeepsDialog() {
        CheckoutFixture f;
        QVERIFY(f.open());
        f.add(QStringLiteral("Sándwich mechada"));
        tapOn(f.nav(), f.find<QPushButton>(QStringLiteral("payButton")));
        ModalDialog* d = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))); }, 5000));
        tapIn(f.nav(), d, QStringLiteral("billete5000"));
        tapIn(f.nav(), d, QStringLiteral("checkoutConfirm"));
        QVERIFY(QTest::qWaitFor(
            [&] { return f.snacks()->currentText() == CheckoutController::kMontoInsuficiente; }, 5000));
        QVERIFY(f.modals()->findDialog(QStringLiteral("checkoutDialog")));
        QCOMPARE(f.office.countTo(kStoreVenta), 0);
        tapIn(f.nav(), d, QStringLiteral("checkoutCancel"));
        QVERIFY(QTest::qWaitFor([&] { return !f.modals()->hasOpenDialogs(); }, 5000));
        QCOMPARE(f.pos().cart().size(), 1);
    }
};

QTEST_MAIN(TestCheckoutScreen)
#include "test_checkout_screen.moc"
