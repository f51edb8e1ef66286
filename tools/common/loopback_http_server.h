#pragma once

// A small HTTP server on 127.0.0.1 for the test fakes and the demo back office: each request is
// handed to one callback that answers at once or later (delayed answers).

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <nlohmann/json.hpp>

namespace orvia::httpkit {

using Json = nlohmann::ordered_json;

struct Request {
    QByteArray method; // "GET", "POST", ...
    QString path;      // without query, decoded
    QString rawPath;   // without query, as sent (percent-encoded)
    QString query;     // raw query text, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const; // case-insensitive; empty when missing
    QUrlQuery queryItems() const { return QUrlQuery(query); }
    QString queryValue(const QString& key) const {
        return queryItems().queryItemValue(key, QUrl::FullyDecoded);
    }
    // The body parsed as JSON; null when it is not JSON.
    Json json() const;
};

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    // When set, the Content-Length announced instead of the body's, and the connection closes after
    // the body: an answer cut short on the way.
    qint64 announcedBytes = -1;
    // When set, the answer waits: the server hands it the sending function and the holder calls it
    // when the answer is due (answers that must arrive in a chosen order). Sending after the
    // client went away does nothing.
    std::function<void(std::function<void()> send)> hold;
    // When set, the request is taken (its handler ran) and the connection is dropped with no answer.
    bool dropConnection = false;
    // When set, the request is taken and left unanswered: the holder is handed a function that drops
    // its connection with no answer, an answer lost at a chosen moment rather than by a time-out.
    std::function<void(std::function<void()> drop)> holdUnanswered;

    static Reply json(const Json& value, int status = 200);
    static Reply text(const QByteArray& body, int status = 200, const QByteArray& contentType = "text/plain");
};

class LoopbackHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<Reply(const Request&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    quint16 port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    void setHandler(Handler h) { m_handler = std::move(h); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Handler m_handler;
    quint16 m_port = 0;
};

} // namespace orvia::httpkit
