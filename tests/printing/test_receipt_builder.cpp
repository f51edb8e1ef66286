/*
 * Checks the bytes ReceiptBuilder appends for 32 and 42 column paper. Short commands and column
 * layouts are compared byte for byte, while wrapping, QR codes and the final sweep are parsed back
 * with EscPosReader to see the lines, alignment and bold state a printer would get. Calls
 * accumulate in the builder's bytes member, so each data row or width starts with a new builder.
 * Text is folded to plain ASCII before it is measured, and the expected column counts depend on
 * that.
 */
#include "data/services/receipt_builder.h"
#include "escpos_reader.h"

#include <QTest>
#include <functional>

using namespace orvia;

using BuildStep = std::function<void(ReceiptBuilder&)>;
// Needed so a std::function can be a QTest column. Rows wrap their lambda in BuildStep explicitly
// because QTest expects the exact column type.
Q_DECLARE_METATYPE(BuildStep)

namespace {

// The blanks merely group the commands for reading and are dropped before decoding.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The length stops at the terminating zero, so data containing a zero byte has to go through
// hex().
QByteArray ascii(const char* text) {
    return QByteArray(text);
}

QString spaces(int n) {
    return QString(n, QLatin1Char(' '));
}

} // namespace

class TestReceiptBuilder : public QObject {
    Q_OBJECT
private slots:
    void fixedSequences_data();
    void fixedSequences();
    void cleanText_data();
    void cleanText();
    void wrapping_data();
    void wrapping();
    void twoColumns_data();
    void twoColumns();
    void productRows_data();
    void productRows();
    void qrStoreLength();
    void everyTextByteIsPrintable();
};

