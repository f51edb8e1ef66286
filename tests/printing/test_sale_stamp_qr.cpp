/*
 * Prints sales and checks the code at the foot of the ticket, either a QR code or the tax stamp
 * taken from the document's PDF. A row describes the sale as a Doc, print() turns it into the
 * service's arguments, and the fixture supplies a printer whose bytes are read back and a web
 * server for the PDF. In the mode "timbre_ted" the PDF is downloaded and the picture in it
 * printed; when that fails, the ticket carries the QR code of the link instead. Printed codes are
 * checked by decoding them, and the scaling of stamps is also tested directly, without a printer.
 */
#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/qr_image.h"
#include "document_fixture.h"
#include "support/qr_decoder.h"
#include "wait_for.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sys/resource.h>

using namespace orvia;
using namespace orvia::test;

namespace {

// The parts of a sale that decide which code is printed. The defaults describe a boleta of 11900
// without folio or link in a mode that downloads nothing, so a test sets just what its case needs.
// For folio, a missing value and an empty string are different cases.
struct Doc {
    TipoDte tipoDte = TipoDte::Boleta;
    std::optional<QString> folio;
    std::optional<qint64> ventaId;
    std::optional<QString> linkPdf;
    QString modo = QStringLiteral("ticket_local");
    double total = 11900, propina = 0;
};

// Adds the fixed parts of a sale, such as cashier, company and tax id, and hands back the
// service's task. Callers wait for it, and its result tells whether the ticket was printed.
QCoro::Task<bool> print(PrinterService& s, const Doc& d) {
    PrinterService::VentaArgs v;
    v.folio = d.folio;
    v.propina = d.propina;
    v.total = d.total;
    v.medioPago = MedioPago::Tarjeta;
    v.cajero = QStringLiteral("Ana");
    v.empresaNombre = QStringLiteral("Orvia");
    v.linkPdf = d.linkPdf;
    v.empresaRut = QStringLiteral("76.543.210-K");
    v.tipoDte = d.tipoDte;
    v.ventaId = d.ventaId;
    v.modoImpresionDte = d.modo;
    return s.imprimirVenta(v);
}

// Draws black and white bars six pixels wide, starting with black, and returns them as a JPEG. The
// bars make whole-number scaling visible: halved, they are three dots wide and still sharp.
QByteArray jpeg(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int x = 0; x < w; x += 12)
        p.fillRect(x, 0, 6, h, Qt::black);
    // The painter must let go of the image before it is saved.
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 95);
    return out;
}

// The raw bytes of a PDF page that shows a DCT-encoded picture, with a false start marker before it.
QByteArray pdfWith(const QByteArray& picture) {
    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj << /Type /Catalog >> endobj\n");
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // A real JPEG goes on with FF after its start marker; here 00 follows, so a search that stops
    // at the first FF D8 would pick up the wrong bytes.
    pdf += QByteArray("\xFF\xD8\x00 not a picture\n", 17);
    pdf += "4 0 obj << /Type /XObject /Subtype /Image /Filter /DCTDecode /Length " +
           QByteArray::number(picture.size()) + " >>\nstream\n";
    pdf += picture;
    pdf += "\nendstream\nendobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    return pdf;
}

// Quality 95 keeps the losses small, but the picture read back is not identical pixel for pixel,
// which the PDF417 comparison allows for.
QByteArray jpegOf(const QImage& img) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 95);
    return out;
}

// A tax stamp's payload: the signed summary of the document, some 570 bytes, which makes a symbol
// 341 modules wide.
const QString kTed = QStringLiteral(
    "<TED version=\"1.0\"><DD><RE>76543210-K</RE><TD>39</TD><F>1234</F><FE>2025-03-01</FE><MNT>11900</MNT>"
    "<CAF version=\"1.0\"><DA><RE>76543210-K</RE><TD>39</TD><RNG><D>1</D><H>100</H></RNG><FA>2025-01-01</FA>"
    "<RSAPK><M>0a4O6Kbx8Qj3K1iADV==</M><E>Aw==</E></RSAPK><IDK>100</IDK></DA><FRMA algoritmo=\"SHA1withRSA\">"
    "g1AQX0sy8NJugX52k2hTJEZAE9Cuul6pqYBdFxj1N17umW7zG/hAavCALKByHzdYAfZ3LhGTXCai5zNxOo4lDQ==</FRMA></CAF>"
    "<TSTED>2025-03-01T10:11:12</TSTED></DD><FRMT algoritmo=\"SHA1withRSA\">GbmDcS9e/jVC2LsLIe1iRV12Bf6lxsIL"
    "tbQiCkh6mbjckFCJ7fj8kwyQcIa3/5hZAf2qQc3SaNYwTm/J5hnJ7g==</FRMT></TED>");

