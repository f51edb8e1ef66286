/*
 * Prints customer documents through the service of a DocumentFixture, reads back what its printer
 * received and compares the lines with the text a customer would hold. A _data slot supplies rows
 * of input with the lines expected in order and, for several documents, prefixes that must not
 * start a line. The slot of the same name builds a fixture for the row, waits for the print task
 * and checks the result. Only the voucher line splitter is called directly, without printing.
 * Layouts follow the paper: 42 columns on 80 mm and 32 on 58 mm. Bold, cuts and pictures are
 * checked apart from the text.
 */
#include "document_fixture.h"
#include "support/qr_decoder.h"
#include "wait_for.h"

using namespace orvia;
using namespace orvia::test;

// Qt Test keeps row values in QVariants, so a type used with addColumn and QFETCH must be known to
// the meta-type system. The macro specializes a Qt template and therefore has to stay outside any
// namespace.
Q_DECLARE_METATYPE(orvia::Json)
Q_DECLARE_METATYPE(orvia::TurnoModel)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestReceiptDocuments : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the slot of the same name plus _data and runs it once per row.
    // Renaming only one of the two leaves the test without rows, and QFETCH then finds no data.
    void preBill_data();
    void preBill();
    void zReport_data();
    void zReport();
    void accountReceipt_data();
    void accountReceipt();
    void testPage_data();
    void testPage();
    void voucherLines_data();
    void voucherLines();
    void terminalVoucher();
    void bciVoucher_data();
    void bciVoucher();
};

// The column "expected" lists lines that must turn up in this order, and a row may name just the
// ones it is about. The column "absent" holds prefixes, so "Cliente: " rules out that line
// whatever name would follow it.
void TestReceiptDocuments::preBill_data() {
    QTest::addColumn<Json>("items");
    QTest::addColumn<std::optional<QString>>("cliente");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    const QString d42 = dashes(42);
    // An item's monto is the amount of the whole line, and the unit price is worked out from it:
    // 9000 / 3 prints as $ 3.000 and "14800" / "2" as $ 7.400, so numbers sent as strings count
    // too. The third item has quantity 0 and no name: it must print a unit price of $ 0 rather
    // than divide by zero, under the default name "Plato". The total of 23800 splits into 20.000
    // net and 3.800 tax, since 20000 * 1.19 = 23800. Accents are folded to plain letters, as in
    // "Perez" and "Item".
    QTest::newRow("lines, amounts and tip")
        << Json::array(
               {Json{{"cantidad", 3}, {"nombre", "Pisco sour"}, {"monto", 9000}},
                Json{{"cantidad", "2"},
                     {"nombre", "Ítem Comanda"},
                     {"monto", "14800"},
                     {"cambios",
                      Json::array({Json{{"nombre", "Punto"}, {"cambio", "A punto"}, {"precio", 0}}})},
                     {"adicionales", Json::array({Json{{"nombre", "Papas"}}, Json{{"titulo", "Palta"}}})},
                     {"indicaciones", "sin sal"}},
                Json{{"cantidad", 0}, {"monto", 0}}})
        << std::optional<QString>(QStringLiteral("Familia Pérez"))
        << QStringList{"ORVIA RESTAURANTE",
                       "RUT: 76.543.210-K",
                       "Direccion: Av. Italia 99",
                       "Providencia",
                       d42,
                       "*** PRE-CUENTA DE MESA ***",
                       "MESA: 12",
                       "Cliente: Familia Perez",
                       "Fecha: 05/03/2025 14:07",
                       d42,
                       wideHeader(),
                       d42,
                       wideItem("3", "Pisco sour", "$ 3.000", "$ 9.000"),
                       wideItem("2", "Item Comanda", "$ 7.400", "$ 14.800"),
                       "  * Mod: Punto: A punto",
                       "  + Papas",
                       "  + Palta",
                       "  Obs: sin sal",
                       wideItem("0", "Plato", "$ 0", "$ 0"),
                       d42,
                       row("  Monto Neto:", "$ 20.000", 42),
                       row("  I.V.A. (19%):", "$ 3.800", 42),
                       row("TOTAL CONSUMO:", "$ 23.800", 42),
                       d42,
                       row("PROPINA SUGERIDA (10%):", "$ 2.380", 42),
                       "(Propina exenta de IVA)",
                       d42,
                       row("TOTAL + PROPINA:", "$ 26.180", 42),
                       "La propina del 10% es voluntaria.",
                       "Documento no valido como boleta fiscal."}
        << QStringList{};
    // Modifiers may arrive as something other than a list of objects. An empty object for cambios
    // still prints a bare "Mod: " line with its trailing blank. An object for adicionales prints
    // its keys joined by commas in the order written, Crema before Canela, so key order must
    // survive. A plain string stands for a single extra, and a number in indicaciones is printed
    // as text. The item without cantidad and monto counts as one unit at $ 0.
    QTest::newRow("no lines, shapes of single values")
        << Json::array({Json{{"cantidad", 1},
                             {"nombre", "Café"},
                             {"monto", 23800},
                             {"cambios", Json::object()},
                             {"adicionales", Json{{"Crema", 1}, {"Canela", 1}}},
                             {"indicaciones", 5}},
                        Json{{"nombre", "Agua"}, {"cambios", Json::array()}, {"adicionales", "Hielo"}}})
        << std::optional<QString>() << QStringList{wideItem("1", "Cafe", "$ 23.800", "$ 23.800"),
                                                   "  * Mod: ",
                                                   "  + Crema, Canela",
                                                   "  Obs: 5",
                                                   wideItem("1", "Agua", "$ 0", "$ 0"),
                                                   "  + Hielo"}
        << QStringList{"Cliente: "};
}

