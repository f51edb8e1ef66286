/*
 * Gathers each connection's bytes until a whole request is there, then writes the fixed answer and
 * closes. What was received and whether it was answered are kept as properties of the socket, so
 * connections do not mix. It all runs on the event loop of the thread that made the server, which
 * must keep turning for an answer to go out.
 */
#include "raw_http_server.h"

#include <QTcpSocket>

namespace orvia::test {

namespace {

// The length its head announces; 0 when it announces none.
qsizetype announcedLength(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Header names match in any case, and trimming drops the '\r' left by the split:
        // "Content-Length: 12\r" gives 12. A value that is no number gives 0.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

RawHttpServer::RawHttpServer(QByteArray answer) : m_answer(std::move(answer)) {
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The request may come in pieces: answer once it is whole, its body included.
                const QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
                socket->setProperty("seen", seen);
                const qsizetype headEnd = seen.indexOf("\r\n\r\n");
                // The 4 is the blank line's "\r\n\r\n": with the head ending at byte 50 and 12
                // announced, it waits for 66 bytes. Bytes arriving after the answer are not
                // counted as another request.
                if (headEnd < 0 || socket->property("answered").toBool() ||
                    seen.size() < headEnd + 4 + announcedLength(seen.left(headEnd)))
                    return;
                socket->setProperty("answered", true);
                ++m_requests;
                socket->write(m_answer);
                // Closes only after the pending answer has been written out.
                socket->disconnectFromHost();
            });
        }
    });
}

QString RawHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

} // namespace orvia::test
