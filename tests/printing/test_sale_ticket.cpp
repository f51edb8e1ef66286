/*
 * Prints sales through PrinterService and checks the ESC/POS job that reaches the printer side of
 * a DocumentFixture. A test starts from the same cash sale, changes the fields it is about, waits
 * for the print task, and then either decodes the job with EscPosReader or compares its raw bytes.
 * Logos come over HTTP from the fixture's office server or from a local socket that breaks off.
 * Each run of a test builds its own fixture, so kept logos and printer settings do not carry over.
 * The process time zone is shared, and initTestCase has to set it before dates are checked.
 */
#include "document_fixture.h"
#include "wait_for.h"

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <ctime>
#include <sys/resource.h>

using namespace orvia;
using namespace orvia::test;

namespace {

using Sale = PrinterService::VentaArgs;

// A cash sale of 11.900 by Ana at the demo issuer.
Sale base() {
    // Folio, document type, sale number, date and amount handed over stay at their defaults here,
    // and several cases depend on that absence. Giving one of them a value would change the
    // expected lines of tests that never mention it.
    Sale s;
    s.ciudad = QStringLiteral("Santiago");
    s.direccion = QStringLiteral("Av. Providencia 1234");
    s.total = 11900;
    s.medioPago = MedioPago::Efectivo;
    s.cajero = QStringLiteral("Ana");
    s.empresaNombre = QStringLiteral("Orvia Demo SpA");
    s.empresaRut = QStringLiteral("76.543.210-K");
    return s;
}

// The items and logo passed here replace whatever the sale already holds, so a case must hand them
// over as arguments and not set them on the sale. This is a plain function that moves the sale
// into the service and returns its task; the caller has to wait on that task to get the result.
QCoro::Task<bool> print(PrinterService& s, Sale v, QList<CartItemModel> items = {},
                        std::optional<QString> logo = std::nullopt) {
    v.items = std::move(items);
    v.logoUrl = std::move(logo);
    return s.imprimirVenta(std::move(v));
}

// Encodes a w x h picture as PNG, with the left half black and the rest white so that it has ink
// to print. Integer division makes the black half empty at width 1, so the 1-dot-wide pictures are
// entirely white.
QByteArray png(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            img.setPixel(x, y, qRgb(0, 0, 0));
    QByteArray out;
    // The buffer writes straight into out, which therefore holds the whole file once save returns.
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

} // namespace

// QTest keeps column values by meta type, and Sale is used as a column. The macro specialises a
// template, so it has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Sale)

class TestSaleTicket : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs a slot with the one of the same name ending in _data and runs it once for each
    // row. Renaming only one of the two breaks the pair.
    void layout_data();
    void layout();
    // QTest calls this before the other slots wherever it is declared, so the time zone is in
    // place for layout as well, although layout is declared first.
    void initTestCase();
    void drawerPulse_data();
    void drawerPulse();
    void documentDate_data();
    void documentDate();
    void lines_data();
    void lines();
    void logo_data();
    void logo();
    void tallLogoBounded_data();
    void tallLogoBounded();
    void logoDecodedOncePerAddress();
    void logoOfAnyFormatAtItsPrintedSize_data();
    void logoOfAnyFormatAtItsPrintedSize();
    void failedTransportAnswersFalse();
};