// The rows differ only in items and customer. The amounts below are the same for both and agree
// with both item lists: 9000 + 14800 and 23800 + 0.
void TestReceiptDocuments::preBill() {
    QFETCH(Json, items);
    QFETCH(std::optional<QString>, cliente);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    DocumentFixture f;
    // The print task yields a bool that waitFor hands back, so this line checks both that the call
    // finished and that it reported success. Net amount and tax are not among the arguments: the
    // document derives them from total, while the tip and the total with tip are passed in ready
    // made.
    QVERIFY(orvia::test::waitFor(
        f.service->imprimirPrecuenta({.ciudad = QStringLiteral("Providencia"),
                                      .direccion = QStringLiteral("Av. Italia 99"),
                                      .items = items,
                                      .cliente = cliente,
                                      .propinaSugerida = 2380,
                                      .total = 23800,
                                      .totalConPropina = 26180,
                                      .empresaNombre = QStringLiteral("Orvia Restaurante"),
                                      .mesaNumero = QStringLiteral("12"),
                                      .empresaRut = QStringLiteral("76.543.210-K")})));
    const EscPosReader::Document doc = f.read();
    // The reader collects what it could not make sense of in problems. They are checked before the
    // text, because a misread command could otherwise show up as a confusing difference in the
    // lines.
    QVERIFY2(doc.problems.isEmpty(), qPrintable(doc.problems.join(u'\n')));
    QCOMPARE(doc.cuts, 1);
    const QStringList lines = doc.texts();
    VERIFY_IN_ORDER(lines, expected);
    // The comparison is by prefix and over the whole document, so an unwanted line is found
    // wherever it stands and whatever value it carries.
    for (const QString& a : absent)
        for (const QString& l : lines)
            QVERIFY2(!l.startsWith(a), qPrintable(l));
    QVERIFY(doc.findLine(QStringLiteral("*** PRE-CUENTA DE MESA ***"))->bold);
}

