// The customer documents' entry points: the pictures a document needs are fetched, the document is
// composed and the whole of it goes to the printer.

#include "data/services/printer_service.h"

#include <QPointer>

namespace orvia {

// Turns the arguments of each customer document into a printed job. The public methods are plain
// functions that wrap their arguments in a lambda and hand it to _print, whose coroutine frame
// keeps it alive across the downloads. _print fills one DocumentPage with settings, profile and
// pictures, runs the lambda once on it and passes the resulting bytes to sendRawBytes. Nothing is
// sent before the whole document is composed.
QCoro::Task<bool> PrinterService::_print(std::optional<QString> logoUrl, std::optional<QString> timbreUrl,
                                         std::function<QByteArray(const DocumentPage&)> compose) {
    QPointer self(this);
    DocumentPage page;
    // The settings are copied before the first download, so pictures and text are laid out for the
    // same paper even if the settings change meanwhile.
    page.printer = m_config;
    page.settings = m_documentSettings;
    page.profile = co_await _getProfile();
    if (logoUrl && !logoUrl->isEmpty()) {
        // The service may be destroyed while the download runs, so self is tested before another
        // member is touched.
        page.logo = co_await m_pictures->loadImageBytesFromUrl(*logoUrl, page.printer);
        if (!self)
            co_return false;
    }
    // The moment of the document is the one its logo came in.
    page.now = m_now();
    if (timbreUrl) {
        page.timbre = co_await m_pictures->fetchTimbreFromPdf(*timbreUrl, page.printer);
        if (!self)
            co_return false;
    }
    const QByteArray bytes = compose(page);
    if (bytes.isEmpty())
        co_return false;
    co_return co_await sendRawBytes(bytes);
}

QCoro::Task<bool> PrinterService::imprimirVenta(VentaArgs v) {
    // Both addresses are copied out before v moves into the lambda, since the order in which call
    // arguments are evaluated is unspecified. When no stamp is wanted, nullopt skips its download.
    std::optional<QString> timbre = CustomerDocuments::wantsTimbre(v) ? v.linkPdf : std::nullopt;
    std::optional<QString> logo = v.logoUrl;
    return _print(std::move(logo), std::move(timbre),
                  [v = std::move(v)](const DocumentPage& page) { return CustomerDocuments::venta(v, page); });
}

QCoro::Task<bool> PrinterService::imprimirPrecuenta(PrecuentaArgs a) {
    std::optional<QString> logo = a.logoUrl;
    return _print(std::move(logo), std::nullopt, [a = std::move(a)](const DocumentPage& page) {
        return CustomerDocuments::precuenta(a, page);
    });
}

QCoro::Task<bool> PrinterService::imprimirCierreZ(CierreZArgs a) {
    std::optional<QString> logo = a.logoUrl;
    return _print(std::move(logo), std::nullopt, [a = std::move(a)](const DocumentPage& page) {
        return CustomerDocuments::cierreZ(a, page);
    });
}

// With neither logo nor stamp, _print composes this document without any download.
QCoro::Task<bool> PrinterService::imprimirComprobanteAbono(AbonoArgs a) {
    return _print(std::nullopt, std::nullopt, [a = std::move(a)](const DocumentPage& page) {
        return CustomerDocuments::comprobanteAbono(a, page);
    });
}

QCoro::Task<bool> PrinterService::imprimirPrueba(PruebaArgs a) {
    std::optional<QString> logo = a.logoUrl;
    return _print(std::move(logo), std::nullopt, [a = std::move(a)](const DocumentPage& page) {
        return CustomerDocuments::prueba(a, page);
    });
}

QCoro::Task<bool> PrinterService::imprimirVoucherBci(VoucherBciArgs a) {
    return _print(std::nullopt, std::nullopt, [a = std::move(a)](const DocumentPage& page) {
        return CustomerDocuments::voucherBci(a, page);
    });
}

QCoro::Task<bool> PrinterService::imprimirVoucherBancoEstado(QString voucher) {
    return _print(std::nullopt, std::nullopt, [voucher = std::move(voucher)](const DocumentPage& page) {
        return CustomerDocuments::voucherBancoEstado(voucher, page);
    });
}

} // namespace orvia
