#include "data/services/qr_image.h"
#include "document_fixture.h"
#include "support/qr_decoder.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace orvia;
using namespace orvia::test;

namespace {

struct Doc {
    int tipoDte = 39;
    std::optional<QString> folio;
    std::optional<qint64> ventaId;
    std::optional<QString> linkPdf;
    QString modo = QStringLiteral("ticket_local");
    double total = 11900, propina = 0;
};

QCoro::Task<bool> print(PrinterService& s, const Doc& d) {
    PrinterService::VentaArgs v;
    v.folio = d.folio;
    v.propina = d.propina;
    v.total = d.total;
    v.medioPago = 2;
    v.cajero = QStringLiteral("Ana");
    v.empresaNombre = QStringLiteral("Orvia");
    v.linkPdf = d.linkPdf;
    v.empresaRut = QStringLiteral("76.543.210-K");
    v.tipoDte = d.tipoDte;
    v.ventaId = d.ventaId;
    v.modoImpresionDte = d.modo;
    return s.imprimirVenta(v);
}

QByteArray jpeg(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int x = 0; x < w; x += 12)
        p.fillRect(x, 0, 6, h, Qt::black);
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
    pdf += QByteArray("\xFF\xD8\x00 not a picture\n", 17);
    pdf += "4 0 obj << /Type /XObject /Subtype /Image /Filter /DCTDecode /Length " +
           QByteArray::number(picture.size()) + " >>\nstream\n";
    pdf += picture;
    pdf += "\nendstream\nendobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    return pdf;
}

const EscPosReader::Picture* raster(const EscPosReader::Document& doc) {
    for (const auto& p : doc.images)
        if (p.source == EscPosReader::Picture::Source::Raster)
            return &p;
    return nullptr;
}

} // namespace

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
    void stampFallsBackToThePdfQr_data();
    void stampFallsBackToThePdfQr();
};

void TestSaleStampQr::qrSources_data() {
    QTest::addColumn<Doc>("doc");
    QTest::addColumn<int>("paper");
    QTest::addColumn<QString>("qr"); // empty: no QR block at all
    QTest::addColumn<bool>("siiLines");

    Doc link;
    link.folio = QStringLiteral("10");
    link.linkPdf = QStringLiteral("https://docs.example.cl/dte/abc.pdf?x=1&y=2");
    QTest::newRow("pdf link first") << link << 80 << *link.linkPdf << true;

    Doc lookup;
    lookup.folio = QStringLiteral("1234");
    lookup.total = 10000.9;
    lookup.propina = 1000;
    QTest::newRow("lookup page, amount paid without decimals")
        << lookup << 80
        << QStringLiteral(
               "https://consulta.example.cl/consultas?folio=1234&tipo=39&rut=76.543.210-K&monto=11000")
        << true;

    Doc odd;
    odd.folio = QStringLiteral("12 34&tipo=1+2%");
    QTest::newRow("lookup values percent-encoded")
        << odd << 58
        << QStringLiteral("https://consulta.example.cl/"
                          "consultas?folio=12%2034%26tipo%3D1%2B2%25&tipo=39&rut=76.543.210-K&monto=11900")
        << true;

    Doc internal;
    internal.tipoDte = 0;
    internal.ventaId = 55;
    QTest::newRow("internal ticket summary")
        << internal << 80
        << QStringLiteral("ORVIA POS TICKET #55 | FECHA: 05/03/2025 14:07 | TOTAL: $ 11.900") << false;

    Doc noFolio;
    noFolio.tipoDte = 33;
    QTest::newRow("tax document without folio")
        << noFolio << 80
        << QStringLiteral("RUT: 76.543.210-K | DTE: 33 | FOLIO: S/F | TOTAL: 11900 | FECHA: 05/03/2025 14:07")
        << true;

    Doc emptyFolio = noFolio;
    emptyFolio.folio = QString();
    QTest::newRow("tax document with empty folio")
        << emptyFolio << 58
        << QStringLiteral("RUT: 76.543.210-K | DTE: 33 | FOLIO:  | TOTAL: 11900 | FECHA: 05/03/2025 14:07")
        << true;

    Doc nothing;
    nothing.tipoDte = 0;
    QTest::newRow("internal ticket without sale id") << nothing << 80 << QString() << false;
}