// The rows start from closedShift(), whose figures can be read off the "exact" row, and change
// just the fields they are about. The column "balance" repeats the closing line of the report so
// that the test can look it up by its full text and check that it is bold.
void TestReceiptDocuments::zReport_data() {
    QTest::addColumn<TurnoModel>("turno");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("balance");
    const int w = 42;
    const QString d = dashes(w);

    // The figures hang together. Expected cash is 50.000 opening + 120.000 cash sales - 10.000
    // withdrawn + 5.000 paid in = 165.000; the cash tips are not part of it. Sales of 120.000 +
    // 80.000 + 15.000 give 215.000, which splits into 180.672 net and 34.328 tax, and 5.000 of
    // tips bring the amount collected to 220.000. The lines for cheques, courtesies, other means
    // and notes are left out when the shift has nothing for them.
    TurnoModel exact = closedShift();
    QTest::newRow("exact") << exact
                           << QStringList{"ORVIA DEMO SPA",
                                          "RUT: 76.543.210-K",
                                          "Sucursal: Casa Matriz",
                                          d,
                                          "INFORME DE AUDITORIA - CIERRE Z",
                                          "TURNO No: #42",
                                          "Cajero: Ana",
                                          "Apertura: 05/03/2025 09:00",
                                          "Cierre:   05/03/2025 21:30",
                                          d,
                                          "DESGLOSE DE INGRESOS POR MEDIO:",
                                          row("Fondo Inicial Apertura:", "$ 50.000", w),
                                          row("Ventas en Efectivo:", "$ 120.000", w),
                                          row("Ventas Tarjetas / Debito:", "$ 80.000", w),
                                          row("Ventas Transferencias:", "$ 15.000", w),
                                          d,
                                          "DESGLOSE FISCAL (IVA INDEPENDIENTE):",
                                          row("  Subtotal Neto:", "$ 180.672", w),
                                          row("  I.V.A. (19%):", "$ 34.328", w),
                                          d,
                                          "DESGLOSE DE PROPINAS DEL TURNO:",
                                          row("  Propinas Efectivo:", "$ 3.000", w),
                                          row("  Propinas Tarjeta/POS:", "$ 2.000", w),
                                          row("  Propinas Transferencia:", "$ 0", w),
                                          row("TOTAL PROPINAS:", "$ 5.000", w),
                                          d,
                                          row("VENTAS CONSUMO (NETO + IVA):", "$ 215.000", w),
                                          row("TOTAL RECAUDADO (CON PROP):", "$ 220.000", w),
                                          d,
                                          "MOVIMIENTOS DE CAJA CHICA:",
                                          row("Retiros / Egresos:", "- $ 10.000", w),
                                          row("Ingresos / Sencillo:", "+ $ 5.000", w),
                                          d,
                                          row("EFECTIVO ESPERADO:", "$ 165.000", w),
                                          row("EFECTIVO DECLARADO:", "$ 165.000", w),
                                          d,
                                          row("CUADRATURA EXACTA:", "$ 0", w)}
                           << QStringList{"Ventas con Cheque", "Cortesias (", "Otros Medios:", "Notas: "}
                           << row("CUADRATURA EXACTA:", "$ 0", w);

    TurnoModel surplus = closedShift();
    // A difference stored in the shift wins over one worked out from the cash: declared and
    // expected cash are still both 165.000 here, yet the report must say SOBRANTE with $ 1.500.
    surplus.diferencia = 1500;
    // The count alone brings up the cheque line, here with an amount of $ 0.
    surplus.cantidadCheques = 2;
    surplus.totalVentasCortesia = 4000;
    surplus.cantidadCortesias = 1;
    surplus.totalVentasOtros = 700;
    // When totalConsumo is set it is printed as it stands, instead of the 215.000 that the
    // unchanged shift shows.
    surplus.totalConsumo = 214000;
    // Notes made of blanks are not treated as missing: the line is printed with the three blanks
    // after "Notas: ", which gives four in a row.
    surplus.notasCierre = QStringLiteral("   ");
    QTest::newRow("surplus, cheques and courtesies")
        << surplus
        << QStringList{row("Ventas Transferencias:", "$ 15.000", w),
                       row("Ventas con Cheque (2):", "$ 0", w),
                       row("Cortesias (1):", "$ 4.000 (GRATIS)", w),
                       row("Otros Medios:", "$ 700", w),
                       row("VENTAS CONSUMO (NETO + IVA):", "$ 214.000", w),
                       row("SOBRANTE:", "$ 1.500", w),
                       d,
                       "Notas:    "}
        << QStringList{"CUADRATURA EXACTA"} << row("SOBRANTE:", "$ 1.500", w);

    // A negative difference prints as FALTANTE with the minus in front of the currency sign, "-$
    // 2.000". The difference is stored here, so the verdict does not depend on the expected cash
    // that is removed below.
    TurnoModel shortfall = closedShift();
    shortfall.diferencia = -2000;
    // Without a closing date the report falls back on the moment of printing. 14:07 is the same
    // time that the other documents of these tests carry as their own date.
    shortfall.fechaCierre.reset();
    shortfall.montoCierreSistema.reset();
    // Without totalConsumo, consumption is total sales less tips. 3000 - 5000 of tips gives -2000,
    // which must be printed as a negative amount and not cut off at zero.
    shortfall.totalVentas = 3000;
    shortfall.notasCierre = QStringLiteral("Faltó sencillo");
    QTest::newRow("shortfall, open dates and absent expected cash")
        << shortfall
        << QStringList{"Cierre:   05/03/2025 14:07", row("VENTAS CONSUMO (NETO + IVA):", "-$ 2.000", w),
                       row("EFECTIVO ESPERADO:", "SIN DATO", w), row("FALTANTE:", "-$ 2.000", w),
                       "Notas: Falto sencillo"}
        << QStringList{"SOBRANTE"} << row("FALTANTE:", "-$ 2.000", w);

    // With neither a stored difference nor expected cash there is nothing to compare. The report
    // must then say SIN DATO in both places, because a zero would read as an exact balance; the
    // absent list rules out all three verdicts.
    TurnoModel unknown = closedShift();
    unknown.montoCierreSistema.reset();
    QTest::newRow("no difference and no expected cash")
        << unknown
        << QStringList{row("EFECTIVO ESPERADO:", "SIN DATO", w), d, row("DIFERENCIA:", "SIN DATO", w)}
        << QStringList{"CUADRATURA EXACTA", "SOBRANTE", "FALTANTE"} << row("DIFERENCIA:", "SIN DATO", w);

    TurnoModel countedShort = closedShift();
    // No difference is stored, so it is worked out as declared less expected cash: 160000 - 165000
    // = -5000, a shortfall. The same path gives 165000 - 165000 = 0 in the "exact" row.
    countedShort.montoCierreDeclarado = 160000;
    QTest::newRow("no difference, counted short")
        << countedShort
        << QStringList{row("EFECTIVO DECLARADO:", "$ 160.000", w), d, row("FALTANTE:", "-$ 5.000", w)}
        << QStringList{"CUADRATURA EXACTA"} << row("FALTANTE:", "-$ 5.000", w);
}

