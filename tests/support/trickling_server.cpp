/*
 * Serves a fixed body over a bare TCP server on a free loopback port. The headers, with the full
 * length, go out at once; a timer for each connection then sends the body byte by byte, so 100
 * bytes at 50 ms take about 5 seconds.
 */
#include "trickling_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace orvia::test {

TricklingServer::TricklingServer(QByteArray body, QByteArray contentType, int byteIntervalMs)
    : m_body(std::move(body)), m_contentType(std::move(contentType)), m_intervalMs(byteIntervalMs) {
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                // A request may arrive in several pieces, and each raises readyRead; the mark
                // keeps later ones from starting a second answer in the middle of the first.
                if (socket->property("answering").toBool())
                    return;
                socket->setProperty("answering", true);
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType +
                              "\r\nContent-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n");
                auto* timer = new QTimer(socket);
                auto sent = std::make_shared<int>(0);
                connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent] {
                    if (*sent >= m_body.size())
                        return timer->stop();
                    socket->write(m_body.mid((*sent)++, 1));
                });
                timer->start(m_intervalMs);
            });
        }
    });
}

QString TricklingServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

} // namespace orvia::test
