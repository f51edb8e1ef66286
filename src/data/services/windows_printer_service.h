#pragma once

#include "platform/print_spooler.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace orvia {

// The installed printers and RAW jobs through the system spooler (winspool on Windows, CUPS on
// Linux). Both operations are synchronous, bounded and never raise.
class WindowsPrinterService {
public:
    WindowsPrinterService() = delete;

    static QList<WindowsPrinterInfo> getInstalledPrinters();
    // True only when the spooler accepted the whole byte list as one job.
    static bool sendRawBytes(const QString& printerName, const QByteArray& bytes);

    // The spooler in use (the system's unless replaced); answers the previous one.
    static std::shared_ptr<PrintSpooler> setSpooler(std::shared_ptr<PrintSpooler> spooler);
    static std::shared_ptr<PrintSpooler> spooler();
};

} // namespace orvia
