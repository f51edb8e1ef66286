#pragma once

// What the fake HTTP peers share: per method and path a queue of one-shot answers and a handler,
// and the record of every request that came.

#include "loopback_http_server.h"

#include <QHash>
#include <QList>
#include <deque>
#include <functional>
#include <optional>

namespace orvia::test {

class ScriptedRoutes {
public:
    // `waitMs`: how long waitForRequests spins when no limit is given.
    explicit ScriptedRoutes(int waitMs) : m_waitMs(waitMs) {}

    // One-shot answers, used first, in order.
    void enqueue(const QByteArray& method, const QString& path, httpkit::Reply reply);
    // A handler computes the answer from the request.
    void onHandler(const QByteArray& method, const QString& path,
                   std::function<httpkit::Reply(const httpkit::Request&)> h);

    const QList<httpkit::Request>& requests() const { return m_requests; }
    QList<httpkit::Request> requestsTo(const QString& path) const;
    int countTo(const QString& path) const { return int(requestsTo(path).size()); }
    // Spins the event loop until n requests to path have arrived or the time is up.
    bool waitForRequests(const QString& path, int n = 1, int timeoutMs = -1);

protected:
    static QString keyOf(const QByteArray& method, const QString& path);
    void record(const httpkit::Request& req) { m_requests.append(req); }
    // The next queued answer for the request, else its handler's; none when neither.
    std::optional<httpkit::Reply> scripted(const httpkit::Request& req);
    // Forgets the answers, handlers and requests.
    void forget();

private:
    int m_waitMs;
    QHash<QString, std::deque<httpkit::Reply>> m_queues;
    QHash<QString, std::function<httpkit::Reply(const httpkit::Request&)>> m_handlers;
    QList<httpkit::Request> m_requests;
};

} // namespace orvia::test
