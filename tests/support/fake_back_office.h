#pragma once

// A programmable back office on 127.0.0.1: per method and path a queue of scripted answers
// (status, body, content type, delay) or a handler, and a record of every request.

#include "loopback_http_server.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <deque>
#include <functional>

namespace orvia::test {

using httpkit::Json;
using httpkit::Reply;
using httpkit::Request;

class FakeBackOffice : public QObject {
    Q_OBJECT
public:
    explicit FakeBackOffice(QObject* parent = nullptr);

    quint16 port() const { return m_server.port(); }
    QString baseUrl() const { return m_server.baseUrl(); }

    // The answer given to every request of method+path once its queue is empty.
    void on(const QByteArray& method, const QString& path, Reply reply);
    void onJson(const QByteArray& method, const QString& path, const Json& body, int status = 200) {
        on(method, path, Reply::json(body, status));
    }
    // One-shot answers, used before the standing answer, in order.
    void enqueue(const QByteArray& method, const QString& path, Reply reply);
    // A handler computes the answer from the request (takes precedence over the standing answer).
    void onHandler(const QByteArray& method, const QString& path, std::function<Reply(const Request&)> h);
    void reset(); // forgets answers and requests

    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsTo(const QString& path) const;
    int countTo(const QString& path) const { return int(requestsTo(path).size()); }
    // Spins the event loop until a request to path has arrived (count of them >= n) or timeout.
    bool waitForRequests(const QString& path, int n = 1, int timeoutMs = 5000);

signals:
    void requestReceived(const QString& path);

private:
    Reply answer(const Request& req);

    httpkit::LoopbackHttpServer m_server;
    QHash<QString, std::deque<Reply>> m_queues;
    QHash<QString, Reply> m_standing;
    QHash<QString, std::function<Reply(const Request&)>> m_handlers;
    QList<Request> m_requests;
};

} // namespace orvia::test
