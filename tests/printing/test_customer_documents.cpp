// The customer documents composed from their values and a page, read back from their bytes: no
// printer, no download and no clock of the machine's.

#include "data/services/customer_documents.h"
#include "document_fixture.h"
#include "support/qr_decoder.h"

#include <QPainter>

using namespace orvia;
using namespace orvia::test;

namespace {

// Every page built by paper() carries this fixed time, which the documents print day first as
// 02/01/2026 09:30. Expected lines can therefore be written out in full and stay the same on
// whatever day the tests run.
const QDateTime kPageNow(QDate(2026, 1, 2), QTime(9, 30));

// The width is the paper in millimetres, not the column count: the rows below pair 80 with lines
// of 42 characters and 58 with lines of 32. Fields not named here, such as the logo, the stamp,
// the settings and the drawer switch, keep their defaults until a test sets them.
DocumentPage paper(int width) {
    return {.printer = {.connectionType = QStringLiteral("network"),
                        .ip = QStringLiteral("10.0.0.7"),
                        .port = 9100,
                        .paperWidth = width},
            .now = kPageNow};
}

// The amounts fit together: 11900 with 19 % tax is 10000 net plus 1900, and 20000 paid less 11900
// leaves 8100 change. Change one and the printed rows that depend on it must follow. Neither a
// folio nor a tipoDte is given, which is what makes this an internal ticket numbered by ventaId.
CustomerDocuments::VentaArgs cashSale() {
    return {.ciudad = QStringLiteral("Santiago"),
            .direccion = QStringLiteral("Av. Providencia 1234"),
            .total = 11900,
            .medioPago = MedioPago::Efectivo,
            .cajero = QStringLiteral("Ana"),
            .empresaNombre = QStringLiteral("Orvia Demo SpA"),
            .empresaRut = QStringLiteral("76.543.210-K"),
            .ventaId = 55,
            .montoPagado = 20000,
            .vuelto = 8100};
}

// A card sale with no montoPagado or vuelto, so no row may start with PAGADO. Its folio, type, RUT
// and total also come back in the lookup address that lookupPageFromTheSettings() reads out of the
// QR.
CustomerDocuments::VentaArgs boleta() {
    return {.folio = QStringLiteral("1234"),
            .total = 1000,
            .medioPago = MedioPago::Tarjeta,
            .cajero = QStringLiteral("Ana"),
            .empresaNombre = QStringLiteral("Orvia"),
            .empresaRut = QStringLiteral("76.543.210-K"),
            .tipoDte = TipoDte::Boleta};
}

// The shift is a parameter so that a caller can alter it first, as the row without a closing time
// does. It is taken by value and moved into the arguments, so the caller's own copy is left as it
// was.
CustomerDocuments::CierreZArgs zReport(TurnoModel turno) {
    return {.cajero = QStringLiteral("Ana"),
            .empresaNombre = QStringLiteral("Orvia Demo SpA"),
            .sucursal = QStringLiteral("Casa Matriz"),
            .turno = std::move(turno)};
}

CustomerDocuments::PrecuentaArgs preBill() {
    return {.items = Json::array({Json{{"cantidad", 3}, {"nombre", "Pisco sour"}, {"monto", 9000}}}),
            .total = 9000,
            .totalConPropina = 9900,
            .empresaNombre = QStringLiteral("Orvia Restaurante"),
            .mesaNumero = QStringLiteral("12")};
}

// The balances agree with the payment, 12000 less 5000 being 7000. The customer's name has accents
// on purpose, since the printed line is expected without them.
CustomerDocuments::AbonoArgs payment() {
    return {.medio = QStringLiteral("efectivo"),
            .cajero = QStringLiteral("Ana"),
            .cliente = QStringLiteral("José Núñez"),
            .montoAbonado = 5000,
            .saldoAnterior = 12000,
            .saldoNuevo = 7000,
            .empresaNombre = QStringLiteral("Sucursal Centro")};
}

// A picture of black and white bars, as a logo or a stamp comes out of the pictures.
QImage bars(int w, int h) {
    // A new QImage of a given size holds undefined pixels, so it is filled with white before the
    // bars are drawn.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Each step of 12 pixels is 6 black and then 6 white. At width 220 the last bar starts at 216
    // and the painter clips it to 4 pixels.
    for (int x = 0; x < w; x += 12)
        p.fillRect(x, 0, 6, h, Qt::black);
    return img;
}

} // namespace

