#include "raw_http_server.h"

#include <QTcpSocket>

namespace orvia::test {

RawHttpServer::RawHttpServer(QByteArray answer) : m_answer(std::move(answer)) {
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The request may come in pieces: answer once its head is whole.
                const QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
                socket->setProperty("seen", seen);
                if (!seen.contains("\r\n\r\n") || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                ++m_requests;
                socket->write(m_answer);
                socket->disconnectFromHost();
            });
        }
    });
}

QString RawHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

} // namespace orvia::test