// A PDF417 of text drawn by an outside writer with one-pixel modules and a quiet zone of ten.
QImage pdf417(const QString& text, QString* why) {
    // Returns a null image and a reason in why when the program is missing or fails. The caller
    // decides whether that fails the test or skips it.
    const QString writer = QStandardPaths::findExecutable(QStringLiteral("ZXingWriter"));
    if (writer.isEmpty()) {
        *why = QStringLiteral("ZXingWriter no está instalado: no se puede dibujar un timbre PDF417.");
        return {};
    }
    // The directory and the picture in it are deleted when this function returns, so the file is
    // loaded before that.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ted.png"));
    QProcess p;
    p.start(writer, {QStringLiteral("-margin"), QStringLiteral("10"), QStringLiteral("PDF417"), text, file});
    // A program that does not start, runs longer than 20 seconds or ends with an error code is
    // reported in the same way.
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
        *why = QStringLiteral("ZXingWriter falló: ") + QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// Gives the first picture sent as a raster, or null if there is none. The pointer leads into doc,
// which must outlive it, so callers keep the document in a variable of its own.
const EscPosReader::Picture* raster(const EscPosReader::Document& doc) {
    for (const auto& p : doc.images)
        if (p.source == EscPosReader::Picture::Source::Raster)
            return &p;
    return nullptr;
}

} // namespace

// Makes Doc usable as a column type. The macro has to follow the complete type and stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Doc)

class TestSaleStampQr : public QObject {
    Q_OBJECT
private slots:
    void qrSources_data();
    void qrSources();
    void qrFitsThePaper_data();
    void qrFitsThePaper();
    void stamp_data();
    void stamp();
    void pdf417StampScans_data();
    void pdf417StampScans();
    void oversizedStampIsRefused_data();
    void oversizedStampIsRefused();
    void stampShrinksByWholeBlocksOnly_data();
    void stampShrinksByWholeBlocksOnly();
    void stampFallsBackToThePdfQr_data();
    void stampFallsBackToThePdfQr();
};

// The rows go down the order of preference: the PDF link, the lookup page for a folio, a summary
// in plain text, and for an internal ticket without a sale id nothing at all. The column siiLines
// tells tax documents from internal tickets, which must not carry the SII lines.
void TestSaleStampQr::qrSources_data() {
    QTest::addColumn<Doc>("doc");
    QTest::addColumn<int>("paper");
    QTest::addColumn<QString>("qr"); // empty: no QR block at all
    QTest::addColumn<bool>("siiLines");

    // The folio is set as well, so a lookup page would be possible; the link must still win.
    Doc link;
    link.folio = QStringLiteral("10");
    link.linkPdf = QStringLiteral("https://docs.example.cl/dte/abc.pdf?x=1&y=2");
    QTest::newRow("pdf link first") << link << 80 << *link.linkPdf << true;

    // The amount in the address is total plus tip with the decimals cut off, not rounded: 10000.9
    // + 1000 = 11000.9 becomes 11000.
    Doc lookup;
    lookup.folio = QStringLiteral("1234");
    lookup.total = 10000.9;
    lookup.propina = 1000;
    QTest::newRow("lookup page, amount paid without decimals")
        << lookup << 80
        << QStringLiteral(
               "https://consulta.example.cl/consultas?folio=1234&tipo=39&rut=76.543.210-K&monto=11000")
        << true;

    // Unencoded, the "&tipo=" inside the folio would add a second parameter to the address, and
    // "+" could be read as a blank. The blank therefore becomes %20, "&" %26, "=" %3D, "+" %2B and
    // "%" %25.
    Doc odd;
    odd.folio = QStringLiteral("12 34&tipo=1+2%");
    QTest::newRow("lookup values percent-encoded")
        << odd << 58
        << QStringLiteral("https://consulta.example.cl/"
                          "consultas?folio=12%2034%26tipo%3D1%2B2%25&tipo=39&rut=76.543.210-K&monto=11900")
        << true;

    // An internal ticket has no page to look up, so its QR code holds a readable summary with the
    // sale id. The amount is formatted there, "$ 11.900", while the summary of a tax document has
    // the bare 11900.
    Doc internal;
    internal.tipoDte = TipoDte::Ticket;
    internal.ventaId = 55;
    QTest::newRow("internal ticket summary")
        << internal << 80
        << QStringLiteral("ORVIA POS TICKET #55 | FECHA: 05/03/2025 14:07 | TOTAL: $ 11.900") << false;

    // Without a folio there is nothing to look up, so the QR code carries the summary, with S/F in
    // place of the number.
    Doc noFolio;
    noFolio.tipoDte = TipoDte::Factura;
    QTest::newRow("tax document without folio")
        << noFolio << 80
        << QStringLiteral("RUT: 76.543.210-K | DTE: 33 | FOLIO: S/F | TOTAL: 11900 | FECHA: 05/03/2025 14:07")
        << true;

    // An empty folio does not lead to the lookup page either, but it is printed as it is, which
    // leaves two blanks before the bar instead of S/F.
    Doc emptyFolio = noFolio;
    emptyFolio.folio = QString();
    QTest::newRow("tax document with empty folio")
        << emptyFolio << 58
        << QStringLiteral("RUT: 76.543.210-K | DTE: 33 | FOLIO:  | TOTAL: 11900 | FECHA: 05/03/2025 14:07")
        << true;

    Doc nothing;
    nothing.tipoDte = TipoDte::Ticket;
    QTest::newRow("internal ticket without sale id") << nothing << 80 << QString() << false;
}