// Prints one shift closing on the fixture's default paper. Cashier, company and branch are fixed
// here, so the rows only need to describe the shift.
void TestReceiptDocuments::zReport() {
    QFETCH(TurnoModel, turno);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    QFETCH(QString, balance);
    DocumentFixture f;
    QVERIFY(
        orvia::test::waitFor(f.service->imprimirCierreZ({.cajero = QStringLiteral("Ana"),
                                                         .empresaNombre = QStringLiteral("Orvia Demo SpA"),
                                                         .sucursal = QStringLiteral("Casa Matriz"),
                                                         .empresaRut = QStringLiteral("76.543.210-K"),
                                                         .turno = turno})));
    const EscPosReader::Document doc = f.read();
    QCOMPARE(doc.cuts, 1);
    const QStringList lines = doc.texts();
    VERIFY_IN_ORDER(lines, expected);
    for (const QString& a : absent)
        for (const QString& l : lines)
            QVERIFY2(!l.startsWith(a), qPrintable(l));
    // The lookup is by the complete line, padding included, so label, amount and column width must
    // all agree before the bold flag is looked at.
    const auto* balanceLine = doc.findLine(balance);
    QVERIFY(balanceLine && balanceLine->bold);
    QVERIFY(doc.findLine(QStringLiteral("INFORME DE AUDITORIA - CIERRE Z"))->bold);
}

