/*
 * Lists printers and sends RAW jobs through CUPS. Each call opens a connection of its own and
 * closes it on return, so calls share no state and a scheduler that was down can be reached by the
 * next one. Failures end as a log line or an empty or false answer, not as an exception from CUPS.
 */
#include "platform/print_spooler.h"

#ifndef Q_OS_WIN

#include "platform/cups_client.h"

#include <QDebug>

namespace orvia {

namespace {

// Bounds the connect and each later wait on the connection, not the call as a whole.
constexpr int kSchedulerTimeoutMs = 5000;

class CupsSpooler : public PrintSpooler {
public:
    QList<WindowsPrinterInfo> printers() override {
        QList<WindowsPrinterInfo> out;
        cups::Connection cups(kSchedulerTimeoutMs);
        if (!cups.isOpen())
            return out; // no scheduler: no printers, as a machine without any
        bool ok = false;
        QString error;
        const QList<cups::QueueInfo> queues = cups.queues(&ok, &error);
        if (!ok) {
            qDebug().noquote() << QStringLiteral("Error al enumerar impresoras de CUPS: ") + error;
            return out;
        }
        // The device URI takes the place of the port, and make and model that of the driver.
        for (const cups::QueueInfo& q : queues)
            out << WindowsPrinterInfo{q.name, q.deviceUri, q.makeAndModel};
        return out;
    }

    bool sendRaw(const QString& printerName, const QByteArray& bytes) override {
        cups::Connection cups(kSchedulerTimeoutMs);
        if (!cups.isOpen()) {
            qDebug().noquote() << QStringLiteral("CUPS: ") + cups.error();
            return false;
        }
        qint64 sent = 0;
        QString error;
        // This format tells CUPS to pass the bytes on unfiltered, so printer commands reach the
        // device as they are.
        const int job = cups.submit(printerName, "application/vnd.cups-raw", bytes, &sent, &error);
        if (job <= 0)
            qDebug().noquote()
                << QStringLiteral("Trabajo CUPS fallo para \"%1\", error: %2").arg(printerName, error);
        // Logged for failed jobs too, where the count shows how far the sending got before it
        // stopped.
        qDebug().noquote() << QStringLiteral("CUPS: enviados %1/%2 bytes (exito=%3)")
                                  .arg(sent)
                                  .arg(bytes.size())
                                  .arg(job > 0 ? QStringLiteral("true") : QStringLiteral("false"));
        return job > 0 && sent == bytes.size();
    }
};

} // namespace

std::shared_ptr<PrintSpooler> PrintSpooler::createSystem() {
    return std::make_shared<CupsSpooler>();
}

} // namespace orvia

#endif