// Each row runs one call on an empty builder and lists everything it may append, so an extra or
// missing command fails as clearly as a wrong one.
void TestReceiptBuilder::fixedSequences_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<BuildStep>("step");
    QTest::addColumn<QByteArray>("expected");

    // The sequence ends with the same bytes as alignLeft(), so a receipt starts left aligned.
    QTest::newRow("init") << 42 << BuildStep([](ReceiptBuilder& b) { b.init(); })
                          << hex("1B40 1C2E 1B7400 1B6100");
    QTest::newRow("align left") << 42 << BuildStep([](ReceiptBuilder& b) { b.alignLeft(); }) << hex("1B6100");
    QTest::newRow("align center") << 42 << BuildStep([](ReceiptBuilder& b) { b.alignCenter(); })
                                  << hex("1B6101");
    QTest::newRow("bold on") << 42 << BuildStep([](ReceiptBuilder& b) { b.setBold(true); }) << hex("1B4501");
    QTest::newRow("bold off") << 42 << BuildStep([](ReceiptBuilder& b) { b.setBold(false); })
                              << hex("1B4500");
    QTest::newRow("feed 3") << 42 << BuildStep([](ReceiptBuilder& b) { b.feed(3); }) << hex("0A0A0A");
    // Zero and negative counts append nothing; they must not reach a repeat count as they are.
    QTest::newRow("feed 0") << 42 << BuildStep([](ReceiptBuilder& b) { b.feed(0); }) << QByteArray();
    QTest::newRow("feed -2") << 42 << BuildStep([](ReceiptBuilder& b) { b.feed(-2); }) << QByteArray();
    // The cut brings its own three line feeds, so callers need not feed before it.
    QTest::newRow("cut") << 42 << BuildStep([](ReceiptBuilder& b) { b.cut(); }) << hex("0A0A0A 1D564200");
    // Alignment is sent with the text itself, so a line comes out left aligned even after centred
    // output.
    QTest::newRow("text line") << 42
                               << BuildStep([](ReceiptBuilder& b) { b.textLine(QStringLiteral("Hola")); })
                               << hex("1B6100") + ascii("Hola\n");
    // Bold is switched off again after the line, so it cannot spill into whatever is appended
    // next.
    QTest::newRow("bold text line") << 42 << BuildStep([](ReceiptBuilder& b) {
        b.textLine(QStringLiteral("Total"), true);
    }) << hex("1B6100 1B4501") + ascii("Total\n") + hex("1B4500");
    // Empty text still produces one line feed, which makes it usable as a blank line, and the
    // alignment returns to left afterwards.
    QTest::newRow("empty centred text")
        << 42 << BuildStep([](ReceiptBuilder& b) { b.textCenter(QString()); }) << hex("1B6101 0A 1B6100");
    QTest::newRow("bold centred text")
        << 42 << BuildStep([](ReceiptBuilder& b) { b.textCenter(QStringLiteral("Señor"), true); })
        << hex("1B6101 1B4501") + ascii("Senor\n") + hex("1B4500 1B6100");
    // The mark is repeated to the full width, with "-" as the default; the next row passes its
    // own.
    QTest::newRow("divider 32") << 32 << BuildStep([](ReceiptBuilder& b) { b.divider(); })
                                << hex("1B6100") + QByteArray(32, '-') + "\n";
    QTest::newRow("divider 42 =") << 42
                                  << BuildStep([](ReceiptBuilder& b) { b.divider(QStringLiteral("=")); })
                                  << hex("1B6100") + QByteArray(42, '=') + "\n";
    // "TOTAL:" takes 6 columns and "$ 1.000" takes 7, so 19 blanks fill the 32.
    QTest::newRow("bold two columns") << 32 << BuildStep([](ReceiptBuilder& b) {
        b.row2Cols(QStringLiteral("TOTAL:"), QStringLiteral("$ 1.000"), true);
    }) << hex("1B6100 1B4501") + ascii("TOTAL:                   $ 1.000\n") + hex("1B4500");
    // The alignment command appears twice, and the exact comparison holds that down. On 32 columns
    // the unit price heading is left out, matching the product rows of that width.
    QTest::newRow("product header 32")
        << 32 << BuildStep([](ReceiptBuilder& b) { b.productHeader(); })
        << hex("1B6100 1B6100 1B4501") + ascii("CANT DESCRIPCION           TOTAL\n") + hex("1B4500");
    QTest::newRow("product header 42") << 42 << BuildStep([](ReceiptBuilder& b) {
        b.productHeader();
    }) << hex("1B6100 1B6100 1B4501") + ascii("CANT  DESCRIPCION          PRECIO    TOTAL\n") + hex("1B4500");
    // No bold command surrounds the row, and the amounts get a dot between thousands.
    QTest::newRow("product row never bold")
        << 42 << BuildStep([](ReceiptBuilder& b) { b.productRow(2, QStringLiteral("Cafe"), 1500, 3000); })
        << hex("1B6100") + ascii("2   Cafe                  $ 1.500  $ 3.000\n");
    // Raw bytes skip the text folding: 00 and FF would not survive it.
    QTest::newRow("raw bytes untouched")
        << 42 << BuildStep([](ReceiptBuilder& b) { b.addRawBytes(hex("00FF1B70")); }) << hex("00FF1B70");
    // The size is clamped to 1 at the low end, visible as the last byte of the second block. The
    // store block announces its data plus three bytes: 2 + 3 = 5 for "AB".
    QTest::newRow("qr size 0 uses 1")
        << 42 << BuildStep([](ReceiptBuilder& b) { b.qrCode(QStringLiteral("AB"), 0); })
        << hex("1B6101 1D286B040031413200 1D286B0300314301 1D286B0300314531 1D286B0500315030") + ascii("AB") +
               hex("1D286B0300315130 0A");
    // The high end is clamped to 8. QR content is not folded like printed text: "ñ" stays as its
    // two UTF-8 bytes, and the announced length counts bytes, not characters, so it is again 2 + 3
    // = 5.
    QTest::newRow("qr size 12 uses 8")
        << 42 << BuildStep([](ReceiptBuilder& b) { b.qrCode(QStringLiteral("ñ"), 12); })
        << hex("1B6101 1D286B040031413200 1D286B0300314308 1D286B0300314531 1D286B0500315030 C3B1"
               "1D286B0300315130 0A");
    // Not even the centring command is written, so an absent code leaves no trace on the receipt.
    QTest::newRow("qr empty appends nothing")
        << 42 << BuildStep([](ReceiptBuilder& b) { b.qrCode(QString(), 4); }) << QByteArray();
}

void TestReceiptBuilder::fixedSequences() {
    QFETCH(int, width);
    QFETCH(BuildStep, step);
    QFETCH(QByteArray, expected);
    ReceiptBuilder b(width);
    step(b);
    // Compared as spaced hex so that a failure prints both sequences in readable form.
    QCOMPARE(b.bytes.toHex(' '), expected.toHex(' '));
}

