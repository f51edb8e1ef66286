#include "platform/serial_link.h"

#include <QDebug>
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
        m_port.setPortName(deviceName(portName));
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

QString SerialLink::deviceName(const QString& portName) {
#ifdef Q_OS_WIN
    return portName.trimmed().toUpper();
#else
    return portName.trimmed();
#endif
}

QString SerialLink::defaultPortName() {
#ifdef Q_OS_WIN
    return QStringLiteral("COM3");
#else
    return QStringLiteral("/dev/ttyUSB0");
#endif
}

} // namespace orvia