// Prints the sale and checks that the invitation, the SII lines and the QR code agree with each
// other: the invitation appears exactly when there is a code to scan.
void TestSaleStampQr::qrSources() {
    QFETCH(Doc, doc);
    QFETCH(int, paper);
    QFETCH(QString, qr);
    QFETCH(bool, siiLines);
    DocumentFixture f(paper);
    f.service->setDocumentSettings({.consultaDteBaseUrl = QStringLiteral("https://consulta.example.cl")});
    QVERIFY(orvia::test::waitFor(print(*f.service, doc)));
    const EscPosReader::Document d = f.read();
    const QStringList lines = d.texts();
    // Some of the phrases are longer than a line of 58 mm paper; the invitation to scan has 35
    // characters for 32 columns. They are searched in the joined text, where the wrapping does not
    // matter.
    const QString running = runningText(lines);
    QCOMPARE(running.contains(QStringLiteral("Consulte su documento digital aqui:")), !qr.isEmpty());
    QCOMPARE(lines.contains(QStringLiteral("Timbre Electronico SII")), siiLines);
    QCOMPARE(running.contains(QStringLiteral("Res. No 80 de 2014 - Verifique en:")), siiLines);
    QCOMPARE(lines.contains(QStringLiteral("www.sii.cl")), siiLines);
    // An empty folio must not leave the label of the document number standing alone.
    if (doc.folio && doc.folio->isEmpty())
        QVERIFY(d.indexOf(QStringLiteral("Factura Nro:"), true) < 0);
    if (qr.isEmpty()) {
        QVERIFY(d.images.isEmpty());
        QVERIFY(d.qrCodes.isEmpty());
        return;
    }
    const EscPosReader::Picture* pic = raster(d);
    QVERIFY(pic);
    // Dots per module at the normal size for each paper. These rows are short enough to be printed
    // without shrinking.
    const int module = paper == 58 ? 4 : 5;
    // Rows are not padded (columns are, to whole bytes): the height is whole modules of the size
    // for the paper, a symbol of 21, 25, 29... modules plus two on each side.
    QCOMPARE(pic->image.height() % module, 0);
    // For example, a symbol of 29 modules at 5 dots is (29 + 4) * 5 = 165 rows high. 165 / 5 - 4 -
    // 21 = 8, a multiple of 4 as QR sizes require.
    QCOMPARE((pic->image.height() / module - 4 - 21) % 4, 0);
    // Not bold: the SII lines under a QR code are plain.
    if (siiLines)
        QVERIFY(!d.findLine(QStringLiteral("Timbre Electronico SII"))->bold);
    QCOMPARE_PRINTED_QR(pic->image, qr);
}

