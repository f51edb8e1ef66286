// Numbers beside the display face: which parts of a text count as numbers, and that the labels and
// buttons draw those parts in the number face, whose "1" cannot be read as "I".

#include "ui/common/number_text.h"
#include "ui/common/theme.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

using namespace orvia;

namespace {

// "[12] ÍTEMS": the number runs between brackets.
QString marked(const QString& text) {
    // Runs are joined back in their order, so a lost, repeated or misplaced piece of text also
    // fails the comparison, not only a wrong kind.
    QString out;
    for (const NumberText::Run& r : NumberText::runs(text))
        out += r.number ? QLatin1Char('[') + r.text + QLatin1Char(']') : r.text;
    return out;
}

// The columns that hold ink, left to right, of a widget drawn dark on white.
QPair<int, int> inkColumns(QWidget* w) {
    // The threshold below relies on these colours: ink has a grey value under 128 and the
    // background lies well above it. The sheet names no font, so the face set by the test is the
    // one measured.
    w->setStyleSheet(QStringLiteral("background: white; color: black; border: none;"));
    w->ensurePolished();
    const QImage image = w->grab().toImage();
    // -1 stands for no ink found yet. A blank widget gives {-1, -1}, which callers see as a width
    // of 0.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                // The first inked column is kept and the last is overwritten at each later one.
                // One dark pixel settles a column.
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

class NumberTextTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, which compare families and measured ink and so need the fonts
    // registered.
    void initTestCase() { Theme::loadFonts(); }

    void numbersAreFound_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("count") << "1 ÍTEMS"
                               << "[1] ÍTEMS";
        // The sign, the space after it and the thousands dot all stay in one run, so a price is
        // not split between two faces.
        QTest::newRow("price with its sign") << "$ 12.990"
                                             << "[$ 12.990]";
        QTest::newRow("price in a button") << "COBRAR ($ 1.190.000)"
                                           << "COBRAR ([$ 1.190.000])";
        QTest::newRow("no space after the sign") << "$0"
                                                 << "[$0]";
        QTest::newRow("weight and its unit") << "0.347 KG"
                                             << "[0.347] KG";
        QTest::newRow("percentage") << "PROPINA 10%"
                                    << "PROPINA [10%]";
        // A dot belongs to the number when digits follow it, as in "12.990"; at the end of a
        // sentence it stays with the words.
        QTest::newRow("a full stop after a number is text") << "MESA 1."
                                                            << "MESA [1].";
        QTest::newRow("a sign alone is text") << "$ PESOS"
                                              << "$ PESOS";
        QTest::newRow("words only") << "ABRIR CAJA Y COBRAR"
                                    << "ABRIR CAJA Y COBRAR";
        // Letters end a run even without a space, so one word can hold more than one number.
        QTest::newRow("several numbers") << "1h5m"
                                         << "[1]h[5]m";
    }
    void numbersAreFound() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(marked(text), expected);
    }

    // The number font is derived from the display font: size and letter spacing carry over while
    // the family changes.
    void numberFaceIsTheTextFace() {
        const QFont display = Theme::displayFont(25, 0.5);
        const QFont number = Theme::numberFontFor(display);
        QCOMPARE(number.family(), Theme::textFamily());
        // Guards the line above, which would prove nothing if both faces had the same family.
        QVERIFY(number.family() != display.family());
        QCOMPARE(number.pixelSize(), 25);
        QCOMPARE(number.letterSpacing(), 0.5);
        QCOMPARE(number.weight(), QFont::Bold);
    }

    void labelsAndButtonsDrawDigitsInTheNumberFace() {
        // "111" is as wide in ink as the number face draws it, not as the display face does.
        const QFont display = Theme::displayFont(40);
        // The result is a difference of columns, so it doesn't depend on where a widget places its
        // text: a label and a button can be compared directly.
        const auto inkWidth = [](QWidget* w) {
            w->resize(300, 60);
            const auto [first, last] = inkColumns(w);
            return last - first;
        };
        QLabel asDisplay(QStringLiteral("111"));
        asDisplay.setFont(display);
        QLabel asNumber(QStringLiteral("111"));
        asNumber.setFont(Theme::numberFontFor(display));
        const int displayInk = inkWidth(&asDisplay);
        const int numberInk = inkWidth(&asNumber);
        // The checks below allow one pixel of difference, so they can tell the faces apart only if
        // these two references lie further apart than that.
        QVERIFY2(std::abs(displayInk - numberInk) > 4, "the two faces draw the same");

        NumberLabel label;
        label.setFont(display);
        label.setText(QStringLiteral("111"));
        QVERIFY(std::abs(inkWidth(&label) - numberInk) <= 1);
        NumberButton button;
        button.setFont(display);
        button.setText(QStringLiteral("111"));
        QVERIFY(std::abs(inkWidth(&button) - numberInk) <= 1);
        // The change of face is a matter of drawing; text() must still return the plain string
        // that was set.
        QCOMPARE(label.text(), QStringLiteral("111"));
        QCOMPARE(button.text(), QStringLiteral("111"));

        // Words keep the display face.
        QLabel wordDisplay(QStringLiteral("ÍTEMS"));
        wordDisplay.setFont(display);
        NumberLabel word;
        word.setFont(display);
        word.setText(QStringLiteral("ÍTEMS"));
        QVERIFY(std::abs(inkWidth(&word) - inkWidth(&wordDisplay)) <= 1);
    }

    // Uses a text with both kinds of run, since its width is the sum of pieces measured in
    // different fonts.
    void labelAsksForTheWidthItDraws() {
        NumberLabel label;
        label.setFont(Theme::displayFont(18, 0.5));
        label.setText(QStringLiteral("5000 ÍTEMS"));
        const qreal drawn = NumberText::size(label.text(), label.font()).width();
        // A smaller hint would let a layout cut the text off. The two pixels allowed above leave
        // room for rounding a fractional width to whole pixels.
        QVERIFY(label.sizeHint().width() >= drawn);
        QVERIFY(label.sizeHint().width() <= drawn + 2);
    }
};

QTEST_MAIN(NumberTextTest)
#include "test_number_text.moc"