// Folding replaces known letters and marks and drops everything else outside printable ASCII. The
// result can be shorter or longer than the input, so column widths have to be taken from it.
void TestReceiptBuilder::cleanText_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spanish letters and marks")
        << QStringLiteral("Ñandú ¿Cómo está? ¡Sí!") << QStringLiteral("Nandu Como esta? Si!");
    QTest::newRow("capitals and diaeresis") << QStringLiteral("ÁÉÍÓÚ Ü ü") << QStringLiteral("AEIOU U u");
    // One sign becomes two characters here: "N°" grows to "No.".
    QTest::newRow("ordinals") << QStringLiteral("N° 5, Nº 6, 2ª vez")
                              << QStringLiteral("No. 5, No. 6, 2a. vez");
    QTest::newRow("typographic quotes") << QStringLiteral("“uno” ‘dos’") << QStringLiteral("\"uno\" 'dos'");
    QTest::newRow("dashes and bullet") << QStringLiteral("a—b–c • d") << QStringLiteral("a-b-c * d");
    // Control characters are removed, not turned into blanks, so the letters around them join up.
    QTest::newRow("controls vanish") << QStringLiteral("a\tb\r\nc") << QStringLiteral("abc");
    // An accented letter without a replacement is dropped whole, not reduced to its base letter:
    // "coûte" gives "cote".
    QTest::newRow("letters outside the table vanish")
        << QStringLiteral("Ça coûte 5€ ok") << QStringLiteral("a cote 5 ok");
    QTest::newRow("emoji vanish") << QStringLiteral("Pizza 🍕!") << QStringLiteral("Pizza !");
    // Dropping a sign between two blanks would leave both, so they collapse into one. This applies
    // around removed signs only; the row on the text's own blanks shows that other runs stay.
    QTest::newRow("a removed sign leaves one blank")
        << QStringLiteral("Café ☕ con leche 🥛  y ¿ ya?") << QStringLiteral("Cafe con leche y ya?");
    // A blank that followed a removed leading sign goes too, since it would otherwise look like
    // indentation.
    QTest::newRow("nor a blank at the start")
        << QStringLiteral("👨🍳 En Cocina") << QStringLiteral("En Cocina");
    QTest::newRow("the text's own blanks kept")
        << QStringLiteral("  Obs:  sin sal   $ 100") << QStringLiteral("  Obs:  sin sal   $ 100");
    QTest::newRow("plain ascii kept") << QStringLiteral("~ !#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}")
                                      << QStringLiteral("~ !#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}");
    // The literal is split because "b" is a hex digit and would be read as part of the escape
    // before it.
    QTest::newRow("delete char vanishes") << QStringLiteral("a\x7F"
                                                            "b")
                                          << QStringLiteral("ab");
}

void TestReceiptBuilder::cleanText() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(ReceiptBuilder::cleanText(input), expected);
}

// Every row is printed once left aligned and once centred in bold, and both must break at the same
// places.
void TestReceiptBuilder::wrapping_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // Text that fits is passed through unchanged, including its run of blanks.
    QTest::newRow("fits as it is") << 32 << "Cierre:   05/03/2025 21:30"
                                   << QStringList{"Cierre:   05/03/2025 21:30"};
    // A text of exactly 32 characters must not be followed by an empty line.
    QTest::newRow("exactly the width") << 32 << QString(32, u'=') << QStringList{QString(32, u'=')};
    // The first line holds 29 characters; adding a blank and "aqui:" would make 35, more than 32.
    QTest::newRow("breaks at the last blank that fits")
        << 32
        << "Consulte su documento digital aqui:" << QStringList{"Consulte su documento digital", "aqui:"};
    QTest::newRow("blank right after the width") << 32 << "Documento no valido como boleta fiscal."
                                                 << QStringList{"Documento no valido como boleta", "fiscal."};
    // The two leading blanks are repeated on each continuation line and count towards its width.
    QTest::newRow("indentation carried to the next lines")
        << 32 << "  Obs: sin cebolla y con pebre aparte, bien caliente por favor"
        << QStringList{"  Obs: sin cebolla y con pebre", "  aparte, bien caliente por", "  favor"};
    // "(+$" alone would still fit, as 26 + 1 + 3 = 30, but that would part the currency sign from
    // its number. The whole amount moves down instead.
    QTest::newRow("an amount is not split at its blank")
        << 32 << "Masa integral con semillas (+$ 500)"
        << QStringList{"Masa integral con semillas", "(+$ 500)"};
    // The long word starts on a line of its own rather than filling the rest after "Ver", then is
    // cut into 32 and 8 characters.
    QTest::newRow("word longer than the line is cut")
        << 32 << "Ver " + QString(40, u'x') << QStringList{"Ver", QString(32, u'x'), QString(8, u'x')};
    QTest::newRow("runs of blanks at a break vanish")
        << 42 << "Giro: Venta al por mayor de alimentos,     bebidas y tabaco"
        << QStringList{"Giro: Venta al por mayor de alimentos,", "bebidas y tabaco"};
}

