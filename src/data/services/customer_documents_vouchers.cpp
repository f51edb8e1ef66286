// Card payment vouchers: the terminal's own voucher text and the BCI approval voucher.

#include "data/services/customer_documents.h"

#include "core/utils/app_formatters.h"
#include "data/services/receipt_builder.h"

namespace orvia {

// Turns the terminal's raw text into lines for the paper in four steps: one kind of line break, no
// control characters, no empty lines at the ends, then wrapping. An empty list means there is
// nothing to print.
QStringList CustomerDocuments::formatVoucherLines(const QString& text, int width) {
    QString t = text;
    // The pair goes first: replacing single carriage returns before it would turn each "\r\n" into
    // two breaks and add an empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    QString kept;
    kept.reserve(t.size());
    for (const QChar ch : t) {
        const char16_t c = ch.unicode();
        // The line feed, 0x0A, is the only character below the blank that survives. A tab is
        // dropped, not replaced: "A\tB" becomes "AB".
        if ((c <= 0x09) || (c >= 0x0B && c <= 0x1F) || c == 0x7F)
            continue;
        kept.append(ch);
    }
    // Only line breaks are trimmed, so blanks that indent the first line stay.
    qsizetype start = 0, end = kept.size();
    while (start < end && kept[start] == u'\n')
        ++start;
    while (end > start && kept[end - 1] == u'\n')
        --end;
    kept = kept.mid(start, end - start);
    if (kept.trimmed().isEmpty())
        return {};

    // Wrapped as every printed text: at blanks, an amount kept whole, a word cut only when it is longer
    // than the line; measured as printed, after folding ("N°" takes three columns, an emoji none).
    const auto wrap = [](const QString& s, int n, QStringList& out) {
        out.append(ReceiptBuilder::wrapText(ReceiptBuilder::cleanText(s), n));
    };
    QStringList out;
    // Text with its own breaks keeps its layout: empty lines stay as spacing, and only blanks at
    // the end of a line are cut.
    if (kept.contains(u'\n')) {
        for (QString piece : kept.split(u'\n')) {
            qsizetype e = piece.size();
            while (e > 0 && piece[e - 1].isSpace())
                --e;
            piece.truncate(e);
            if (piece.isEmpty())
                out.append(QString());
            else
                wrap(piece, width, out);
        }
        return out;
    }
    // A single unbroken line is wrapped at 40 on 48-column paper and at 32 on 32-column paper.
    wrap(kept, width > 32 ? 40 : width, out);
    return out;
}

// Returns no bytes at all for an empty voucher, not even a cut.
QByteArray CustomerDocuments::voucherBancoEstado(const QString& voucher, const DocumentPage& page) {
    const QStringList lines = formatVoucherLines(voucher, page.printer.columns());
    if (lines.isEmpty())
        return {};
    ReceiptBuilder b(page.printer.columns());
    b.init();
    for (const QString& l : lines)
        b.textLine(l);
    b.feed(2);
    b.cut();
    return b.bytes;
}

// The closing text says approved whatever the arguments hold, so call this only for a payment
// already approved.
QByteArray CustomerDocuments::voucherBci(const VoucherBciArgs& a, const DocumentPage& page) {
    const auto present = [](const std::optional<QString>& s) { return s && !s->isEmpty(); };
    ReceiptBuilder b(page.printer.columns());
    b.init();
    b.divider();
    b.textCenter(QStringLiteral("*** COMPROBANTE DE PAGO POS ***"), true);
    b.textCenter(QStringLiteral("BCI PAGOS"), true);
    if (present(a.folio))
        b.textCenter(QStringLiteral("Boleta Folio: #") + *a.folio);
    b.divider();
    if (present(a.numeroOperacion))
        b.row2Cols(QStringLiteral("N° OPERACION:"), *a.numeroOperacion, true);
    if (present(a.codigoAutorizacion))
        b.row2Cols(QStringLiteral("COD. AUTORIZACION:"), *a.codigoAutorizacion, true);
    if (present(a.tarjetaTipo))
        b.row2Cols(QStringLiteral("TIPO TARJETA:"), a.tarjetaTipo->toUpper());
    if (present(a.ultimosDigitos))
        b.row2Cols(QStringLiteral("TARJETA:"), QStringLiteral("**** ") + *a.ultimosDigitos);
    b.row2Cols(QStringLiteral("MONTO PAGADO:"), AppFormatters::formatCurrency(a.monto), true);
    b.divider();
    b.textCenter(QStringLiteral("TRANSACCION APROBADA"));
    b.feed(2);
    b.cut();
    return b.bytes;
}

} // namespace orvia