// Qt Test calls the private slots as tests and pairs each one with the slot of the same name
// ending in _data. That slot runs once, before the first row is checked, so all the documents of a
// table are composed up front and the test itself only reads bytes. A new table needs both slots,
// with matching names.
class TestCustomerDocuments : public QObject {
    Q_OBJECT
private slots:
    void documents_data();
    void documents();
    void pageShows_data();
    void pageShows();
    void lookupPageFromTheSettings();
    void voucherWithoutLinesIsNothing();
    void terminalVoucherKeepsWordsWhole_data();
    void terminalVoucherKeepsWordsWhole();
};

// Each document as the printed-document tests read it from the printer, built here from its values.
void TestCustomerDocuments::documents_data() {
    // QFETCH in documents() finds these columns by name, and the type given here must be the type
    // fetched there. Each row has to stream its values in this same order.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("expected"); // in this order, others may come between
    QTest::addColumn<QStringList>("absent");   // no line starts with these

    // Covers every amount of a cash sale: 11900 is split into 10000 and 1900, and the change of
    // 8100 follows the cash handed over. The absent list keeps out what belongs to a tax document
    // or a reprint, neither of which cashSale() asks for.
    QTest::newRow("internal cash ticket with change")
        << CustomerDocuments::venta(cashSale(), paper(80)) << 42
        << QStringList{"ORVIA DEMO SPA",
                       "RUT: 76.543.210-K",
                       "Direccion: Av. Providencia 1234",
                       "Santiago",
                       "Fecha emision: 02/01/2026 09:30",
                       "Cajero: Ana",
                       dashes(42),
                       "*** TICKET DE VENTA ***",
                       "TICKET Nro: 55",
                       dashes(42),
                       row("  Monto Neto:", "$ 10.000", 42),
                       row("  I.V.A. (19%):", "$ 1.900", 42),
                       row("TOTAL CONSUMO:", "$ 11.900", 42),
                       dashes(42),
                       row("TOTAL PAGADO:", "$ 11.900", 42),
                       dashes(42),
                       row("MEDIO DE PAGO:", "EFECTIVO", 42),
                       row("PAGADO:", "$ 20.000", 42),
                       row("VUELTO:", "$ 8.100", 42),
                       "Consulte su documento digital aqui:",
                       "GRACIAS POR SU COMPRA"}
        << QStringList{"Timbre Electronico SII", "Folio Nro:", "*** COPIA"};

    // 1000 divided by 1.19 is 840.34, printed as $ 840. The page has no stamp picture and no
    // settings, yet the stamp caption and the default web address are still expected.
    QTest::newRow("boleta on 58 mm") << CustomerDocuments::venta(boleta(), paper(58)) << 32
                                     << QStringList{"*** BOLETA ELECTRONICA ***",
                                                    "Boleta Nro: 1234",
                                                    dashes(32),
                                                    row("  Monto Neto:", "$ 840", 32),
                                                    row("MEDIO DE PAGO:", "TARJETA", 32),
                                                    "Timbre Electronico SII",
                                                    "www.sii.cl",
                                                    "GRACIAS POR SU COMPRA"}
                                     << QStringList{"PAGADO:", "TICKET Nro:"};

    // A reprint differs from the first print by its flag and its own date. The absent line is the
    // page's clock, which must not replace the date passed in.
    CustomerDocuments::VentaArgs copy = cashSale();
    copy.esReimpresion = true;
    copy.fechaCustom = QStringLiteral("01/03/2025 10:11");
    QTest::newRow("copy keeps its own date") << CustomerDocuments::venta(copy, paper(80)) << 42
                                             << QStringList{"Fecha emision: 01/03/2025 10:11", dashes(35),
                                                            "*** COPIA / REIMPRESION ***", dashes(35)}
                                             << QStringList{"Fecha emision: 02/01/2026"};

    // No RUT and no customer are given, so their labels must not appear with nothing behind them.
    // The unit price is worked out from the line amount, 9000 over 3.
    QTest::newRow("pre-bill") << CustomerDocuments::precuenta(preBill(), paper(80)) << 42
                              << QStringList{"ORVIA RESTAURANTE",
                                             dashes(42),
                                             "*** PRE-CUENTA DE MESA ***",
                                             "MESA: 12",
                                             "Fecha: 02/01/2026 09:30",
                                             wideHeader(),
                                             wideItem("3", "Pisco sour", "$ 3.000", "$ 9.000"),
                                             row("TOTAL + PROPINA:", "$ 9.900", 42),
                                             "Documento no valido como boleta fiscal."}
                              << QStringList{"RUT: ", "Cliente: "};

    // The closing time comes from the shift, 05/03/2025 21:30, and not from the page's clock,
    // which is months later. The money figures belong to closedShift() in the fixture, so a change
    // there has to be carried over here.
    QTest::newRow("Z report") << CustomerDocuments::cierreZ(zReport(closedShift()), paper(80)) << 42
                              << QStringList{"ORVIA DEMO SPA",
                                             "Sucursal: Casa Matriz",
                                             "INFORME DE AUDITORIA - CIERRE Z",
                                             "TURNO No: #42",
                                             "Cierre:   05/03/2025 21:30",
                                             row("Ventas en Efectivo:", "$ 120.000", 42),
                                             row("VENTAS CONSUMO (NETO + IVA):", "$ 215.000", 42),
                                             row("CUADRATURA EXACTA:", "$ 0", 42)}
                              << QStringList{"RUT: ", "Notas: "};

    // A shift without a closing time takes the page's clock instead. The absent line makes sure
    // that the fixture's old date has really gone.
    TurnoModel open = closedShift();
    open.fechaCierre.reset();
    QTest::newRow("Z report closed by the page's clock")
        << CustomerDocuments::cierreZ(zReport(open), paper(58)) << 32
        << QStringList{"Cierre:   02/01/2026 09:30"} << QStringList{"Cierre:   05/03/2025"};

    // The payment method goes in as lower case and must come out as EFECTIVO, while the customer's
    // name keeps its case and loses only its accents. No RUT and no detail are given, so neither
    // label may show.
    QTest::newRow("account payment on 58 mm")
        << CustomerDocuments::comprobanteAbono(payment(), paper(58)) << 32
        << QStringList{"SUCURSAL CENTRO",
                       dashes(32),
                       "COMPROBANTE DE ABONO",
                       "FECHA: 02/01/2026 09:30",
                       "CLIENTE / TITULAR:",
                       "Jose Nunez",
                       row("NUEVO SALDO DEUDOR:", "$ 7.000", 32),
                       row("MEDIO DE PAGO:", "EFECTIVO", 32),
                       "GRACIAS POR SU PAGO!"}
        << QStringList{"RUT: ", "DETALLE: "};

    // Both test page rows share these arguments, so any difference between the two documents comes
    // from the printer on the page.
    const CustomerDocuments::PruebaArgs prueba{.empresaNombre = QStringLiteral("Orvia Demo SpA")};
    QTest::newRow("test page, network printer")
        << CustomerDocuments::prueba(prueba, paper(80)) << 42
        << QStringList{"ORVIA DEMO SPA", "Conexion: RED TCP", "IP: 10.0.0.7:9100",
                       "Ancho de Papel: 80mm (42 columnas)", "Configuracion lista para imprimir"}
        << QStringList{"Conexion: USB", "Dispositivo:"};

    // paper() has already filled in an IP and a port, and they stay set. Expecting no IP line
    // therefore shows that the connection type picks what is printed, not whether an address
    // happens to be there.
    DocumentPage usb = paper(80);
    usb.printer.connectionType = QStringLiteral("usb");
    usb.printer.usbDeviceName = QStringLiteral("POS-80C");
    QTest::newRow("test page, USB printer")
        << CustomerDocuments::prueba(prueba, usb) << 42
        << QStringList{"Conexion: USB DIRECTA", "Dispositivo: POS-80C", "Ancho de Papel: 80mm (42 columnas)"}
        << QStringList{"Conexion: RED", "IP: "};

    const CustomerDocuments::VoucherBciArgs bci{.codigoAutorizacion = QStringLiteral("AB12"),
                                                .numeroOperacion = QStringLiteral("556677"),
                                                .tarjetaTipo = QStringLiteral("debito"),
                                                .monto = 15990};
    // The absent texts are compared with the start of a line only, so "TARJETA:" does not clash
    // with the expected row that begins with TIPO TARJETA.
    QTest::newRow("BCI voucher") << CustomerDocuments::voucherBci(bci, paper(80)) << 42
                                 << QStringList{"*** COMPROBANTE DE PAGO POS ***",
                                                "BCI PAGOS",
                                                dashes(42),
                                                row("No. OPERACION:", "556677", 42),
                                                row("COD. AUTORIZACION:", "AB12", 42),
                                                row("TIPO TARJETA:", "DEBITO", 42),
                                                row("MONTO PAGADO:", "$ 15.990", 42),
                                                "TRANSACCION APROBADA"}
                                 << QStringList{"Boleta Folio", "TARJETA:"};

    // The terminal sends its lines with carriage return and line feed. The empty line in the
    // middle must survive as an empty printed line, and the accented É must come out as E.
    QTest::newRow("terminal voucher on 58 mm")
        << CustomerDocuments::voucherBancoEstado(
               QStringLiteral("BANCOESTADO\r\nVENTA DÉBITO\r\n\r\nMONTO: $ 1.000"), paper(58))
        << 32 << QStringList{"BANCOESTADO", "VENTA DEBITO", "", "MONTO: $ 1.000"} << QStringList{};
}

