/*
 * Puts messages on a Navigator's snack bar host and checks their order, text, place and stacking.
 * The host shows one message and queues the rest; the next comes up when the current one runs out
 * or is hidden, while clearing drops the queue too. Each test builds its own Navigator, so no
 * queue carries over. Messages last 60 ms where a test waits for them to expire and 60000 ms where
 * they must stay up.
 */
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"
#include "ui_test_helpers.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

class SnackBarHostTest : public QObject {
    Q_OBJECT
private slots:
    void oneAtATimeInOrder() {
        Navigator nav;
        nav.resize(900, 600);
        nav.push(new QLabel("página"));
        nav.show();
        SnackBarHost* snacks = nav.snackBars();
        // Connected before the first show(), or the signal for "primero" would be missed and the
        // final count of 3 would fail.
        QSignalSpy shown(snacks, &SnackBarHost::shown);

        snacks->show("primero", Theme::SuccessGreen, 60);
        snacks->show("segundo", Theme::RedDark, 60);
        snacks->show("tercero", Theme::Orange, 60);
        // The first stays up; the others wait their turn.
        QCOMPARE(snacks->currentText(), QString("primero"));
        QCOMPARE(snacks->currentBackground(), Theme::SuccessGreen);
        // The message on screen is not counted: three were given, one is up, two wait.
        QCOMPARE(snacks->queued(), 2);
        QCOMPARE(nav.findChildren<QWidget*>("snackBar").size(), 1);

        // QTRY_COMPARE keeps the event loop running while it polls, which lets the host's time run
        // out and the next message appear.
        QTRY_COMPARE(snacks->currentText(), QString("segundo"));
        QCOMPARE(snacks->currentBackground(), Theme::RedDark);
        QTRY_COMPARE(snacks->currentText(), QString("tercero"));
        QTRY_VERIFY(!snacks->isShowing());
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(1).at(0).toString(), QString("segundo"));
        // A widget released with deleteLater() remains a child until its deferred delete runs, so
        // the count is taken after the flush.
        flushDeletes();
        QCOMPARE(nav.findChildren<QWidget*>("snackBar").size(), 0);
    }

    // A server's message is shown as the characters it is.
    void serverMessageShownAsText() {
        Navigator nav;
        nav.resize(900, 600);
        nav.show();
        // Holds tags that QLabel's default automatic format would take for rich text.
        const QString message = QStringLiteral(R"(Stock <b>insuficiente</b> <img src="/etc/orvia.png">)");
        nav.snackBars()->show(message, Theme::RedDark, 60000);
        auto* text = nav.findChild<QLabel*>("snackBarText");
        QVERIFY(text);
        QCOMPARE(text->text(), message);
        // text() returns the source string under either format, so this is the check that proves
        // the tags are not rendered.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        nav.snackBars()->clear();
    }

    void hideCurrentLetsTheNextOneIn_data() {
        QTest::addColumn<bool>("clearAll");
        // An empty "after" means that nothing may be left on screen; it decides both the expected
        // text and isShowing().
        QTest::addColumn<QString>("after");
        QTest::newRow("hide current") << false << "nuevo";
        QTest::newRow("clear") << true << "";
    }
    void hideCurrentLetsTheNextOneIn() {
        QFETCH(bool, clearAll);
        QFETCH(QString, after);
        Navigator nav;
        nav.resize(900, 600);
        nav.show();
        SnackBarHost* snacks = nav.snackBars();
        snacks->show("largo", Theme::SnackBackground, 60000);
        snacks->show("nuevo", Theme::SuccessGreen, 60000);
        if (clearAll)
            snacks->clear();
        else
            snacks->hideCurrent();
        // Read without running the event loop: the next message must already be up when
        // hideCurrent() returns.
        QCOMPARE(snacks->currentText(), after);
        QCOMPARE(snacks->isShowing(), !after.isEmpty());
    }

    void placementAndTapsThrough() {
        Navigator nav;
        nav.resize(1000, 600);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        SnackBarHost* snacks = nav.snackBars();

        // Fixed: the full width on the bottom edge.
        snacks->show("fijo", Theme::SnackBackground, 60000);
        QWidget* w = snacks->currentWidget();
        QCOMPARE(w->geometry().left(), 0);
        QCOMPARE(w->geometry().width(), 1000);
        // QRect::bottom() is the last row inside the rectangle, on both sides of this comparison.
        QCOMPARE(w->geometry().bottom(), nav.rect().bottom());
        snacks->hideCurrent();

        // Floating, clear of a 380 pixel cart panel on the right.
        SnackBar s;
        s.text = "flotante";
        s.background = Theme::Navy;
        s.durationMs = 60000;
        // Left, top, right, bottom. In the 1000 by 600 window the bar must run from x = 16 to 1000
        // - 380 - 1 = 619, with its last row at 600 - 16 - 1 = 583.
        s.margins = QMargins(16, 0, 380, 16);
        snacks->show(s);
        w = snacks->currentWidget();
        QCOMPARE(w->geometry().left(), 16);
        QCOMPARE(w->geometry().right(), 1000 - 380 - 1);
        QCOMPARE(w->geometry().bottom(), 600 - 16 - 1);

        // Above a dialog opened after it, yet a tap on it reaches the barrier below.
        auto* dialog = new ModalDialog;
        nav.modalHost()->open(dialog);
        QCoreApplication::processEvents();
        // Sibling widgets are stacked in the order of the child list, so a higher index means
        // drawn on top.
        QVERIFY(nav.children().indexOf(w) > nav.children().indexOf(dialog->parentWidget()));
        // The tap lands in the middle of the bar. If the bar took it, the dialog would stay open
        // and the count would be 1.
        tapAt(&nav, w->geometry().center());
        QCOMPARE(nav.modalHost()->count(), 0);
        QCOMPARE(snacks->currentText(), QString("flotante"));
    }
};

QTEST_MAIN(SnackBarHostTest)
#include "test_snack_bar_host.moc"