void TestSaleStampQr::qrSources() {
    QFETCH(Doc, doc);
    QFETCH(int, paper);
    QFETCH(QString, qr);
    QFETCH(bool, siiLines);
    DocumentFixture f(paper);
    f.service->documentSettings.consultaDteBaseUrl = QStringLiteral("https://consulta.example.cl");
    QVERIFY(QCoro::waitFor(print(*f.service, doc)));
    const EscPosReader::Document d = f.read();
    const QStringList lines = d.texts();
    QCOMPARE(lines.contains(QStringLiteral("Consulte su documento digital aqui:")), !qr.isEmpty());
    QCOMPARE(lines.contains(QStringLiteral("Timbre Electronico SII")), siiLines);
    QCOMPARE(lines.contains(QStringLiteral("Res. No 80 de 2014 - Verifique en:")), siiLines);
    QCOMPARE(lines.contains(QStringLiteral("www.sii.cl")), siiLines);
    if (doc.folio && doc.folio->isEmpty())
        QVERIFY(d.indexOf(QStringLiteral("Factura Nro:"), true) < 0);
    if (qr.isEmpty()) {
        QVERIFY(d.images.isEmpty());
        QVERIFY(d.qrCodes.isEmpty());
        return;
    }
    const EscPosReader::Picture* pic = raster(d);
    QVERIFY(pic);
    const int module = paper == 58 ? 4 : 5;
    // Rows are not padded (columns are, to whole bytes): the height is whole modules of the size
    // for the paper, a symbol of 21, 25, 29... modules plus two on each side.
    QCOMPARE(pic->image.height() % module, 0);
    QCOMPARE((pic->image.height() / module - 4 - 21) % 4, 0);
    if (!QrDecoder::available())
        QSKIP("Ni ZXingReader ni zbarimg están instalados: no se puede leer el código QR impreso.");
    QString diag;
    const std::optional<QByteArray> text = QrDecoder::decode(pic->image, &diag);
    QVERIFY2(text, qPrintable(diag));
    QCOMPARE(QString::fromUtf8(*text), qr);
    // Not bold: the SII lines under a QR code are plain.
    if (siiLines)
        QVERIFY(!d.findLine(QStringLiteral("Timbre Electronico SII"))->bold);
}

void TestSaleStampQr::qrFitsThePaper_data() {
    QTest::addColumn<Doc>("doc");
    QTest::addColumn<int>("paper");
    QTest::addColumn<QString>("qr");
    QTest::addColumn<int>("module");     // dots per module of the printed picture
    QTest::addColumn<QString>("logged"); // empty: nothing gave way

    // About 850 characters: 109 modules and the quiet zone, 452 dots at 4 dots each, more than the
    // 384 of 58 mm paper; 80 mm paper takes it at its own 5 dots.
    Doc longLink;
    longLink.folio = QStringLiteral("1");
    longLink.linkPdf = "https://docs.example.cl/dte/" + QString(820, u'a') + ".pdf";
    QTest::newRow("58 mm: smaller modules so the link fits")
        << longLink << 58 << *longLink.linkPdf << 3 << QString();
    QTest::newRow("80 mm: the link fits at the size for the paper")
        << longLink << 80 << *longLink.linkPdf << 5 << QString();

    // More than any QR holds: neither a picture nor the printer can draw it.
    Doc tooLong;
    tooLong.folio = QStringLiteral("1234");
    tooLong.linkPdf = "https://docs.example.cl/" + QString(3000, u'a') + ".pdf";
    QTest::newRow("link too long: the lookup page instead")
        << tooLong << 58
        << QStringLiteral(
               "https://consulta.example.cl/consultas?folio=1234&tipo=39&rut=76.543.210-K&monto=11900")
        << 4 << QStringLiteral("Código QR no impreso (3028 bytes exceden la capacidad de un código QR)");

    Doc noFolio = tooLong;
    noFolio.folio.reset();
    noFolio.tipoDte = 33;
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
    f.service->documentSettings.consultaDteBaseUrl = QStringLiteral("https://consulta.example.cl");
    LogCapture log;
    QVERIFY(QCoro::waitFor(print(*f.service, doc)));
    const EscPosReader::Document d = f.read();
    QVERIFY(d.qrCodes.isEmpty()); // never the printer's own code for what it cannot draw
    const EscPosReader::Picture* pic = raster(d);
    QVERIFY(pic);
    const int modules = QrImage::render(qr, 1).width();
    QCOMPARE(pic->image.height(), modules * module);
    QVERIFY(pic->image.height() <= f.service->config.printableDots());
    if (logged.isEmpty())
        QVERIFY2(!log.contains(QStringLiteral("Código QR no impreso")), qPrintable(log.lines().join(u'\n')));
    else
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join(u'\n')));
    if (!QrDecoder::available())
        QSKIP("Ni ZXingReader ni zbarimg están instalados: no se puede leer el código QR impreso.");
    QString diag;
    const std::optional<QByteArray> text = QrDecoder::decode(pic->image, &diag);
    QVERIFY2(text, qPrintable(diag));
    QCOMPARE(QString::fromUtf8(*text), qr);
}

