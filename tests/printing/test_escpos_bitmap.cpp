/*
 * Checks that pictures survive the way to the printer: they are encoded as raster or column
 * commands, read back by EscPosReader and compared dot by dot with their source. Two short byte
 * strings pin down the exact commands, while the round trips cover sizes around the band limits. A
 * table of single pixels fixes which colours count as black. QR pictures from QrImage take the
 * same path and are then read by an outside decoder, so the text itself is compared and not just
 * the dots.
 */
#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/qr_image.h"
#include "data/services/receipt_builder.h"
#include "escpos_reader.h"
#include "qr_decoder.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

using namespace orvia;
using orvia::test::QrDecoder;

namespace {

// Spaces only group the digits for the reader and are removed before the conversion.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A picture with a known scatter of black pixels (and some white, grey and transparent ones).
QImage noise(int w, int h, quint32 seed) {
    // Each pixel comes out as opaque black or opaque white. The same seed gives the same picture
    // on every run, so a failing dot can be found again.
    QImage img(w, h, QImage::Format_ARGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, rng.bounded(2) ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255));
    return img;
}

// Compares the printed dots with the source: the reader's picture may be wider or taller (whole
// bytes, whole bands), and that margin must be white.
void compareDots(const QImage& source, const QImage& printed) {
    // These macros return from this helper only. A failure still marks the running test as failed,
    // but the caller goes on with its next line.
    QVERIFY(printed.width() >= source.width());
    QVERIFY(printed.height() >= source.height());
    for (int y = 0; y < printed.height(); ++y)
        for (int x = 0; x < printed.width(); ++x) {
            // Outside the source the wanted dot is white, so a dark dot in the padding is an
            // error. The size checks come first so that pixel() is never asked for a place outside
            // the source.
            const bool want =
                x < source.width() && y < source.height() && EscPosBitmapEncoder::isDark(source.pixel(x, y));
            const bool got = qGray(printed.pixel(x, y)) < 128;
            if (want != got)
                QFAIL(qPrintable(QStringLiteral("dot %1,%2 differs").arg(x).arg(y)));
        }
}

} // namespace

class TestEscPosBitmap : public QObject {
    Q_OBJECT
private slots:
    void goldenBytes_data();
    void goldenBytes();
    void rasterRoundTrip_data();
    void rasterRoundTrip();
    void columnRoundTrip_data();
    void columnRoundTrip();
    void darknessRule_data();
    void darknessRule();
    void qrDecodesToText_data();
    void qrDecodesToText();
    void qrRejectsWhatCannotBeEncoded();
};

void TestEscPosBitmap::goldenBytes_data() {
    QTest::addColumn<bool>("raster");
    QTest::addColumn<QByteArray>("expected");
    // A 10 x 2 picture: first row black at x = 0 and x = 9, second row black at x = 1.
    QTest::newRow("raster") << true << hex("1B6101 1D763000 0200 0200 8040 4000");
    // The same picture sent by columns: each of the ten columns takes three bytes for 24 dots,
    // although only two rows are in use.
    QTest::newRow("column") << false
                            << hex("1B6101 1B3318 1B2A21 0A00 800000 400000 000000 000000 000000 "
                                   "000000 000000 000000 000000 800000 0A 1B32");
}

void TestEscPosBitmap::goldenBytes() {
    QFETCH(bool, raster);
    QFETCH(QByteArray, expected);
    QImage img(10, 2, QImage::Format_RGB32);
    // Ten dots need two bytes a row with the leftmost dot in the highest bit, so x = 0 and x = 9
    // give 80 40 and the dot at x = 1 below gives 40 00. In the column form the top dot is the
    // highest bit instead.
    img.fill(Qt::white);
    img.setPixel(0, 0, qRgb(0, 0, 0));
    img.setPixel(9, 0, qRgb(0, 0, 0));
    img.setPixel(1, 1, qRgb(0, 0, 0));
    EscPosBitmapEncoder enc;
    const QByteArray bytes = raster ? enc.rasterBitmap(img) : enc.columnBitmap(img);
    // Compared as spaced hex so that a failure shows readable bytes.
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
}

void TestEscPosBitmap::rasterRoundTrip_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bands");
    // A band holds at most 256 rows: 256 rows fit in one, 257 need a second for a single row, and
    // 700 make 256, 256 and 188.
    QTest::newRow("one dot") << 1 << 1 << 1;
    QTest::newRow("odd width") << 13 << 5 << 1;
    QTest::newRow("exactly one band") << 512 << 256 << 1;
    QTest::newRow("one row over a band") << 360 << 257 << 2;
    QTest::newRow("tall stamp") << 512 << 700 << 3;
}