void TestReceiptBuilder::wrapping() {
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    ReceiptBuilder b(width);
    b.textLine(text);
    b.textCenter(text, true);
    const EscPosReader::Document doc = EscPosReader::read(b.bytes);
    // Comparing all texts first also settles the number of lines, so the indexes used below are
    // within range.
    QCOMPARE(doc.texts(), lines + lines);
    // Style is checked on each wrapped line, because a continuation line could lose the alignment
    // or bold of the first.
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(doc.lines[i].align, EscPosReader::Align::Left);
        QVERIFY(!doc.lines[i].bold);
        QCOMPARE(doc.lines[lines.size() + i].align, EscPosReader::Align::Center);
        QVERIFY(doc.lines[lines.size() + i].bold);
    }
}

// Left and right share a line only if at least one blank remains between them. Otherwise the left
// part is wrapped on its own and the right part follows, pushed to the right edge.
void TestReceiptBuilder::twoColumns_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("line");
    QTest::newRow("32 padded") << 32 << "Total:"
                               << "$ 9.990"
                               << "Total:                   $ 9.990";
    QTest::newRow("42 padded") << 42 << "Neto:"
                               << "$ 840"
                               << "Neto:" + spaces(32) + "$ 840";
    // The label wraps after exactly 32 characters, and the amount takes its own line: 27 blanks
    // plus 5 characters.
    QTest::newRow("32 long label above its amount")
        << 32 << "Una descripcion muy larga que no cabe"
        << "$ 100"
        << "Una descripcion muy larga que no\ncabe\n" + spaces(27) + "$ 100";
    // 25 + 8 = 33 columns would be needed even without a blank, so the amount moves down.
    QTest::newRow("32 label and amount without a blank between")
        << 32 << "Ventas Tarjetas / Debito:"
        << "$ 80.000"
        << "Ventas Tarjetas / Debito:\n" + spaces(24) + "$ 80.000";
    // The same label with a 5 character amount leaves two blanks and stays on one line.
    QTest::newRow("32 one blank between is enough") << 32 << "Ventas Tarjetas / Debito:"
                                                    << "$ 800"
                                                    << "Ventas Tarjetas / Debito:  $ 800";
    QTest::newRow("32 right fills the line") << 32 << "A"
                                             << "12345678901234567890123456789012"
                                             << "A\n12345678901234567890123456789012";
    // A right part of 40 characters is cut at 32, and the remaining 8 are still right aligned
    // behind 24 blanks.
    QTest::newRow("32 right longer than the line")
        << 32 << "Izq"
        << "1234567890123456789012345678901234567890"
        << "Izq\n12345678901234567890123456789012\n" + spaces(24) + "34567890";
    // 16 + 16 fills the 32 columns exactly, but the two values would run together, so they are
    // separated.
    QTest::newRow("32 exact fit without a blank") << 32 << "1234567890123456"
                                                  << "abcdefghijklmnop"
                                                  << "1234567890123456\n" + spaces(16) + "abcdefghijklmnop";
    QTest::newRow("42 accents folded before measuring") << 42 << "Café con leche"
                                                        << "Año"
                                                        << "Cafe con leche                         Ano";
    // With nothing on the left the amount still goes to the right edge.
    QTest::newRow("42 empty left") << 42 << ""
                                   << "$ 1"
                                   << "                                       $ 1";
}