// Each row gives a sale, the lines it must print in order, and line beginnings that must not
// appear. Since other lines may come between the expected ones, a line that must be missing has to
// be named in the last column.
void TestSaleTicket::layout_data() {
    QTest::addColumn<Sale>("sale");
    QTest::addColumn<QStringList>("expected"); // in this order, others may come between
    QTest::addColumn<QStringList>("absent");   // no line starts with these
    // Characters per line, the same width that lines_data expects for 80 mm paper.
    const int w = 42;

    // The total includes 19% tax: 11.900 / 1,19 gives 10.000 net and leaves 1.900 tax. The change
    // is 20.000 - 11.900 = 8.100. With no folio and no document type set, the title is that of an
    // internal ticket and the number printed is the sale's own.
    Sale cash = base();
    cash.ventaId = 55;
    cash.montoPagado = 20000;
    cash.vuelto = 8100;
    QTest::newRow("internal cash ticket with change")
        << cash
        << QStringList{"ORVIA DEMO SPA",
                       "RUT: 76.543.210-K",
                       "Direccion: Av. Providencia 1234",
                       "Santiago",
                       "Fecha emision: 05/03/2025 14:07",
                       "Cajero: Ana",
                       dashes(w),
                       "*** TICKET DE VENTA ***",
                       "TICKET Nro: 55",
                       dashes(w),
                       row("  Monto Neto:", "$ 10.000", w),
                       row("  I.V.A. (19%):", "$ 1.900", w),
                       row("TOTAL CONSUMO:", "$ 11.900", w),
                       dashes(w),
                       row("TOTAL PAGADO:", "$ 11.900", w),
                       dashes(w),
                       row("MEDIO DE PAGO:", "EFECTIVO", w),
                       row("PAGADO:", "$ 20.000", w),
                       row("VUELTO:", "$ 8.100", w),
                       "Consulte su documento digital aqui:",
                       "GRACIAS POR SU COMPRA"}
        << QStringList{"Timbre Electronico SII", "PROPINA VOLUNTARIA:",           "Folio Nro:",
                       "DATOS RECEPTOR:",        "*** COMPROBANTE BCI PAGOS ***", "*** COPIA"};

    // A total that does not divide evenly: 1.000 / 1,19 is 840,3, printed as 840, and the tax is
    // 160, so the two lines still add up to the total. There is no sale number, so no ticket
    // number line is expected, and a card sale shows neither amount handed over nor change.
    Sale boleta = base();
    boleta.folio = QStringLiteral("1234");
    boleta.tipoDte = TipoDte::Boleta;
    boleta.medioPago = MedioPago::Tarjeta;
    boleta.total = 1000;
    QTest::newRow("boleta with folio, card") << boleta
                                             << QStringList{"*** BOLETA ELECTRONICA ***",
                                                            "Boleta Nro: 1234",
                                                            row("  Monto Neto:", "$ 840", w),
                                                            row("  I.V.A. (19%):", "$ 160", w),
                                                            row("MEDIO DE PAGO:", "TARJETA", w),
                                                            "Consulte su documento digital aqui:",
                                                            "Timbre Electronico SII",
                                                            "Res. No 80 de 2014 - Verifique en:",
                                                            "www.sii.cl",
                                                            "GRACIAS POR SU COMPRA"}
                                             << QStringList{"PAGADO:", "VUELTO:", "TICKET Nro:"};

    // Folio and sale number are both set, so both number lines are expected, the folio first.
    Sale factura = base();
    factura.folio = QStringLiteral("88");
    factura.tipoDte = TipoDte::Factura;
    factura.medioPago = MedioPago::Transferencia;
    factura.ventaId = 9;
    // The receiver has no "giro", yet its label is still printed with nothing after it. The mail
    // address is given but must stay off the paper. Accented letters come out plain: "Ñandú"
    // prints as "Nandu" and "Ñuñoa" as "Nunoa".
    factura.receptorFactura = Json{{"rut", "77.111.222-3"},
                                   {"razon_social", "Comercial Ñandú Ltda."},
                                   {"direccion", "Calle 1"},
                                   {"comuna", "Ñuñoa"},
                                   {"correo", "compras@nandu.cl"}};
    QTest::newRow("factura with receiver") << factura
                                           << QStringList{"*** FACTURA ELECTRONICA ***",
                                                          "Factura Nro: 88",
                                                          "TICKET Nro: 9",
                                                          dashes(w),
                                                          "DATOS RECEPTOR:",
                                                          "R.U.T.: 77.111.222-3",
                                                          "Razon Social: Comercial Nandu Ltda.",
                                                          "Giro: ",
                                                          "Direccion: Calle 1",
                                                          "Comuna: Nunoa",
                                                          dashes(w),
                                                          row("MEDIO DE PAGO:", "TRANSFERENCIA", w)}
                                           << QStringList{"compras@nandu.cl", "Correo"};

    // Starts as a copy of the invoice above and so keeps folio 88. The empty receiver object must
    // drop the whole receiver block, heading included, and a net equal to the total leaves a tax
    // line of $ 0 that is still printed.
    Sale exenta = factura;
    exenta.tipoDte = TipoDte::FacturaExenta;
    exenta.receptorFactura = Json::object();
    exenta.neto = 5000;
    exenta.total = 5000;
    QTest::newRow("exempt invoice, empty receiver")
        << exenta
        << QStringList{"*** FACTURA EXENTA ***", "Factura Nro: 88", row("  Monto Neto:", "$ 5.000", w),
                       row("  I.V.A. (19%):", "$ 0", w)}
        << QStringList{"DATOS RECEPTOR:"};

    // The stored date takes the place of the current one: 10:00 UTC on 2 January is 07:00 in
    // Santiago, which holds only under the time zone set in initTestCase. The copy banner sits
    // between rules of 35 dashes, shorter than the 42 of the full line.
    Sale reprint = base();
    reprint.tipoDte = TipoDte::BoletaExenta;
    reprint.folio = QStringLiteral("5");
    reprint.medioPago = MedioPago::Credito;
    reprint.esReimpresion = true;
    reprint.fechaCustom = QStringLiteral("2025-01-02T10:00:00.000000Z");
    QTest::newRow("reprint") << reprint
                             << QStringList{"Fecha emision: 02/01/2025 07:00",
                                            dashes(35),
                                            "*** COPIA / REIMPRESION ***",
                                            dashes(35),
                                            "*** BOLETA EXENTA ***",
                                            "Boleta Nro: 5",
                                            row("MEDIO DE PAGO:", "A CUENTA / FIADO", w)}
                             << QStringList{"***      VENTA ANULADA", "Fecha emision: 05/03/2025"};

    // Copied from the reprint, so both flags are set at once. The void banner wins, and its rules
    // are 35 asterisks where the copy banner has dashes.
    Sale voided = reprint;
    voided.esAnulada = true;
    voided.medioPago = MedioPago::Cheque;
    QTest::newRow("voided reprint shows the void banner only")
        << voided
        << QStringList{QString(35, u'*'), "***      VENTA ANULADA          ***", QString(35, u'*'),
                       row("MEDIO DE PAGO:", "CHEQUE", w)}
        << QStringList{"*** COPIA / REIMPRESION ***"};

    // The gateway is written in mixed case here and as "bci" in the next case, and both must bring
    // up the card block. The last four digits are printed behind a fixed mask: "4321" becomes
    // "**** **** **** 4321".
    Sale bci = base();
    bci.medioPago = MedioPago::Tarjeta;
    bci.gateway = QStringLiteral("BCI_Pagos");
    bci.numeroOperacion = QStringLiteral("998877");
    bci.codigoAutorizacion = QStringLiteral("A1B2");
    bci.tarjetaTipo = QStringLiteral("Debito");
    bci.ultimosDigitos = QStringLiteral("4321");
    QTest::newRow("card block for a BCI gateway")
        << bci << QStringList{row("MEDIO DE PAGO:", "TARJETA", w),       dashes(w),
                              "*** COMPROBANTE BCI PAGOS ***",           row("No. OPERACION:", "998877", w),
                              row("COD. AUTORIZACION:", "A1B2", w),      row("TIPO TARJETA:", "Debito", w),
                              row("TARJETA:", "**** **** **** 4321", w), dashes(w)}
        << QStringList{"PAGADO:"};

    // The courtesy payment shows that the block follows the gateway and not the payment method.
    // The operation number is assigned a null string while the other card fields are left alone;
    // either way the line is dropped and only the title remains.
    Sale bciBare = base();
    bciBare.medioPago = MedioPago::Cortesia;
    bciBare.gateway = QStringLiteral("bci");
    bciBare.numeroOperacion = QString();
    QTest::newRow("card block without card data keeps its title")
        << bciBare
        << QStringList{row("MEDIO DE PAGO:", "CORTESIA DE LA CASA", w), "*** COMPROBANTE BCI PAGOS ***"}
        << QStringList{"No. OPERACION:", "COD. AUTORIZACION:", "TIPO TARJETA:", "TARJETA:"};

    // Keeps all the card data of the BCI sale and changes only the gateway, so the missing block
    // can only be due to the gateway.
    Sale getnet = bci;
    getnet.gateway = QStringLiteral("getnet");
    QTest::newRow("other gateways print no card block")
        << getnet << QStringList{row("MEDIO DE PAGO:", "TARJETA", w)}
        << QStringList{"*** COMPROBANTE BCI PAGOS ***", "TARJETA:"};

    // The tip is added after tax: consumption stays at 11.900, the tip adds 1.000 and the total
    // paid is 12.900. Payment code 7 has to come out as "OTRO", and as it is not cash, no amount
    // handed over is printed.
    Sale tip = base();
    tip.medioPago = medioPagoDeCodigo(7);
    tip.propina = 1000;
    QTest::newRow("tip, unknown payment code") << tip
                                               << QStringList{row("TOTAL CONSUMO:", "$ 11.900", w),
                                                              dashes(w),
                                                              row("PROPINA VOLUNTARIA:", "$ 1.000", w),
                                                              "(Propina exenta de IVA)",
                                                              dashes(w),
                                                              row("TOTAL PAGADO:", "$ 12.900", w),
                                                              dashes(w),
                                                              row("MEDIO DE PAGO:", "OTRO", w)}
                                               << QStringList{"PAGADO:"};

    // With no amount handed over recorded, a cash sale counts as paid exactly: 5.000 plus the tip
    // of 500 prints 5.500 both as total and as paid, with no change line.
    Sale cashExact = base();
    cashExact.propina = 500;
    cashExact.total = 5000;
    QTest::newRow("cash without amount handed over")
        << cashExact << QStringList{row("TOTAL PAGADO:", "$ 5.500", w), row("PAGADO:", "$ 5.500", w)}
        << QStringList{"VUELTO:"};
}

