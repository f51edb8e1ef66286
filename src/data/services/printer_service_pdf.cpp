// The official PDF of a tax document, downloaded and printed on a spooler printer.

#include "data/services/printer_service.h"

#include "data/services/spooler_printer_choice.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

namespace orvia {

// Downloads a tax document's PDF, writes it to a temporary file and has m_pdf print that file on a
// spooler printer. The bytes do not pass through sendRawBytes, so the enabled check is made here.
// After the download and after the print, self is checked before members are used again. The file
// object is shared, and whoever drops it last removes the file from disk.
QCoro::Task<std::optional<BoundedDownload::Result>> PrinterService::_get(QString url) {
    QPointer self(this);
    BoundedDownload::Result r = co_await BoundedDownload::get(m_nam, QUrl(url), downloadLimits());
    if (!self)
        co_return std::nullopt;
    co_return r;
}

QCoro::Task<bool> PrinterService::imprimirPdfDtemite(QString linkPdf) {
    if (!m_config.enabled)
        co_return false;
    const QString failure = QStringLiteral("[Feature Flag] Excepción al imprimir PDF DTEmite: ");
    QPointer<PrinterService> self(this);
    _log(QStringLiteral("[Feature Flag] Descargando PDF oficial de DTEmite: ") + linkPdf);
    const std::optional<BoundedDownload::Result> got = co_await _get(linkPdf);
    if (!got)
        co_return false;
    const BoundedDownload::Result& d = *got;
    if (d.failed()) {
        _log(failure + d.error);
        co_return false;
    }
    if (d.status != 200 || d.bytes.isEmpty()) {
        _log(QStringLiteral("[Feature Flag] Error al descargar PDF DTEmite: HTTP %1").arg(d.status));
        co_return false;
    }

    // A private file only this user can read, created exclusively and removed on every path.
    auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/dte_XXXXXX.pdf"));
    // A short write or a failed flush, as on a full disk, ends the job here, so a truncated PDF is
    // not handed to the printer.
    if (!file->open() || file->write(d.bytes) != d.bytes.size() || !file->flush()) {
        _log(failure + QStringLiteral("no se pudo escribir el archivo temporal: ") + file->errorString());
        co_return false;
    }
    // Closing releases the handle so that another process can open the file; QTemporaryFile
    // deletes it only on destruction or remove().
    file->close();

    const PrinterConfig c = m_config;
    // The stored id wins over the stored name; with neither, forPdf picks among the installed
    // printers.
    QString printer = !c.usbDeviceId.isEmpty() ? c.usbDeviceId : c.usbDeviceName;
    if (printer.isEmpty()) {
        if (const auto chosen = SpoolerPrinterChoice::forPdf(m_spooler.getInstalledPrinters()))
            printer = chosen->name;
    }
    if (printer.isEmpty() || !m_pdf)
        co_return false; // the file goes with this frame

    const OfficialPdfPrinter::Result r =
        co_await m_pdf->printPdf(file->fileName(), printer, m_timings.pdfPrintTimeoutMs);
    if (!self)
        co_return false;
    // After Printed or Failed the timer's lambda holds the file for pdfFileKeepMs, 5000 ms by
    // default. If the service is destroyed sooner, the lambda is dropped and the file goes with
    // it. The other outcomes release it as the frame ends.
    switch (r.outcome) {
    case OfficialPdfPrinter::Outcome::Printed:
    case OfficialPdfPrinter::Outcome::Failed:
        // The printer may still be reading the file: it goes a little later.
        QTimer::singleShot(m_timings.pdfFileKeepMs, this, [file] { file->remove(); });
        if (r.outcome == OfficialPdfPrinter::Outcome::Failed && !r.detail.isEmpty())
            _log(QStringLiteral("[Feature Flag] PDF DTEmite no impreso: ") + r.detail);
        co_return r.outcome == OfficialPdfPrinter::Outcome::Printed;
    case OfficialPdfPrinter::Outcome::TimedOut:
        _log(failure + r.detail);
        co_return false;
    case OfficialPdfPrinter::Outcome::Unavailable:
        co_return false;
    }
    co_return false;
}

} // namespace orvia