void TestReceiptBuilder::twoColumns() {
    QFETCH(int, width);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, line);
    ReceiptBuilder b(width);
    b.row2Cols(left, right);
    // The first three bytes are the alignment command. It is sent once for the whole call, so the
    // lines after a break carry no command of their own.
    QCOMPARE(QString::fromLatin1(b.bytes.mid(3)), line + QLatin1Char('\n'));
    QCOMPARE(b.bytes.left(3), hex("1B6100"));
    for (const QString& l : line.split(u'\n'))
        QVERIFY2(l.size() <= width, qPrintable(l));
    // A pair that stays on one line must fill it completely; this is what keeps the amounts of a
    // receipt in one column.
    if (!line.contains(u'\n'))
        QCOMPARE(line.size(), width);
}

// The name has a column of its own between quantity and amounts, and wrapped parts are indented to
// its start. Narrow paper omits the unit price, although the call still receives it.
void TestReceiptBuilder::productRows_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("unitPrice");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("line");
    QTest::newRow("32 whole quantity, no unit price")
        << 32 << 2.0 << "Empanada" << 1500.0 << 3000.0 << "2  Empanada" + spaces(14) + "$ 3.000";
    // The row needs just 3 + 16 + 7 = 26 columns, yet the name wraps, because the room kept for
    // the amount is not lent to it.
    QTest::newRow("32 long name wraps under itself")
        << 32 << 2.0 << "Empanada de pino" << 1500.0 << 3000.0 << "2  Empanada de           $ 3.000\n   pino";
    // The quantity is written with three decimals and takes 6 columns instead of 3, so the name
    // and its continuation start further right. The total 1849.51 is rounded to 1.850.
    QTest::newRow("32 weighed quantity apart from the name")
        << 32 << 0.347 << "Palta Hass (kg)" << 5330.0 << 1849.51
        << "0.347 Palta Hass         $ 1.850\n      (kg)";
    QTest::newRow("32 big amount") << 32 << 1.0 << "Televisor" << 1234567.0 << 1234567.0
                                   << "1  Televisor         $ 1.234.567";
    // The amount needs 12 columns and is kept whole; the name column shrinks instead.
    QTest::newRow("32 name gives way to a long amount")
        << 32 << 1.0 << "Televisor LED 55 pulgadas" << 12345678.0 << 12345678.0
        << "1  Televisor LED    $ 12.345.678\n   55 pulgadas";
    QTest::newRow("42 unit price shown")
        << 42 << 3.0 << "Bebida 350cc" << 990.0 << 2970.0 << "3   Bebida 350cc            $ 990  $ 2.970";
    // The name column is 20 wide here, which "Sandwich Barros Luco" fills exactly.
    QTest::newRow("42 long name wraps under itself")
        << 42 << 1.0 << "Sandwich Barros Luco XL!!" << 5990.0 << 5990.0
        << "1   Sandwich Barros Luco  $ 5.990  $ 5.990\n    XL!!";
    // With no blank to break at, the word is cut after the 20 characters of the column.
    QTest::newRow("42 word longer than the column is cut")
        << 42 << 1.0 << "Supercalifragilisticoespialidoso" << 100.0 << 100.0
        << "1   Supercalifragilistic    $ 100    $ 100\n    oespialidoso";
    // The quantity uses a point for its decimals, while in the amounts the same sign separates
    // thousands.
    QTest::newRow("42 fraction with three decimals")
        << 42 << 1.25 << "Pan amasado" << 2000.0 << 2500.0 << "1.250 Pan amasado         $ 2.000  $ 2.500";
    QTest::newRow("42 weighed total stays whole") << 42 << 0.347 << "Palta Hass (kg)" << 5330.0 << 1849.51
                                                  << "0.347 Palta Hass (kg)     $ 5.330  $ 1.850";
    QTest::newRow("42 accents and symbols folded") << 42 << 10.0 << "Piña • colada ½" << 100.0 << 1000.0
                                                   << "10  Pina * colada" + spaces(11) + "$ 100  $ 1.000";
    // The gap between the two amounts shrinks to one blank: 4 + 4 + 9 blanks for the name side,
    // then 12 + 1 + 12 gives 42.
    QTest::newRow("42 wide amounts keep a blank between")
        << 42 << 1.0 << "Caja" << 12345678.0 << 12345678.0 << "1   Caja         $ 12.345.678 $ 12.345.678";
}

