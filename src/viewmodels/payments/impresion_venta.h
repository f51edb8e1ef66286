#pragma once

// The documents of a sale the server recorded, as the counter's success dialog and the table charge
// both print them: the official PDF when the print mode asks for it, with the BCI voucher and the
// terminal's voucher text; else, or when the PDF fails, the local ticket (whose first bytes open the
// drawer for cash not taken by the cash machine) followed by the voucher text.

#include "data/services/printer_service.h"
#include "viewmodels/common/emisor.h"

#include <QCoroTask>
#include <optional>

namespace orvia {

// A sale ticket with the issuer's lines filled in: shop name, RUT, address, city, logo and cashier.
PrinterService::VentaArgs ticketConEmisor(const TicketIssuer& issuer);

struct DocumentoVenta {
    // The local ticket with its issuer, print mode, PDF link and the terminal's data.
    PrinterService::VentaArgs ticket;
    // The sale answer's message: a BCI sale may be named only there.
    std::optional<QString> mensajeVenta;
    // The terminal's voucher text.
    std::optional<QString> voucher;
};

// `copia`: a reprint, always the local ticket with the copy banner and without vouchers. Answers
// whether the receipt (the official PDF or the local ticket) was printed.
QCoro::Task<bool> imprimirDocumentosVenta(PrinterService& printer, DocumentoVenta d, bool copia = false);

} // namespace orvia