// A long link first gets smaller modules, and only a text that no QR code can hold is replaced by
// the next choice. Only the replacement is logged; shrinking is not.
void TestSaleStampQr::qrFitsThePaper_data() {
    QTest::addColumn<Doc>("doc");
    QTest::addColumn<int>("paper");
    QTest::addColumn<QString>("qr");
    QTest::addColumn<int>("module");     // dots per module of the printed picture
    QTest::addColumn<QString>("logged"); // empty: nothing gave way

    // About 850 characters: 109 modules and the quiet zone, 452 dots at 4 dots each, more than the
    // 384 of 58 mm paper; 80 mm paper takes it at its own 5 dots.
    Doc longLink;
    // With the quiet zone the symbol is 113 modules wide. At 3 dots that is 339, which fits the
    // 384 dots of the narrow paper; at 5 dots it is 565, which fits the 576 of the wide one.
    longLink.folio = QStringLiteral("1");
    longLink.linkPdf = "https://docs.example.cl/dte/" + QString(820, u'a') + ".pdf";
    QTest::newRow("58 mm: smaller modules so the link fits")
        << longLink << 58 << *longLink.linkPdf << 3 << QString();
    QTest::newRow("80 mm: the link fits at the size for the paper")
        << longLink << 80 << *longLink.linkPdf << 5 << QString();

    // More than any QR holds: neither a picture nor the printer can draw it.
    Doc tooLong;
    // The link has 24 + 3000 + 4 = 3028 bytes, the number expected in the log. The largest QR code
    // holds 2953 bytes. The folio is there so that the lookup page can take over.
    tooLong.folio = QStringLiteral("1234");
    tooLong.linkPdf = "https://docs.example.cl/" + QString(3000, u'a') + ".pdf";
    QTest::newRow("link too long: the lookup page instead")
        << tooLong << 58
        << QStringLiteral(
               "https://consulta.example.cl/consultas?folio=1234&tipo=39&rut=76.543.210-K&monto=11900")
        << 4 << QStringLiteral("Código QR no impreso (3028 bytes exceden la capacidad de un código QR)");

    // Same link, but without a folio the lookup page is ruled out too, so the choice falls through
    // to the summary. The type changes to a factura, hence DTE 33.
    Doc noFolio = tooLong;
    noFolio.folio.reset();
    noFolio.tipoDte = TipoDte::Factura;
    QTest::newRow("link too long and no folio: the summary instead")
        << noFolio << 80
        << QStringLiteral("RUT: 76.543.210-K | DTE: 33 | FOLIO: S/F | TOTAL: 11900 | FECHA: 05/03/2025 14:07")
        << 5 << QStringLiteral("Código QR no impreso (3028 bytes exceden la capacidad de un código QR)");
}

void TestSaleStampQr::qrFitsThePaper() {
    QFETCH(Doc, doc);
    QFETCH(int, paper);
    QFETCH(QString, qr);
    QFETCH(int, module);
    QFETCH(QString, logged);
    DocumentFixture f(paper);
    f.service->setDocumentSettings({.consultaDteBaseUrl = QStringLiteral("https://consulta.example.cl")});
    // The capture has to exist before printing starts, or the message would be missed.
    LogCapture log;
    QVERIFY(orvia::test::waitFor(print(*f.service, doc)));
    const EscPosReader::Document d = f.read();
    QVERIFY(d.qrCodes.isEmpty()); // never the printer's own code for what it cannot draw
    const EscPosReader::Picture* pic = raster(d);
    QVERIFY(pic);
    // Drawn at one dot per module, the width of the picture is the number of modules with the
    // quiet zone. Multiplied by the expected dots it must give the printed height; the printed
    // width is no use for this, as it is padded to whole bytes.
    const int modules = QrImage::render(qr, 1).width();
    QCOMPARE(pic->image.height(), modules * module);
    // The symbol is square, so its height also tells whether it fits across the paper.
    QVERIFY(pic->image.height() <= f.service->config().printableDots());
    if (logged.isEmpty())
        QVERIFY2(!log.contains(QStringLiteral("Código QR no impreso")), qPrintable(log.lines().join(u'\n')));
    else
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join(u'\n')));
    QCOMPARE_PRINTED_QR(pic->image, qr);
}

