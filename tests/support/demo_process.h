#pragma once

// The real demo back office program, started on a free loopback port for end-to-end tests.

#include "tcp_printer_fake.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>
#include <memory>

namespace orvia::test {

class DemoProcess {
public:
    ~DemoProcess() { stop(); }

    // Where the program keeps its state between starts; none (the default): in memory only.
    void setDataDir(const QString& dir) { m_dataDir = dir; }
    // The kitchen printers the program announces. None given: two printers of its own that read and
    // keep each ticket, so a test never prints onto the ports a running demo's stand-ins listen on.
    void setKitchenPorts(const QList<quint16>& ports) { m_kitchenPorts = ports; }
    const TcpPrinterFake* ownKitchen(int i) const { return m_ownKitchen[i].get(); }

    // Starts the program and waits until it names the port it took; false when it did not come up.
    // A port given is the one it had before: a terminal's login is bound to its server's address, so
    // a restart keeps it, as the run command does.
    bool start(const QStringList& extraArgs = {}, quint16 port = 0) {
        stop();
        QStringList args{QStringLiteral("--port"), QString::number(port)};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("ORVIA_DATA_DIR"));
        if (!m_dataDir.isEmpty())
            args << QStringLiteral("--data-dir") << m_dataDir;
        QList<quint16> kitchen = m_kitchenPorts;
        if (kitchen.isEmpty()) {
            for (auto& printer : m_ownKitchen) {
                if (!printer) {
                    printer = std::make_unique<TcpPrinterFake>();
                    if (printer->start() == 0)
                        return false;
                }
                kitchen.append(printer->port());
            }
        }
        QStringList portTexts;
        for (quint16 p : kitchen)
            portTexts.append(QString::number(p));
        env.insert(QStringLiteral("ORVIA_DEMO_KITCHEN_PORTS"), portTexts.join(u','));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setReadChannel(QProcess::StandardError);
        m_process.start(QStringLiteral(ORVIA_DEMO_BACKOFFICE), args + extraArgs);
        if (!m_process.waitForStarted())
            return false;
        // The port is the program's own (it listened on port 0), so no other listener can take it
        // in between; its first log line names it.
        static const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)"));
        m_log.clear();
        while (m_port == 0 && m_process.waitForReadyRead(30000)) {
            m_log += m_process.readAllStandardError();
            const QRegularExpressionMatch m = address.match(QString::fromUtf8(m_log));
            if (m.hasMatch())
                m_port = quint16(m.captured(1).toUInt());
        }
        // Its later log goes on to the test's own error output.
        if (m_port != 0)
            m_forwarding =
                QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] {
                    std::fputs(m_process.readAllStandardError().constData(), stderr);
                });
        return m_port != 0;
    }

    void stop() {
        QObject::disconnect(m_forwarding);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
        m_port = 0;
    }

    // Asks the program to end (SIGTERM) and waits until it has.
    void terminate() {
        QObject::disconnect(m_forwarding);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(60000);
        }
        m_port = 0;
    }

    quint16 port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // What the program logged up to the line naming its address.
    QString startLog() const { return QString::fromUtf8(m_log); }

private:
    QProcess m_process;
    QString m_dataDir;
    QList<quint16> m_kitchenPorts;
    std::unique_ptr<TcpPrinterFake> m_ownKitchen[2];
    QByteArray m_log;
    quint16 m_port = 0;
    QMetaObject::Connection m_forwarding;
};

} // namespace orvia::test