// The rows cover both paper widths and both ways of having no value. The description of the second
// row is an optional without a value, while its tax id is an optional that holds an empty string;
// neither may leave a label with nothing after it.
void TestReceiptDocuments::accountReceipt_data() {
    QTest::addColumn<int>("paper");
    QTest::addColumn<std::optional<QString>>("detalle");
    QTest::addColumn<std::optional<QString>>("rut");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    const QString d32 = dashes(32);
    // The narrow layout has the same parts at 32 columns. The payment means arrives in lower case
    // and is printed in capitals, and "José Núñez" loses its accents.
    QTest::newRow("58 mm with description and tax id")
        << 58 << std::optional<QString>(QStringLiteral("Abono quincena"))
        << std::optional<QString>("12.345.678-5")
        << QStringList{"SUCURSAL CENTRO",
                       "Av. Matta 10",
                       "Santiago",
                       d32,
                       "COMPROBANTE DE ABONO",
                       "CUENTA CORRIENTE / FIADO",
                       d32,
                       "FECHA: 05/03/2025 14:07",
                       "CAJERO: Ana",
                       d32,
                       "CLIENTE / TITULAR:",
                       "Jose Nunez",
                       "RUT: 12.345.678-5",
                       d32,
                       row("SALDO ANTERIOR:", "$ 12.000", 32),
                       row("MONTO ABONADO:", "$ 5.000", 32),
                       row("NUEVO SALDO DEUDOR:", "$ 7.000", 32),
                       d32,
                       row("MEDIO DE PAGO:", "TRANSFERENCIA", 32),
                       "DETALLE: Abono quincena",
                       d32,
                       "GRACIAS POR SU PAGO!"}
        << QStringList{};
    // This receipt is given no company tax id, so the prefix "RUT: " in the absent list can only
    // concern the customer's.
    QTest::newRow("80 mm without description or tax id")
        << 80 << std::optional<QString>() << std::optional<QString>(QString())
        << QStringList{"CLIENTE / TITULAR:", "Jose Nunez", dashes(42), row("SALDO ANTERIOR:", "$ 12.000", 42)}
        << QStringList{"RUT: ", "DETALLE: "};
}

void TestReceiptDocuments::accountReceipt() {
    QFETCH(int, paper);
    QFETCH(std::optional<QString>, detalle);
    QFETCH(std::optional<QString>, rut);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    DocumentFixture f(paper);
    // The address goes with the paper width instead of having a column of its own: the 58 mm row
    // prints street and city, the 80 mm row passes empty strings for both.
    const bool withAddress = paper == 58;
    // The three balances are passed in and agree with each other, 12000 - 5000 = 7000. The test
    // checks how they are printed, not the subtraction.
    QVERIFY(orvia::test::waitFor(f.service->imprimirComprobanteAbono(
        {.ciudad = withAddress ? QStringLiteral("Santiago") : QString(),
         .direccion = withAddress ? QStringLiteral("Av. Matta 10") : QString(),
         .medio = QStringLiteral("transferencia"),
         .cajero = QStringLiteral("Ana"),
         .cliente = QStringLiteral("José Núñez"),
         .montoAbonado = 5000,
         .saldoAnterior = 12000,
         .saldoNuevo = 7000,
         .empresaNombre = QStringLiteral("Sucursal Centro"),
         .detalle = detalle,
         .clienteRut = rut})));
    const EscPosReader::Document doc = f.read();
    const QStringList lines = doc.texts();
    VERIFY_IN_ORDER(lines, expected);
    for (const QString& a : absent)
        for (const QString& l : lines)
            QVERIFY2(!l.startsWith(a), qPrintable(l));
    if (!withAddress) // the header is followed straight by its divider
        QCOMPARE(doc.nonEmptyTexts().mid(0, 2), (QStringList{"SUCURSAL CENTRO", dashes(42)}));
    QVERIFY(doc.findLine(QStringLiteral("CLIENTE / TITULAR:"))->bold);
    // Of the balances, the new one stands out in bold and the previous one stays plain. The lines
    // are rebuilt with f.width(), because their padding differs between the papers and a lookup
    // with the wrong width finds nothing.
    QVERIFY(!doc.findLine(row("SALDO ANTERIOR:", "$ 12.000", f.width()))->bold);
    QVERIFY(doc.findLine(row("NUEVO SALDO DEUDOR:", "$ 7.000", f.width()))->bold);
}