void TestCustomerDocuments::documents() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, width);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    // The reader turns the bytes back into lines, pictures and counted commands, so the checks
    // below look at what would be on the paper rather than at byte positions.
    const EscPosReader::Document doc = EscPosReader::read(bytes);
    QVERIFY2(doc.problems.isEmpty(), qPrintable(doc.problems.join(u'\n')));
    // One reset and one cut for the whole document: a second cut would split the customer's paper,
    // and none would leave it in the printer.
    QCOMPARE(doc.inits, 1);
    QCOMPARE(doc.cuts, 1);
    const QStringList lines = doc.texts();
    VERIFY_IN_ORDER(lines, expected);
    for (const QString& line : lines) {
        // A line over the column count would be broken by the printer itself and push the amounts
        // out of their column, so every line is measured, not just the expected ones.
        QVERIFY2(line.size() <= width, qPrintable(line));
        for (const QString& a : absent)
            QVERIFY2(!line.startsWith(a), qPrintable(line));
    }
}

// What the page carries besides the paper shows on it: the logo, the stamp and the drawer switch.
void TestCustomerDocuments::pageShows_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("logo"); // one column picture, before the issuer's name
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<QSize>("stamp"); // empty: none
    QTest::addColumn<bool>("qr");     // the lookup QR picture
    QTest::addColumn<int>("drawerPulses");

    // One page with a logo serves five documents, so the rows differ only in what each document
    // does with it.
    DocumentPage logo = paper(80);
    logo.logo = bars(220, 88);
    QTest::newRow("logo on the sale")
        << CustomerDocuments::venta(boleta(), logo) << true << "ORVIA" << QSize() << true << 0;
    QTest::newRow("logo on the pre-bill") << CustomerDocuments::precuenta(preBill(), logo) << true
                                          << "ORVIA RESTAURANTE" << QSize() << false << 0;
    QTest::newRow("logo on the Z report") << CustomerDocuments::cierreZ(zReport(closedShift()), logo) << true
                                          << "ORVIA DEMO SPA" << QSize() << false << 0;
    // The test page prints a QR of its own under another caption, so its row expects a QR although
    // nothing is being sold.
    QTest::newRow("logo on the test page")
        << CustomerDocuments::prueba({.empresaNombre = QStringLiteral("Orvia Demo SpA")}, logo) << true
        << "ORVIA DEMO SPA" << QSize() << true << 0;
    // The page does carry the logo here, but an account payment has to leave it out.
    QTest::newRow("no logo on the account payment") << CustomerDocuments::comprobanteAbono(payment(), logo)
                                                    << false << "SUCURSAL CENTRO" << QSize() << false << 0;

    // 296 dots are exactly 37 bytes, so the raster picture needs no padding and can be compared
    // with the stamp's own size in pageShows(). A width that is no multiple of 8 would come back
    // wider.
    DocumentPage stamp = paper(58);
    stamp.timbre = bars(296, 150);
    QTest::newRow("stamp in place of the QR")
        << CustomerDocuments::venta(boleta(), stamp) << false << "ORVIA" << QSize(296, 150) << false << 0;

    // paper() does not touch the drawer switch, so this row also fixes its default as on. The
    // boleta rows above are paid by card and expect no pulse.
    QTest::newRow("cash sale opens the drawer") << CustomerDocuments::venta(cashSale(), paper(80)) << false
                                                << "ORVIA DEMO SPA" << QSize() << true << 1;
    // The same cash sale with the switch off must differ in the pulse alone; the QR is still
    // expected.
    DocumentPage shut = paper(80);
    shut.printer.autoDrawer = false;
    QTest::newRow("drawer switch off")
        << CustomerDocuments::venta(cashSale(), shut) << false << "ORVIA DEMO SPA" << QSize() << true << 0;
}

