/*
 * Passes printer listing and RAW jobs on to the spooler, which may be null: the list is then empty
 * and a job answers false.
 */
#include "data/services/windows_printer_service.h"

#include <QDebug>

namespace orvia {

WindowsPrinterService::WindowsPrinterService(std::shared_ptr<PrintSpooler> spooler)
    : m_spooler(std::move(spooler)) {}

QList<WindowsPrinterInfo> WindowsPrinterService::getInstalledPrinters() const {
    return m_spooler ? m_spooler->printers() : QList<WindowsPrinterInfo>();
}

bool WindowsPrinterService::sendRawBytes(const QString& printerName, const QByteArray& bytes) const {
    if (printerName.isEmpty()) {
        qDebug().noquote() << QStringLiteral(
            "WindowsPrinterService: No se especificó el nombre de la impresora.");
        return false;
    }
    // A null spooler fails without a log line here, unlike an empty name.
    return m_spooler && m_spooler->sendRaw(printerName, bytes);
}

} // namespace orvia