// Prints the row's sale without items or logo and checks the decoded document: no decoding
// problems, one cut, the expected lines in order and none of the absent ones.
void TestSaleTicket::layout() {
    QFETCH(Sale, sale);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    DocumentFixture f;
    QVERIFY(orvia::test::waitFor(print(*f.service, sale)));
    const EscPosReader::Document doc = f.read();
    QVERIFY2(doc.problems.isEmpty(), qPrintable(doc.problems.join(u'\n')));
    QCOMPARE(doc.cuts, 1);
    const QStringList lines = doc.texts();
    VERIFY_IN_ORDER(lines, expected);
    // The comparison is with the start of the line, so "TOTAL PAGADO:" does not trip the absent
    // "PAGADO:", nor does "MEDIO DE PAGO: ... TARJETA" trip "TARJETA:".
    for (const QString& a : absent)
        for (const QString& l : lines)
            QVERIFY2(!l.startsWith(a), qPrintable(l));
    // These two lines and the cashier's are found in each row because all the sales derive from
    // base; a row with another issuer or cashier would break the lookups.
    for (const char* bold : {"ORVIA DEMO SPA", "GRACIAS POR SU COMPRA"})
        QVERIFY(doc.findLine(bold)->bold);
    QVERIFY(!doc.findLine(QStringLiteral("Cajero: Ana"))->bold);
}