void TestReceiptBuilder::productRows() {
    QFETCH(int, width);
    QFETCH(double, quantity);
    QFETCH(QString, name);
    QFETCH(double, unitPrice);
    QFETCH(double, total);
    QFETCH(QString, line);
    ReceiptBuilder b(width);
    b.productRow(quantity, name, unitPrice, total);
    QCOMPARE(b.bytes.left(3), hex("1B6100"));
    QCOMPARE(QString::fromLatin1(b.bytes.mid(3)), line + QLatin1Char('\n'));
    // Since the output matched the row, this confirms that no printed line is wider than the
    // paper.
    for (const QString& l : line.split(u'\n'))
        QVERIFY2(l.size() <= width, qPrintable(l));
}

void TestReceiptBuilder::qrStoreLength() {
    // 300 bytes of data: the store block announces 303 = 0x012F.
    ReceiptBuilder b(42);
    b.qrCode(QString(300, QLatin1Char('x')), 5);
    // The length 0x012F is sent low byte first, hence 2F01. Data shorter than 253 bytes would
    // leave the second byte 0 and not test it.
    const QByteArray store = hex("1D286B 2F01 315030");
    const int at = int(b.bytes.indexOf(store));
    // indexOf() gives -1 when the block is missing, and the later offset would then point to the
    // wrong place.
    QVERIFY(at > 0);
    QCOMPARE(b.bytes.mid(at + store.size(), 300), QByteArray(300, 'x'));
    const EscPosReader::Document doc = EscPosReader::read(b.bytes);
    QCOMPARE(doc.qrCodes, QStringList{QString(300, QLatin1Char('x'))});
    QCOMPARE(doc.lines.first().align, EscPosReader::Align::Center);
}

void TestReceiptBuilder::everyTextByteIsPrintable() {
    // Whatever a document passes as text, the printer only sees printable ASCII and our own commands.
    const QStringList nasty = {QStringLiteral("Línea\tcon\r\ntabulador"), QStringLiteral("€ 100 — ¿ok?"),
                               QStringLiteral("日本語 Ω ☕"),
                               QStringLiteral("\x01\x02\x1B@\x1D"
                                              "V"),
                               QStringLiteral("ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ")};
    // Both widths run the same texts, since a break may fall in different places.
    for (int width : {32, 42}) {
        ReceiptBuilder b(width);
        b.init();
        // Six calls per text cover each way of printing text, and one text contains the start of
        // real commands, which must come out as harmless letters.
        for (const QString& t : nasty) {
            b.textLine(t);
            b.textLine(t, true);
            b.textCenter(t, true);
            b.row2Cols(t, t);
            b.row2Cols(t, QStringLiteral("$ 1"), true);
            b.productRow(1.5, t, 10, 15);
        }
        b.cut();
        const EscPosReader::Document doc = EscPosReader::read(b.bytes);
        QVERIFY2(doc.problems.isEmpty(), qPrintable(doc.problems.join(QLatin1Char('\n'))));
        // Exactly one cut and one init, those requested here: the escape characters inside the
        // texts must not have produced more.
        QCOMPARE(doc.cuts, 1);
        QCOMPARE(doc.inits, 1);
        // With five texts this is at least 5 * 6 + 3 = 33. A text that folds to nothing still has
        // to give one line per call.
        const QStringList texts = doc.texts();
        // At least six lines per text (long ones wrap), then the three feeds of the cut.
        QVERIFY2(texts.size() >= nasty.size() * 6 + 3, qPrintable(texts.join(QLatin1Char('|'))));
        for (const QString& t : texts) {
            QVERIFY2(t.size() <= width, qPrintable(t));
            for (QChar c : t)
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() <= 0x7E, qPrintable(t));
        }
        // The first text folds to 17 characters and fits either width, so its first three calls
        // give one line each and index 2 is the centred bold one.
        QCOMPARE(texts.at(2), QStringLiteral("Lineacontabulador"));
        QVERIFY(doc.lines.at(2).bold);
        QCOMPARE(doc.lines.at(2).align, EscPosReader::Align::Center);
        QCOMPARE(doc.lines.at(0).align, EscPosReader::Align::Left);
    }
}

// Building receipts needs no display, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestReceiptBuilder)
#include "test_receipt_builder.moc"
