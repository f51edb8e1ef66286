/*
 * Checks that FitLabel picks the largest pixel size at which its text fits, and cuts the text with
 * an ellipsis when even the smallest size is too big. One test body serves all rows: it builds a
 * label, reads the fitted result, checks limits that hold for any text, and then follows the
 * expected outcome. The fonts must be loaded first, because the widths depend on the real glyphs.
 */
#include "ui/common/fit_label.h"
#include "ui/common/theme.h"

#include <QFontMetrics>
#include <QTest>

using namespace orvia;

class FitLabelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Theme::loadFonts(); }

    void shrinksToFit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("maxLines");
        // A value other than "max" or "shrunk" is handled as "elided".
        QTest::addColumn<QString>("outcome"); // "max", "shrunk" or "elided"
        QTest::newRow("short text keeps the largest size") << "PAN" << 200 << 1 << "max";
        QTest::newRow("a bit too wide shrinks") << "BEBIDAS Y JUGOS" << 0 << 1 << "shrunk";
        QTest::newRow("two lines allowed") << "PRODUCTOS DE LIMPIEZA DEL HOGAR" << 100 << 2 << "shrunk";
        QTest::newRow("far too long is cut")
            << "COMPLETOS ITALIANOS CON PALTA TOMATE Y MAYONESA CASERA" << 90 << 2 << "elided";
        QTest::newRow("one long word is cut, not overflowed")
            << "SUPERCALIFRAGILISTICOESPIALIDOSO" << 60 << 1 << "elided";
    }
    void shrinksToFit() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, maxLines);
        QFETCH(QString, outcome);

        const QFont base = Theme::displayFont(16);
        const int maxPx = 16, minPx = 13;
        // A width of 0 in a row means it is measured here, since a fixed number would depend on
        // the font. The 4 spare pixels let the text fit at 13 pixels without rounding trouble.
        if (width == 0) {
            // Just narrower than the text at the largest size, wider than at the smallest.
            QFont f = base;
            f.setPixelSize(minPx);
            width = QFontMetrics(f).horizontalAdvance(text) + 4;
        }
        FitLabel label(text);
        label.setFont(base);
        label.setPixelSizeRange(maxPx, minPx);
        label.setMaxLines(maxLines);
        label.resize(width, 200);

        const FitText fit = label.fitted();
        QVERIFY(fit.pixelSize >= minPx && fit.pixelSize <= maxPx);
        QVERIFY(fit.lines.size() <= maxLines);
        QFont drawn = base;
        drawn.setPixelSize(fit.pixelSize);
        const QFontMetrics fm(drawn);
        for (const QString& line : fit.lines)
            QVERIFY2(fm.horizontalAdvance(line) <= width, qPrintable(line + " overflows"));

        if (outcome == "max") {
            QCOMPARE(fit.pixelSize, maxPx);
            QVERIFY(!fit.elided);
            // Joining the lines with a space must give the text back, which shows that wrapping
            // dropped no word.
            QCOMPARE(fit.lines.join(' '), text);
        } else if (outcome == "shrunk") {
            QVERIFY(fit.pixelSize < maxPx);
            QVERIFY(!fit.elided);
            QCOMPARE(fit.lines.join(' '), text);
            // The largest size that fits: one pixel more would not.
            QFont bigger = base;
            // The range is closed to a single size, so fit cannot shrink its way out. With a
            // result of 14, the text is tried at exactly 15 and has to be cut or lose words.
            bigger.setPixelSize(fit.pixelSize + 1);
            const FitText atBigger =
                FitLabel::fit(text, bigger, width, fit.pixelSize + 1, fit.pixelSize + 1, maxLines);
            QVERIFY(atBigger.elided || atBigger.lines.join(' ') != text);
        } else {
            QCOMPARE(fit.pixelSize, minPx);
            QVERIFY(fit.elided);
            QVERIFY(fit.lines.last().endsWith(QChar(0x2026)));
        }
        // A layout asks for the height separately, so it must agree with the text that is really
        // fitted.
        QCOMPARE(label.heightForWidth(width), fit.height());
    }
};

QTEST_MAIN(FitLabelTest)
#include "test_fit_label.moc"