// The column stampWidth is the width of the picture inside the PDF, whose height is 150 in all
// rows. The column printed is the size before the raster is padded to whole bytes.
void TestSaleStampQr::stamp_data() {
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("stampWidth");
    QTest::addColumn<QSize>("printed");
    QTest::addColumn<bool>("fitted"); // no whole factor fits: fitted with a note in the log
    // The test stamp is made of 6-dot bars: halving it loses nothing.
    QTest::newRow("80 mm, wide stamp halved dot for dot") << 80 << 600 << QSize(300, 75) << false;
    QTest::newRow("58 mm, wide stamp halved dot for dot") << 58 << 600 << QSize(300, 75) << false;
    QTest::newRow("narrow stamp kept") << 80 << 296 << QSize(296, 150) << false;
    // Enlarging also goes by whole factors: 200 * 2 = 400 fits the 512 dots allowed for a stamp on
    // 80 mm paper, whereas 296 * 2 = 592 does not, so that stamp keeps its size.
    QTest::newRow("small stamp doubled") << 80 << 200 << QSize(400, 300) << false;
    // On 58 mm the doubled stamp would be 400 dots wide, more than the 384 the paper can print.
    QTest::newRow("58 mm, small stamp kept") << 58 << 200 << QSize(200, 150) << false;
    // 601 pixels are too wide to print one to one and cannot be divided into whole blocks. The
    // stamp is then fitted to the 512 dots, with the height in proportion: 150 * 512 / 601 is
    // about 128.
    QTest::newRow("no whole factor fits") << 80 << 601 << QSize(512, 128) << true;
}

void TestSaleStampQr::stamp() {
    QFETCH(int, paper);
    QFETCH(int, stampWidth);
    QFETCH(QSize, printed);
    QFETCH(bool, fitted);
    DocumentFixture f(paper);
    // The address served here must be the one in linkPdf below, since the service downloads the
    // document from there.
    f.office.on("GET", "/dte/88.pdf", Reply::text(pdfWith(jpeg(stampWidth, 150)), 200, "application/pdf"));
    Doc d;
    d.folio = QStringLiteral("88");
    d.modo = QStringLiteral("timbre_ted");
    d.linkPdf = f.office.baseUrl() + "/dte/88.pdf";
    LogCapture log;
    QVERIFY(orvia::test::waitFor(print(*f.service, d)));
    const EscPosReader::Document doc = f.read();
    const EscPosReader::Picture* pic = raster(doc);
    QVERIFY(pic);
    QCOMPARE(doc.images.size(), 1);
    // Raster rows go out in whole bytes: the width is padded with white to a multiple of 8.
    QCOMPARE(pic->image.width(), (printed.width() + 7) / 8 * 8);
    // The height needs no rounding, whereas the width does: 300 dots go out as 304, that is 38
    // bytes.
    QCOMPARE(pic->image.height(), printed.height());
    QVERIFY(doc.qrCodes.isEmpty());
    const QStringList lines = doc.texts();
    QVERIFY(!runningText(lines).contains(QStringLiteral("Consulte su documento digital aqui:")));
    VERIFY_IN_ORDER(lines, (QStringList{"Timbre Electronico SII", "www.sii.cl", "GRACIAS POR SU COMPRA"}));
    // Under a stamp the caption is bold, unlike the same words under a QR code. It must also
    // appear just once, so the lines of the QR variant must not be printed in addition.
    QVERIFY(doc.findLine(QStringLiteral("Timbre Electronico SII"))->bold);
    QCOMPARE(lines.count(QStringLiteral("Timbre Electronico SII")), 1);
    // The log gives the size of the picture as found in the PDF, before any scaling.
    QVERIFY(log.contains(
        QStringLiteral("[Timbre TED] ¡Timbre SII extraído exitosamente! (%1x150)").arg(stampWidth)));
    QCOMPARE(log.contains(QStringLiteral("no cabe en el papel a una escala entera")), fitted);
}

// Both pixel sizes must come out the same on paper, one dot per module, so the picture with two
// pixels per module has to be halved exactly.
void TestSaleStampQr::pdf417StampScans_data() {
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("module"); // pixels per module in the PDF's picture
    for (int paper : {80, 58})
        for (int module : {1, 2})
            QTest::addRow("%d mm, %d-pixel modules", paper, module) << paper << module;
}