void TestSaleTicket::initTestCase() {
    // The shop's clock is hours off the server's: Santiago is three hours behind UTC in summer.
    qputenv("TZ", "America/Santiago");
    // Makes the C library read the variable just set; without it, a zone loaded earlier could stay
    // in use.
    tzset();
}

// Moments with a zone are turned into shop time, and text that is not such a moment is printed as
// it stands. In July Santiago is four hours behind UTC, so 23:30 becomes 19:30. With an offset of
// its own, 10:11 at -05:00 is 15:11 UTC and prints as 12:11.
void TestSaleTicket::documentDate_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("printed");
    QTest::newRow("server moment in UTC") << "2025-03-01T10:11:12.000Z"
                                          << "01/03/2025 07:11";
    QTest::newRow("microseconds") << "2025-01-02T10:00:00.000000Z"
                                  << "02/01/2025 07:00";
    QTest::newRow("winter offset") << "2025-07-15T23:30:00Z"
                                   << "15/07/2025 19:30";
    QTest::newRow("moment with its own offset") << "2025-03-01T10:11:12-05:00"
                                                << "01/03/2025 12:11";
    QTest::newRow("already written for people") << "01/03/2025 10:11"
                                                << "01/03/2025 10:11";
    QTest::newRow("no date at all") << "ayer a las 5"
                                    << "ayer a las 5";
}

// Goes through the reprint path, where the sale brings its own date, and compares the whole line,
// so extra text after the time would fail as well.
void TestSaleTicket::documentDate() {
    QFETCH(QString, stored);
    QFETCH(QString, printed);
    DocumentFixture f;
    Sale s = base();
    s.ventaId = 77;
    s.tipoDte = TipoDte::Ticket;
    s.esReimpresion = true;
    s.fechaCustom = stored;
    QVERIFY(orvia::test::waitFor(print(*f.service, s)));
    const EscPosReader::Document doc = f.read();
    QVERIFY2(doc.texts().contains("Fecha emision: " + printed), qPrintable(doc.texts().join(u'\n')));
}

// A pulse needs three things together: a cash payment, the automatic drawer switched on and a
// first printing. The "prosegur_cash" gateway suppresses it even then, while "bci_pagos" does not.
void TestSaleTicket::drawerPulse_data() {
    QTest::addColumn<int>("medio");
    QTest::addColumn<bool>("autoDrawer");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("reprint");
    QTest::addColumn<bool>("pulse");
    QTest::newRow("cash, switch on") << 1 << true << QString() << false << true;
    QTest::newRow("cash through another gateway") << 1 << true << "bci_pagos" << false << true;
    QTest::newRow("cash machine") << 1 << true << "prosegur_cash" << false << false;
    QTest::newRow("cash, switch off") << 1 << false << QString() << false << false;
    QTest::newRow("card") << 2 << true << QString() << false << false;
    QTest::newRow("copy of a cash sale") << 1 << true << QString() << true << false;
}

