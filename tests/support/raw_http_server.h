#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

namespace orvia::test {

// Answers every request on 127.0.0.1, once it has arrived whole, with the given bytes as they are
// (status line, headers and body, which may be cut short or malformed on purpose; none at all for a
// peer that reads the request and closes) and then closes the connection.
class RawHttpServer : public QObject {
public:
    explicit RawHttpServer(QByteArray answer);

    QString baseUrl() const;
    // The requests that arrived whole.
    int requestCount() const { return m_requests; }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    int m_requests = 0;
};

} // namespace orvia::test
