#pragma once

// A serial line to a device at the till (the card terminal). Reads are driven by readyRead; nothing
// here blocks the event loop.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace orvia {

class SerialLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialLink() override = default;

    // Opens the port exclusively, 8 data bits, no parity, one stop bit, no flow control, DTR and RTS
    // off, both directions purged. On failure the system's reason goes to *reason (for the log).
    virtual bool open(const QString& portName, int baudRate, QString* reason) = 0;
    virtual void write(const QByteArray& bytes) = 0;
    // Everything received since the last call.
    virtual QByteArray readAll() = 0;
    // The device went away (unplugged, hung up): nothing more will come.
    virtual bool isBroken() const = 0;
    virtual QString brokenReason() const = 0;
    // Hands what is still queued to the device, then closes. Safe to call more than once.
    virtual void close() = 0;

    // The system's port (Qt SerialPort).
    static std::unique_ptr<SerialLink> createSystem();

    // What the system opens for a port name of the settings: on Windows the name trimmed and in upper
    // case (" com3 " opens COM3); elsewhere a device path as given, only blanks around it dropped.
    static QString deviceName(const QString& portName);

    // Whether a device name (deviceName's answer) names a serial port and nothing else: on Windows
    // "COM" and 1 to 3 digits (never a path, a share or another device); elsewhere a terminal device
    // /dev/tty*, /dev/pts/N or a link in /dev/serial/by-id/. Any other name is not opened.
    enum class Naming { Windows, Unix };
    static bool isSerialPortName(const QString& device, Naming naming);
    static constexpr Naming kSystemNaming =
#ifdef Q_OS_WIN
        Naming::Windows;
#else
        Naming::Unix;
#endif

signals:
    // Data came, or the link broke.
    void readyRead();
};

} // namespace orvia
