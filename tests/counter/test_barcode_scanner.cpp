/*
 * Checks two parts of barcode handling: the listener that tells a scanner's burst of keys from a
 * person typing, and the functions that turn a scale label into a cart quantity. Listener tests go
 * through Scanner, which replaces the clock with a number the test advances, so limits such as 300
 * and 600 are hit exactly and without waiting. Most of them pass key events straight to the
 * listener, and one installs it on the application to cover real delivery to widgets. Label tests
 * need no listener: readWeighedLabel cuts the code into fields, and weighedLabelLine converts the
 * value with the product's price and the configured format.
 */
#include "data/models/config_model.h"
#include "ui/counter/barcode_scanner_listener.h"
#include "viewmodels/counter/weighed_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace orvia;

namespace {

// A listener on a clock the test moves by hand.
struct Scanner {
    BarcodeScannerListener listener;
    // The listener's idea of the current time. It stays put until a test adds to it, so keys
    // pressed in a row have a gap of 0 and count as one burst.
    qint64 now = 1000;
    // Answers the listener's isActive question; when false, the listener must leave every key
    // alone.
    bool active = true;
    // Codes the listener announced, in order, repeats included, so a code that is wrongly
    // processed twice shows up.
    QStringList codes;
    int f1 = 0;
    int f4 = 0;

    Scanner() {
        listener.clock = [this] { return now; };
        listener.isActive = [this] { return active; };
        QObject::connect(&listener, &BarcodeScannerListener::codeScanned, &listener,
                         [this](const QString& c) { codes << c; });
        QObject::connect(&listener, &BarcodeScannerListener::f1Pressed, &listener, [this] { ++f1; });
        QObject::connect(&listener, &BarcodeScannerListener::f4Pressed, &listener, [this] { ++f4; });
    }

    // Hands one key press directly to the listener, without the application. The result is true
    // when the listener takes the key for itself and false when it should go on to the focused
    // field.
    bool press(int key, const QString& text = QString(), bool autoRepeat = false) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
        return listener.handleKeyPress(&e);
    }
};

} // namespace

class BarcodeScannerTest : public QObject {
    Q_OBJECT
private slots:
    void burstGap_data() {
        QTest::addColumn<QList<int>>("gaps");   // before each of "7", "8", "9"
        QTest::addColumn<int>("enterGap");      // before Enter
        QTest::addColumn<QStringList>("codes"); // codes processed
        QTest::addColumn<bool>("enterHandled");
        QTest::newRow("scanner speed") << QList<int>{0, 20, 20} << 20 << QStringList{"789"} << true;
        QTest::newRow("gaps of 300") << QList<int>{0, 300, 300} << 300 << QStringList{"789"} << true;
        // The 301 gap drops the "7", and the "8" starts a new burst, so Enter 10 later delivers
        // "89".
        QTest::newRow("a gap of 301 restarts") << QList<int>{0, 301, 10} << 10 << QStringList{"89"} << true;
        // The digits came fast enough, but Enter is late, so it is not taken and no code comes
        // out.
        QTest::newRow("Enter 301 after: typing") << QList<int>{0, 10, 10} << 301 << QStringList{} << false;
        // Each digit starts over because 400 is above the limit, and Enter is late as well.
        QTest::newRow("human typing") << QList<int>{0, 400, 400} << 400 << QStringList{} << false;
    }
    void burstGap() {
        QFETCH(QList<int>, gaps);
        QFETCH(int, enterGap);
        QFETCH(QStringList, codes);
        QFETCH(bool, enterHandled);
        Scanner s;
        const QString digits = QStringLiteral("789");
        for (int i = 0; i < digits.size(); ++i) {
            // The first gap is 0 because nothing was pressed before it; each later gap is measured
            // from the previous digit.
            s.now += gaps.at(i);
            // Characters always go on to the focused field.
            QVERIFY(!s.press(Qt::Key_7 + i, digits.mid(i, 1)));
        }
        s.now += enterGap;
        QCOMPARE(s.press(Qt::Key_Return, QStringLiteral("\r")), enterHandled);
        QCOMPARE(s.codes, codes);
        // The buffer must be empty after Enter either way; leftovers from typing would otherwise
        // be put in front of the next scan.
        QCOMPARE(s.listener.buffer(), QString());
    }

