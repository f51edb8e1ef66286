#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace orvia {

// One printer the operating system's spooler knows.
struct WindowsPrinterInfo {
    QString name;       // as the spooler opens it
    QString portName;   // Windows: the port (USB001, ...); Linux: the queue's device URI
    QString driverName; // Windows: the driver; Linux: the queue's make and model

    QString toString() const { return name + QStringLiteral(" (") + portName + QStringLiteral(")"); }
};

// The system print spooler: winspool on Windows, the CUPS scheduler elsewhere. Calls are synchronous
// and bounded; neither operation raises, failures are logged.
class PrintSpooler {
public:
    virtual ~PrintSpooler() = default;

    // In the spooler's own order; empty when there are none or the spooler cannot be reached.
    virtual QList<WindowsPrinterInfo> printers() = 0;
    // One RAW job of one document; true only when the spooler accepted every byte.
    virtual bool sendRaw(const QString& printerName, const QByteArray& bytes) = 0;

    static std::shared_ptr<PrintSpooler> createSystem();
};

} // namespace orvia
