/*
 * Runs PinPad through two tables of rows, with a new pad for each row. The first replays a list of
 * steps: key texts go to press(), while the words check and refuse call startValidation() and
 * refuse(), so no server is needed. It then compares the PIN, the checking state, the error and
 * how often press() returned true. The second sets an optional preselected id, toggles further ids
 * in order and compares the id left marked.
 */
#include "ui/common/pin_pad.h"

#include <QTest>
#include <optional>

using namespace orvia;

// addColumn() and QFETCH find a column's type through Qt's metatype system, so both optional types
// are declared before the tables use them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)

class PinPadTest : public QObject {
    Q_OBJECT
private slots:
    // Steps are keypad keys, plus "check" (the server starts checking) and "refuse" (it says no).
    void keys_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("validating");
        QTest::addColumn<std::optional<QString>>("error");
        // Counts the press() calls that returned true. The "check" step is not counted.
        QTest::addColumn<int>("checksStarted");
        // Typed, because a cell must have exactly its column's type; a bare std::nullopt would not
        // match.
        const std::optional<QString> none;
        const std::optional<QString> refused = QStringLiteral("PIN incorrecto");

        QTest::newRow("four digits start the check")
            << QStringList{"1", "2", "3", "4"} << "1234" << false << none << 1;
        QTest::newRow("leading zeros stay")
            << QStringList{"0", "0", "4", "2"} << "0042" << false << none << 1;
        QTest::newRow("a fifth digit is ignored")
            << QStringList{"1", "2", "3", "4", "5"} << "1234" << false << none << 1;
        QTest::newRow("backspace on nothing") << QStringList{"⌫"} << "" << false << none << 0;
        QTest::newRow("backspace removes the last digit")
            << QStringList{"1", "2", "⌫"} << "1" << false << none << 0;
        QTest::newRow("C empties") << QStringList{"1", "2", "C"} << "" << false << none << 0;
        // The fourth digit returns true, backspace leaves 123, and 9 completes 1239 and returns
        // true again. No "check" step came between, so the pad was never locked.
        QTest::newRow("no check yet: correct and complete again")
            << QStringList{"1", "2", "3", "4", "⌫", "9"} << "1239" << false << none << 2;
        // The digit, backspace and C are each ignored, so the PIN under check cannot change before
        // the answer arrives.
        QTest::newRow("keys do nothing while checking")
            << QStringList{"1", "2", "3", "4", "check", "5", "⌫", "C"} << "1234" << true << none << 1;
        QTest::newRow("a refusal empties the PIN and shows why")
            << QStringList{"1", "2", "3", "4", "check", "refuse"} << "" << false << refused << 1;
        QTest::newRow("the first digit after a refusal clears it")
            << QStringList{"1", "2", "3", "4", "check", "refuse", "7"} << "7" << false << none << 1;
        QTest::newRow("backspace on the emptied PIN keeps the refusal")
            << QStringList{"1", "2", "3", "4", "check", "refuse", "⌫"} << "" << false << refused << 1;
        QTest::newRow("C clears the refusal")
            << QStringList{"1", "2", "3", "4", "check", "refuse", "C"} << "" << false << none << 1;
        // A key counts only if it is one ASCII digit: "12" is two characters, and the last one is
        // an Arabic-Indic three, which QChar::isDigit() would accept.
        QTest::newRow("other keys are no digits")
            << QStringList{"x", "12", "", "٣"} << "" << false << none << 0;
    }
    void keys() {
        QFETCH(QStringList, steps);
        QFETCH(QString, pin);
        QFETCH(bool, validating);
        QFETCH(std::optional<QString>, error);
        QFETCH(int, checksStarted);
        PinPad pad;
        int started = 0;
        for (const QString& step : steps) {
            if (step == "check")
                pad.startValidation();
            else if (step == "refuse")
                pad.refuse(QStringLiteral("PIN incorrecto"));
            else if (pad.press(step))
                ++started;
        }
        QCOMPARE(pad.pin(), pin);
        QCOMPARE(pad.isValidating(), validating);
        QCOMPARE(pad.error(), error);
        QCOMPARE(started, checksStarted);
        // Derived from the expected PIN, so completeness must follow the length alone, also while
        // checking and after a refusal.
        QCOMPARE(pad.isComplete(), pin.size() == PinPad::kLength);
    }

    void marks_data() {
        QTest::addColumn<std::optional<qint64>>("preselected");
        QTest::addColumn<QList<qint64>>("chosen");
        QTest::addColumn<std::optional<qint64>>("marked");
        QTest::newRow("nothing") << std::optional<qint64>() << QList<qint64>{} << std::optional<qint64>();
        QTest::newRow("preselected stays")
            << std::optional<qint64>(4) << QList<qint64>{} << std::optional<qint64>(4);
        QTest::newRow("another chip")
            << std::optional<qint64>(4) << QList<qint64>{7} << std::optional<qint64>(7);
        QTest::newRow("the marked chip again unmarks")
            << std::optional<qint64>(4) << QList<qint64>{4} << std::optional<qint64>();
        // The first 7 marks, the second 7 unmarks and 3 marks again, so at most one id is held at
        // a time.
        QTest::newRow("mark, unmark, mark")
            << std::optional<qint64>() << QList<qint64>{7, 7, 3} << std::optional<qint64>(3);
    }
    void marks() {
        QFETCH(std::optional<qint64>, preselected);
        QFETCH(QList<qint64>, chosen);
        QFETCH(std::optional<qint64>, marked);
        PinPad pad;
        pad.setMarked(preselected);
        for (qint64 id : chosen)
            pad.toggleMarked(id);
        QCOMPARE(pad.marked(), marked);
    }
};

QTEST_APPLESS_MAIN(PinPadTest)
#include "test_pin_pad.moc"