// Looks at the raw bytes of the job, because the position of the pulse matters as much as its
// presence.
void TestSaleTicket::drawerPulse() {
    QFETCH(int, medio);
    QFETCH(bool, autoDrawer);
    QFETCH(QString, gateway);
    QFETCH(bool, reprint);
    QFETCH(bool, pulse);
    DocumentFixture f(80, autoDrawer);
    Sale s = base();
    s.medioPago = medioPagoDeCodigo(medio);
    s.esReimpresion = reprint;
    // An empty column means that the gateway stays unset on the sale, not that it is set to an
    // empty string.
    if (!gateway.isEmpty())
        s.gateway = gateway;
    QVERIFY(orvia::test::waitFor(print(*f.service, s)));
    const QByteArray job = f.job();
    const QByteArray init = QByteArray::fromHex("1B401C2E1B74001B6100");
    const QByteArray pin2 = QByteArray::fromHex("1B70003232");
    QVERIFY(job.startsWith(init));
    // The pulse must come straight after the ten initial bytes, ahead of any text. The comparison
    // yields a bool that is checked against the row, so rows without a pulse also prove that
    // nothing sits in that place.
    QCOMPARE(job.mid(init.size(), pin2.size()) == pin2, pulse);
    // Counting the two-byte prefix over the whole job catches a second pulse, or one with other
    // parameters further on.
    QCOMPARE(job.count(QByteArray::fromHex("1B70")), pulse ? 1 : 0);
}

// The same cart on both papers. The narrow layout has 32 columns, 18 for quantity and description
// and 14 for the right-aligned total, and drops the unit price. Wrapped text is indented to where
// the description began: three spaces under "12 ", six under "0.500 ".
void TestSaleTicket::lines_data() {
    QTest::addColumn<int>("paper");
    QTest::addColumn<QStringList>("expected");
    const QString dash42 = dashes(42);
    QTest::newRow("80 mm") << 80
                           << QStringList{wideHeader(),
                                          dash42,
                                          wideItem("12", "Bebida Cola 1.5L", "$ 800", "$ 9.600"),
                                          wideItem("1", "Cafe Latte Grande", "$ 2.800", "$ 2.800"),
                                          "    Especial",
                                          "  * Mod: Leche: Soya (+$ 300)",
                                          "  * Mod: Tamano (+$ 500)",
                                          "  * Mod: Sin azucar",
                                          "  * Mod: precio: 300",
                                          "  * Mod: Solo texto",
                                          "  + Extra palta",
                                          "  + Vainilla",
                                          "  + Doble 2",
                                          "  + Grande",
                                          "  Obs: sin hielo, por favor",
                                          "0.500 Queso mantecoso     $ 9.000  $ 4.500",
                                          dash42};
    QTest::newRow("58 mm")
        << 58
        << QStringList{"CANT DESCRIPCION           TOTAL",
                       dashes(32),
                       QStringLiteral("12 Bebida Cola    ") + QStringLiteral("$ 9.600").rightJustified(14),
                       "   1.5L",
                       QStringLiteral("1  Cafe Latte     ") + QStringLiteral("$ 2.800").rightJustified(14),
                       "   Grande Especial",
                       "  * Mod: Leche: Soya (+$ 300)",
                       QStringLiteral("0.500 Queso       ") + QStringLiteral("$ 4.500").rightJustified(14),
                       "      mantecoso",
                       dashes(32)};
}

// Builds one cart that covers wholesale price, customised name, modifiers, extras, a remark and a
// fractional quantity, then compares the printed item block with the row for the paper.
void TestSaleTicket::lines() {
    QFETCH(int, paper);
    QFETCH(QStringList, expected);
    DocumentFixture f(paper);

    // Wholesale price from 10 units: the unit price printed is the one the line total uses.
    ProductoModel bebida(1, QStringLiteral("Bebida Cola 1.5L"), 1000);
    // The cart below gives 1000 as price, but 12 units reach the limit of 10, so 800 is printed as
    // unit price and 12 x 800 = 9.600 as line total.
    bebida.precioMayoreo = 800;
    bebida.cantidadMayoreo = 10;
    ProductoModel cafe(2, QStringLiteral("Café"), 2000);
    // The custom name replaces the product's "Café" on paper. At 26 characters it is also long
    // enough to wrap in both layouts.
    CartItemModel::Opciones o;
    o.nombrePersonalizado = QStringLiteral("Café Latte Grande Especial");
    // Modifiers come in uneven shapes. A price counts as text "300" or as number 500, while "x"
    // prints no price. An object with only a price falls back to "precio: 300", a bare string
    // prints as it is, and the empty string has no line in the expected list.
    o.cambios = Json::array({Json{{"nombre", "Leche"}, {"cambio", "Soya"}, {"precio", "300"}},
                             Json{{"nombre", "Tamaño"}, {"precio", 500}},
                             Json{{"cambio", "Sin azúcar"}, {"precio", "x"}}, Json{{"precio", 300}},
                             "Solo texto", ""});
    // An extra is named by "nombre" or "titulo"; an object with neither prints its values joined,
    // here "Doble 2".
    o.adicionales = Json::array({Json{{"nombre", "Extra palta"}}, Json{{"titulo", "Vainilla"}},
                                 Json{{"tipo", "Doble"}, {"n", 2}}, "Grande"});
    o.indicaciones = QStringLiteral("sin hielo, por favor");
    ProductoModel queso(3, QStringLiteral("Queso mantecoso"), 9000);
    // The line totals are 9.600, 2.800 and 4.500 (half a unit at 9.000), which add up to the
    // 16.900 set as the sale's total below. The 2.800 of the coffee is its 2.000 plus modifiers of
    // 300 and 500.
    const QList<CartItemModel> items{CartItemModel("a", bebida, 12, 1000),
                                     CartItemModel("b", cafe, 1, 2800, o),
                                     CartItemModel("c", queso, 0.5, 9000)};
    Sale s = base();
    s.total = 16900;
    QVERIFY(orvia::test::waitFor(print(*f.service, s, items)));
    const EscPosReader::Document doc = f.read();
    VERIFY_IN_ORDER(doc.texts(), expected);
    QVERIFY(doc.findLine(expected.first())->bold);
    QVERIFY(!doc.findLine(QStringLiteral("  * Mod: Leche: Soya (+$ 300)"))->bold);
}