void TestSaleStampQr::pdf417StampScans() {
    QFETCH(int, paper);
    QFETCH(int, module);
    // A missing tool fails the test where the variable CI is set and skips it elsewhere. QFAIL and
    // QSKIP only return from this lambda, so the callers must return as well.
    const auto missing = [](const QString& why) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL(qPrintable(why));
        else
            QSKIP(qPrintable(why));
    };
    QString why;
    QImage stamp = pdf417(kTed, &why);
    if (stamp.isNull())
        return missing(why);
    if (!QrDecoder::zxingAvailable())
        return missing(QStringLiteral("ZXingReader no está instalado: no se puede leer el timbre impreso."));
    // Wider than 58 mm paper's stamp width, narrower than its printable width.
    QVERIFY2(stamp.width() > 360 && stamp.width() <= 384, qPrintable(QString::number(stamp.width())));
    // Kept at one pixel per module as the reference for the printed picture.
    const QImage modules = stamp;
    // The fast transformation repeats pixels, so a module becomes a block of one colour. Smooth
    // scaling would put greys on the edges and spoil the blocks that the printing code looks for.
    stamp = stamp.scaled(stamp.size() * module, Qt::IgnoreAspectRatio, Qt::FastTransformation);

    DocumentFixture f(paper);
    f.office.on("GET", "/dte/9.pdf", Reply::text(pdfWith(jpegOf(stamp)), 200, "application/pdf"));
    Doc d;
    d.folio = QStringLiteral("9");
    d.modo = QStringLiteral("timbre_ted");
    d.linkPdf = f.office.baseUrl() + "/dte/9.pdf";
    LogCapture log;
    QVERIFY(orvia::test::waitFor(print(*f.service, d)));
    const EscPosReader::Document doc = f.read();
    const EscPosReader::Picture* pic = raster(doc);
    QVERIFY(pic);
    QVERIFY(doc.qrCodes.isEmpty());
    QVERIFY(pic->image.width() <= f.service->config().printableDots());
    QVERIFY(!log.contains(QStringLiteral("no cabe en el papel a una escala entera")));
    // Printed one dot per module, each module as wide as the next: the writer's own picture, dot for
    // dot (the JPEG in between may blur an odd pixel, never a whole column).
    QCOMPARE(pic->image.height(), modules.height());
    QVERIFY(pic->image.width() >= modules.width());
    // Counts the pixels whose darkness differs from the reference, including the padding on the
    // right, which must be white. A single column shifted or doubled could add up to the height of
    // the stamp, so the limit is below that.
    int wrong = 0;
    for (int y = 0; y < modules.height(); ++y)
        for (int x = 0; x < pic->image.width(); ++x) {
            const bool expected = x < modules.width() && EscPosBitmapEncoder::isDark(modules.pixel(x, y));
            wrong += EscPosBitmapEncoder::isDark(pic->image.pixel(x, y)) != expected;
        }
    QVERIFY2(wrong < modules.height(), qPrintable(QString::number(wrong)));
    QString diag;
    // Matching pixels are not enough: the printed picture must also be readable as a PDF417 and
    // give back the full payload.
    const std::optional<QByteArray> read = QrDecoder::decode(pic->image, &diag, QStringLiteral("PDF417"));
    QVERIFY2(read, qPrintable(diag));
    QCOMPARE(QString::fromUtf8(*read), kTed);
}

void TestSaleStampQr::oversizedStampIsRefused_data() {
    QTest::addColumn<QSize>("size");
    // One pixel wide, so a limit on the width or the number of pixels alone would let it through.
    // Enlarged to the width of a stamp, its height would grow by the same factor.
    QTest::newRow("20,000 pixels tall") << QSize(1, 20000);
    // Within what any picture may be, far beyond what a stamp is.
    QTest::newRow("plain, 3960 x 3960") << QSize(3960, 3960);
}

void TestSaleStampQr::oversizedStampIsRefused() {
    // A few kilobytes of JPEG that announce a picture far larger than a stamp: refused before it is
    // decoded, and the document falls back to the QR code of its PDF.
    QFETCH(QSize, size);
    // A single colour compresses to very little, so the size of the download does not give away
    // the size of the picture.
    QImage plain(size, QImage::Format_Grayscale8);
    plain.fill(0);
    const QByteArray picture = jpegOf(plain);
    QVERIFY(picture.size() < 256 * 1024);
    // The peak is read after the test's own picture has been built, so that memory is not put down
    // to printing.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    DocumentFixture f;
    f.office.on("GET", "/dte/5.pdf", Reply::text(pdfWith(picture), 200, "application/pdf"));
    Doc d;
    d.folio = QStringLiteral("5");
    d.modo = QStringLiteral("timbre_ted");
    d.linkPdf = f.office.baseUrl() + "/dte/5.pdf";
    LogCapture log;
    QVERIFY(orvia::test::waitFor(print(*f.service, d)));
    // The raw bytes are taken first to check the length of the job, then parsed from the same
    // copy. An oversized raster would show up here even if the text were right.
    const QByteArray job = f.job();
    QVERIFY2(job.size() < 64 * 1024, qPrintable(QString::number(job.size())));
    const EscPosReader::Document doc = EscPosReader::read(job);
    QVERIFY(log.contains(
        QStringLiteral("[Timbre TED] Error extrayendo Timbre SII del PDF: imagen demasiado grande (%1x%2)")
            .arg(size.width())
            .arg(size.height())));
    QVERIFY(runningText(doc.texts()).contains(QStringLiteral("Consulte su documento digital aqui:")));
    rusage after{};
    // The peak of a process does not go down again, so the difference is how far printing pushed
    // it up. The limit of 256 * 1024 kilobytes is 256 MB.
    getrusage(RUSAGE_SELF, &after);
    // Peak memory in kilobytes: a decoded and scaled picture of that height would take gigabytes.
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 256 * 1024,
             qPrintable(QString::number(after.ru_maxrss - before.ru_maxrss)));
}

