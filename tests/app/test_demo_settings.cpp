// The settings panel against the real demo back office program, with loopback printers standing
// in for the receipt printer and the demo's kitchen printers.

#include "demo_process.h"
#include "escpos_reader.h"
#include "support/app_fixture.h"
#include "support/fake_platform.h"
#include "support/tcp_printer_fake.h"
#include "support/ui_test_helpers.h"
#include "ui/common/theme.h"
#include "ui/counter/retail_pos_screen.h"
#include "ui/settings/app_settings_dialog.h"
#include "viewmodels/counter/pos_view_model.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace orvia;
using namespace orvia::test;

namespace {
// A tap on a widget of a scrolling page, scrolled into view first as a finger would.
void tapInPage(QWidget* window, QWidget* w) {
    // A failure here returns from this helper only; the calling test goes on with the failure
    // recorded.
    QVERIFY(w);
    // Only the nearest enclosing scroll area is moved. A widget outside any scroll area, such as a
    // button fixed below the page, is tapped where it stands.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
            scroll->ensureWidgetVisible(w);
            break;
        }
    // Lets the scrolling and any pending layout take effect, so the tap is aimed at the widget's
    // new place.
    QCoreApplication::processEvents();
    tapOn(window, w);
}
} // namespace

// The demo process and the two kitchen printers last for the whole class, because the demo is
// given the printers' ports when it starts. The receipt printer belongs to the test, which types
// its address into the panel by hand.
class DemoSettings : public QObject {
    Q_OBJECT
    DemoProcess m_demo;
    TcpPrinterFake m_kitchen1;
    TcpPrinterFake m_kitchen2;

private slots:
    void initTestCase() {
        Theme::apply(*qApp);
        // The order matters: a printer has a port to report only once it listens, and the demo
        // must be told both ports before it starts.
        QVERIFY(m_kitchen1.start());
        QVERIFY(m_kitchen2.start());
        m_demo.setKitchenPorts({m_kitchen1.port(), m_kitchen2.port()});
        QVERIFY2(m_demo.start(), "the demo back office did not start listening");
    }

