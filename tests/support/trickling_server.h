#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

namespace orvia::test {

// Answers every request with its body sent one byte at a time: the connection never goes quiet,
// yet the whole answer takes far longer than a download bound.
class TricklingServer : public QObject {
public:
    TricklingServer(QByteArray body, QByteArray contentType, int byteIntervalMs);

    QString baseUrl() const;

private:
    QTcpServer m_server;
    QByteArray m_body;
    QByteArray m_contentType;
    int m_intervalMs;
};

} // namespace orvia::test
