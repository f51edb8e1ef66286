#include "data/services/windows_printer_service.h"

#include <QDebug>

namespace orvia {

namespace {
std::shared_ptr<PrintSpooler>& current() {
    static std::shared_ptr<PrintSpooler> spooler;
    return spooler;
}
} // namespace

std::shared_ptr<PrintSpooler> WindowsPrinterService::spooler() {
    if (!current())
        current() = PrintSpooler::createSystem();
    return current();
}

std::shared_ptr<PrintSpooler> WindowsPrinterService::setSpooler(std::shared_ptr<PrintSpooler> spooler) {
    std::shared_ptr<PrintSpooler> previous = current();
    current() = std::move(spooler);
    return previous;
}

QList<WindowsPrinterInfo> WindowsPrinterService::getInstalledPrinters() {
    return spooler()->printers();
}

bool WindowsPrinterService::sendRawBytes(const QString& printerName, const QByteArray& bytes) {
    if (printerName.isEmpty()) {
        qDebug().noquote() << QStringLiteral(
            "WindowsPrinterService: No se especificó el nombre de la impresora.");
        return false;
    }
    return spooler()->sendRaw(printerName, bytes);
}

} // namespace orvia