    void printerTestsAndBranchChange() {
        // Fake USB port and spooler take the place of the machine's own, so printers installed
        // there cannot affect the run. Like the address, they are set before the app starts.
        auto spooler = std::make_shared<FakeSpooler>();
        TcpPrinterFake receipt;
        QVERIFY(receipt.start());
        AppFixture f;
        f.options.usbPort = std::make_shared<FakeUsbPort>();
        f.options.spooler = spooler;
        f.options.baseUrl = m_demo.baseUrl();
        QVERIFY(f.startAtLogin());
        QTest::keyClicks(f.find<QLineEdit>("emailField"), "admin@orvia.demo");
        QTest::keyClicks(f.find<QLineEdit>("passwordField"), "admin123");
        QTest::keyClick(f.find<QLineEdit>("passwordField"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(f.modals()->findDialog("sucursalDialog"), 60000);
        tapOn(f.nav(), f.modals()->findDialog("sucursalDialog")->findChild<QWidget*>("sucursalRow0"));
        QTRY_COMPARE_WITH_TIMEOUT(f.pageName(), QStringLiteral("counterScreen"), 60000);
        PosViewModel& pos = f.app->context().posViewModel();
        QTRY_VERIFY_WITH_TIMEOUT(!pos.categorias().isEmpty(), 60000);
        // The start-up ends by offering the shift opening (no shift is open there): set it aside.
        QTRY_VERIFY_WITH_TIMEOUT(!f.find<RetailPosScreen>("counterScreen")->initRunning(), 60000);
        f.modals()->closeAll();
        // Kept from before the panel opens, so that a different branch can be picked later
        // whichever one this is.
        const qint64 first = f.auth()->selectedSucursal()->id;

        QVERIFY(QTest::qWaitForWindowExposed(f.nav()));
        f.nav()->resize(1366, 768);
        QTRY_VERIFY(f.find<QToolButton>("settingsButton")->isVisible());
        tapOn(f.nav(), f.find<QToolButton>("settingsButton"));
        QTRY_VERIFY_WITH_TIMEOUT(f.modals()->findDialog<AppSettingsDialog>(), 5000);
        QPointer<AppSettingsDialog> d = f.modals()->findDialog<AppSettingsDialog>();
        // Used only while this dialog is open. After the save closes it, the test reads the
        // session and the app instead, and fetches the second dialog's widgets anew.
        AppSettingsController* c = d->controller();
        // At least two branches are needed, or there would be none to change to.
        QTRY_VERIFY_WITH_TIMEOUT(
            !c->sucursal().isLoadingSucursales() && c->sucursal().sucursales().size() >= 2, 60000);
        QVERIFY2(d, "held widget d closed while the test waited");
        QPointer tabs = d->findChild<QTabBar*>("settingsTabBar");
        // Tabs are not widgets of their own, so the centre of the tab's rectangle is mapped from
        // the tab bar to the window and that point is tapped.
        tapAt(f.nav(), tabs->mapTo(f.nav(), tabs->tabRect(AppSettingsController::TabImpresora).center()));

        // The demo's kitchen printers answer the test ticket, one after the other.
        QTRY_VERIFY_WITH_TIMEOUT(c->kitchenRows().size() >= 2, 60000);
        tapInPage(f.nav(), d->findChild<QPushButton*>("kitchenTestAllButton"));
        // Waits for the start of the message only and compares the whole text afterwards, so that
        // a failed printer shows up with its counts instead of as a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(
            f.snacks()->currentText().startsWith(QStringLiteral("Resultado prueba cocinas: ")), 60000);
        // The expected number comes from the rows on screen: with two kitchen printers it reads "2
        // exitosas, 0 fallidas."
        QCOMPARE(f.snacks()->currentText(),
                 QStringLiteral("Resultado prueba cocinas: %1 exitosas, 0 fallidas.")
                     .arg(c->kitchenRows().size()));
        QVERIFY(m_kitchen1.waitForJobs(1));
        f.snacks()->clear();

        // The receipt printer on the network: saved, then its test page and drawer.
        tapInPage(f.nav(), d->findChild<QPushButton*>("connectionNetworkChip"));
        auto* ip = d->findChild<QLineEdit*>("printerIpField");
        // keyClicks() adds to what the field already holds, so an address filled in earlier has to
        // be removed first. The port field needs the same.
        ip->clear();
        QTest::keyClicks(ip, TcpPrinterFake::host());
        auto* port = d->findChild<QLineEdit*>("printerPortField");
        port->clear();
        QTest::keyClicks(port, QString::number(receipt.port()));
        // Another branch.
        QVERIFY2(tabs, "held widget tabs closed while the test waited");
        tapAt(f.nav(), tabs->mapTo(f.nav(), tabs->tabRect(AppSettingsController::TabSucursal).center()));
        // Takes the first branch of the list unless that is the current one, and then the second.
        // With ids 5 and 8, a current 5 gives 8 and a current 8 gives 5. It is held as a copy, so
        // it stays valid after the dialog and its list are gone.
        const SucursalModel other =
            c->sucursal().sucursales().at(c->sucursal().sucursales().at(0).id == first ? 1 : 0);
        auto* tile = d->findChild<QPushButton*>(QStringLiteral("sucursalTile%1").arg(other.id));
        QVERIFY(tile);
        tapInPage(f.nav(), tile);
        // This is the choice inside the panel; the session's own branch is checked after the save.
        QTRY_VERIFY(c->sucursal().selectedSucursal() && c->sucursal().selectedSucursal()->id == other.id);
        // One save covers both tabs: the printer address typed earlier and the branch chosen just
        // now.
        tapInPage(f.nav(), d->findChild<QPushButton*>("settingsSave"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.modals()->findDialog<AppSettingsDialog>(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(f.snacks()->currentText(), AppSettingsController::kGuardado, 5000);
        QCOMPARE(f.auth()->selectedSucursal()->id, other.id);
        // The session can name the new branch before its products are there, so the test waits
        // until the loaded catalogue itself belongs to that branch.
        QTRY_VERIFY_WITH_TIMEOUT(pos.catalogSucursalId() == std::optional<qint64>(other.id), 60000);
        QCOMPARE(f.app->printer()->config().port, int(receipt.port()));
        // The new branch has no open shift either: its opening is offered again once the reload ends.
        QTRY_VERIFY_WITH_TIMEOUT(!f.find<RetailPosScreen>("counterScreen")->initRunning(), 60000);
        f.modals()->closeAll();

        tapOn(f.nav(), f.find<QToolButton>("settingsButton"));
        QTRY_VERIFY_WITH_TIMEOUT(f.modals()->findDialog<AppSettingsDialog>(), 5000);
        // The first dialog is gone, so both guarded pointers are set to the widgets of the newly
        // opened one.
        d = f.modals()->findDialog<AppSettingsDialog>();
        tabs = d->findChild<QTabBar*>("settingsTabBar");
        tapAt(f.nav(), tabs->mapTo(f.nav(), tabs->tabRect(AppSettingsController::TabImpresora).center()));
        // Empties the message line, so the success text awaited below can only come from this test
        // print.
        f.snacks()->clear();
        tapInPage(f.nav(), d->findChild<QPushButton*>("printTestButton"));
        QTRY_COMPARE_WITH_TIMEOUT(f.snacks()->currentText(), AppSettingsController::kPruebaOk, 60000);
        QVERIFY(receipt.waitForJobs(1));
        // The printed bytes are decoded back into text. This line shows that the page was printed
        // over the network connection, using the settings saved before the branch change.
        QVERIFY(EscPosReader::read(receipt.lastJob())
                    .nonEmptyTexts()
                    .contains(QStringLiteral("Conexion: RED TCP")));
        saveScreenshot(f.nav(), QStringLiteral("settings_demo_impresora"));
    }

    void cleanupTestCase() { m_demo.stop(); }
};

QTEST_MAIN(DemoSettings)
#include "test_demo_settings.moc"
