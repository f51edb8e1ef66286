/*
 * Checks that the theme's fonts resolve to the families it ships and that applying it sets the
 * application's font, palette and style sheet.
 */
#include "ui/common/theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPixmap>
#include <QTest>

using namespace orvia;

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void shippedFontsAreUsed_data() {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("family");
        // The rows below build fonts and Qt runs this function before the test itself, so loading
        // comes first.
        Theme::loadFonts();
        QTest::newRow("display") << Theme::displayFont(34, 2) << "Staatliches";
        QTest::newRow("mono") << Theme::monoFont(14) << "Share Tech Mono";
        QTest::newRow("text") << Theme::textFont(14, QFont::Medium) << "Inter";
    }
    void shippedFontsAreUsed() {
        QFETCH(QFont, font);
        QFETCH(QString, family);
        // Fonts are already loaded by now, so this also requires a repeated call to succeed.
        QVERIFY(Theme::loadFonts());
        // The family really drawn, not only the one asked for.
        QCOMPARE(QFontInfo(font).family(), family);
    }

    void applicationLook() {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        Theme::apply(*app);
        QCOMPARE(QFontInfo(QApplication::font()).family(), QString("Inter"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), Theme::PageBackground);
        QVERIFY(!app->styleSheet().contains('%')); // every placeholder filled
        // The shipped logo is there and square.
        const QPixmap logo(":/logo.png");
        // A pixmap that failed to load is 0 by 0 and would pass the square check on its own.
        QVERIFY(!logo.isNull());
        QCOMPARE(logo.width(), logo.height());
    }
};

QTEST_MAIN(ThemeTest)
#include "test_theme.moc"