void TestCustomerDocuments::pageShows() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, logo);
    QFETCH(QString, issuer);
    QFETCH(QSize, stamp);
    QFETCH(bool, qr);
    QFETCH(int, drawerPulses);
    const EscPosReader::Document doc = EscPosReader::read(bytes);
    QVERIFY2(doc.problems.isEmpty(), qPrintable(doc.problems.join(u'\n')));
    // Minus one stands for not found, since 0 is a valid line index.
    int columns = 0, rasters = 0, logoAt = -1, issuerAt = -1;
    QSize raster;
    for (int i = 0; i < doc.lines.size(); ++i) {
        const EscPosReader::Line& l = doc.lines[i];
        // Only the first line equal to the issuer counts, because the logo has to stand above the
        // heading and not above some later repeat of the name.
        if (l.kind == EscPosReader::Line::Kind::Text && l.text == issuer && issuerAt < 0)
            issuerAt = i;
        if (l.kind != EscPosReader::Line::Kind::Image)
            continue;
        const EscPosReader::Picture& p = doc.images[l.image];
        // The way a picture is sent tells what it is: the logo goes as a column picture, the QR
        // and the stamp as raster ones.
        if (p.source == EscPosReader::Picture::Source::Column) {
            ++columns;
            logoAt = i;
        } else {
            ++rasters;
            // Holds the size of the last raster picture. It is compared only when a stamp is
            // expected, and that row expects no QR, so the last one is then the only one.
            raster = p.image.size();
        }
    }
    QCOMPARE(columns, logo ? 1 : 0);
    // Checked before the order: with the issuer missing, issuerAt would still be -1 and the
    // comparison with logoAt would mean nothing.
    QVERIFY(issuerAt >= 0);
    if (logo)
        QVERIFY2(logoAt < issuerAt, qPrintable(doc.toText()));
    // A default QSize counts as empty, so rows without a stamp add nothing. The sum catches a QR
    // printed beside the stamp as well as one that is missing.
    QCOMPARE(rasters, (stamp.isEmpty() ? 0 : 1) + (qr ? 1 : 0));
    if (!stamp.isEmpty()) {
        QCOMPARE(raster, stamp);
        QVERIFY(doc.findLine(QStringLiteral("Timbre Electronico SII"))->bold);
    }
    // Empty even in rows that expect a QR, since the QR is sent as a raster picture and has been
    // counted there.
    QVERIFY(doc.qrCodes.isEmpty());
    // The caption must be there exactly when the QR is, so a caption left standing without its
    // picture fails too. Sales and the test page word it differently, hence the two searches.
    QCOMPARE(doc.indexOf(QStringLiteral("Consulte su documento digital aqui:")) >= 0 ||
                 doc.indexOf(QStringLiteral("Prueba de Codigo QR:")) >= 0,
             qr);
    // With round brackets this is a list of drawerPulses entries, each equal to 2: one pulse gives
    // {2} and none gives an empty list. Curly brackets would make a list of two numbers instead.
    QCOMPARE(doc.drawerPins, QList<int>(drawerPulses, 2));
}

