// Every document on both paper widths, read back from its bytes: no line is longer than the paper,
// no word is cut in two and no amount is split across lines.

#include "core/utils/app_formatters.h"
#include "data/services/kitchen_printer_service.h"
#include "document_fixture.h"
#include "wait_for.h"

#include <QSet>
#include <functional>

using namespace orvia;
using namespace orvia::test;

namespace {

using Print = std::function<QCoro::Task<bool>(PrinterService&)>;

// Three grades of strictness, because the layout treats text differently: running text may wrap
// between words, an amount may not wrap, and a product name may have other print between its
// lines. documentsFitTheirColumns() holds each list to its own rule.
struct Check {
    QStringList texts;   // must read back whole, word for word
    QStringList amounts; // must each sit on one line
    QStringList words;   // texts whose words must each sit whole on a line (product names, with the
                         // amounts printed between their lines)
};

// The lists share one type, so swapped arguments would still compile and merely be held to the
// wrong rule. The order is texts, amounts, words.
Check checkOf(QStringList texts, QStringList amounts, QStringList words = {}) {
    return {std::move(texts), std::move(amounts), std::move(words)};
}

// Three lines that strain the layout in different ways: a weighed product with a fractional
// quantity, a product with a long note and a paid change, and a seven-digit price. sale() copies
// their sum into its total by hand, so a new price or quantity here means new figures there and in
// kSaleAmounts.
QList<CartItemModel> items() {
    ProductoModel palta(1, QStringLiteral("Palta Hass (kg)"), 5330);
    // Sold by weight: the quantity 0.347 is expected on paper with its three decimals, as "0.347
    // Palta Hass".
    palta.esPesable = true;
    ProductoModel empanada(2, QStringLiteral("Empanada de pino horneada"), 2500);
    ProductoModel tele(3, QStringLiteral("Televisor"), 1234567);
    CartItemModel::Opciones o;
    // Longer than a line on either paper, so it has to wrap; kSaleTexts expects it whole after
    // "Obs: ".
    o.indicaciones = QStringLiteral("sin cebolla y con pebre aparte, bien caliente por favor");
    o.cambios = Json::array({Json{{"nombre", "Masa"}, {"cambio", "Integral con semillas"}, {"precio", 500}}});
    return {CartItemModel("a", palta, 0.347, 5330), CartItemModel("b", empanada, 12, 2500, o),
            CartItemModel("c", tele, 1, 1234567)};
}

// A sale with the optional blocks filled in: tip, cash and change, card operation and invoice
// customer. That way one ticket exercises the long lines of each. The voided and copy rows start
// from it and change just their flags.
PrinterService::VentaArgs sale() {
    PrinterService::VentaArgs v;
    v.ciudad = QStringLiteral("Santiago");
    v.direccion = QStringLiteral("Avenida Libertador Bernardo O'Higgins 1234, oficina 56");
    v.folio = QStringLiteral("123456");
    v.items = items();
    v.propina = 3000;
    // The lines add up to 1850 + 12 x 2500 + 1234567 = 1266417. The tip is kept apart in propina
    // and is not part of this figure.
    v.total = 1266417;
    v.medioPago = MedioPago::Efectivo;
    v.montoPagado = 1300000;
    // Change is reckoned after the tip: 1300000 - (1266417 + 3000) = 30583.
    v.vuelto = 30583;
    v.cajero = QStringLiteral("Ana");
    v.empresaNombre = QStringLiteral("Comercializadora Orvia Demo SpA");
    v.empresaRut = QStringLiteral("76.543.210-K");
    v.tipoDte = TipoDte::Factura;
    v.gateway = QStringLiteral("bci_pagos");
    v.numeroOperacion = QStringLiteral("998877");
    v.codigoAutorizacion = QStringLiteral("A1B2C3");
    // The customer's name and line of business are both wider than the paper, and kSaleTexts
    // expects them complete behind their labels, so shortening them to fit would fail.
    v.receptorFactura =
        Json{{"rut", "12.345.678-5"},
             {"razon_social", "Distribuidora de Alimentos del Sur Limitada"},
             {"giro", "Venta al por mayor de alimentos, bebidas y tabaco en comercios especializados"},
             {"direccion", "Camino a Melipilla 9876"},
             {"comuna", "Maipu"}};
    return v;
}

// Compared with case, as printed: the company name goes in as mixed case and is expected in
// capitals. "0.347 Palta Hass" stops before "(kg)" because the price may be printed between the
// lines of the name; the rest of the name is checked word by word in the sale ticket row.
const QStringList kSaleTexts = {
    "COMERCIALIZADORA ORVIA DEMO SPA",
    "Direccion: Avenida Libertador Bernardo O'Higgins 1234, oficina 56",
    "*** FACTURA ELECTRONICA ***",
    "Razon Social: Distribuidora de Alimentos del Sur Limitada",
    "Giro: Venta al por mayor de alimentos, bebidas y tabaco en comercios especializados",
    "0.347 Palta Hass",
    "Obs: sin cebolla y con pebre aparte, bien caliente por favor",
    "Consulte su documento digital aqui:",
    "Res. No 80 de 2014 - Verifique en:",
    "*** COMPROBANTE BCI PAGOS ***"};
// The weighed line is 0.347 x 5330 = 1849.51, rounded to $ 1.850, and $ 1.269.417 is the total
// with its tip, 1266417 + 3000. The "(+$ 500)" belongs to the change on the empanada, and its
// brackets must stay on the same line as the figure.
const QStringList kSaleAmounts = {"$ 1.850",     "$ 1.234.567", "$ 1.266.417", "$ 1.269.417",
                                  "$ 1.300.000", "$ 30.583",    "$ 3.000",     "(+$ 500)"};

// A closed shift with a figure in each payment group, so that the Z report prints its optional
// rows too. The amounts are set by hand and must agree with the strings in the Z report row.
TurnoModel shift() {
    TurnoModel t;
    t.id = 42;
    t.montoApertura = 50000;
    t.fechaApertura = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
    t.fechaCierre = QDateTime(QDate(2025, 3, 5), QTime(21, 30));
    t.totalVentasEfectivo = 1200000;
    t.totalVentasTarjeta = 80000;
    t.totalVentasTransferencia = 15000;
    t.totalVentasCheque = 25000;
    // The counts appear inside the labels: 2 here is read back as "Ventas con Cheque (2):", and
    // the single courtesy as "Cortesias (1):".
    t.cantidadCheques = 2;
    t.totalVentasCortesia = 5000;
    t.cantidadCortesias = 1;
    t.totalNeto = 1180672;
    t.totalIva = 224328;
    t.totalPropinasEfectivo = 3000;
    t.totalPropinasTarjeta = 2000;
    t.totalPropinasTransferencia = 1000;
    t.totalPropinas = 6000;
    // Sum of the five payment groups: 1200000 + 80000 + 15000 + 25000 + 5000 = 1325000, tips left
    // out.
    t.totalVentas = 1325000;
    t.totalRetirosExtra = 10000;
    t.totalIngresosExtra = 5000;
    // Cash expected in the drawer: opening 50000 + cash sales 1200000 - withdrawals 10000 +
    // deposits 5000 = 1245000. The declared 1243500 is 1500 short, which gives the negative
    // difference below.
    t.montoCierreSistema = 1245000;
    t.montoCierreDeclarado = 1243500;
    t.diferencia = -1500;
    t.notasCierre = QStringLiteral("Faltan mil quinientos pesos por un vuelto mal entregado al mediodia");
    return t;
}

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace, and ahead of the addColumn() and QFETCH calls that carry these types.
Q_DECLARE_METATYPE(Print)
Q_DECLARE_METATYPE(Check)

class TestPaperFit : public QObject {
    Q_OBJECT
private slots:
    void documentsFitTheirColumns_data();
    void documentsFitTheirColumns();
    void kitchenTicketFitsItsColumns();
};

// Each document is described once, by how to print it and what must be readable, and then crossed
// with both papers. The expectations therefore have to hold at either width, which is why they
// list text and never line breaks.
void TestPaperFit::documentsFitTheirColumns_data() {
    QTest::addColumn<int>("paper");
    QTest::addColumn<Print>("print");
    QTest::addColumn<Check>("check");

    struct Doc {
        const char* name;
        Print print;
        Check check;
    };
    QList<Doc> docs;

    // The full product names are in the third list, since their lines can be interrupted by the
    // price.
    docs.append({"sale ticket", [](PrinterService& s) { return s.imprimirVenta(sale()); },
                 checkOf(kSaleTexts, kSaleAmounts, {"Palta Hass (kg)", "Empanada de pino horneada"})});
    // Both flags are set, and the void notice is what must show; the plain copy below sets the
    // reprint flag alone.
    docs.append({"voided copy",
                 [](PrinterService& s) {
                     PrinterService::VentaArgs v = sale();
                     v.esAnulada = true;
                     v.esReimpresion = true;
                     return s.imprimirVenta(v);
                 },
                 checkOf({"VENTA ANULADA"}, {"$ 1.266.417"})});
    docs.append({"copy",
                 [](PrinterService& s) {
                     PrinterService::VentaArgs v = sale();
                     v.esReimpresion = true;
                     return s.imprimirVenta(v);
                 },
                 checkOf({"*** COPIA / REIMPRESION ***"}, {"$ 1.266.417"})});
    // The suggested tip is 10% of 1032970 = 103297, and the last figure is their sum, 1136267.
    // These are passed in ready made, so the row tests layout and not arithmetic.
    docs.append({"pre-bill",
                 [](PrinterService& s) {
                     PrinterService::PrecuentaArgs a;
                     a.items = Json::array(
                         {Json{{"cantidad", 2}, {"nombre", "Lomo a lo pobre con huevo"}, {"monto", 25980}},
                          Json{{"cantidad", 1}, {"nombre", "Pisco sour catedral"}, {"monto", 6990}}});
                     a.cliente = QStringLiteral("Familia Gonzalez Rodriguez del Valle");
                     a.total = 1032970;
                     a.propinaSugerida = 103297;
                     a.totalConPropina = 1136267;
                     a.empresaNombre = QStringLiteral("Restaurante El Buen Sabor Limitada");
                     a.mesaNumero = QStringLiteral("12");
                     return s.imprimirPrecuenta(a);
                 },
                 checkOf({"Cliente: Familia Gonzalez Rodriguez del Valle",
                          "PROPINA SUGERIDA (10%):", "La propina del 10% es voluntaria.",
                          "Documento no valido como boleta fiscal.", "RESTAURANTE EL BUEN SABOR LIMITADA"},
                         {"$ 25.980", "$ 6.990", "$ 1.032.970", "$ 103.297", "$ 1.136.267"},
                         {"Lomo a lo pobre con huevo", "Pisco sour catedral"})});
    // Labels and amounts are listed apart because a long label and its figure may land on
    // different lines of the narrow paper. The signs are part of the amounts: movements read "- $
    // 10.000" and "+ $ 5.000" with a space after the sign, while the negative difference reads "-$
    // 1.500".
    docs.append(
        {"Z report",
         [](PrinterService& s) {
             PrinterService::CierreZArgs a;
             a.cajero = QStringLiteral("Maria Jose Fernandez");
             a.empresaNombre = QStringLiteral("Comercializadora Orvia Demo SpA");
             a.sucursal = QStringLiteral("Casa Matriz Providencia");
             a.turno = shift();
             return s.imprimirCierreZ(a);
         },
         checkOf({"INFORME DE AUDITORIA - CIERRE Z", "Ventas Tarjetas / Debito:",
                  "DESGLOSE FISCAL (IVA INDEPENDIENTE):", "DESGLOSE DE INGRESOS POR MEDIO:",
                  "VENTAS CONSUMO (NETO + IVA):", "TOTAL RECAUDADO (CON PROP):", "Propinas Transferencia:",
                  "Fondo Inicial Apertura:", "Cortesias (1):", "Ventas con Cheque (2):",
                  "Notas: Faltan mil quinientos pesos por un vuelto mal entregado al mediodia"},
                 {"$ 80.000", "$ 1.200.000", "$ 1.180.672", "$ 224.328", "- $ 10.000", "+ $ 5.000",
                  "$ 1.245.000", "$ 1.243.500", "-$ 1.500", "$ 5.000 (GRATIS)"})});
    // The balances agree: 1250000 - 150000 = 1100000. Client and detail are long enough to need
    // wrapping.
    docs.append({"account payment receipt",
                 [](PrinterService& s) {
                     PrinterService::AbonoArgs a;
                     a.ciudad = QStringLiteral("Santiago");
                     a.direccion = QStringLiteral("Avenida Providencia 2133, local 4");
                     a.medio = QStringLiteral("transferencia");
                     a.cajero = QStringLiteral("Ana");
                     a.cliente = QStringLiteral("Juan Pablo Martinez de la Fuente");
                     a.montoAbonado = 150000;
                     a.saldoAnterior = 1250000;
                     a.saldoNuevo = 1100000;
                     a.empresaNombre = QStringLiteral("Almacen Don Pepe");
                     a.detalle = QStringLiteral("Abono parcial de la cuenta de noviembre y diciembre");
                     return s.imprimirComprobanteAbono(a);
                 },
                 checkOf({"NUEVO SALDO DEUDOR:", "CUENTA CORRIENTE / FIADO",
                          "DETALLE: Abono parcial de la cuenta de noviembre y diciembre",
                          "Juan Pablo Martinez de la Fuente", "GRACIAS POR SU PAGO!"},
                         {"$ 150.000", "$ 1.250.000", "$ 1.100.000"})});
    // This text comes already divided into lines by its newlines, unlike the other documents,
    // which are laid out from fields.
    docs.append({"card terminal voucher",
                 [](PrinterService& s) {
                     return s.imprimirVoucherBancoEstado(QStringLiteral(
                         "COMPROBANTE DE VENTA\nTARJETA DE DEBITO REDCOMPRA\nMONTO TOTAL: $ 1.266.417\n"));
                 },
                 checkOf({"COMPROBANTE DE VENTA", "TARJETA DE DEBITO REDCOMPRA"}, {})});
    // "**** 4321" is listed as an amount, though it is a card number, because the mask and the
    // last digits must not be separated by a line break.
    docs.append({"BCI voucher",
                 [](PrinterService& s) {
                     PrinterService::VoucherBciArgs a;
                     a.codigoAutorizacion = QStringLiteral("A1B2C3");
                     a.folio = QStringLiteral("123456");
                     a.numeroOperacion = QStringLiteral("998877665544");
                     a.tarjetaTipo = QStringLiteral("credito internacional");
                     a.ultimosDigitos = QStringLiteral("4321");
                     a.monto = 1269417;
                     return s.imprimirVoucherBci(a);
                 },
                 checkOf({"*** COMPROBANTE DE PAGO POS ***", "TRANSACCION APROBADA", "CREDITO INTERNACIONAL",
                          "COD. AUTORIZACION:"},
                         {"$ 1.269.417", "**** 4321"})});
    // The sample amount is expected in two spellings, with and without a space after the sign. Of
    // the line that ends in "columnas)" just the ending is checked, so the same expectation serves
    // both papers.
    docs.append({"test page",
                 [](PrinterService& s) {
                     PrinterService::PruebaArgs a;
                     a.empresaNombre = QStringLiteral("Comercializadora Orvia Demo SpA");
                     return s.imprimirPrueba(a);
                 },
                 checkOf({"Impresora Termica Conectada", "Obs: Prueba de modificadores OK",
                          "Configuracion lista para imprimir", "Prueba de Codigo QR:", "columnas)"},
                         {"$ 1.000", "$1.000"}, {"Prueba de Impresion"})});

    // Nine documents on two papers make 18 rows, named like "sale ticket, 58 mm".
    for (int paper : {58, 80})
        for (const Doc& d : docs)
            QTest::addRow("%s, %d mm", d.name, paper) << paper << d.print << d.check;
}

// Prints one document through the service, decodes the bytes that came out, and checks width,
// texts, amounts and words in that order. The first failure ends the row.
void TestPaperFit::documentsFitTheirColumns() {
    QFETCH(int, paper);
    QFETCH(Print, print);
    QFETCH(Check, check);
    DocumentFixture f(paper);
    QVERIFY(orvia::test::waitFor(print(*f.service)));
    const EscPosReader::Document doc = f.read();
    // The checks below rest on the decoded lines, so a decoding problem has to stop the row before
    // them.
    QVERIFY2(doc.problems.isEmpty(), qPrintable(doc.problems.join(u'\n')));
    const int width = f.width();
    const QStringList lines = doc.texts();
    // A picture of the whole ticket for the failure messages; no check reads it.
    const QString paperText = doc.toText(width);
    for (const QString& line : lines)
        QVERIFY2(
            line.size() <= width,
            qPrintable(QStringLiteral("%1 > %2: [%3]\n%4").arg(line.size()).arg(width).arg(line, paperText)));
    // The lines joined up again, so a sentence that wrapped between two words still matches. A
    // word cut in two does not, since its halves come back separated.
    const QString all = runningText(lines);
    for (const QString& text : check.texts)
        QVERIFY2(all.contains(text.simplified()), qPrintable("[" + text + "]\n" + paperText));
    // Amounts are looked for in single lines and not in the joined text, which would hide a split:
    // "$" at the end of one line and "1.850" on the next would join into "$ 1.850".
    for (const QString& amount : check.amounts) {
        const bool whole =
            std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(amount); });
        QVERIFY2(whole, qPrintable("[" + amount + "]\n" + paperText));
    }
    // The space-separated pieces of all lines. If "horneada" is printed below a price, the joined
    // text no longer holds "Empanada de pino horneada", but each of its words is still a piece
    // here; "horne" and "ada" would leave the word missing.
    QSet<QString> tokens;
    for (const QString& line : lines)
        for (const QString& t : line.split(u' ', Qt::SkipEmptyParts))
            tokens.insert(t);
    for (const QString& text : check.words)
        for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
            QVERIFY2(tokens.contains(word), qPrintable("[" + word + "] of [" + text + "]\n" + paperText));
}