void TestEscPosBitmap::rasterRoundTrip() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bands);
    const QImage src = noise(width, height, quint32(width * 1000 + height));
    ReceiptBuilder b(42);
    // Text on both sides shows that the picture takes up exactly its own bytes. A wrong length
    // would swallow part of the text after it or print dots as letters.
    b.textLine(QStringLiteral("antes"));
    b.addRawBytes(EscPosBitmapEncoder().rasterBitmap(src));
    b.textLine(QStringLiteral("despues"));
    const EscPosReader::Document doc = EscPosReader::read(b.bytes);
    QVERIFY2(doc.problems.isEmpty(), qPrintable(doc.problems.join(QLatin1Char('\n'))));
    // However many bands were sent, they must join into one picture with no gap.
    QCOMPARE(doc.images.size(), 1);
    const EscPosReader::Picture& pic = doc.images.first();
    QCOMPARE(pic.source, EscPosReader::Picture::Source::Raster);
    QCOMPARE(pic.bands, bands);
    QVERIFY(pic.maxBandRows <= 256);
    QCOMPARE(pic.image.height(), height);
    // A raster row is made of whole bytes, so 13 dots come back as (13 + 7) / 8 * 8 = 16. The
    // height is not rounded.
    QCOMPARE(pic.image.width(), (width + 7) / 8 * 8);
    QCOMPARE(pic.align, EscPosReader::Align::Center);
    compareDots(src, pic.image);
    QCOMPARE(doc.texts(), (QStringList{QStringLiteral("antes"), QStringLiteral("despues")}));
}

void TestEscPosBitmap::columnRoundTrip_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bands");
    // A column band is 24 rows high: 100 rows fill four bands and 4 rows of a fifth, and 49 rows
    // need a third band for the last one.
    QTest::newRow("one band") << 160 << 24 << 1;
    QTest::newRow("partial last band") << 220 << 100 << 5;
    QTest::newRow("narrow") << 3 << 49 << 3;
}

void TestEscPosBitmap::columnRoundTrip() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bands);
    const QImage src = noise(width, height, quint32(width + height));
    ReceiptBuilder b(32);
    b.init();
    b.addRawBytes(EscPosBitmapEncoder().columnBitmap(src));
    b.textLine(QStringLiteral("Mi negocio"));
    const EscPosReader::Document doc = EscPosReader::read(b.bytes);
    QVERIFY2(doc.problems.isEmpty(), qPrintable(doc.problems.join(QLatin1Char('\n'))));
    QCOMPARE(doc.images.size(), 1);
    const EscPosReader::Picture& pic = doc.images.first();
    QCOMPARE(pic.source, EscPosReader::Picture::Source::Column);
    QCOMPARE(pic.bands, bands);
    // Here the width stays exact, since every column is sent by itself, and the height is what
    // gets rounded: 100 rows come back as 120. compareDots() then demands that the extra rows are
    // white.
    QCOMPARE(pic.image.width(), width);
    QCOMPARE(pic.image.height(), bands * 24);
    QCOMPARE(pic.align, EscPosReader::Align::Center);
    compareDots(src, pic.image);
    // The band feeds belong to the picture: no empty lines appear around it.
    QCOMPARE(doc.texts(), QStringList{QStringLiteral("Mi negocio")});
}

void TestEscPosBitmap::darknessRule_data() {
    QTest::addColumn<QRgb>("pixel");
    QTest::addColumn<bool>("dark");
    QTest::newRow("black") << qRgba(0, 0, 0, 255) << true;
    QTest::newRow("white") << qRgba(255, 255, 255, 255) << false;
    QTest::newRow("dark grey") << qRgba(90, 90, 90, 255) << true;
    QTest::newRow("light grey") << qRgba(200, 200, 200, 255) << false;
    // Colours are weighed by brightness: qGray gives 39 for this blue and 215 for the yellow
    // below, on either side of the middle.
    QTest::newRow("saturated blue is dark") << qRgba(0, 0, 255, 255) << true;
    QTest::newRow("yellow is light") << qRgba(255, 255, 0, 255) << false;
    QTest::newRow("transparent black is paper") << qRgba(0, 0, 0, 0) << false;
    // Over white paper, black at alpha 60 leaves a light grey of 195, while at alpha 200 it leaves
    // 55, which has to print.
    QTest::newRow("faint black is paper") << qRgba(0, 0, 0, 60) << false;
    QTest::newRow("mostly opaque black") << qRgba(0, 0, 0, 200) << true;
}