void TestCustomerDocuments::lookupPageFromTheSettings() {
    DocumentPage page = paper(80);
    // Both addresses differ from the defaults, so finding them on the paper proves that they were
    // taken from the page's settings.
    page.settings = {.consultaDteBaseUrl = QStringLiteral("https://consulta.example.cl"),
                     .siiWebUrl = QStringLiteral("www.sii.example")};
    const EscPosReader::Document doc = EscPosReader::read(CustomerDocuments::venta(boleta(), page));
    QVERIFY(doc.texts().contains(QStringLiteral("www.sii.example")));
    // The page has neither logo nor stamp, so the one picture must be the QR, and first() below
    // has something to return.
    QCOMPARE(doc.images.size(), 1);
    // The query is built from boleta(): its folio, type 39 for the boleta, the RUT with its dots
    // and the total as a plain number.
    QCOMPARE_PRINTED_QR(
        doc.images.first().image,
        QStringLiteral(
            "https://consulta.example.cl/consultas?folio=1234&tipo=39&rut=76.543.210-K&monto=1000"));
}

// The input is not empty but holds only line ends, a blank and a tab. The result must have no
// bytes at all, not even a reset or a cut.
void TestCustomerDocuments::voucherWithoutLinesIsNothing() {
    // The printer is then left alone: an empty list is what tells the caller there is nothing to send.
    QVERIFY(CustomerDocuments::voucherBancoEstado(QStringLiteral("\r\n \t\r\n"), paper(80)).isEmpty());
}

