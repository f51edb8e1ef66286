/*
 * Prints a recorded sale by one of two routes and reports whether the receipt itself came out.
 * imprimirDocumentosVenta() tries the official PDF first when the ticket's mode and link allow it,
 * and drops to the local ticket when that print fails. Voucher prints follow a printed receipt,
 * and their own results do not change the answer.
 */
#include "viewmodels/payments/impresion_venta.h"

#include "data/models/modo_impresion.h"
#include "viewmodels/payments/payment_rules.h"

#include <QDebug>

namespace orvia {

PrinterService::VentaArgs ticketConEmisor(const TicketIssuer& issuer) {
    PrinterService::VentaArgs a;
    a.empresaNombre = issuer.nombre;
    a.empresaRut = issuer.rut;
    a.direccion = issuer.direccion;
    a.ciudad = issuer.ciudad;
    a.logoUrl = issuer.logoUrl;
    a.cajero = issuer.cajero;
    return a;
}

namespace {

// Text of blanks only counts as missing, so it neither selects the PDF route nor prints an empty
// voucher.
bool hayTexto(const std::optional<QString>& s) {
    return s && !s->trimmed().isEmpty();
}

} // namespace

// The document is taken by value and `t` refers into that copy, so it stays valid across the
// awaits. The printer is a reference and must outlive the task.
QCoro::Task<bool> imprimirDocumentosVenta(PrinterService& printer, DocumentoVenta d, bool copia) {
    PrinterService::VentaArgs& t = d.ticket;
    // The official PDF carries no copy mark: a copy is always the local ticket with its banner.
    const bool pdf = !copia && modoImpresionDeTexto(t.modoImpresionDte) == ModoImpresion::PdfDtemite &&
                     hayTexto(t.linkPdf);
    if (pdf) {
        qDebug().noquote() << "[Feature Flag] Modo PDF DTEmite activo. Intentando impresión oficial...";
        if (co_await printer.imprimirPdfDtemite(*t.linkPdf)) {
            qDebug().noquote() << "[Feature Flag] PDF oficial impreso correctamente.";
            if (payments::llevaVoucherBci(t.gateway, d.mensajeVenta, t.numeroOperacion,
                                          t.codigoAutorizacion)) {
                // The tip is added on top of the total: 15000 with a tip of 1500 gives a voucher
                // for 16500.
                PrinterService::VoucherBciArgs v;
                v.codigoAutorizacion = t.codigoAutorizacion;
                v.folio = t.folio;
                v.numeroOperacion = t.numeroOperacion;
                v.tarjetaTipo = t.tarjetaTipo;
                v.ultimosDigitos = t.ultimosDigitos;
                // What the card was charged: the consumption and the tip.
                v.monto = t.total + t.propina;
                co_await printer.imprimirVoucherBci(std::move(v));
            }
            if (hayTexto(d.voucher))
                co_await printer.imprimirVoucherBancoEstado(*d.voucher);
            co_return true;
        }
        qDebug().noquote()
            << "[Feature Flag] Impresión PDF no disponible o falló. Aplicando fallback a Ticket Local.";
    }
    // Reached by copies, by sales outside the PDF route and after a failed PDF. If this ticket
    // fails too, the voucher is skipped and the answer is false.
    t.esReimpresion = copia;
    const bool printed = co_await printer.imprimirVenta(t);
    if (printed && !copia && hayTexto(d.voucher))
        co_await printer.imprimirVoucherBancoEstado(*d.voucher);
    co_return printed;
}

} // namespace orvia
