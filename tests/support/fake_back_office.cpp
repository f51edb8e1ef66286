#include "fake_back_office.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

namespace orvia::test {

static QString keyOf(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method) + u' ' + path;
}

FakeBackOffice::FakeBackOffice(QObject* parent) : QObject(parent) {
    m_server.setHandler([this](const Request& r) { return answer(r); });
    m_server.start();
}

void FakeBackOffice::on(const QByteArray& method, const QString& path, Reply reply) {
    m_standing.insert(keyOf(method, path), std::move(reply));
}

void FakeBackOffice::enqueue(const QByteArray& method, const QString& path, Reply reply) {
    m_queues[keyOf(method, path)].push_back(std::move(reply));
}

void FakeBackOffice::onHandler(const QByteArray& method, const QString& path,
                               std::function<Reply(const Request&)> h) {
    m_handlers.insert(keyOf(method, path), std::move(h));
}

void FakeBackOffice::reset() {
    m_queues.clear();
    m_standing.clear();
    m_handlers.clear();
    m_requests.clear();
}

QList<Request> FakeBackOffice::requestsTo(const QString& path) const {
    QList<Request> out;
    for (const auto& r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

bool FakeBackOffice::waitForRequests(const QString& path, int n, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (countTo(path) < n && t.elapsed() < timeoutMs)
        QTest::qWait(5);
    return countTo(path) >= n;
}

Reply FakeBackOffice::answer(const Request& req) {
    m_requests.append(req);
    emit requestReceived(req.path);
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
    auto s = m_standing.find(key);
    if (s != m_standing.end())
        return *s;
    return Reply::json(Json{{"message", "Ruta no encontrada"}}, 404);
}

} // namespace orvia::test