// The 80 mm header is 4 + 20 + 9 + 9 = 42 columns wide. The total is expected as "$1.000", without
// the blank that the item amounts have after the sign.
void TestReceiptDocuments::testPage_data() {
    QTest::addColumn<int>("paper");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("network, 80 mm") << 80
                                    << QStringList{"ORVIA DEMO SPA",
                                                   "Impresora Termica Conectada",
                                                   dashes(42),
                                                   "Conexion: RED TCP",
                                                   "IP: 127.0.0.1:PORT",
                                                   "Ancho de Papel: 80mm (42 columnas)",
                                                   dashes(42),
                                                   "CANT" +
                                                       QStringLiteral("  DESCRIPCION").leftJustified(20) +
                                                       QStringLiteral("PRECIO").rightJustified(9) +
                                                       QStringLiteral("TOTAL").rightJustified(9),
                                                   dashes(42),
                                                   wideItem("1", "Prueba de Impresion", "$ 1.000", "$ 1.000"),
                                                   "  * Mod: Sin azucar",
                                                   "  + Extra queso",
                                                   "  Obs: Prueba de modificadores OK",
                                                   dashes(42),
                                                   row("TOTAL VENTA:", "$1.000", 42),
                                                   dashes(42),
                                                   "Prueba de Codigo QR:",
                                                   "Configuracion lista para imprimir"};
    // On 58 mm the unit price column is gone and longer text wraps at blanks. The paper width
    // sentence has 34 characters, two more than fit, so "columnas)" moves to the next line. The
    // item name wraps inside its own column and continues under its first letter, three columns
    // in. The amount stays on the first line: 18 columns of quantity and name plus 14 for the
    // amount make 32.
    QTest::newRow("58 mm") << 58
                           << QStringList{"Ancho de Papel: 58mm (32",
                                          "columnas)",
                                          "CANT DESCRIPCION           TOTAL",
                                          QStringLiteral("1  Prueba de      ") +
                                              QStringLiteral("$ 1.000").rightJustified(14),
                                          "   Impresion",
                                          row("TOTAL VENTA:", "$1.000", 32)};
}

void TestReceiptDocuments::testPage() {
    QFETCH(int, paper);
    QFETCH(QStringList, expected);
    DocumentFixture f(paper);
    QVERIFY(
        orvia::test::waitFor(f.service->imprimirPrueba({.empresaNombre = QStringLiteral("Orvia Demo SpA")})));
    const EscPosReader::Document doc = f.read();
    // The fake printer's port is known only once the fixture exists, so the rows carry the
    // placeholder PORT and it is filled in here, before the comparison.
    for (QString& e : expected)
        e.replace(QStringLiteral("PORT"), QString::number(f.printer.port()));
    VERIFY_IN_ORDER(doc.texts(), expected);
    QCOMPARE(doc.images.size(), 1);
    QVERIFY(doc.findLine(row("TOTAL VENTA:", "$1.000", f.width()))->bold);
    // The QR code is printed as a picture. It is compared by its content, so a change in size or
    // error correction does not break the test as long as the code can be read.
    QCOMPARE_PRINTED_QR(doc.images.first().image, "ORVIA POS - PRUEBA DE IMPRESION QR OK");
}

