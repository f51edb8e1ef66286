/*
 * Checks where DisplayHints puts a window, first as plain arithmetic and then with real windows.
 * The geometry rows pass a screen area and a frame to windowedGeometry and compare the exact
 * rectangle. The window test then shows a widget in one of the two modes and uses the same
 * function to work out the expected place, so it relies on the geometry rows being right.
 */
#include "ui/common/display_hints.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

using namespace orvia;

class DisplayHintsTest : public QObject {
    Q_OBJECT
private slots:
    void windowedFitsTheAvailableArea_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("expected");
        // The window is at most 1280x800 and the space left over is halved: (1920 - 1280) / 2 =
        // 320 and (1040 - 800) / 2 = 120.
        QTest::newRow("large screen: the largest window, centred")
            << QRect(0, 0, 1920, 1040) << QMargins() << QRect(320, 120, 1280, 800);
        QTest::newRow("1366x768 keeps the bottom on screen")
            << QRect(0, 0, 1366, 768) << QMargins() << QRect(43, 0, 1280, 768);
        QTest::newRow("panel on top") << QRect(0, 32, 1366, 736) << QMargins() << QRect(43, 32, 1280, 736);
        QTest::newRow("1024x768 fills it") << QRect(0, 0, 1024, 768) << QMargins() << QRect(0, 0, 1024, 768);
        // The frame is taken off first: 1366 - 2 - 2 = 1362 wide and 768 - 30 - 2 = 736 high. The
        // window then starts at 2 + (1362 - 1280) / 2 = 43, just below the 30 pixel title margin.
        QTest::newRow("frame kept inside too")
            << QRect(0, 0, 1366, 768) << QMargins(2, 30, 2, 2) << QRect(43, 30, 1280, 736);
        QTest::newRow("frame on a small screen")
            << QRect(0, 0, 1024, 728) << QMargins(4, 24, 4, 4) << QRect(4, 24, 1016, 700);
        QTest::newRow("second screen to the right")
            << QRect(1920, 0, 1366, 768) << QMargins() << QRect(1963, 0, 1280, 768);
        // Offsets are added to the screen's own origin, which may be negative: -900 + (900 - 800)
        // / 2 = -850.
        QTest::newRow("screen above the first")
            << QRect(0, -900, 1600, 900) << QMargins() << QRect(160, -850, 1280, 800);
    }
    void windowedFitsTheAvailableArea() {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, expected);
        const QRect got = DisplayHints::windowedGeometry(available, frame);
        QCOMPARE(got, expected);
        QVERIFY(available.contains(got.marginsAdded(frame)));
    }

    void shownWindows_data() {
        QTest::addColumn<bool>("immersive");
        QTest::newRow("full screen") << true;
        QTest::newRow("windowed") << false;
    }
    void shownWindows() {
        QFETCH(bool, immersive);
        QWidget window;
        window.resize(3000, 2000); // larger than any test screen
        if (immersive)
            DisplayHints::showImmersive(&window);
        else
            DisplayHints::showWindowed(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScreen* screen = window.screen();
        QCOMPARE(window.windowFlags().testFlag(Qt::FramelessWindowHint), immersive);
        if (immersive) {
            QCOMPARE(window.geometry(), screen->geometry());
        } else {
            // Fitted again once the frame was known, the frame included.
            const QMargins frame = window.windowHandle()->frameMargins();
            // The window system may move the window after it is exposed, so the comparison is
            // retried instead of made once.
            QTRY_COMPARE(window.geometry(),
                         DisplayHints::windowedGeometry(screen->availableGeometry(), frame));
            QVERIFY(screen->availableGeometry().contains(window.frameGeometry()));
        }
    }
};

QTEST_MAIN(DisplayHintsTest)
#include "test_display_hints.moc"
