#include "platform/serial_link.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSerialPort>

namespace orvia {

namespace {

class QtSerialLink final : public SerialLink {
public:
    QtSerialLink() {
        connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::readyRead);
        connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
            // A device that went away ends the link; other errors (a refused line setting) do not.
            if (error != QSerialPort::ResourceError || m_broken || !m_port.isOpen())
                return;
            m_broken = true;
            m_brokenReason = m_port.errorString();
            emit readyRead();
        });
    }
    ~QtSerialLink() override { close(); }

    bool open(const QString& portName, int baudRate, QString* reason) override {
        const QString device = deviceName(portName);
        // A name from the server is opened only when it is a serial port.
        if (!isSerialPortName(device, kSystemNaming)) {
            if (reason)
                *reason = QStringLiteral("no es el nombre de un puerto serie");
            return false;
        }
        m_port.setPortName(device);
        m_port.setBaudRate(baudRate);
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        // Opened for this process alone: a second sale on the same port fails here.
        if (!m_port.open(QIODevice::ReadWrite)) {
            if (reason)
                *reason = m_port.errorString();
            m_port.clearError();
            return false;
        }
        // A pseudo-terminal or some adapters have no modem lines: they refuse these, which is fine.
        const bool dtr = m_port.setDataTerminalReady(false);
        const bool rts = m_port.setRequestToSend(false);
        if (!dtr || !rts)
            qDebug().noquote() << "Puerto serial sin líneas DTR/RTS:" << m_port.errorString();
        m_port.clearError();
        m_port.clear(QSerialPort::AllDirections);
        m_port.clearError();
        m_broken = false;
        return true;
    }

    void write(const QByteArray& bytes) override {
        if (m_port.isOpen())
            m_port.write(bytes);
    }

    QByteArray readAll() override { return m_port.isOpen() ? m_port.readAll() : QByteArray(); }

    bool isBroken() const override { return m_broken; }
    QString brokenReason() const override { return m_brokenReason; }

    void close() override {
        if (!m_port.isOpen())
            return;
        // The last ACK must reach the terminal before the port goes.
        if (!m_broken)
            m_port.flush();
        m_port.close();
    }

private:
    QSerialPort m_port;
    bool m_broken = false;
    QString m_brokenReason;
};

} // namespace

std::unique_ptr<SerialLink> SerialLink::createSystem() {
    return std::make_unique<QtSerialLink>();
}

bool SerialLink::isSerialPortName(const QString& device, Naming naming) {
    if (naming == Naming::Windows) {
        static const QRegularExpression com(QStringLiteral("^COM[0-9]{1,3}$"));
        return com.match(device).hasMatch();
    }
    // One name in the folder, no way up or down from it.
    static const QRegularExpression path(
        QStringLiteral("^(?:/dev/tty[A-Za-z0-9._-]*|/dev/pts/[0-9]+|/dev/serial/by-id/[A-Za-z0-9._:+-]+)$"));
    return path.match(device).hasMatch() && !device.contains(QLatin1String(".."));
}

QString SerialLink::deviceName(const QString& portName) {
#ifdef Q_OS_WIN
    return portName.trimmed().toUpper();
#else
    return portName.trimmed();
#endif
}

} // namespace orvia
