// The sale's ticket or tax document, and the parts of it other documents share.

#include "data/services/customer_documents.h"

#include "core/utils/app_formatters.h"
#include "data/models/documento_tipo.h"
#include "data/models/payment_gateway.h"
#include "data/services/document_pictures.h"
#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/line_options_text.h"
#include "data/services/receipt_builder.h"

#include <QUrl>
#include <QUrlQuery>
#include <cmath>

namespace orvia {

namespace {

// The length is given because the third byte is zero: built from the literal alone, the array
// would end after two bytes.
const QByteArray kDrawerPin2("\x1B\x70\x00\x32\x32", 5);

// The void and copy banners are 35 characters wide, or the whole line on narrower paper.
QString bannerRule(char c, int width) {
    return QString(std::min(35, width), QLatin1Char(c));
}

// Centres the text between three asterisks on each side, to the same width as bannerRule so that
// the box lines up. When the odd blank cannot be shared it goes to the right. Text that would not
// keep at least one blank on each side comes back bare: 13 characters need an inner width of 15,
// so paper of 21 columns or more.
QString bannerText(const QString& text, int width) {
    const int inner = std::min(35, width) - 6;
    if (inner < int(text.size()) + 2)
        return text;
    const int before = (inner - int(text.size())) / 2;
    return QStringLiteral("***") + QString(before, u' ') + text +
           QString(inner - before - int(text.size()), u' ') + QStringLiteral("***");
}

// A date from the server (an ISO 8601 moment) in the shop's own clock, as every document writes it;
// any other text as it came.
QString fechaDocumento(const QString& texto) {
    // A text with "Z" or an offset is converted to the shop's clock; one without either is already
    // read as local time, and toLocalTime leaves it as it is.
    QDateTime moment = QDateTime::fromString(texto.trimmed(), Qt::ISODateWithMs);
    if (!moment.isValid())
        return texto;
    return AppFormatters::formatDateTime(moment.toLocalTime());
}

// A value without a case of its own prints as OTRO, so a means of payment added to the enum needs
// its line here to be named on paper.
QString medioPagoTexto(MedioPago medio) {
    switch (medio) {
    case MedioPago::Efectivo:
        return QStringLiteral("EFECTIVO");
    case MedioPago::Tarjeta:
        return QStringLiteral("TARJETA");
    case MedioPago::Transferencia:
        return QStringLiteral("TRANSFERENCIA");
    case MedioPago::Credito:
        return QStringLiteral("A CUENTA / FIADO");
    case MedioPago::Cheque:
        return QStringLiteral("CHEQUE");
    case MedioPago::Cortesia:
        return QStringLiteral("CORTESIA DE LA CASA");
    default:
        return QStringLiteral("OTRO");
    }
}

// An empty text counts as missing, like no value at all; callers may dereference the optional once
// this is true.
bool present(const std::optional<QString>& s) {
    return s && !s->isEmpty();
}

struct Titulo {
    QString titulo;
    QString etiqueta; // the label of the folio line
};

Titulo tituloDe(TipoDte tipoDte) {
    const DocumentoTipo& d = documento::fila(tipoDte);
    return {d.tituloImpreso, d.etiquetaFolio};
}

// The texts a QR code may carry, in order of preference: the PDF link, the e-invoicing service's
// lookup page, the document's summary.
QStringList qrTexts(const CustomerDocuments::VentaArgs& v, const QString& fecha,
                    const QString& consultaBase) {
    // Both forms include the tip. The whole number drops decimals without rounding: 10000 plus a
    // tip of 1000.5 gives 11000.
    const double pagado = v.total + v.propina;
    const qint64 pagadoEntero = qint64(std::trunc(pagado));
    QStringList texts;
    if (present(v.linkPdf))
        texts << *v.linkPdf;
    if (present(v.folio)) {
        QUrl url(consultaBase + QStringLiteral("/consultas"));
        QUrlQuery q;
        // The percent sign must be replaced before the plus. "A+B" becomes "A%2BB"; in the other
        // order the new percent sign would be encoded again, giving "A%252BB".
        const auto add = [&q](const QString& key, const QString& value) {
            // A "+" would read back as a blank, so it goes percent-encoded like the rest.
            q.addQueryItem(
                key,
                QString(value).replace(u'%', QStringLiteral("%25")).replace(u'+', QStringLiteral("%2B")));
        };
        add(QStringLiteral("folio"), *v.folio);
        add(QStringLiteral("tipo"), QString::number(codigoDe(v.tipoDte)));
        add(QStringLiteral("rut"), v.empresaRut);
        add(QStringLiteral("monto"), QString::number(pagadoEntero));
        url.setQuery(q);
        texts << url.toString(QUrl::FullyEncoded);
    }
    // A tax document always adds a summary, but any other document does so only with a sale
    // number. Without link, folio and sale number the list is therefore empty, and the caller has
    // to cope with getting no code.
    if (!esDocumentoTributario(v.tipoDte)) {
        if (v.ventaId)
            texts << QStringLiteral("ORVIA POS TICKET #") + QString::number(*v.ventaId) +
                         QStringLiteral(" | FECHA: ") + fecha + QStringLiteral(" | TOTAL: ") +
                         AppFormatters::formatCurrency(pagado);
    } else {
        texts << QStringLiteral("RUT: ") + v.empresaRut + QStringLiteral(" | DTE: ") +
                     QString::number(codigoDe(v.tipoDte)) + QStringLiteral(" | FOLIO: ") +
                     (v.folio ? *v.folio : QStringLiteral("S/F")) + QStringLiteral(" | TOTAL: ") +
                     QString::number(pagadoEntero) + QStringLiteral(" | FECHA: ") + fecha;
    }
    return texts;
}

// The void or copy banner, then the document's title and numbers.
void appendVentaBanners(ReceiptBuilder& b, const CustomerDocuments::VentaArgs& v) {
    // The void banner wins: a reprint of a voided sale shows only that one, never both.
    if (v.esAnulada) {
        b.textCenter(bannerRule('*', b.width), true);
        // The fixed text is 3 + 6 + 13 + 10 + 3 = 35 characters, as wide as the rules around it.
        // Narrower paper needs the computed one: at 32 columns the inner width is 26, with 6
        // blanks before the 13 characters and 7 after.
        b.textCenter(b.width >= 35 ? QStringLiteral("***      VENTA ANULADA          ***")
                                   : bannerText(QStringLiteral("VENTA ANULADA"), b.width),
                     true);
        b.textCenter(bannerRule('*', b.width), true);
        b.feed(1);
    } else if (v.esReimpresion) {
        b.textCenter(bannerRule('-', b.width));
        b.textCenter(QStringLiteral("*** COPIA / REIMPRESION ***"), true);
        b.textCenter(bannerRule('-', b.width));
        b.feed(1);
    }

    const auto [titulo, etiqueta] = tituloDe(v.tipoDte);
    b.textCenter(QStringLiteral("*** ") + titulo + QStringLiteral(" ***"), true);
    // The folio and the ticket number are independent: a sale that has both prints both, whatever
    // the type of document.
    if (present(v.folio))
        b.textCenter(etiqueta + u' ' + *v.folio, true);
    if (v.ventaId)
        b.textCenter(QStringLiteral("TICKET Nro: ") + QString::number(*v.ventaId), true);
    b.divider();
}

// The invoice's receiver, then the cart lines with their options.
void appendVentaLines(ReceiptBuilder& b, const CustomerDocuments::VentaArgs& v) {
    // The type is tested before any field is read. A missing receiver, a JSON null, a list or an
    // empty object leaves out the whole block, its divider included.
    if (v.receptorFactura && v.receptorFactura->is_object() && !v.receptorFactura->empty()) {
        const Json& r = *v.receptorFactura;
        b.textLine(QStringLiteral("DATOS RECEPTOR:"), true);
        b.textLine(QStringLiteral("R.U.T.: ") + json::text(r, {"rut"}));
        b.textLine(QStringLiteral("Razon Social: ") + json::text(r, {"razon_social"}));
        b.textLine(QStringLiteral("Giro: ") + json::text(r, {"giro"}));
        b.textLine(QStringLiteral("Direccion: ") + json::text(r, {"direccion"}));
        b.textLine(QStringLiteral("Comuna: ") + json::text(r, {"comuna"}));
        b.divider();
    }

    // An empty cart prints neither the header nor its dividers, so the totals follow the banners
    // directly.
    if (!v.items.isEmpty()) {
        b.productHeader();
        b.divider();
        for (const CartItemModel& item : v.items) {
            // The printed unit price is the one the line total comes from (wholesale and offers).
            const double unitario = item.precioUnitarioEfectivo();
            b.productRow(item.cantidad(), item.nombre(), unitario, unitario * item.cantidad());
            LineOptionsText::append(b, item.cambios(), item.adicionales(), LineOptionsText::Style::Receipt);
            if (present(item.indicaciones()))
                b.textLine(QStringLiteral("  Obs: ") + *item.indicaciones());
        }
        b.divider();
    }
}

// Net, VAT, tip and what was paid, by which means.
void appendVentaTotals(ReceiptBuilder& b, const CustomerDocuments::VentaArgs& v) {
    // Amounts stored with the sale win; zero or less counts as not given. The net is then worked
    // out from a total that includes 19% VAT: 10000 / 1.19 = 8403.36, printed as 8403.
    const double netoImpreso = v.neto > 0 ? v.neto : double(AppFormatters::roundPesos(v.total / 1.19));
    // Taken as the remainder rather than as 19% of the net, so that a computed net and its VAT add
    // up to the total despite rounding: 10000 - 8403 = 1597.
    const double ivaImpreso = v.iva > 0 ? v.iva : v.total - netoImpreso;
    b.row2Cols(QStringLiteral("  Monto Neto:"), AppFormatters::formatCurrency(netoImpreso));
    b.row2Cols(QStringLiteral("  I.V.A. (19%):"), AppFormatters::formatCurrency(ivaImpreso));
    b.row2Cols(QStringLiteral("TOTAL CONSUMO:"), AppFormatters::formatCurrency(v.total), true);

    // The tip enters only here, after the tax lines: neither the net nor the VAT is derived from
    // it, and TOTAL CONSUMO leaves it out. A total of 10000 with a tip of 1000 prints 11000 as
    // TOTAL PAGADO.
    if (v.propina > 0) {
        b.divider();
        b.row2Cols(QStringLiteral("PROPINA VOLUNTARIA:"), AppFormatters::formatCurrency(v.propina), true);
        b.textLine(QStringLiteral("(Propina exenta de IVA)"));
    }
    const double pagado = v.total + v.propina;
    b.divider();
    b.row2Cols(QStringLiteral("TOTAL PAGADO:"), AppFormatters::formatCurrency(pagado), true);
    b.divider();
    b.row2Cols(QStringLiteral("MEDIO DE PAGO:"), medioPagoTexto(v.medioPago), true);

    // The gateway decides on this block, not the means of payment. Each detail prints only when it
    // holds text, so a partial answer leaves no label without a value.
    if (gateway::voucherDe(v.gateway) == PaymentGateway::Voucher::Bci) {
        b.divider();
        b.textCenter(QStringLiteral("*** COMPROBANTE BCI PAGOS ***"), true);
        if (present(v.numeroOperacion))
            b.row2Cols(QStringLiteral("N° OPERACION:"), *v.numeroOperacion, true);
        if (present(v.codigoAutorizacion))
            b.row2Cols(QStringLiteral("COD. AUTORIZACION:"), *v.codigoAutorizacion, true);
        if (present(v.tarjetaTipo))
            b.row2Cols(QStringLiteral("TIPO TARJETA:"), *v.tarjetaTipo);
        if (present(v.ultimosDigitos))
            b.row2Cols(QStringLiteral("TARJETA:"), QStringLiteral("**** **** **** ") + *v.ultimosDigitos);
        b.divider();
    }

    // The amount handed over falls back to the exact sum, tip included, when the sale carries
    // none. The change is printed as the sale gives it, not computed here: for 8500 paid with
    // 10000 the caller must supply the 1500.
    if (v.medioPago == MedioPago::Efectivo) {
        b.row2Cols(QStringLiteral("PAGADO:"),
                   AppFormatters::formatCurrency(v.montoPagado > 0 ? v.montoPagado : pagado));
        if (v.vuelto > 0)
            b.row2Cols(QStringLiteral("VUELTO:"), AppFormatters::formatCurrency(v.vuelto), true);
    }
}

} // namespace

// The name prints even when empty; an empty RUT, address or city leaves no line behind.
void CustomerDocuments::appendIssuer(ReceiptBuilder& b, const QString& nombre, const QString& rut,
                                     const QString& direccion, const QString& ciudad) {
    b.textCenter(nombre.toUpper(), true);
    if (!rut.isEmpty())
        b.textCenter(QStringLiteral("RUT: ") + rut);
    if (!direccion.isEmpty())
        b.textCenter(QStringLiteral("Direccion: ") + direccion);
    if (!ciudad.isEmpty())
        b.textCenter(ciudad);
}

// Without a logo nothing is added, so callers need not test for one. The page's printer profile
// decides how the picture is encoded.
void CustomerDocuments::appendLogo(ReceiptBuilder& b, const DocumentPage& page) {
    if (!page.logo.isNull())
        b.addRawBytes(EscPosBitmapEncoder(page.profile).columnBitmap(page.logo));
}

// A picture made beforehand is printed as it is. Only without one does the printer draw the code
// itself from the text, and only then does nativeModule count.
void CustomerDocuments::appendQr(ReceiptBuilder& b, const PrintedQr& code, int nativeModule,
                                 const DocumentPage& page) {
    if (!code.picture.isNull())
        b.addRawBytes(EscPosBitmapEncoder(page.profile).rasterBitmap(code.picture));
    else
        b.qrCode(code.text, nativeModule);
}

// Needs both the stamp mode and a PDF link. The function venta does not ask this: it goes by
// whether page.timbre holds a picture, so the answer has to be acted on before the page reaches
// it.
bool CustomerDocuments::wantsTimbre(const VentaArgs& v) {
    return modoImpresionDeTexto(v.modoImpresionDte) == ModoImpresion::TimbreTed && present(v.linkPdf);
}

// Builds the whole document as printer bytes and sends nothing. The order of the calls is the
// order on paper, and the current time comes from page.now, so equal arguments and page settings
// date the document alike.
QByteArray CustomerDocuments::venta(const VentaArgs& v, const DocumentPage& page) {
    ReceiptBuilder b(page.printer.columns());
    b.init();

    // A copy is no sale, and cash the machine took is not in the till: the till stays shut.
    if (v.medioPago == MedioPago::Efectivo && page.printer.autoDrawer && !v.esReimpresion &&
        !gateway::isCashMachine(v.gateway))
        b.addRawBytes(kDrawerPin2);

    appendLogo(b, page);

    // Worked out once and used both in the heading and in the QR summaries, so the two cannot
    // differ. A date given with the sale takes precedence over the page's.
    const QString fecha =
        present(v.fechaCustom) ? fechaDocumento(*v.fechaCustom) : AppFormatters::formatDateTime(page.now);

    appendIssuer(b, v.empresaNombre, v.empresaRut, v.direccion, v.ciudad);
    b.textLine(QStringLiteral("Fecha emision: ") + fecha);
    b.textLine(QStringLiteral("Cajero: ") + v.cajero);
    b.divider();

    appendVentaBanners(b, v);
    appendVentaLines(b, v);
    appendVentaTotals(b, v);

    const QString siiWeb = page.settings.siiWebUrl;
    // The stamp picture takes the place of the QR code: a document carries one or the other, never
    // both.
    if (!page.timbre.isNull()) {
        b.feed(1);
        b.addRawBytes(EscPosBitmapEncoder(page.profile).rasterBitmap(page.timbre));
        b.feed(1);
        b.textCenter(QStringLiteral("Timbre Electronico SII"), true);
        b.textCenter(QStringLiteral("Res. No 80 de 2014 - Verifique en:"));
        b.textCenter(siiWeb);
    } else {
        // The same module size goes to the choice of the code and to its printing. Change it here
        // for both, or the code drawn would not be the one chosen for the printable width.
        const int modulo = page.printer.narrowPaper() ? 4 : 5;
        // The first lines belong to the code: when none is chosen, the caption that announces it
        // is left out too.
        if (const auto qr = DocumentPictures::chooseQr(qrTexts(v, fecha, page.settings.consultaDteBaseUrl),
                                                       modulo, page.printer.printableDots())) {
            b.feed(1);
            b.textCenter(QStringLiteral("Consulte su documento digital aqui:"));
            b.feed(1);
            appendQr(b, *qr, modulo, page);
            b.feed(1);
        }
        // Outside the test for a QR code on purpose of layout: a tax document gets these lines
        // with or without one, and other documents never do.
        if (esDocumentoTributario(v.tipoDte)) {
            b.feed(1);
            b.textCenter(QStringLiteral("Timbre Electronico SII"));
            b.textCenter(QStringLiteral("Res. No 80 de 2014 - Verifique en:"));
            b.textCenter(siiWeb);
        }
    }

    b.feed(1);
    b.textCenter(QStringLiteral("GRACIAS POR SU COMPRA"), true);
    b.cut();
    return b.bytes;
}

} // namespace orvia