// A stamp of modules of moduleW x moduleH pixels in a pattern that changes along rows and down
// columns; at odd, one pixel of the other colour; dark modules of the given grey (light ones white).
QImage modules(QSize size, QSize module, QImage::Format format, QPoint odd = {-1, -1}, int grey = 0) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Integer division turns the pixel into the column and row of its module, so a module
            // has one colour unless the odd pixel falls in it.
            const int i = x / module.width(), j = y / module.height();
            // Along the first row this gives dark, light, light, dark, light and then repeats;
            // down the first column dark, light, dark, light, light. No two rows or columns next
            // to each other are alike, so a wrong block size cannot pass unnoticed.
            bool dark = (i * 7 + j * 3) % 5 < 2;
            if (QPoint(x, y) == odd)
                dark = !dark;
            // Noise within a colour: the printer sees only dark or light.
            const int v = dark ? grey + (x + y) % 3 : 255 - (x * y) % 7;
            img.setPixel(x, y, qRgb(v, v, v));
        }
    return img.convertToFormat(format);
}

// A factor is good only if the result fits and every block of that size has one colour. For 1200
// pixels a half is 600 dots, too wide, so a third is the first candidate: 400. If no factor
// qualifies, the stamp is fitted to 512 dots, and 300 * 512 / 1200 gives the height of 128.
void TestSaleStampQr::stampShrinksByWholeBlocksOnly_data() {
    QTest::addColumn<QImage>("stamp");
    QTest::addColumn<QSize>("printed"); // on 80 mm paper: 512 dots wide at most, 480 tall
    const QSize wide(1200, 300);
    const auto rgb = QImage::Format_RGB32;
    QTest::newRow("6-pixel modules: a third") << modules(wide, {6, 6}, rgb) << QSize(400, 100);
    // Blocks of three would straddle modules of four pixels, so the next factor is taken: 1200 / 4
    // = 300 and 300 / 4 = 75.
    QTest::newRow("4-pixel modules: a quarter, a third would split them")
        << modules(wide, {4, 4}, rgb) << QSize(300, 75);
    QTest::newRow("grey picture") << modules(wide, {6, 6}, QImage::Format_Grayscale8) << QSize(400, 100);
    QTest::newRow("picture with alpha") << modules(wide, {6, 6}, QImage::Format_ARGB32) << QSize(400, 100);
    // With the noise the dark modules run from 125 to 127, just below the middle of the scale, and
    // must still count as one dark colour.
    QTest::newRow("greys just dark enough") << modules(wide, {6, 6}, rgb, {-1, -1}, 125) << QSize(400, 100);
    // Pixel 19 lies in the block of pixels 18 to 20. One pixel of the other colour is enough to
    // rule out the factor, even in the first row.
    QTest::newRow("one stray pixel past sixteen in a row: fitted")
        << modules(wide, {6, 6}, rgb, {19, 0}, 0) << QSize(512, 128);
    QTest::newRow("mid-grey modules still dark")
        << modules(wide, {6, 6}, rgb, {-1, -1}, 100) << QSize(400, 100);
    // The stray pixel sits in the middle of the block 600 to 602, halfway along the row, so a
    // check of the edges alone would miss it.
    QTest::newRow("one stray pixel along a row: fitted")
        << modules(wide, {6, 6}, rgb, {601, 0}) << QSize(512, 128);
    // Here the rows of the block 150 to 152 differ, while pixels within a row still agree in
    // threes.
    QTest::newRow("one stray pixel down a column: fitted")
        << modules(wide, {6, 6}, rgb, {0, 151}) << QSize(512, 128);
    // The columns would allow a third, but three rows of pixels would mix modules that are two
    // pixels high.
    QTest::newRow("rows two pixels high: fitted") << modules(wide, {6, 2}, rgb) << QSize(512, 128);
    // Modules need not be square: 3 divides both 12 and 9, so both directions shrink by the same
    // factor.
    QTest::newRow("columns of 12, rows of 9: a third")
        << modules({1200, 900}, {12, 9}, rgb) << QSize(400, 300);
    // A third would fit the width but leave 600 rows, above the 480 allowed. A quarter would fit
    // with 450 but splits modules of six pixels, so the first good factor is 6: 100 x 300.
    QTest::newRow("tall: the height decides the factor")
        << modules({600, 1800}, {6, 6}, rgb) << QSize(100, 300);
    // Any block has one colour here, so only the limits count. A half is 495, within the width but
    // above the height of 480; a third gives 330.
    QTest::newRow("one colour: the smallest factor that fits")
        << modules({990, 990}, {990, 990}, rgb) << QSize(330, 330);
}

