/*
 * Table-driven checks of the counter's weight keypad and of how a free-form item's price,
 * quantity, total and description are read from text. Each test slot runs once for every row of
 * its _data twin, whose columns QFETCH picks up by name. The weight tests build a fresh
 * WeighingState per row and replay keys into it, so no row depends on another. The item tests hand
 * text straight to the GenericItemReading functions and compare what comes back.
 */
#include "viewmodels/counter/generic_item_state.h"
#include "viewmodels/counter/weighing_state.h"

#include <QTest>

using namespace orvia;

// QTest finds the private slots by name: a slot ending in _data is not a test itself but fills the
// table for the slot without the suffix.
class WeighingAndGenericStateTest : public QObject {
    Q_OBJECT
private slots:
    // Keys as on the keypad; "+0.25" is a quick chip.
    void keypad_data() {
        // Names and types must match the QFETCH lines of the test; a mismatch compiles and only
        // stops the run when the row is fetched.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("peso");
        QTest::addColumn<bool>("puedeAgregar");
        QTest::newRow("opens at 0") << QStringList{} << "0" << false;
        // The fourth decimal is dropped, not rounded: 1.2559 rounded would show 1.256.
        QTest::newRow("three decimals, a fourth is ignored")
            << QStringList{"1", ".", "2", "5", "5", "9"} << "1.255" << true;
        // The 8 is refused at seven characters while the point still goes in as the eighth, so the
        // limit stops digits only.
        QTest::newRow("seven digits fill the length, the point still fits")
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "."} << "1234567." << true;
        // A point already typed counts towards the length: "12345.6" is seven characters, so the 7
        // is refused.
        QTest::newRow("no digit after seven characters")
            << QStringList{"1", "2", "3", "4", "5", ".", "6", "7"} << "12345.6" << true;
        QTest::newRow("a second point is ignored") << QStringList{"1", ".", ".", "5", "."} << "1.5" << true;
        QTest::newRow("0 on 0 stays 0") << QStringList{"0", "0"} << "0" << false;
        QTest::newRow("a digit replaces 0") << QStringList{"0", "5"} << "5" << true;
        // The display has changed to "0." but its value is still zero, and it is the value that
        // decides whether the item can be added.
        QTest::newRow("0 and a point cannot be added") << QStringList{"."} << "0." << false;
        QTest::newRow("decimals after 0.") << QStringList{".", "0", "0", "1"} << "0.001" << true;
        // Taking the 5 off leaves "12.", and the bare point goes with it.
        QTest::newRow("backspace on 12.5 drops the point too")
            << QStringList{"1", "2", ".", "5", "⌫"} << "12" << true;
        QTest::newRow("backspace on one digit") << QStringList{"7", "⌫"} << "0" << false;
        QTest::newRow("backspace on 0.5") << QStringList{".", "5", "⌫"} << "0" << false;
        QTest::newRow("backspace on 0") << QStringList{"⌫", "⌫"} << "0" << false;
        QTest::newRow("C clears") << QStringList{"4", ".", "2", "C"} << "0" << false;
        // A sum is shown without trailing zeros: 0.9 + 0.1 reads "1", not "1.0" or "1.000".
        QTest::newRow("0.9 plus 100 g") << QStringList{".", "9", "+0.1"} << "1" << true;
        QTest::newRow("0 plus 1.0 kg") << QStringList{"+1.0"} << "1" << true;
        QTest::newRow("0 plus 100 g") << QStringList{"+0.1"} << "0.1" << true;
        QTest::newRow("0.5 plus 500 g") << QStringList{"+0.5", "+0.5"} << "1" << true;
        // In doubles 0.1 + 0.1 + 0.1 gives 0.30000000000000004, so this row fails if the sum is
        // shown unrounded.
        QTest::newRow("0.1 plus 0.2 is 0.3") << QStringList{"+0.1", "+0.1", "+0.1"} << "0.3" << true;
        QTest::newRow("250 g") << QStringList{"+0.25"} << "0.25" << true;
        QTest::newRow("chips ignore the length limit")
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "+0.25"} << "1234567.25" << true;
        QTest::newRow("typing after a chip") << QStringList{"+0.25", "5"} << "0.255" << true;
        // Trimming zeros has to stop at the decimals, or 9 + 1 would read "1" instead of "10".
        QTest::newRow("10 plus 1.0 kg keeps its zero") << QStringList{"9", "+1.0"} << "10" << true;
    }
    void keypad() {
        QFETCH(QStringList, keys);
        QFETCH(QString, peso);
        QFETCH(bool, puedeAgregar);
        WeighingState s;
        for (const QString& k : keys) {
            // The plus sign only marks a chip in the table: "+0.25" becomes sumar(0.25), and the
            // other entries, "C" and "⌫" included, go to pulsar as keys.
            if (k.startsWith(u'+'))
                s.sumar(k.mid(1).toDouble());
            else
                s.pulsar(k);
        }
        QCOMPARE(s.peso(), peso);
        QCOMPARE(s.puedeAgregar(), puedeAgregar);
        // The number must be the one on display, so text and value cannot drift apart; "0." has to
        // give 0.
        QCOMPARE(s.pesoNumerico(), peso.toDouble());
    }

    void scaleReading_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<double>("lectura");
        QTest::addColumn<QString>("peso");
        QTest::newRow("untouched display takes the reading") << QStringList{} << 0.5 << "0.500";
        // A reading is rounded to three decimals, 1.2346 to 1.235, where typed digits beyond the
        // third are ignored. It also keeps its zeros, as "0.500" above shows.
        QTest::newRow("cleared display takes it too") << QStringList{"3", "C"} << 1.2346 << "1.235";
        QTest::newRow("a typed weight wins") << QStringList{"2"} << 0.5 << "2";
        QTest::newRow("a chip wins") << QStringList{"+0.1"} << 0.5 << "0.1";
        // The value is zero here too, so the choice to take a reading must look at the text, not
        // at the number.
        QTest::newRow("0. is already typed") << QStringList{"."} << 0.5 << "0.";
    }
    void scaleReading() {
        QFETCH(QStringList, keys);
        QFETCH(double, lectura);
        QFETCH(QString, peso);
        WeighingState s;
        for (const QString& k : keys)
            k.startsWith(u'+') ? s.sumar(k.mid(1).toDouble()) : s.pulsar(k);
        s.aplicarLectura(lectura);
        QCOMPARE(s.peso(), peso);
    }

    void genericPrice_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("precio"); // 0: refused
        QTest::newRow("whole pesos") << "990" << 990.0;
        QTest::newRow("leading zeros") << "0150" << 150.0;
        QTest::newRow("blanks around") << " 500 " << 500.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("zero") << "0" << 0.0;
        // Prices are whole pesos: a comma or a point refuses the text instead of cutting it to 1
        // or joining it to 15.
        QTest::newRow("1,5") << "1,5" << 0.0;
        QTest::newRow("1.5") << "1.5" << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("negative") << "-3" << 0.0;
    }
    void genericPrice() {
        QFETCH(QString, text);
        QFETCH(double, precio);
        // A refused text gives no value, which value_or turns into the table's 0.
        QCOMPARE(GenericItemReading::precio(text).value_or(0.0), precio);
    }

    void genericPriceField_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("digits") << "1990"
                                << "1990";
        // The thousands point is dropped with the sign and the blank, so the amount keeps its
        // size.
        QTest::newRow("pasted money text") << "$ 1.990"
                                           << "1990";
        QTest::newRow("signs and letters") << "-12a,5"
                                           << "125";
        // These are Arabic-Indic digits, which QChar::isDigit accepts; the filter has to test for
        // 0 to 9 itself.
        QTest::newRow("other digits than 0-9") << "١٢"
                                               << "";
    }
    void genericPriceField() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(GenericItemReading::soloDigitos(typed), kept);
    }

    void genericQuantity_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("cantidad");
        QTest::newRow("1,5 is one and a half") << "1,5" << 1.5;
        QTest::newRow("1.5") << "1.5" << 1.5;
        // A missing, zero or unreadable quantity counts as 1, whereas such a price is refused.
        QTest::newRow("empty") << "" << 1.0;
        QTest::newRow("zero") << "0" << 1.0;
        QTest::newRow("0,0") << "0,0" << 1.0;
        QTest::newRow("letters") << "abc" << 1.0;
        QTest::newRow("-3 loses its sign") << "-3" << 3.0;
        // With more than one separator the whole text is unreadable and gives 1, not the 1.2 at
        // its start.
        QTest::newRow("two points") << "1.2.3" << 1.0;
        QTest::newRow("a comma and a point") << "1,2.3" << 1.0;
        QTest::newRow("unit after the number") << "2kg" << 2.0;
        QTest::newRow("2,5 kg") << "2,5 kg" << 2.5;
        QTest::newRow("leading comma") << ",5" << 0.5;
        QTest::newRow("a point alone") << "." << 1.0;
    }
    void genericQuantity() {
        QFETCH(QString, text);
        QFETCH(double, cantidad);
        QCOMPARE(GenericItemReading::cantidad(text), cantidad);
    }

    void genericTotal_data() {
        QTest::addColumn<QString>("precio");
        QTest::addColumn<QString>("cantidad");
        QTest::addColumn<double>("total");
        QTest::newRow("no quantity counts 1") << "990"
                                              << "" << 990.0;
        QTest::newRow("2.5 at 300") << "300"
                                    << "2.5" << 750.0;
        QTest::newRow("2,5 at 300") << "300"
                                    << "2,5" << 750.0;
        // Without a price the total is 0 whatever the quantity: the 3 is not multiplied by a
        // fallback price.
        QTest::newRow("no price") << ""
                                  << "3" << 0.0;
    }
    void genericTotal() {
        QFETCH(QString, precio);
        QFETCH(QString, cantidad);
        QFETCH(double, total);
        QCOMPARE(GenericItemReading::total(precio, cantidad), total);
    }

    void genericDescription_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("descripcion");
        QTest::newRow("blanks only") << "   "
                                     << "Producto Varios";
        QTest::newRow("empty") << ""
                               << "Producto Varios";
        QTest::newRow("trimmed") << "  Bolsa de hielo "
                                 << "Bolsa de hielo";
    }
    void genericDescription() {
        QFETCH(QString, text);
        QFETCH(QString, descripcion);
        QCOMPARE(GenericItemReading::descripcion(text), descripcion);
    }
};

// A console application is enough, as no widget is created; the moc include after it is needed
// because a Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(WeighingAndGenericStateTest)
#include "test_weighing_and_generic_state.moc"
