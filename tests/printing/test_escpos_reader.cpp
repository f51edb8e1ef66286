/*
 * Hands EscPosReader::read byte streams built from hex-coded commands and plain text, then checks
 * the document it returns. The table-driven test demands a named problem for each malformed
 * stream; the other two demand no problem and compare lines, styles, pictures, drawer pulses and
 * cuts. No printer or socket takes part.
 */
#include "escpos_reader.h"

#include <QTest>

using namespace orvia;
using Kind = EscPosReader::Line::Kind;
using Align = EscPosReader::Align;

namespace {
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
} // namespace

// The reader is what document tests trust: it must flag what a printer would print as garbage.
class TestEscPosReader : public QObject {
    Q_OBJECT
private slots:
    void flagsWhatAPrinterWouldMangle_data();
    void flagsWhatAPrinterWouldMangle();
    void tracksAlignmentAndEmphasisPerLine();
    void keepsPicturesApart();
};

void TestEscPosReader::flagsWhatAPrinterWouldMangle_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    // The literal is split because a hex escape swallows every hex digit after it: "\xB1a" would
    // be one escape.
    QTest::newRow("UTF-8 letter in text") << QByteArray("Ca\xC3\xB1"
                                                        "a\n")
                                          << "byte no imprimible 0xc3";
    QTest::newRow("tab in text") << QByteArray("a\tb\n") << "byte no imprimible 0x09";
    QTest::newRow("carriage return") << QByteArray("a\r\n") << "byte no imprimible 0x0d";
    QTest::newRow("unknown ESC command") << hex("1B5A00") << "comando ESC 0x5a desconocido";
    // Announces 1 byte per row and 4 rows, so 4 data bytes, but 2 follow.
    QTest::newRow("raster shorter than announced") << hex("1D763000 0100 0400 FFFF") << "GS v 0 incompleto";
    // The length 10 00 is little-endian, 16 bytes, but only 5 follow.
    QTest::newRow("QR store cut short") << hex("1D286B 1000 315030 4142") << "GS ( incompleto";
    QTest::newRow("cut without its argument") << hex("1D5642") << "GS V incompleto";
}

void TestEscPosReader::flagsWhatAPrinterWouldMangle() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    const EscPosReader::Document doc = EscPosReader::read(bytes);
    QVERIFY2(!doc.problems.isEmpty() && doc.problems.join(QLatin1Char('|')).contains(problem),
             qPrintable(doc.problems.join(QLatin1Char('|'))));
}

void TestEscPosReader::tracksAlignmentAndEmphasisPerLine() {
    const QByteArray bytes = hex("1B40 1B6101 1B4501") + "TITULO\n" + hex("1B4500 1B6100") + "linea\n" +
                             hex("1B6402") + hex("1B6102") + "derecha\n" + hex("1B7000 3232 1D564200");
    const EscPosReader::Document doc = EscPosReader::read(bytes);
    QVERIFY(doc.problems.isEmpty());
    QCOMPARE(doc.texts(), (QStringList{"TITULO", "linea", "", "", "derecha"}));
    QCOMPARE(doc.nonEmptyTexts(), (QStringList{"TITULO", "linea", "derecha"}));
    QCOMPARE(doc.lines[0].align, Align::Center);
    QVERIFY(doc.lines[0].bold);
    QCOMPARE(doc.lines[1].align, Align::Left);
    QVERIFY(!doc.lines[1].bold);
    QCOMPARE(doc.lines[4].align, Align::Right);
    QCOMPARE(doc.lines[5].kind, Kind::Drawer);
    QCOMPARE(doc.lines[6].kind, Kind::Cut);
    QCOMPARE(doc.drawerPins, QList<int>{2});
    QCOMPARE(doc.cuts, 1);
    QCOMPARE(doc.indexOf(QStringLiteral("derech"), true), 4);
    // Centring 6 letters in 20 columns leaves (20 - 6) / 2 = 7 blanks in front.
    QVERIFY(doc.toText(20).startsWith(QStringLiteral("       TITULO\nlinea\n")));
}

void TestEscPosReader::keepsPicturesApart() {
    // Two rasters of different widths, then a column bitmap after text: three pictures.
    const QByteArray bytes =
        hex("1D763000 0100 0100 80") + hex("1D763000 0200 0100 FF01") + "x\n" + hex("1B2A21 0100 800000 0A");
    const EscPosReader::Document doc = EscPosReader::read(bytes);
    QVERIFY(doc.problems.isEmpty());
    QCOMPARE(doc.images.size(), 3);
    QCOMPARE(doc.images[0].image.size(), QSize(8, 1));
    QCOMPARE(doc.images[1].image.size(), QSize(16, 1));
    // Mode 0x21 packs 24 dots, 3 bytes, into each column; one column is announced.
    QCOMPARE(doc.images[2].image.size(), QSize(1, 24));
    // The highest bit is the leftmost dot: in the second byte, 01, only x = 15 is black.
    QCOMPARE(qGray(doc.images[1].image.pixel(15, 0)), 0);
    QCOMPARE(qGray(doc.images[1].image.pixel(14, 0)), 255);
    QCOMPARE(doc.texts(), QStringList{"x"});
}

QTEST_GUILESS_MAIN(TestEscPosReader)
#include "test_escpos_reader.moc"
