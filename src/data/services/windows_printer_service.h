#pragma once

#include "platform/print_spooler.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace orvia {

// The installed printers and RAW jobs through the spooler it is given (the system's is winspool on
// Windows, CUPS on Linux; none means no installed printers). Both operations are synchronous, bounded
// and never raise.
class WindowsPrinterService {
public:
    explicit WindowsPrinterService(std::shared_ptr<PrintSpooler> spooler);

    QList<WindowsPrinterInfo> getInstalledPrinters() const;
    // True only when the spooler accepted the whole byte list as one job.
    bool sendRawBytes(const QString& printerName, const QByteArray& bytes) const;

private:
    std::shared_ptr<PrintSpooler> m_spooler;
};

} // namespace orvia