// The rows give the rules for splitting a voucher that arrives as finished text. Lines are
// measured after folding: "N° " and 39 letters are 42 characters before folding, but "No. " makes
// them 43, so on 42 columns the text breaks at the blank. Blank lines at either end go and those
// inside stay.
void TestReceiptDocuments::voucherLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("lines");
    const QString s120 = QString(40, u'a') + QString(40, u'b') + QString(40, u'c');
    // Trailing blanks of a line are dropped, but the two blanks inside "TOTAL  $ 1.000" stay,
    // since they may be the voucher's own alignment.
    QTest::newRow("CR LF lines, trailing break dropped")
        << "COMERCIO X\r\nTOTAL  $ 1.000  \r\nAPROBADO\r\n"
        << 42 << QStringList{"COMERCIO X", "TOTAL  $ 1.000", "APROBADO"};
    // A CR without LF ends a line as well. "A\r\rB" is therefore three lines, the middle one
    // empty, and not two.
    QTest::newRow("lone CR and inner blank line") << "\n\nA\r\rB\n\n" << 42 << QStringList{"A", "", "B"};
    // A text without any line break is cut every 40 characters even though the paper takes 42. A
    // long line among others is cut at the full width instead, 50 letters into 42 + 8.
    QTest::newRow("one line of 120 on 80 mm")
        << s120 << 42 << QStringList{s120.mid(0, 40), s120.mid(40, 40), s120.mid(80)};
    // On narrower paper the paper's width is the limit: 120 characters become 32 + 32 + 32 + 24.
    QTest::newRow("one line of 120 on 58 mm")
        << s120 << 32 << QStringList{s120.mid(0, 32), s120.mid(32, 32), s120.mid(64, 32), s120.mid(96)};
    QTest::newRow("long line inside a voucher")
        << QString(50, u'x') + "\nfin" << 42 << QStringList{QString(42, u'x'), QString(8, u'x'), "fin"};
    // Control characters vanish without leaving a blank, the tab included. The literal is written
    // in pieces because a hex escape takes in all hex digits that follow: "\x01C" would be one
    // escape and not a control character followed by C.
    QTest::newRow("control characters removed") << "A\tB\x01"
                                                   "C\x7F"
                                                   "D\nE"
                                                << 42 << QStringList{"ABCD", "E"};
    // Measured as printed: "°" grows to "o.", an emoji goes with its blank.
    QTest::newRow("folded before measured")
        << QStringLiteral("N° ") + QString(39, u'x') + QStringLiteral("\nTOTAL 💳 $ 1.000") << 42
        << QStringList{"No.", QString(39, u'x'), "TOTAL $ 1.000"};
    // A text of one line is left as it is, with the blanks on both sides, unlike the lines of the
    // first row.
    QTest::newRow("single line keeps its blanks") << "  hola  " << 42 << QStringList{"  hola  "};
    // A text with nothing printable gives an empty list and not a list of empty lines. The
    // terminal voucher test relies on the same case to send nothing.
    QTest::newRow("only breaks and blanks") << "\r\n  \n \t\n" << 42 << QStringList{};
    QTest::newRow("empty") << QString() << 32 << QStringList{};
}

void TestReceiptDocuments::voucherLines() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, lines);
    QCOMPARE(CustomerDocuments::formatVoucherLines(text, width), lines);
}

