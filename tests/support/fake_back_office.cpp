#include "fake_back_office.h"

#include <QCoreApplication>

namespace orvia::test {

// A wait for requests ends as soon as they came; the bound is one no busy machine reaches.
FakeBackOffice::FakeBackOffice(QObject* parent) : QObject(parent), ScriptedRoutes(60000) {
    m_server.setHandler([this](const Request& r) { return answer(r); });
    m_server.start();
}

void FakeBackOffice::on(const QByteArray& method, const QString& path, Reply reply) {
    m_standing.insert(keyOf(method, path), std::move(reply));
}

void FakeBackOffice::reset() {
    forget();
    m_standing.clear();
}

Reply FakeBackOffice::answer(const Request& req) {
    record(req);
    emit requestReceived(req.path);
    if (std::optional<Reply> r = scripted(req))
        return *r;
    auto s = m_standing.find(keyOf(req.method, req.path));
    if (s != m_standing.end())
        return *s;
    return Reply::json(Json{{"message", "Ruta no encontrada"}}, 404);
}

} // namespace orvia::test