// The terminal's own text is wrapped like every printed text: at blanks, amounts whole, a word cut
// only when the line cannot hold it.
void TestCustomerDocuments::terminalVoucherKeepsWordsWhole_data() {
    QTest::addColumn<QString>("voucher");
    QTest::addColumn<int>("mm");
    QTest::addColumn<QStringList>("printed");
    // Terminal text wraps at 40 characters on 80 mm paper, not at 42. The first line is 35 long,
    // and a blank with 16580 would make it 41, so the amount moves down.
    QTest::newRow("80 mm, one line: the amount at the edge")
        << "VENTA DEBITO REDCOMPRA CUOTAS MONTO 16580 TERMINAL 88231 APROBADO" << 80
        << QStringList{"VENTA DEBITO REDCOMPRA CUOTAS MONTO", "16580 TERMINAL 88231 APROBADO"};
    // The shop's line reaches 39 of 40 characters and stays whole; TERMINAL would take it to 48.
    // The terminal's own line breaks are kept, so MONTO does not move up to fill the short line.
    QTest::newRow("80 mm, lines: a word at the edge")
        << "BANCOESTADO\r\nCOMERCIO DEMO LTDA AV PROVIDENCIA 12345 TERMINAL 00417\r\nMONTO 16580" << 80
        << QStringList{"BANCOESTADO", "COMERCIO DEMO LTDA AV PROVIDENCIA 12345", "TERMINAL 00417",
                       "MONTO 16580"};
    // The first line stops at 26, because the next word would bring it to 37 and the limit on this
    // paper is 32.
    QTest::newRow("58 mm, one line: a word at the edge")
        << "Este voucher contiene unos caracteres de mas" << 58
        << QStringList{"Este voucher contiene unos", "caracteres de mas"};
    // The text before the sign is 25 long. The sign alone would still fit at 27, but with its
    // amount the line would be 34, so both move down together.
    QTest::newRow("58 mm: the peso sign stays with its amount")
        << "APROBADO\nTOTAL A PAGAR CON TARJETA $ 16.580" << 58
        << QStringList{"APROBADO", "TOTAL A PAGAR CON TARJETA", "$ 16.580"};
    // The long word has 34 characters and is cut after 32. It starts on a line of its own instead
    // of filling the space left after ID.
    QTest::newRow("58 mm: only a word longer than the line is cut")
        << "ID 0123456789ABCDEF0123456789ABCDEF42\nFIN" << 58
        << QStringList{"ID", "0123456789ABCDEF0123456789ABCDEF", "42", "FIN"};
    // 45 letters are cut at 40, and the 5 left over start a normal line that the following words
    // may join.
    QTest::newRow("80 mm, one line: a word longer than the line")
        << QString(45, u'X') + " MONTO 16580" << 80 << QStringList{QString(40, u'X'), "XXXXX MONTO 16580"};
}

void TestCustomerDocuments::terminalVoucherKeepsWordsWhole() {
    QFETCH(QString, voucher);
    QFETCH(int, mm);
    QFETCH(QStringList, printed);
    const EscPosReader::Document doc =
        EscPosReader::read(CustomerDocuments::voucherBancoEstado(voucher, paper(mm)));
    QVERIFY2(doc.problems.isEmpty(), qPrintable(doc.problems.join(u'\n')));
    // The whole list is compared, so an extra line fails here, unlike in documents(). Empty lines
    // are dropped first and are not part of this check.
    QCOMPARE(doc.nonEmptyTexts(), printed);
}

// Runs without a GUI application, which is enough because pictures are drawn into QImage and no
// window, pixmap or font is used.
QTEST_GUILESS_MAIN(TestCustomerDocuments)
#include "test_customer_documents.moc"
