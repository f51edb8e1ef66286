#pragma once

// The real demo back office program, started on a free loopback port for end-to-end tests.

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>

namespace orvia::test {

class DemoProcess {
public:
    ~DemoProcess() { stop(); }

    // Starts the program on a port it takes itself (so nothing else can hold it meanwhile) and waits
    // until it names that port; false when it did not come up.
    bool start() {
        m_port = 0;
        m_said.clear();
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] {
            const QByteArray chunk = m_process.readAllStandardError();
            m_said += chunk;
            std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr);
        });
        m_process.start(QStringLiteral(ORVIA_DEMO_BACKOFFICE),
                        {QStringLiteral("--port"), QStringLiteral("0")});
        if (!m_process.waitForStarted())
            return false;
        const QRegularExpression listening(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)"));
        // A generous bound: a busy machine may take long to start a program.
        const bool said = QTest::qWaitFor(
            [&] {
                return listening.match(QString::fromUtf8(m_said)).hasMatch() ||
                       m_process.state() == QProcess::NotRunning;
            },
            120000);
        if (said)
            m_port = quint16(listening.match(QString::fromUtf8(m_said)).captured(1).toUInt());
        return m_port != 0;
    }

    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    quint16 port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_process;
    QByteArray m_said;
    quint16 m_port = 0;
};

} // namespace orvia::test