void TestSaleStampQr::stampShrinksByWholeBlocksOnly() {
    QFETCH(QImage, stamp);
    QFETCH(QSize, printed);
    const QImage scaled = DocumentPictures::scaleTimbre(stamp, 512, 576, DocumentPictures::kTimbreMaxHeight);
    QCOMPARE(scaled.size(), printed);
}

// An empty logLine means that no message is asked for. The bodies cover a PDF with nothing to
// extract, a picture without an end, a download that is too slow or refused, and a mode that must
// not download at all.
void TestSaleStampQr::stampFallsBackToThePdfQr_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("pdf without a picture")
        << QByteArray("%PDF-1.4\nno pictures here\n%%EOF") << 200 << 0 << "timbre_ted" << QString();
    QTest::newRow("start marker without end")
        << QByteArray("%PDF \xFF\xD8\xFF\xE0 cut short") << 200 << 0 << "timbre_ted" << QString();
    // The PDF holds a usable stamp, so only the delay can be the reason for the fallback: 3000 ms
    // against the limit of 300 ms set in the test.
    QTest::newRow("download slower than its limit") << pdfWith(jpeg(300, 100)) << 200 << 3000 << "timbre_ted"
                                                    << "[Timbre TED] Error extrayendo Timbre SII del PDF: ";
    QTest::newRow("not found") << QByteArray("nada") << 404 << 0 << "timbre_ted"
                               << "[Timbre TED] Error descargando PDF: HTTP 404";
    QTest::newRow("local ticket mode never downloads")
        << pdfWith(jpeg(300, 100)) << 200 << 0 << "ticket_local" << QString();
}

void TestSaleStampQr::stampFallsBackToThePdfQr() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, delayMs);
    QFETCH(QString, mode);
    QFETCH(QString, logLine);
    DocumentFixture f;
    // A short limit keeps the slow row quick; it has to be set before the sale is printed.
    f.setDownloadTimeout(300);
    Reply r = Reply::text(body, status, "application/pdf");
    r.delayMs = delayMs;
    f.office.on("GET", "/dte/7.pdf", r);
    Doc d;
    d.folio = QStringLiteral("7");
    d.modo = mode;
    d.linkPdf = f.office.baseUrl() + "/dte/7.pdf";
    LogCapture log;
    // A stamp that cannot be had must not stop the sale: the task still reports success in all
    // rows.
    QVERIFY(orvia::test::waitFor(print(*f.service, d)));
    const EscPosReader::Document doc = f.read();
    // One request and no second attempt in stamp mode, whatever the answer was, and none in local
    // mode.
    QCOMPARE(f.office.countTo("/dte/7.pdf"), mode == "timbre_ted" ? 1 : 0);
    if (!logLine.isEmpty())
        QVERIFY(log.contains(logLine));
    QVERIFY(doc.texts().contains(QStringLiteral("Consulte su documento digital aqui:")));
    const EscPosReader::Picture* pic = raster(doc);
    QVERIFY(pic);
    // The code must lead to the very document whose stamp could not be printed.
    QCOMPARE_PRINTED_QR(pic->image, *d.linkPdf);
}

// Needs an event loop for the printer, the web server and the external programs, but no display.
// QImage and QPainter on an image work without one.
QTEST_GUILESS_MAIN(TestSaleStampQr)
#include "test_sale_stamp_qr.moc"
