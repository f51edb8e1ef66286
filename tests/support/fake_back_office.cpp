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
    m_keptByKey.clear();
}

namespace {

// Whether the server keeps this answer under its request's key.
bool keeps(FakeBackOffice::KeyMemory memory, const Reply& r) {
    switch (memory) {
    case FakeBackOffice::KeyMemory::None:
        return false;
    case FakeBackOffice::KeyMemory::EveryAnswer:
        return true;
    case FakeBackOffice::KeyMemory::SuccessesOnly:
        break;
    }
    if (r.status < 200 || r.status > 299)
        return false;
    const Json body = Json::parse(r.body.constBegin(), r.body.constEnd(), nullptr, false);
    const auto said = body.is_object() ? body.find("success") : body.end();
    return !(body.is_object() && said != body.end() && *said == false);
}

} // namespace

Reply FakeBackOffice::answer(const Request& req) {
    record(req);
    emit requestReceived(req.path);
    const QByteArray key = req.header("Idempotency-Key");
    const QString kept = key.isEmpty() || m_keyMemory == KeyMemory::None
                             ? QString()
                             : keyOf(req.method, req.path) + u' ' + QString::fromLatin1(key);
    if (!kept.isEmpty()) {
        if (const auto k = m_keptByKey.constFind(kept); k != m_keptByKey.cend())
            return *k;
    }
    Reply r = fresh(req);
    if (!kept.isEmpty() && keeps(m_keyMemory, r)) {
        // What was done is kept, not how the answer travelled the first time.
        Reply again = r;
        again.delayMs = 0;
        again.hold = nullptr;
        again.dropConnection = false;
        m_keptByKey.insert(kept, again);
    }
    return r;
}

Reply FakeBackOffice::fresh(const Request& req) {
    if (std::optional<Reply> r = scripted(req))
        return *r;
    auto s = m_standing.find(keyOf(req.method, req.path));
    if (s != m_standing.end())
        return *s;
    return Reply::json(Json{{"message", "Ruta no encontrada"}}, 404);
}

} // namespace orvia::test