// The 100 x 40 logo is scaled to a width that depends on the paper: 220 dots at 80 mm gives a
// height of 88, and 160 dots at 58 mm gives 64. Without a usable logo the ticket must still print.
void TestSaleTicket::logo_data() {
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("expectedWidth"); // 0: no picture
    QTest::addColumn<bool>("cutShort");     // the connection closes halfway through the picture
    QTest::newRow("80 mm, small logo enlarged") << 80 << 200 << 220 << false;
    QTest::newRow("58 mm") << 58 << 200 << 160 << false;
    QTest::newRow("missing logo leaves no trace") << 80 << 404 << 0 << false;
    QTest::newRow("logo cut short leaves no trace") << 80 << 200 << 0 << true;
}

// Serves the logo either from the office server, with the row's status, or from a socket server
// that breaks off halfway, and checks size, count and position of the printed picture.
void TestSaleTicket::logo() {
    QFETCH(int, paper);
    QFETCH(int, status);
    QFETCH(int, expectedWidth);
    QFETCH(bool, cutShort);
    DocumentFixture f(paper);
    f.office.on("GET", "/img/logos/logo.png", Reply::text(png(100, 40), status, "image/png"));
    // A JPEG decoder paints a truncated picture grey instead of refusing it, so only the transfer
    // itself can tell that the logo is incomplete.
    QTcpServer halfway;
    QVERIFY(halfway.listen(QHostAddress::LocalHost));
    // The server runs in this same thread, so it answers only while waitFor is processing events.
    // Sockets returned by nextPendingConnection are children of the server and go away with it at
    // the end of the test.
    connect(&halfway, &QTcpServer::newConnection, this, [&halfway] {
        while (QTcpSocket* socket = halfway.nextPendingConnection())
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                QBuffer out;
                out.open(QIODevice::WriteOnly);
                QImage picture(100, 40, QImage::Format_RGB32);
                // An uneven pattern compresses poorly, so half of the file reaches into picture
                // data and does not end among the headers.
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        picture.setPixel(x, y,
                                         qRgb((x * 37 + y * 91) % 256, (x * y) % 256, (x ^ y) * 5 % 256));
                picture.save(&out, "JPEG");
                const QByteArray jpeg = out.data();
                // The header announces the full length but only half the bytes follow, which lets
                // the client notice that the transfer is incomplete.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                              QByteArray::number(jpeg.size()) + "\r\n\r\n" + jpeg.left(jpeg.size() / 2));
                socket->flush();
                // Closes only after the pending bytes have been written, so the client does
                // receive the first half.
                socket->disconnectFromHost();
            });
    });
    const QString logoUrl = cutShort
                                ? QStringLiteral("http://127.0.0.1:%1/logo.jpg").arg(halfway.serverPort())
                                : f.office.baseUrl() + "/img/logos/logo.png";
    Sale s = base();
    s.medioPago = MedioPago::Tarjeta;
    QVERIFY(orvia::test::waitFor(print(*f.service, s, {}, logoUrl)));
    const EscPosReader::Document doc = f.read();
    // Only pictures sent as column bitmaps count as the logo; one from another source in the same
    // document is ignored.
    int columnPictures = 0;
    for (const auto& p : doc.images)
        if (p.source == EscPosReader::Picture::Source::Column) {
            ++columnPictures;
            QCOMPARE(p.image.width(), expectedWidth);
            // Column bitmaps go in bands of 24 dots, so the height is rounded up to a band.
            const int height = 40 * expectedWidth / 100;
            QVERIFY2(p.image.height() >= height && p.image.height() < height + 24,
                     qPrintable(QString::number(p.image.height())));
        }
    // Checked after the loop because the loop body does not run when no picture was printed, and a
    // missing logo would then pass unnoticed.
    QCOMPARE(columnPictures, expectedWidth ? 1 : 0);
    // The logo comes before the header.
    if (expectedWidth) {
        // Keeps the first image line and compares it with the header line. Both start at -1, so a
        // missing header makes the check fail instead of passing by chance.
        int logoAt = -1, headerAt = -1;
        for (int i = 0; i < doc.lines.size(); ++i) {
            if (doc.lines[i].kind == EscPosReader::Line::Kind::Image && logoAt < 0)
                logoAt = i;
            if (doc.lines[i].text == "ORVIA DEMO SPA")
                headerAt = i;
        }
        QVERIFY(logoAt >= 0 && logoAt < headerAt);
    }
}

