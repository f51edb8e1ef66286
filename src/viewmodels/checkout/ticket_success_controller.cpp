/*
 * Holds the data of one finished sale and derives from it the texts and rows of the success
 * dialog, then prints its documents on request. The texts and rows are computed anew at each call
 * from the stored arguments, with the courtesy case deciding most wordings. Printing is a
 * coroutine guarded by m_printing, and m_prints remembers how many prints succeeded so that later
 * ones go out as copies. changed() is emitted when a print starts and when it ends, and listeners
 * read the two members again through their getters.
 */
#include "viewmodels/checkout/ticket_success_controller.h"

#include "core/utils/app_formatters.h"
#include "data/models/documento_tipo.h"
#include "data/models/modo_impresion.h"
#include "data/services/printer_service.h"
#include "viewmodels/checkout/checkout_rules.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/common/ui_format.h"
#include "viewmodels/payments/impresion_venta.h"

#include <QPointer>

namespace orvia {

namespace {

// A default QColor is invalid, which the row takes as the normal text colour.
TicketSuccessController::Fila fila(const QString& label, const QString& value, bool bold = false,
                                   const QColor& color = QColor()) {
    TicketSuccessController::Fila f;
    f.label = label;
    f.value = value;
    f.bold = bold;
    f.color = color;
    return f;
}

TicketSuccessController::Fila divisor() {
    TicketSuccessController::Fila f;
    f.divider = true;
    return f;
}

bool hasText(const std::optional<QString>& s) {
    // Text made only of blanks counts as missing, so it yields neither a folio row nor a PDF
    // button.
    return s && !s->trimmed().isEmpty();
}

} // namespace

// The printer is kept as a plain pointer and is not owned; it may be null, and then nothing
// prints. The issuer is kept as a function so that it can be asked again at each print.
TicketSuccessController::TicketSuccessController(TicketSuccessArgs args, PrinterService* printer,
                                                 std::function<TicketIssuer()> issuer, QObject* parent)
    : QObject(parent), m_args(std::move(args)), m_printer(printer), m_issuer(std::move(issuer)) {}

QString TicketSuccessController::titulo() const {
    return esCortesia() ? QStringLiteral("¡CORTESÍA REGISTRADA!") : QStringLiteral("¡VENTA COMPLETADA!");
}

QString TicketSuccessController::subtitulo() const {
    if (esCortesia())
        return QStringLiteral("Salida de productos registrada sin cargo");
    // Without a sale id the number is left blank and the sentence still reads "Venta # registrada
    // con éxito".
    const QString id = m_args.venta.ventaId ? QString::number(*m_args.venta.ventaId) : QString();
    return QStringLiteral("Venta #") + id + QStringLiteral(" registrada con éxito");
}

QString TicketSuccessController::documento() const {
    if (esCortesia())
        return QStringLiteral("Ticket Cortesía (No Fiscal)");
    const QString& nombre = documento::fila(m_args.venta.tipoDte).nombreExito;
    // A document type with no success name of its own is shown under the plain ticket's.
    return nombre.isEmpty() ? documento::ticket().nombreExito : nombre;
}

// Builds the rows in display order, in three blocks parted by dividers: document, amounts,
// payment. The order of the appends is the order on screen.
QList<TicketSuccessController::Fila> TicketSuccessController::filas() const {
    QList<Fila> out;
    const TicketSuccessArgs& a = m_args;
    out.append(fila(QStringLiteral("Documento Emitido:"), documento(), true));
    // The folio row is left out when the sale came back without one. Any type that esFactura
    // rejects is labelled as a boleta.
    if (hasText(a.venta.folioDte)) {
        const bool factura = esFactura(a.venta.tipoDte);
        out.append(fila(factura ? QStringLiteral("Factura Nro:") : QStringLiteral("Boleta Nro:"),
                        QStringLiteral("#") + *a.venta.folioDte, true, Palette::Blue600));
    }
    out.append(divisor());
    if (esCortesia()) {
        // The sale is posted with a subtotal of 0; what the house gave away is the cart's value.
        out.append(fila(QStringLiteral("Valorización Consumo:"), money(a.valorConsumo), true));
        // The same value is shown once as consumption and once as a deduction, so the two cancel
        // out to the fixed $0 of the next row.
        out.append(fila(QStringLiteral("Bonificación Cortesía:"),
                        QStringLiteral("- ") + money(a.valorConsumo), false, Palette::Emerald600));
        out.append(fila(QStringLiteral("Total Cobrado al Cliente:"), QStringLiteral("$0"), true,
                        Palette::Emerald600));
    } else {
        out.append(fila(QStringLiteral("Total Consumo:"), money(a.subtotal), true));
        if (a.venta.tipoDte == TipoDte::Factura || a.venta.tipoDte == TipoDte::Boleta) {
            out.append(fila(QStringLiteral("  • Monto Neto (19%):"), money(a.neto)));
            out.append(fila(QStringLiteral("  • I.V.A. (19%):"), money(a.iva)));
        }
        if (a.propina > 0)
            out.append(
                fila(QStringLiteral("Propina Voluntaria:"), money(a.propina), false, Palette::Emerald600));
        // The tip is not part of subtotal and is added here: 10000 plus a tip of 1000 shows 11000.
        // The amount received is a separate figure, shown below for cash only.
        out.append(
            fila(QStringLiteral("Total Pagado:"), money(a.subtotal + a.propina), true, Palette::Blue600));
    }
    out.append(divisor());
    out.append(fila(QStringLiteral("Medio de Pago:"), checkout::etiquetaMedio(a.medio)));
    if (a.medio == MedioPago::Efectivo) {
        out.append(fila(QStringLiteral("Monto Recibido:"), money(a.montoPagado)));
        out.append(fila(QStringLiteral("Vuelto Entregado:"), money(a.vuelto), true, Palette::Emerald600));
    }
    return out;
}

bool TicketSuccessController::muestraPdf() const {
    return hasText(m_args.venta.linkPdf);
}

QString TicketSuccessController::lineaImprimiendo() const {
    // A text that matches no mode gives an empty optional, which equals neither case below and
    // ends in the thermal receipt line.
    const std::optional<ModoImpresion> modo = modoImpresionDeTexto(m_args.venta.modoImpresionDte);
    if (modo == ModoImpresion::TimbreTed)
        return QStringLiteral("Obteniendo Timbre SII e imprimiendo...");
    if (modo == ModoImpresion::PdfDtemite)
        return QStringLiteral("Descargando e imprimiendo boleta oficial...");
    return QStringLiteral("Imprimiendo comprobante térmico...");
}

bool TicketSuccessController::imprimeSolo() const {
    // The null test comes first because config() is called through the pointer.
    return m_printer && m_printer->config().enabled && m_printer->config().autoPrint;
}

QCoro::Task<std::optional<bool>> TicketSuccessController::imprimirTicket() {
    // Set before the first suspension, m_printing makes a second press return at once with no
    // value, which callers can tell apart from false, a print that failed.
    if (m_printing || !m_printer)
        co_return std::nullopt;
    // The dialog may be closed while the print is awaited. This pointer turns null if the
    // controller is destroyed meanwhile.
    QPointer self(this);
    m_printing = true;
    emit changed();
    PrinterService* printer = m_printer;
    const TicketSuccessArgs a = m_args;
    // Read before the print and raised only after a success: a failure followed by two good prints
    // sends false, false and then true.
    const bool copia = m_prints > 0;

    // The issuer as it is at this print.
    const TicketIssuer issuer = m_issuer ? m_issuer() : TicketIssuer{};
    DocumentoVenta d;
    d.ticket = ticketConEmisor(issuer);
    PrinterService::VentaArgs& v = d.ticket;
    v.folio = a.venta.folioDte;
    v.items = a.items;
    v.iva = a.iva;
    v.neto = a.neto;
    v.propina = a.propina;
    // The total handed over leaves the tip out, as it travels in its own field.
    v.total = a.subtotal;
    v.medioPago = a.medio;
    v.linkPdf = a.venta.linkPdf;
    v.tipoDte = a.venta.tipoDte;
    v.ventaId = a.venta.ventaId;
    v.codigoAutorizacion = a.codigoAutorizacion;
    v.gateway = a.gateway;
    v.modoImpresionDte = a.venta.modoImpresionDte;
    v.montoPagado = a.montoPagado;
    v.numeroOperacion = a.numeroOperacion;
    v.receptorFactura = a.receptor;
    v.tarjetaTipo = a.tarjetaTipo;
    v.ultimosDigitos = a.ultimosDigitos;
    v.vuelto = a.vuelto;
    d.mensajeVenta = a.venta.message;
    d.voucher = a.voucher;
    const bool printed = co_await imprimirDocumentosVenta(*printer, std::move(d), copia);
    // From here on members may be gone, so the result is returned without touching them when the
    // controller no longer exists.
    if (!self)
        co_return printed;
    if (printed)
        ++m_prints;
    // Cleared before the signal so that listeners already see the print as finished and the count
    // updated.
    m_printing = false;
    emit changed();
    co_return printed;
}

} // namespace orvia