// The kitchen ticket has one fixed width, so there is no paper column, and its bytes come straight
// from the builder with no printer or settings involved.
void TestPaperFit::kitchenTicketFitsItsColumns() {
    KitchenPrinterService service;
    DetalleComandaModel linea;
    linea.cantidad = 12;
    // Product, note and change are all longer than a usual ticket line, so each has to wrap
    // without losing words.
    linea.producto =
        ProductoModel(1, QStringLiteral("Lomo a lo pobre con doble huevo y papas fritas caseras"), 12990);
    linea.indicaciones = QStringLiteral("el lomo bien cocido, sin sal y con la salsa aparte en un pocillo");
    linea.cambios =
        Json::array({Json{{"nombre", "Acompanamiento"}, {"cambio", "Pure picante con merken ahumado"}}});
    KitchenPrinterService::ComandaTicket t;
    t.comandaId = 123456;
    t.lineas = {linea};
    t.mesaNumero = QStringLiteral("Terraza 12");
    t.estacion = QStringLiteral("Cocina caliente de la terraza");
    t.mozoNombre = QStringLiteral("Juan Pablo Martinez");
    const EscPosReader::Document doc = EscPosReader::read(service.buildKitchenTicketBytes(t));
    const QStringList lines = doc.texts();
    for (const QString& line : lines)
        QVERIFY2(line.size() <= KitchenPrinterService::kTicketWidth, qPrintable(line + "\n" + doc.toText()));
    // Case is ignored below because the ticket may capitalise names and notes; what matters is
    // that the words survive in order.
    const QString all = runningText(lines);
    for (const QString& text :
         {QStringLiteral("Lomo a lo pobre con doble huevo y papas fritas caseras"),
          QStringLiteral("el lomo bien cocido, sin sal y con la salsa aparte en un pocillo"),
          QStringLiteral("Pure picante con merken ahumado"), QStringLiteral("MOZO: Juan Pablo Martinez"),
          QStringLiteral("MESA: Terraza 12"), QStringLiteral("ORDEN: #123456")})
        QVERIFY2(all.contains(text, Qt::CaseInsensitive), qPrintable(text + "\n" + doc.toText()));
}

// Runs with a core application and no display, which is enough for the event loop the awaited
// print tasks need.
QTEST_GUILESS_MAIN(TestPaperFit)
#include "test_paper_fit.moc"