void TestReceiptDocuments::terminalVoucher() {
    DocumentFixture f(58);
    QVERIFY(orvia::test::waitFor(f.service->imprimirVoucherBancoEstado(
        QStringLiteral("BANCOESTADO\r\nVENTA DÉBITO\r\n\r\nMONTO: $ 1.000\r\n"))));
    const EscPosReader::Document doc = f.read();
    QCOMPARE(doc.texts().mid(0, 4), (QStringList{"BANCOESTADO", "VENTA DEBITO", "", "MONTO: $ 1.000"}));
    QCOMPARE(doc.cuts, 1);
    // The document also holds lines that are not text, and those are skipped. The text must be
    // plain and left aligned, because centring would shift columns that the terminal has already
    // laid out.
    for (const auto& l : doc.lines)
        if (l.kind == EscPosReader::Line::Kind::Text)
            QVERIFY(!l.bold && l.align == EscPosReader::Align::Left);

    // Nothing printable: nothing is sent.
    QVERIFY(!orvia::test::waitFor(f.service->imprimirVoucherBancoEstado(QStringLiteral("\r\n \r\n"))));
    // A connection opened by mistake might arrive a little after the call has returned. The short
    // wait gives it time to be counted; the count must still be 1, from the first voucher.
    QTest::qWait(50);
    QCOMPARE(f.printer.connectionCount(), 1);
}

// The five card fields are either all present or all missing. The labels are ruled out by prefix,
// which is why "TARJETA:" and "TIPO TARJETA:" are listed separately: neither is the start of the
// other. The layout adds the "#" of the folio, the mask before the last digits and the capitals of
// the card type.
void TestReceiptDocuments::bciVoucher_data() {
    QTest::addColumn<bool>("withData");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");
    const QString d = dashes(42);
    QTest::newRow("all card data") << true
                                   << QStringList{d,
                                                  "*** COMPROBANTE DE PAGO POS ***",
                                                  "BCI PAGOS",
                                                  "Boleta Folio: #3344",
                                                  d,
                                                  row("No. OPERACION:", "556677", 42),
                                                  row("COD. AUTORIZACION:", "AB12", 42),
                                                  row("TIPO TARJETA:", "DEBITO", 42),
                                                  row("TARJETA:", "**** 1234", 42),
                                                  row("MONTO PAGADO:", "$ 15.990", 42),
                                                  d,
                                                  "TRANSACCION APROBADA"}
                                   << QStringList{};
    QTest::newRow("no card data") << false
                                  << QStringList{"*** COMPROBANTE DE PAGO POS ***", "BCI PAGOS", d,
                                                 row("MONTO PAGADO:", "$ 15.990", 42), "TRANSACCION APROBADA"}
                                  << QStringList{"Boleta Folio", "No. OPERACION:", "COD. AUTORIZACION:",
                                                 "TIPO TARJETA:", "TARJETA:"};
}

void TestReceiptDocuments::bciVoucher() {
    QFETCH(bool, withData);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    DocumentFixture f;
    // Turns a literal into an optional that is filled or empty for the whole row, so that one call
    // below serves both cases. The amount is not optional and is printed in either case.
    const auto opt = [withData](const char* v) {
        return withData ? std::optional<QString>(QString::fromUtf8(v)) : std::optional<QString>();
    };
    QVERIFY(orvia::test::waitFor(f.service->imprimirVoucherBci({.codigoAutorizacion = opt("AB12"),
                                                                .folio = opt("3344"),
                                                                .numeroOperacion = opt("556677"),
                                                                .tarjetaTipo = opt("debito"),
                                                                .ultimosDigitos = opt("1234"),
                                                                .monto = 15990})));
    const EscPosReader::Document doc = f.read();
    const QStringList lines = doc.texts();
    VERIFY_IN_ORDER(lines, expected);
    for (const QString& a : absent)
        for (const QString& l : lines)
            QVERIFY2(!l.startsWith(a), qPrintable(l));
    QVERIFY(doc.findLine(row("MONTO PAGADO:", "$ 15.990", 42))->bold);
    QCOMPARE(doc.cuts, 1);
}

// Runs the tests with a QCoreApplication: they need an event loop for sockets and coroutines but
// no display. The class is declared in a source file, so the moc output has to be included after
// it.
QTEST_GUILESS_MAIN(TestReceiptDocuments)
#include "test_receipt_documents.moc"