    void terminators_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ends");
        QTest::newRow("Enter") << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << true;
        // Escape carries no text here and does not end the code, so "A1" is not announced and the
        // key passes on.
        QTest::newRow("Escape is no terminator") << int(Qt::Key_Escape) << false;
    }
    void terminators() {
        QFETCH(int, key);
        QFETCH(bool, ends);
        Scanner s;
        s.press(Qt::Key_A, QStringLiteral("A"));
        s.press(Qt::Key_1, QStringLiteral("1"));
        // The clock has not moved since the "A", so the result depends on the key alone and not on
        // the gap.
        QCOMPARE(s.press(key), ends);
        QCOMPARE(s.codes, ends ? QStringList{"A1"} : QStringList{});
    }

    void whatTheBufferTakes() {
        // The clock stands still throughout, so a missing character was rejected for what it is
        // and not lost to a timeout.
        Scanner s;
        s.press(Qt::Key_Shift); // no text, label "Shift": nothing
        s.press(Qt::Key_B, QStringLiteral("B"));
        // With no text the key's own label, "-", is used, which is why the expected buffer has a
        // dash between B and 3.
        s.press(Qt::Key_Minus);                        // no text, one-character label
        s.press(Qt::Key_Z, QStringLiteral("\n"));      // a line break is never buffered
        s.press(Qt::Key_2, QStringLiteral("2"), true); // a held key's repeats do not count
        s.press(Qt::Key_3, QStringLiteral("3"));
        QCOMPARE(s.listener.buffer(), QStringLiteral("B-3"));
    }

    void repeatWindow_data() {
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("after");
        QTest::addColumn<QStringList>("codes");
        // The window is 600 long with its end excluded: at 599 the same code is still a repeat, at
        // 600 it counts as a new scan.
        QTest::newRow("same code at 599") << "780001" << 599 << QStringList{"780001"};
        QTest::newRow("same code at 600") << "780001" << 600 << QStringList{"780001", "780001"};
        // Surrounding blanks and line breaks are removed before the comparison, so this equals the
        // first code and is a repeat.
        QTest::newRow("same once cleaned") << " 780001\r\n" << 10 << QStringList{"780001"};
        QTest::newRow("another code at once") << "780002" << 0 << QStringList{"780001", "780002"};
        // Nothing is left after cleaning. The 700 wait puts it outside the window, so being blank
        // is the only reason to ignore it.
        QTest::newRow("blank") << " \t " << 700 << QStringList{"780001"};
    }
    void repeatWindow() {
        QFETCH(QString, second);
        QFETCH(int, after);
        QFETCH(QStringList, codes);
        Scanner s;
        QVERIFY(s.listener.processCode(QStringLiteral("780001")));
        s.now += after;
        // processCode returns true exactly when it announces the code, so the second call succeeds
        // only in rows that expect two codes.
        QCOMPARE(s.listener.processCode(second), codes.size() == 2);
        QCOMPARE(s.codes, codes);
    }

    void repeatWindowCountsFromTheLastProcessed() {
        // A repeat that was ignored does not move the window.
        Scanner s;
        s.listener.processCode(QStringLiteral("A"));
        s.now += 500;
        s.listener.processCode(QStringLiteral("A"));
        // This is 600 after the first "A" but only 100 after the ignored one. Had the repeat
        // restarted the window, the third call would be dropped too.
        s.now += 100;
        s.listener.processCode(QStringLiteral("A"));
        QCOMPARE(s.codes, (QStringList{"A", "A"}));
    }

    void functionKeys() {
        Scanner s;
        s.press(Qt::Key_4, QStringLiteral("4"));
        s.now += 250;
        QVERIFY(s.press(Qt::Key_F1));
        s.now += 250;
        // F4 comes 500 after the "4", beyond the 300 gap, and still must not clear the buffered
        // character.
        QVERIFY(s.press(Qt::Key_F4));
        s.now += 100; // 600 since the "4", but F1 and F4 left the key time alone
        QCOMPARE(s.listener.buffer(), QStringLiteral("4"));
        QCOMPARE(s.f1, 1);
        QCOMPARE(s.f4, 1);
        // Covered by a dialog, or in the tables: every key passes untouched.
        s.active = false;
        QVERIFY(!s.press(Qt::Key_F1));
        QVERIFY(!s.press(Qt::Key_F4));
        QVERIFY(!s.press(Qt::Key_Return));
        QCOMPARE(s.f1, 1);
        QCOMPARE(s.f4, 1);
        QCOMPARE(s.listener.buffer(), QStringLiteral("4"));
    }

    // Real key events through the application to a window with a focused field.
    void keysThroughTheApplication() {
        Scanner s;
        // From here key events sent to any widget pass through the listener before the widget
        // handles them.
        s.listener.install();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        auto* quiet = new QWidget(&window); // takes no keys: they go on to its parent
        layout->addWidget(field);
        layout->addWidget(quiet);
        window.show();
        field->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Counts the Enter presses that reach the field, which shows whether the listener kept the
        // key or let it through.
        QSignalSpy submitted(field, &QLineEdit::returnPressed);

        // A scanner: every key once in the field, one code, Enter not given to the field.
        QTest::keyClicks(field, QStringLiteral("780001"));
        // The clock has not moved since the first digit, so this Enter ends a burst and is
        // consumed.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), QStringLiteral("780001"));
        QCOMPARE(s.codes, QStringList{"780001"});
        QCOMPARE(submitted.count(), 0);

        // A person: pauses above the gap, so Enter belongs to the field.
        field->clear();
        for (const QChar c : QStringLiteral("pan")) {
            // 450 is above the 300 limit, so each letter starts over and the Enter that follows is
            // treated as typing.
            s.now += 450;
            QTest::keyClick(field, c.toLatin1());
        }
        s.now += 450;
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), QStringLiteral("pan"));
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(s.codes, QStringList{"780001"});

        // A key the receiver ignores travels up to its parents; it is still one key.
        s.now += 1000;
        // The plain widget ignores the key, so Qt offers the same press to its parent window and
        // the listener can meet it again. Counting both would give "xxyy" instead of "xy".
        QTest::keyClick(quiet, 'x');
        QTest::keyClick(quiet, 'y');
        QTest::keyClick(quiet, Qt::Key_Return);
        QCOMPARE(s.codes, (QStringList{"780001", "xy"}));

        // F4 through the application, once.
        QTest::keyClick(field, Qt::Key_F4);
        QCOMPARE(s.f4, 1);

        // Uninstalled: nothing more is seen.
        s.listener.uninstall();
        // The clock is still, so this would be a valid scan if the listener were still installed;
        // the count staying at 2 shows it is not.
        QTest::keyClicks(field, QStringLiteral("55"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(s.codes.size(), 2);
    }

    // --- scale labels --------------------------------------------------------------------------

    void readLabel_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("modo");
        QTest::addColumn<QString>("prefijo");
        QTest::addColumn<bool>("isLabel");
        QTest::addColumn<QString>("plu");
        QTest::addColumn<qint64>("pluNumero");
        QTest::addColumn<double>("valor");
        // The fields sit at fixed places in the 13 characters: 20, then 00123 as the PLU, then
        // 00500 as the value. The final 9 belongs to neither number.
        QTest::newRow("weight") << "2000123005009"
                                << "manual"
                                << "20" << true << "00123" << qint64(123) << 500.0;
        QTest::newRow("hybrid scale") << "2000123005009"
                                      << "hibrido"
                                      << "20" << true << "00123" << qint64(123) << 500.0;
        QTest::newRow("label printer") << "2000123005009"
                                       << "etiquetadora"
                                       << "20" << true << "00123" << qint64(123) << 500.0;
        // The same digits as the rows above, but in this mode the code is not read as a label.
        QTest::newRow("serial scale") << "2000123005009"
                                      << "serial"
                                      << "20" << false << "" << qint64(0) << 0.0;
        QTest::newRow("12 digits") << "200012300500"
                                   << "manual"
                                   << "20" << false << "" << qint64(0) << 0.0;
        QTest::newRow("other prefix") << "2100123005009"
                                      << "manual"
                                      << "20" << false << "" << qint64(0) << 0.0;
        // The PLU still starts at the third character, so the second one, 1, belongs to neither
        // the prefix nor the PLU.
        QTest::newRow("one-digit prefix") << "2100123005009"
                                          << "manual"
                                          << "2" << true << "00123" << qint64(123) << 500.0;
        // The third prefix digit is also the first PLU digit, because the PLU position does not
        // shift with the prefix length: 299 and 90123 share the 9.
        QTest::newRow("three-digit prefix") << "2990123005009"
                                            << "manual"
                                            << "299" << true << "90123" << qint64(90123) << 500.0;
        QTest::newRow("empty prefix is 20") << "2000123005009"
                                            << "manual"
                                            << "" << true << "00123" << qint64(123) << 500.0;
        // Still a label: the PLU text is kept as it stands, and only its number falls back to 0.
        QTest::newRow("letters in the PLU") << "20AB123005009"
                                            << "manual"
                                            << "20" << true << "AB123" << qint64(0) << 500.0;
        // The value field is X0500, which is no number, so the value becomes 0 while the PLU is
        // still read.
        QTest::newRow("letters in the value") << "2000123X05009"
                                              << "manual"
                                              << "20" << true << "00123" << qint64(123) << 0.0;
    }
    void readLabel() {
        QFETCH(QString, code);
        QFETCH(QString, modo);
        QFETCH(QString, prefijo);
        QFETCH(bool, isLabel);
        QFETCH(QString, plu);
        QFETCH(qint64, pluNumero);
        QFETCH(double, valor);
        ConfigModel config;
        config.balanzaModo = modo;
        config.eanPrefijoPesable = prefijo;
        const auto label = readWeighedLabel(code, &config);
        QCOMPARE(bool(label), isLabel);
        // The fields exist only when a label was recognised; rows that expect none stop at the
        // check above.
        if (label) {
            QCOMPARE(label->pluTexto, plu);
            QCOMPARE(label->pluNumero, pluNumero);
            QCOMPARE(label->valor, valor);
        }
        QVERIFY(!readWeighedLabel(code, nullptr)); // no catalogue: no labels
    }

    void labelLine_data() {
        QTest::addColumn<QString>("formato");
        QTest::addColumn<double>("precio");
        QTest::addColumn<double>("valor");
        QTest::addColumn<double>("cantidad");
        QTest::addColumn<double>("precioFinal"); // -1: none
        // Grams become kilos: 500 / 1000 = 0.5. The price of 2990 plays no part.
        QTest::newRow("500 g") << "peso_gramos" << 2990.0 << 500.0 << 0.5 << -1.0;
        QTest::newRow("an empty format is a price") << "" << 2000.0 << 500.0 << 0.25 << -1.0;
        // A zero weight is raised to 0.001, so the line never gets a quantity of 0.
        QTest::newRow("0 g") << "peso_gramos" << 2990.0 << 0.0 << 0.001 << -1.0;
        QTest::newRow("price 500 of 2000") << "precio" << 2000.0 << 500.0 << 0.25 << -1.0;
        // 1000 / 2990 is 0.33444..., kept to three decimals as 0.334.
        QTest::newRow("price rounded to grams") << "precio" << 2990.0 << 1000.0 << 0.334 << -1.0;
        // A price of 0 cannot be divided by, so the quantity is 1 and the label's 500 becomes the
        // line's final price. It is the one row that expects such a price.
        QTest::newRow("price of a product priced 0") << "precio" << 0.0 << 500.0 << 1.0 << 500.0;
        QTest::newRow("price 0") << "precio" << 2000.0 << 0.0 << 0.001 << -1.0;
    }
    void labelLine() {
        QFETCH(QString, formato);
        QFETCH(double, precio);
        QFETCH(double, valor);
        QFETCH(double, cantidad);
        QFETCH(double, precioFinal);
        ConfigModel config;
        config.eanTipoFormato = formato;
        ProductoModel p(2, QStringLiteral("Marraqueta"), precio);
        const WeighedLabelLine line = weighedLabelLine(
            WeighedLabel{.pluTexto = QStringLiteral("00002"), .pluNumero = 2, .valor = valor}, p, config);
        QCOMPARE(line.cantidad, cantidad);
        // The final price is optional; -1 stands for its absence, as in the table.
        QCOMPARE(line.precioFinal.value_or(-1.0), precioFinal);
    }
};

// The key test shows real widgets, so this program needs a full QApplication.
QTEST_MAIN(BarcodeScannerTest)
#include "test_barcode_scanner.moc"