void TestSaleStampQr::stamp_data() {
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("stampWidth");
    QTest::addColumn<int>("printedWidth");
    QTest::newRow("80 mm, wide stamp scaled down") << 80 << 600 << 512;
    QTest::newRow("58 mm, wide stamp scaled down") << 58 << 600 << 360;
    QTest::newRow("narrow stamp kept") << 80 << 296 << 296;
}

void TestSaleStampQr::stamp() {
    QFETCH(int, paper);
    QFETCH(int, stampWidth);
    QFETCH(int, printedWidth);
    DocumentFixture f(paper);
    f.office.on("GET", "/dte/88.pdf", Reply::text(pdfWith(jpeg(stampWidth, 150)), 200, "application/pdf"));
    Doc d;
    d.folio = QStringLiteral("88");
    d.modo = QStringLiteral("timbre_ted");
    d.linkPdf = f.office.baseUrl() + "/dte/88.pdf";
    LogCapture log;
    QVERIFY(QCoro::waitFor(print(*f.service, d)));
    const EscPosReader::Document doc = f.read();
    const EscPosReader::Picture* pic = raster(doc);
    QVERIFY(pic);
    QCOMPARE(doc.images.size(), 1);
    QCOMPARE(pic->image.width(), printedWidth);
    QVERIFY(qAbs(pic->image.height() - 150 * printedWidth / stampWidth) <= 1);
    QVERIFY(doc.qrCodes.isEmpty());
    const QStringList lines = doc.texts();
    QVERIFY(!lines.contains(QStringLiteral("Consulte su documento digital aqui:")));
    VERIFY_IN_ORDER(lines, (QStringList{"Timbre Electronico SII", "Res. No 80 de 2014 - Verifique en:",
                                        "www.sii.cl", "GRACIAS POR SU COMPRA"}));
    QVERIFY(doc.findLine(QStringLiteral("Timbre Electronico SII"))->bold);
    QCOMPARE(lines.count(QStringLiteral("Timbre Electronico SII")), 1);
    QVERIFY(log.contains(
        QStringLiteral("[Timbre TED] ¡Timbre SII extraído exitosamente! (%1x150)").arg(stampWidth)));
}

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
    f.service->timings.downloadTimeoutMs = 300;
    Reply r = Reply::text(body, status, "application/pdf");
    r.delayMs = delayMs;
    f.office.on("GET", "/dte/7.pdf", r);
    Doc d;
    d.folio = QStringLiteral("7");
    d.modo = mode;
    d.linkPdf = f.office.baseUrl() + "/dte/7.pdf";
    LogCapture log;
    QVERIFY(QCoro::waitFor(print(*f.service, d)));
    const EscPosReader::Document doc = f.read();
    QCOMPARE(f.office.countTo("/dte/7.pdf"), mode == "timbre_ted" ? 1 : 0);
    if (!logLine.isEmpty())
        QVERIFY(log.contains(logLine));
    QVERIFY(doc.texts().contains(QStringLiteral("Consulte su documento digital aqui:")));
    const EscPosReader::Picture* pic = raster(doc);
    QVERIFY(pic);
    if (!QrDecoder::available())
        QSKIP("Ni ZXingReader ni zbarimg están instalados: no se puede leer el código QR impreso.");
    const std::optional<QByteArray> text = QrDecoder::decode(pic->image);
    QVERIFY(text);
    QCOMPARE(QString::fromUtf8(*text), *d.linkPdf);
}

QTEST_GUILESS_MAIN(TestSaleStampQr)
#include "test_sale_stamp_qr.moc"