// The logo has to fit both the paper's logo width and a height of 320 dots. At 220 wide, the 100 x
// 400 picture would be 880 high, so it shrinks to 80 x 320. The 1 x 2000 picture would end up 0,16
// dots wide and is kept at 1. The 1 x 20000 one is refused outright.
void TestSaleTicket::tallLogoBounded_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("printed"); // empty: no logo
    QTest::newRow("1 x 20000 refused") << QSize(1, 20000) << QSize();
    QTest::newRow("1 x 2000 fitted to the height") << QSize(1, 2000) << QSize(1, 320);
    QTest::newRow("portrait logo fitted to the height") << QSize(100, 400) << QSize(80, 320);
    QTest::newRow("square logo at the paper's logo width") << QSize(300, 300) << QSize(220, 220);
}

// Measures peak memory around the print as well as the result, since a tiny file can describe a
// picture that becomes huge when scaled. Scaled to 220 wide, 1 x 20000 would be 220 x 4.400.000,
// close to 4 GB at four bytes a pixel.
void TestSaleTicket::tallLogoBounded() {
    QFETCH(QSize, picture);
    QFETCH(QSize, printed);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    DocumentFixture f;
    const QByteArray bytes = png(picture.width(), picture.height());
    // Makes sure that the file itself is small, so any large growth must come from decoding or
    // scaling.
    QVERIFY(bytes.size() < 64 * 1024);
    f.office.on("GET", "/img/logos/tall.png", Reply::text(bytes, 200, "image/png"));
    Sale s = base();
    s.medioPago = MedioPago::Tarjeta;
    // Has to exist before the print starts, as the refusal is logged while printing.
    LogCapture log;
    QVERIFY(orvia::test::waitFor(print(*f.service, s, {}, f.office.baseUrl() + "/img/logos/tall.png")));
    const QByteArray job = f.job();
    QVERIFY2(job.size() < 64 * 1024, qPrintable(QString::number(job.size())));
    const EscPosReader::Document doc = EscPosReader::read(job);
    QVERIFY(doc.problems.isEmpty());
    QCOMPARE(doc.images.size(), printed.isEmpty() ? 0 : 1);
    if (printed.isEmpty()) {
        // The refusal must name the picture's real dimensions, and the ticket is still printed
        // without it, as the header check further down shows.
        QVERIFY(
            log.contains(QStringLiteral("No se pudo cargar o decodificar imagen del logo: imagen demasiado "
                                        "grande (%1x%2)")
                             .arg(picture.width())
                             .arg(picture.height())));
    } else {
        // Column bitmaps go in bands of 24 dots, so the height is rounded up to a band.
        const QImage& logo = doc.images.first().image;
        QCOMPARE(logo.width(), printed.width());
        QVERIFY2(logo.height() >= printed.height() && logo.height() < printed.height() + 24,
                 qPrintable(QString::number(logo.height())));
    }
    QVERIFY(doc.texts().contains(QStringLiteral("ORVIA DEMO SPA")));
    rusage after{};
    // The value is a high-water mark for the process, so the difference is the growth above the
    // peak reached before this row, not the memory in use now.
    getrusage(RUSAGE_SELF, &after);
    // Peak memory in kilobytes: the picture scaled to the paper's width unbounded takes gigabytes.
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 256 * 1024,
             qPrintable(QString::number(after.ru_maxrss - before.ru_maxrss)));
}