void TestEscPosBitmap::darknessRule() {
    QFETCH(QRgb, pixel);
    QFETCH(bool, dark);
    // The format must have an alpha channel, or the transparent rows would turn into plain black.
    QImage img(1, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, pixel);
    // The rule is tested directly and then through the encoder, so the two cannot drift apart.
    QCOMPARE(EscPosBitmapEncoder::isDark(img.pixel(0, 0)), dark);
    const EscPosReader::Document doc = EscPosReader::read(EscPosBitmapEncoder().rasterBitmap(img));
    QCOMPARE(qGray(doc.images.first().image.pixel(0, 0)) < 128, dark);
}

void TestEscPosBitmap::qrDecodesToText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("module");
    // Modules along one side of the symbol without its margin; 0 leaves the size unchecked, as for
    // the long text.
    QTest::addColumn<int>("modules");
    QTest::newRow("pdf link, 80 mm") << QStringLiteral(
                                            "https://dte.example.cl/pdf/76123456-7/39/1234.pdf?token=a%2Bb")
                                     << 5 << 33;
    QTest::newRow("lookup page, 58 mm")
        << QStringLiteral(
               "https://consulta.example.cl/documento?folio=1234&tipo=39&rut=76.123.456-7&monto=15990")
        << 4 << 41;
    QTest::newRow("ticket summary with accents")
        << QStringLiteral("ORVIA POS TICKET #55 | FECHA: 03/02/2026 14:05 | TOTAL: $ 12.990 | Cañón") << 5
        << 37;
    QTest::newRow("one character: version 1") << QStringLiteral("A") << 4 << 21;
    QTest::newRow("long text") << QString(600, QLatin1Char('7')) << 4 << 0;
}

void TestEscPosBitmap::qrDecodesToText() {
    QFETCH(QString, text);
    QFETCH(int, module);
    QFETCH(int, modules);
    if (!QrDecoder::available())
        ORVIA_MISSING_TOOL("Ni ZXingReader ni zbarimg están instalados (zxing-cpp-tools / zbar-tools).");
    const QImage qr = QrImage::render(text, module);
    QVERIFY(!qr.isNull());
    // The quiet zone loop below uses one index for both x and y, which needs a square picture.
    QCOMPARE(qr.width(), qr.height());
    // Each module must be a whole number of pixels. With the margin of two modules on each side,
    // 33 modules of 5 pixels make 5 * 37 = 185.
    QCOMPARE(qr.width() % module, 0);
    if (modules > 0)
        QCOMPARE(qr.width(), module * (modules + 4));
    // Quiet zone: the outer two modules are white all round.
    for (int i = 0; i < qr.width(); ++i)
        for (int d = 0; d < 2 * module; ++d) {
            QCOMPARE(qGray(qr.pixel(i, d)), 255);
            QCOMPARE(qGray(qr.pixel(d, i)), 255);
            QCOMPARE(qGray(qr.pixel(i, qr.height() - 1 - d)), 255);
        }
    // Through the printer stream and back, then to an outside decoder.
    const EscPosReader::Document doc = EscPosReader::read(EscPosBitmapEncoder().rasterBitmap(qr));
    QCOMPARE(doc.images.size(), 1);
    QString why;
    // The decoder gets the picture read back from the printer bytes, not the one that was
    // rendered, so an encoding error shows up here as well.
    const std::optional<QByteArray> decoded = QrDecoder::decode(doc.images.first().image, &why);
    QVERIFY2(decoded.has_value(), qPrintable(why));
    // Compared as UTF-8, which the accented ticket text depends on.
    QCOMPARE(QString::fromUtf8(*decoded), text);
}

void TestEscPosBitmap::qrRejectsWhatCannotBeEncoded() {
    QString error;
    // Empty text must give a null picture and a message, not a blank code.
    QVERIFY(QrImage::render(QString(), 4, &error).isNull());
    QVERIFY(!error.isEmpty());
    // Cleared so that the next check sees a message from its own call and not the one left by the
    // empty text.
    error.clear();
    // Beyond what version 40 at level M holds in byte mode (2331 bytes).
    QVERIFY(QrImage::render(QString(2400, QLatin1Char('x')), 4, &error).isNull());
    QVERIFY(!error.isEmpty());
    // The last length that fits must still work, so the limit is tested from both sides.
    QVERIFY(!QrImage::render(QString(2331, QLatin1Char('x')), 1).isNull());
}

QTEST_GUILESS_MAIN(TestEscPosBitmap)
#include "test_escpos_bitmap.moc"
