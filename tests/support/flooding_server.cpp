/*
 * Runs a loopback TCP server on the event loop of m_thread, where the sockets and their handlers
 * also live. A request starts the answer, and from then on each bytesWritten signal refills the
 * socket's queue until the limit is reached. The port, the bytes sent and the closed flag are
 * atomics because the test reads them from its own thread.
 */
#include "flooding_server.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace orvia::test {

namespace {
constexpr qint64 kChunkBytes = 64 * 1024;
constexpr qint64 kQueuedBytes = 256 * 1024; // what it keeps waiting in its own socket
} // namespace

FloodingServer::FloodingServer(QByteArray head, qint64 maxBytes) : m_head(std::move(head)), m_max(maxBytes) {
    QSemaphore listening;
    // Without a context object the lambda runs in the thread that emits started, the new one, so
    // the server it creates belongs to that thread.
    QObject::connect(&m_thread, &QThread::started, [this, &listening] {
        auto* server = new QTcpServer;
        QObject::connect(&m_thread, &QThread::finished, server, &QObject::deleteLater);
        server->listen(QHostAddress::LocalHost);
        m_port = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                auto written = std::make_shared<qint64>(0);
                const auto pump = [this, socket, written] {
                    if (!socket->property("answering").toBool())
                        return;
                    const QByteArray chunk(kChunkBytes, 'x');
                    // Tops the queue up instead of writing everything at once, which would hold
                    // the whole body in memory. From empty, four 64 KiB chunks reach the 256 KiB
                    // mark. Whole chunks are written, so the total may pass the limit by less than
                    // one: a limit of 100000 ends at 131072.
                    while (socket->bytesToWrite() < kQueuedBytes && *written < m_max) {
                        socket->write(chunk);
                        *written += chunk.size();
                    }
                    m_sent = *written - socket->bytesToWrite();
                };
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pump] {
                    const bool whole = socket->readAll().contains("\r\n\r\n");
                    if (!whole || socket->property("answering").toBool())
                        return;
                    socket->setProperty("answering", true);
                    socket->write(m_head);
                    pump();
                });
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_closed = true;
                    socket->deleteLater();
                });
            }
        });
        listening.release();
    });
    m_thread.start();
    // Waits until the port is stored, so baseUrl() is right once the constructor returns. It also
    // keeps the semaphore, captured by reference, alive until its release.
    listening.acquire();
}

FloodingServer::~FloodingServer() {
    m_thread.quit();
    // The thread has to end before the members its handlers use are destroyed.
    m_thread.wait();
}

QString FloodingServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port.load());
}

void FloodingServer::holdWhileItSends(qint64 enough) const {
    qint64 seen = -1;
    int stillFor = 0;
    // Gives up after 100 readings in a row, 10 ms apart, without change: about one second of
    // standstill. Any progress sets the count back to 0.
    while (m_sent.load() < enough && stillFor < 100) {
        QThread::msleep(10);
        const qint64 now = m_sent.load();
        stillFor = now == seen ? stillFor + 1 : 0;
        seen = now;
    }
}

} // namespace orvia::test