// The logo is fetched and decoded once for its address: the next documents print the one kept, until
// the address (or the paper) changes.
void TestSaleTicket::logoDecodedOncePerAddress() {
    DocumentFixture f;
    f.office.on("GET", "/img/logos/a.png", Reply::text(png(100, 40), 200, "image/png"));
    f.office.on("GET", "/img/logos/b.png", Reply::text(png(50, 50), 200, "image/png"));
    Sale s = base();
    s.medioPago = MedioPago::Tarjeta;
    // Prints one ticket and returns the size of its logo, or an empty size on failure, which then
    // fails the caller's comparison. QVERIFY cannot be used inside, because it leaves with a bare
    // return and this lambda returns a value.
    const auto printedLogo = [&](const QString& name) {
        // Taken before printing, so that the wait is for one more job than before and lastJob is
        // not the previous ticket.
        const qsizetype before = f.printer.jobs().size();
        if (!orvia::test::waitFor(print(*f.service, s, {}, f.office.baseUrl() + "/img/logos/" + name)) ||
            !f.printer.waitForJobs(int(before) + 1))
            return QSize();
        const EscPosReader::Document doc = EscPosReader::read(f.printer.lastJob());
        return doc.images.isEmpty() ? QSize() : doc.images.first().image.size();
    };
    // Column bitmaps go in bands of 24 dots: 88 dots print as 96.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(printedLogo(QStringLiteral("a.png")), QSize(220, 96));
    QCOMPARE(f.office.countTo(QStringLiteral("/img/logos/a.png")), 1);
    // The 50 x 50 logo becomes 220 x 220, and ten bands of 24 dots give 240.
    QCOMPARE(printedLogo(QStringLiteral("b.png")), QSize(220, 240));
    QCOMPARE(printedLogo(QStringLiteral("a.png")), QSize(220, 96));
    QCOMPARE(f.office.countTo(QStringLiteral("/img/logos/b.png")), 1);
    // Going back to the first address fetches it again, because only the latest logo is kept, not
    // one for each address.
    QCOMPARE(f.office.countTo(QStringLiteral("/img/logos/a.png")), 2);

    // A narrower paper takes the logo at its own width.
    PrinterConfig narrow = f.service->config();
    narrow.paperWidth = 58;
    orvia::test::waitFor(f.service->saveSettings(narrow));
    QCOMPARE(printedLogo(QStringLiteral("a.png")).width(), 160);
    // The address is the same as in the last print, so this third request is due to the paper
    // alone.
    QCOMPARE(f.office.countTo(QStringLiteral("/img/logos/a.png")), 3);
}

// The same 100 x 40 picture in several formats must print alike: 88 dots high, rounded up to four
// bands, 96.
void TestSaleTicket::logoOfAnyFormatAtItsPrintedSize_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("printed"); // empty: no logo
    for (const char* format : {"PNG", "JPEG", "BMP", "PPM", "XPM"}) {
        QImage picture(100, 40, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&b, format));
        QTest::newRow(format) << out << QSize(220, 96);
    }
    // A picture whose header announces 48 x 32 and whose frame is 48 x 9984 prints at the logo's size
    // all the same (147 dots, in bands of 24).
    QTest::newRow("GIF larger than it says")
        << QByteArray::fromBase64(
               "R0lGODlhMAAAJzANSSxEUgAAxRcgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
               "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAVA==")
        << QSize(220, 168);
}

// The address has no file extension and the content type is a generic one, so neither tells the
// format; it has to be recognised from the bytes.
void TestSaleTicket::logoOfAnyFormatAtItsPrintedSize() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, printed);
    DocumentFixture f;
    f.office.on("GET", "/img/logos/logo", Reply::text(bytes, 200, "application/octet-stream"));
    Sale s = base();
    s.medioPago = MedioPago::Tarjeta;
    QVERIFY(orvia::test::waitFor(print(*f.service, s, {}, f.office.baseUrl() + "/img/logos/logo")));
    const EscPosReader::Document doc = f.read();
    QVERIFY(doc.problems.isEmpty());
    QCOMPARE(doc.images.isEmpty() ? QSize() : doc.images.first().image.size(), printed);
    QVERIFY(doc.texts().contains(QStringLiteral("ORVIA DEMO SPA")));
}

// Printing must answer false, and not hang or throw, both when the connection is refused and when
// the printer is switched off in the settings.
void TestSaleTicket::failedTransportAnswersFalse() {
    DocumentFixture f;
    TcpPrinterFake refusing(TcpPrinterFake::Mode::Refuse);
    PrinterConfig elsewhere = f.service->config();
    // Only the port changes, to the one where the refusing fake was started, so the failure comes
    // from the connection and not from the settings.
    elsewhere.port = refusing.start();
    QVERIFY(orvia::test::waitFor(f.service->saveSettings(elsewhere)));
    LogCapture log;
    QVERIFY(!orvia::test::waitFor(print(*f.service, base())));
    // Read again after the first save, so these settings still point at the refusing port. The
    // answer false alone would not tell the two failures apart, which is why the log message is
    // checked at the end.
    PrinterConfig off = f.service->config();
    off.enabled = false;
    QVERIFY(orvia::test::waitFor(f.service->saveSettings(off)));
    QVERIFY(!orvia::test::waitFor(print(*f.service, base())));
    QVERIFY(log.contains(QStringLiteral("Impresora deshabilitada en la configuración")));
}

// Runs with a core application only, so no display is needed; QImage works without one. The moc
// include after it is required because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestSaleTicket)
#include "test_sale_ticket.moc"
