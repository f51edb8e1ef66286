// A cash sale against the real demo back office program, from login to the printed receipt.

#include "core/utils/app_formatters.h"
#include "data/services/printer_service.h"
#include "demo_process.h"
#include "escpos_reader.h"
#include "support/app_fixture.h"
#include "support/tcp_printer_fake.h"
#include "support/ui_test_helpers.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/checkout/ticket_success_dialog.h"
#include "ui/common/theme.h"
#include "viewmodels/counter/pos_view_model.h"
#include "wait_for.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

// Runs one sale through the real widgets, with the demo process as the server and a TCP fake as
// the printer. The process lives for the whole test case, while the application and printer are
// built inside the test itself.
class DemoCashSale : public QObject {
    Q_OBJECT
    DemoProcess m_demo;

private slots:
    void initTestCase() {
        Theme::apply(*qApp);
        // Qt Test runs no test function when initTestCase fails, so a demo that never listens is
        // reported here instead of as a login timeout.
        QVERIFY2(m_demo.start(), "the demo back office did not start listening");
    }

    void cashSaleWithChange() {
        // Declared before the fixture, so it is destroyed after it and the printer endpoint
        // outlives the application.
        TcpPrinterFake receipt;
        QVERIFY(receipt.start());
        AppFixture f;
        // Has to be set before startAtLogin, which brings the application up.
        f.options.baseUrl = m_demo.baseUrl();
        QVERIFY(f.startAtLogin());
        f.nav()->resize(1366, 768);
        QTest::keyClicks(f.find<QLineEdit>("emailField"), QStringLiteral("cajera@orvia.demo"));
        QTest::keyClicks(f.find<QLineEdit>("passwordField"), QStringLiteral("cajera123"));
        QTest::keyClick(f.find<QLineEdit>("passwordField"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(f.pageName(), QStringLiteral("counterScreen"), 60000);
        PosViewModel& pos = f.app->context().posViewModel();
        // Reaching the counter page does not mean the catalogue has arrived, and first() below
        // must not run on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(!pos.categorias().isEmpty(), 60000);

        PrinterService& printer = f.app->context().printer();
        PrinterConfig pc;
        pc.connectionType = QStringLiteral("network");
        pc.ip = TcpPrinterFake::host();
        pc.port = receipt.port();
        QVERIFY(orvia::test::waitFor(printer.saveSettings(pc)));
        printer.setTimings({.connectTimeoutMs = 60000});

        // The demo starts with no shift open: the cashier opens it in the dialog the counter offers.
        QVERIFY(f.openShiftAtCounter());

        const ProductoModel producto = pos.categorias().first().productos.first();
        pos.addToCart(producto);
        // Read before paying, because the completed sale empties the cart and the expected change
        // is worked out from this figure.
        const double total = pos.subtotal();
        tapOn(f.nav(), f.find<QPushButton>("payButton"));
        // The waits below run the event loop, which can delete the dialog; QPointer then turns
        // null, where a raw pointer would dangle.
        QPointer<ModalDialog> d = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((d = f.modals()->findDialog(QStringLiteral("checkoutDialog"))), 10000);
        auto* checkout = qobject_cast<CheckoutDialog*>(d);
        // The demo's gateway list arrives; cash stays at the till unless the cash machine is the default.
        QTRY_VERIFY_WITH_TIMEOUT(!checkout->controller()->pasarelas().isEmpty(), 30000);
        if (checkout->controller()->usaMaquina())
            checkout->controller()->seleccionarMedio(MedioPago::Efectivo, std::nullopt);
        QVERIFY2(d, "held widget d closed while the test waited");
        QPointer bill = d->findChild<QPushButton*>(QStringLiteral("billete20000"));
        // The note button may lie outside the visible part of the scroll area. Scrolling to it and
        // then processing events lets its position settle before the tap.
        checkout->scrollArea()->ensureWidgetVisible(bill);
        QCoreApplication::processEvents();
        QVERIFY2(bill, "held widget bill closed while the test waited");
        tapOn(f.nav(), bill);
        saveScreenshot(f.nav(), QStringLiteral("checkout_demo_cash_1366x768"));
        QPointer confirm = d->findChild<QPushButton*>(QStringLiteral("checkoutConfirm"));
        // The counter reloads its catalogue once the shift is open; the sale waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(confirm->isEnabled(), 60000);
        QVERIFY2(confirm, "held widget confirm closed while the test waited");
        tapOn(f.nav(), confirm);

        // A raw pointer is enough here, since the label is read straight after the wait with no
        // event loop in between.
        ModalDialog* s = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((s = f.modals()->findDialog(QStringLiteral("ticketSuccessDialog"))), 60000);
        QCOMPARE(s->findChild<QLabel*>(QStringLiteral("successTitulo"))->text(),
                 QStringLiteral("¡VENTA COMPLETADA!"));
        QVERIFY(pos.cart().isEmpty());
        // The success dialog alone does not show that the receipt reached the printer, so the job
        // is awaited separately before it is read.
        QVERIFY(receipt.waitForJobs(1, 60000));
        const QString ticket = EscPosReader::read(receipt.lastJob()).nonEmptyTexts().join(QLatin1Char('\n'));
        QVERIFY2(ticket.contains(QStringLiteral("EFECTIVO")), qPrintable(ticket));
        // The expected change is the 20000 note less the rounded total: a total rounding to 3500
        // gives 16500. mid(2) drops the first two characters of the formatted amount, so only the
        // remainder has to appear on the receipt.
        QVERIFY2(
            ticket.contains(AppFormatters::formatCurrency(20000 - AppFormatters::roundPesos(total)).mid(2)),
            qPrintable(ticket));
        saveScreenshot(f.nav(), QStringLiteral("checkout_demo_success_1366x768"));
    }

    void cleanupTestCase() { m_demo.stop(); }
};

QTEST_MAIN(DemoCashSale)
#include "test_demo_cash_sale.moc"
