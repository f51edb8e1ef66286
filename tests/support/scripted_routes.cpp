/*
 * Picks the answer for a request from what a test set up: queues and handlers are filed under one
 * "METHOD path" key, and scripted() tries the queue before the handler. It records nothing itself;
 * requestsTo() and waitForRequests() see just what record() was given.
 */
#include "scripted_routes.h"

#include <QElapsedTimer>
#include <QTest>

namespace orvia::test {

using httpkit::Reply;
using httpkit::Request;

QString ScriptedRoutes::keyOf(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method) + u' ' + path;
}

void ScriptedRoutes::enqueue(const QByteArray& method, const QString& path, Reply reply) {
    m_queues[keyOf(method, path)].push_back(std::move(reply));
}

void ScriptedRoutes::onHandler(const QByteArray& method, const QString& path,
                               std::function<Reply(const Request&)> h) {
    m_handlers.insert(keyOf(method, path), std::move(h));
}

QList<Request> ScriptedRoutes::requestsTo(const QString& path) const {
    QList<Request> out;
    for (const auto& r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

// The count covers every method and all requests since the last forget(), so with one already
// recorded, n = 2 waits for one more. It is taken again after the loop, so a request that came
// during the last wait still counts.
bool ScriptedRoutes::waitForRequests(const QString& path, int n, int timeoutMs) {
    const int limit = timeoutMs < 0 ? m_waitMs : timeoutMs;
    QElapsedTimer t;
    t.start();
    while (countTo(path) < n && t.elapsed() < limit)
        QTest::qWait(5);
    return countTo(path) >= n;
}

std::optional<Reply> ScriptedRoutes::scripted(const Request& req) {
    const QString key = keyOf(req.method, req.path);
    auto q = m_queues.find(key);
    if (q != m_queues.end() && !q->empty()) {
        Reply r = q->front();
        q->pop_front();
        return r;
    }
    auto h = m_handlers.find(key);
    if (h != m_handlers.end())
        return (*h)(req);
    return std::nullopt;
}

void ScriptedRoutes::forget() {
    m_queues.clear();
    m_handlers.clear();
    m_requests.clear();
}

} // namespace orvia::test
