// Table pre-bill, shift Z report, account payment receipt and the printer test page.

#include "data/services/customer_documents.h"

#include "core/utils/app_formatters.h"
#include "data/services/document_pictures.h"
#include "data/services/line_options_text.h"
#include "data/services/receipt_builder.h"

namespace orvia {

namespace {

// Takes an optional so that plain amounts and figures that may be missing go through the same
// formatter.
QString money(std::optional<double> v) {
    return AppFormatters::formatCurrency(v);
}

// Treats a JSON null like a missing key, so callers need a single test. The pointer leads into obj
// and is valid only while obj lives unchanged.
const Json* presentValue(const Json& obj, std::string_view key) {
    const Json* v = json::find(obj, key);
    return v && !v->is_null() ? v : nullptr;
}

// Prints one dish: its product row, then its changes and extras, then its remarks. Each field has
// a fallback, so an incomplete item still gives a row.
void appendPrecuentaLine(ReceiptBuilder& b, const Json& item) {
    qint64 cantidad = 1;
    // An integer is taken directly; another kind of value goes through its text, so a quantity
    // sent as a string is read too. Absent, null or unreadable gives 1.
    if (const Json* q = presentValue(item, "cantidad"))
        cantidad =
            q->is_number_integer() ? q->get<qint64>() : json::parseWholeText(json::toText(*q)).value_or(1);
    const QString nombre = json::text(item, {"nombre"}, QStringLiteral("Plato"));
    double monto = 0;
    if (const Json* m = presentValue(item, "monto"))
        monto = json::parseDecimalText(json::toText(*m)).value_or(0.0);
    // monto is the amount of the whole line, so the unit price is derived: 3 dishes at 4500 print
    // 1500 each. A quantity of zero or less shows the full amount as the unit price, which also
    // avoids dividing by zero.
    const double unitario = cantidad > 0 ? monto / double(cantidad) : monto;
    b.productRow(double(cantidad), nombre, unitario, monto);

    const Json* cambios = presentValue(item, "cambios");
    const Json* adicionales = presentValue(item, "adicionales");
    // Missing options are passed as a null Json, as append takes both values in any case.
    LineOptionsText::append(b, cambios ? *cambios : Json(), adicionales ? *adicionales : Json(),
                            LineOptionsText::Style::PreBill);
    if (const Json* i = presentValue(item, "indicaciones"))
        if (const QString t = LineOptionsText::textForm(*i); !t.isEmpty())
            b.textLine(QStringLiteral("  Obs: ") + t);
}

} // namespace

// Builds the whole ticket in print order, so moving a call moves its line on paper. Nothing is
// added up from the items: the totals come from the arguments, and only the net and the VAT are
// derived here.
QByteArray CustomerDocuments::precuenta(const PrecuentaArgs& a, const DocumentPage& page) {
    ReceiptBuilder b(page.printer.columns());
    b.init();
    appendLogo(b, page);
    appendIssuer(b, a.empresaNombre, a.empresaRut, a.direccion, a.ciudad);
    b.divider();
    b.textCenter(QStringLiteral("*** PRE-CUENTA DE MESA ***"), true);
    b.textCenter(QStringLiteral("MESA: ") + a.mesaNumero, true);
    if (a.cliente && !a.cliente->isEmpty())
        b.textCenter(QStringLiteral("Cliente: ") + *a.cliente);
    b.textLine(QStringLiteral("Fecha: ") + AppFormatters::formatDateTime(page.now));
    b.divider();
    b.productHeader();
    b.divider();
    // Items that are no array print no rows, while the totals still follow. An entry that is no
    // object is read as an empty one and prints as one "Plato" at 0 instead of vanishing from the
    // bill.
    if (a.items.is_array())
        for (const Json& item : a.items)
            appendPrecuentaLine(b, item.is_object() ? item : Json::object());

    // The total includes 19% VAT. The net is rounded to whole pesos and the VAT is what remains,
    // so the two lines add up to the total: 11900 gives 10000 and 1900, and 1000 gives 840 and
    // 160. Rounding each on its own could leave them a peso off.
    const double neto = double(AppFormatters::roundPesos(a.total / 1.19));
    b.divider();
    b.row2Cols(QStringLiteral("  Monto Neto:"), money(neto));
    b.row2Cols(QStringLiteral("  I.V.A. (19%):"), money(a.total - neto));
    b.row2Cols(QStringLiteral("TOTAL CONSUMO:"), money(a.total), true);
    b.divider();
    // The 10% is fixed text and no tip is computed here: the caller has to pass a propinaSugerida
    // and a totalConPropina that agree with it and with total.
    b.row2Cols(QStringLiteral("PROPINA SUGERIDA (10%):"), money(a.propinaSugerida), true);
    b.textLine(QStringLiteral("(Propina exenta de IVA)"));
    b.divider();
    b.row2Cols(QStringLiteral("TOTAL + PROPINA:"), money(a.totalConPropina), true);
    b.feed(1);
    b.textCenter(QStringLiteral("La propina del 10% es voluntaria."));
    b.textCenter(QStringLiteral("Documento no valido como boleta fiscal."));
    b.cut();
    return b.bytes;
}

// Prints the shift's figures as the model holds them; the consumption total is the one figure this
// method may work out itself. The heading is written out here instead of through appendIssuer,
// because it names the branch where that one puts address and city.
QByteArray CustomerDocuments::cierreZ(const CierreZArgs& a, const DocumentPage& page) {
    ReceiptBuilder b(page.printer.columns());
    b.init();
    appendLogo(b, page);
    const TurnoModel& t = a.turno;
    b.textCenter(a.empresaNombre.toUpper(), true);
    if (!a.empresaRut.isEmpty())
        b.textCenter(QStringLiteral("RUT: ") + a.empresaRut);
    b.textCenter(QStringLiteral("Sucursal: ") + a.sucursal);
    b.divider();
    b.textCenter(QStringLiteral("INFORME DE AUDITORIA - CIERRE Z"), true);
    b.textCenter(QStringLiteral("TURNO No: #") + QString::number(t.id), true);
    b.textCenter(QStringLiteral("Cajero: ") + a.cajero);
    b.textLine(QStringLiteral("Apertura: ") + AppFormatters::formatDateTime(t.fechaApertura));
    // A shift without a closing date is printed with the page's moment as its close.
    b.textLine(QStringLiteral("Cierre:   ") +
               AppFormatters::formatDateTime(t.fechaCierre ? *t.fechaCierre : page.now));
    b.divider();

    b.textLine(QStringLiteral("DESGLOSE DE INGRESOS POR MEDIO:"), true);
    b.row2Cols(QStringLiteral("Fondo Inicial Apertura:"), money(t.montoApertura));
    b.row2Cols(QStringLiteral("Ventas en Efectivo:"), money(t.totalVentasEfectivo));
    b.row2Cols(QStringLiteral("Ventas Tarjetas / Debito:"), money(t.totalVentasTarjeta));
    b.row2Cols(QStringLiteral("Ventas Transferencias:"), money(t.totalVentasTransferencia));
    // Cheques and courtesies appear when either the amount or the count is above zero, so a count
    // whose amount is 0 still shows on the report.
    if (t.totalVentasCheque > 0 || t.cantidadCheques > 0)
        b.row2Cols(QStringLiteral("Ventas con Cheque (") + QString::number(t.cantidadCheques) +
                       QStringLiteral("):"),
                   money(t.totalVentasCheque));
    if (t.totalVentasCortesia > 0 || t.cantidadCortesias > 0)
        b.row2Cols(QStringLiteral("Cortesias (") + QString::number(t.cantidadCortesias) +
                       QStringLiteral("):"),
                   money(t.totalVentasCortesia) + QStringLiteral(" (GRATIS)"));
    // This group is printed without a count, so the amount alone decides.
    if (t.totalVentasOtros > 0)
        b.row2Cols(QStringLiteral("Otros Medios:"), money(t.totalVentasOtros));
    b.divider();

    b.textLine(QStringLiteral("DESGLOSE FISCAL (IVA INDEPENDIENTE):"), true);
    b.row2Cols(QStringLiteral("  Subtotal Neto:"), money(t.totalNeto));
    b.row2Cols(QStringLiteral("  I.V.A. (19%):"), money(t.totalIva), true);
    b.divider();

    b.textLine(QStringLiteral("DESGLOSE DE PROPINAS DEL TURNO:"), true);
    b.row2Cols(QStringLiteral("  Propinas Efectivo:"), money(t.totalPropinasEfectivo));
    b.row2Cols(QStringLiteral("  Propinas Tarjeta/POS:"), money(t.totalPropinasTarjeta));
    b.row2Cols(QStringLiteral("  Propinas Transferencia:"), money(t.totalPropinasTransferencia));
    b.row2Cols(QStringLiteral("TOTAL PROPINAS:"), money(t.totalPropinas), true);
    b.divider();

    // totalVentas includes tips. When the consumption total is not above zero, it is worked out by
    // taking them off: sales of 110000 with tips of 10000 print 100000.
    b.row2Cols(QStringLiteral("VENTAS CONSUMO (NETO + IVA):"),
               money(t.totalConsumo > 0 ? t.totalConsumo : t.totalVentas - t.totalPropinas));
    b.row2Cols(QStringLiteral("TOTAL RECAUDADO (CON PROP):"), money(t.totalVentas), true);
    b.divider();

    b.textLine(QStringLiteral("MOVIMIENTOS DE CAJA CHICA:"), true);
    // The signs are text put before the amounts, so both figures are expected as positive values.
    b.row2Cols(QStringLiteral("Retiros / Egresos:"), QStringLiteral("- ") + money(t.totalRetirosExtra));
    b.row2Cols(QStringLiteral("Ingresos / Sencillo:"), QStringLiteral("+ ") + money(t.totalIngresosExtra));
    b.divider();

    // A cash figure the server did not give is printed as missing, never as $0.
    const auto moneyOrMissing = [](std::optional<double> v) {
        return v ? money(v) : QStringLiteral("SIN DATO");
    };
    b.row2Cols(QStringLiteral("EFECTIVO ESPERADO:"), moneyOrMissing(t.montoCierreSistema), true);
    b.row2Cols(QStringLiteral("EFECTIVO DECLARADO:"), moneyOrMissing(t.montoCierreDeclarado), true);
    // An answer without the difference and without both cash figures cannot say the count was
    // exact: the report says the figure is missing instead.
    b.divider();
    // diferenciaCierre gives no value when the difference cannot be known, and that case must stay
    // apart from a difference of 0, which prints as an exact count.
    if (const std::optional<double> diferencia = t.diferenciaCierre()) {
        // The sign picks the label: 500 is SOBRANTE, -500 is FALTANTE, and just an exact 0 is
        // CUADRATURA EXACTA. The amount is then formatted with its sign kept.
        const QString etiqueta = *diferencia == 0  ? QStringLiteral("CUADRATURA EXACTA")
                                 : *diferencia > 0 ? QStringLiteral("SOBRANTE")
                                                   : QStringLiteral("FALTANTE");
        b.row2Cols(etiqueta + u':', money(*diferencia), true);
    } else {
        b.row2Cols(QStringLiteral("DIFERENCIA:"), QStringLiteral("SIN DATO"), true);
    }
    if (t.notasCierre && !t.notasCierre->isEmpty()) {
        b.divider();
        b.textLine(QStringLiteral("Notas: ") + *t.notasCierre);
    }
    b.cut();
    return b.bytes;
}

// The balances are printed as given, with no check that the old one less the payment makes the new
// one; the caller must pass figures that belong together. This receipt carries no logo.
QByteArray CustomerDocuments::comprobanteAbono(const AbonoArgs& a, const DocumentPage& page) {
    ReceiptBuilder b(page.printer.columns());
    b.init();
    b.textCenter(a.empresaNombre.toUpper(), true);
    if (!a.direccion.isEmpty())
        b.textCenter(a.direccion);
    if (!a.ciudad.isEmpty())
        b.textCenter(a.ciudad);
    b.divider();
    b.textCenter(QStringLiteral("COMPROBANTE DE ABONO"), true);
    b.textCenter(QStringLiteral("CUENTA CORRIENTE / FIADO"));
    b.divider();
    b.alignLeft();
    b.textLine(QStringLiteral("FECHA: ") + AppFormatters::formatDateTime(page.now));
    b.textLine(QStringLiteral("CAJERO: ") + a.cajero);
    b.divider();
    b.textLine(QStringLiteral("CLIENTE / TITULAR:"), true);
    b.textLine(a.cliente);
    if (a.clienteRut && !a.clienteRut->isEmpty())
        b.textLine(QStringLiteral("RUT: ") + *a.clienteRut);
    b.divider();
    b.row2Cols(QStringLiteral("SALDO ANTERIOR:"), money(a.saldoAnterior));
    b.row2Cols(QStringLiteral("MONTO ABONADO:"), money(a.montoAbonado), true);
    b.row2Cols(QStringLiteral("NUEVO SALDO DEUDOR:"), money(a.saldoNuevo), true);
    b.divider();
    b.row2Cols(QStringLiteral("MEDIO DE PAGO:"), a.medio.toUpper());
    if (a.detalle && !a.detalle->isEmpty())
        b.textLine(QStringLiteral("DETALLE: ") + *a.detalle);
    b.divider();
    b.textCenter(QStringLiteral("¡GRACIAS POR SU PAGO!"));
    b.feed(3);
    b.cut();
    return b.bytes;
}

// Uses the logo, product row and QR helpers of the real documents, so a good test page shows that
// those parts print on this paper.
QByteArray CustomerDocuments::prueba(const PruebaArgs& a, const DocumentPage& page) {
    const PrinterConfig& c = page.printer;
    ReceiptBuilder b(c.columns());
    b.init();
    appendLogo(b, page);
    b.textCenter(a.empresaNombre.toUpper(), true);
    b.textCenter(QStringLiteral("Impresora Termica Conectada"));
    b.divider();
    // Names just the route in use, so that a wrong device or address can be read off the paper.
    if (c.isUsb()) {
        b.textLine(QStringLiteral("Conexion: USB DIRECTA"));
        b.textLine(QStringLiteral("Dispositivo: ") + c.usbDeviceName);
    } else {
        b.textLine(QStringLiteral("Conexion: RED TCP"));
        b.textLine(QStringLiteral("IP: ") + c.ip + u':' + QString::number(c.port));
    }
    // The column count is the one the builder was made with, so the rows below show whether it
    // suits the paper.
    b.textLine(QStringLiteral("Ancho de Papel: ") + QString::number(c.paperWidth) + QStringLiteral("mm (") +
               QString::number(c.columns()) + QStringLiteral(" columnas)"));
    b.divider();
    b.productHeader();
    b.divider();
    // Sample values, with option lines written out by hand in an indented form like that of a
    // pre-bill; LineOptionsText is not involved.
    b.productRow(1, QStringLiteral("Prueba de Impresion"), 1000, 1000);
    b.textLine(QStringLiteral("  * Mod: Sin azucar"));
    b.textLine(QStringLiteral("  + Extra queso"));
    b.textLine(QStringLiteral("  Obs: Prueba de modificadores OK"));
    b.divider();
    // The total is fixed text, not the formatted price of the row above, so a change to one needs
    // the same change to the other.
    b.row2Cols(QStringLiteral("TOTAL VENTA:"), QStringLiteral("$1.000"), true);
    b.divider();
    b.feed(1);
    b.textCenter(QStringLiteral("Prueba de Codigo QR:"));
    b.feed(1);
    const QString qrText = QStringLiteral("ORVIA POS - PRUEBA DE IMPRESION QR OK");
    // The preferred module is 4 on narrow paper and 5 on wider, while the printer's own code gets
    // 4 on both. When chooseQr finds no code to print, the page goes on without one.
    if (const auto qr = DocumentPictures::chooseQr({qrText}, c.narrowPaper() ? 4 : 5, c.printableDots()))
        appendQr(b, *qr, 4, page);
    b.feed(1);
    b.textCenter(QStringLiteral("Configuracion lista para imprimir"), true);
    b.cut();
    return b.bytes;
}

} // namespace orvia
