// The terminal against the real demo back office program: a demo cashier and the demo
// administrator log in through the login screen and reach the counter page.

#include "demo_process.h"
#include "support/app_fixture.h"
#include "support/ui_test_helpers.h"
#include "ui/common/fit_label.h"
#include "ui/common/theme.h"
#include "ui/retail_pos/pos_view_model.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

class DemoEndToEnd : public QObject {
    Q_OBJECT
    DemoProcess m_demo;

private slots:
    void initTestCase() {
        Theme::apply(*qApp);
        QVERIFY2(m_demo.start(), "the demo back office did not start listening");
    }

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
        AppConfig::setBaseUrl(m_demo.baseUrl());
        QVERIFY(f.startAtLogin());
        QTest::keyClicks(f.find<QLineEdit>("emailField"), email);
        QTest::keyClicks(f.find<QLineEdit>("passwordField"), password);
        QTest::keyClick(f.find<QLineEdit>("passwordField"), Qt::Key_Return);

        if (choosesBranch) {
            QTRY_VERIFY_WITH_TIMEOUT(f.modals()->findDialog("sucursalDialog"), 60000);
            ModalDialog* dialog = f.modals()->findDialog("sucursalDialog");
            tapOn(f.nav(), dialog->findChild<QWidget*>("sucursalRow2"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.pageName(), QStringLiteral("counterScreen"), 60000);
        QCOMPARE(f.find<FitLabel>("headerTitle")->text(), f.auth()->selectedSucursal()->nombre.toUpper());
        QVERIFY(f.auth()->user().has_value());
        QVERIFY(f.find<QLabel>("headerCashier")->text().contains(f.auth()->user()->name));
        // The demo catalogue is on the counter, its first category chosen.
        PosViewModel& pos = f.app->context().posViewModel();
        QTRY_VERIFY_WITH_TIMEOUT(!pos.categorias().isEmpty(), 60000);
        QCOMPARE(pos.categoriaSeleccionadaIndex(), 0);
        QCOMPARE(f.find<QLabel>("productCountLabel")->text(),
                 QString::number(pos.categorias().first().productos.size()) + QStringLiteral(" ÍTEMS"));
        // Registered with the demo: it answered a device id, and the heartbeat runs.
        StorageService storage;
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(storage.getDeviceId()).has_value(), 60000);
        QVERIFY(f.app->device()->heartbeatRunning());
    }

    void cleanupTestCase() { m_demo.stop(); }
};

QTEST_MAIN(DemoEndToEnd)
#include "test_demo_end_to_end.moc"
