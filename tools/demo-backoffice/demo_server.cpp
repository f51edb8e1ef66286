#include "demo_server.h"

#include <QDebug>

namespace orvia::demo {

static QString keyOf(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method) + u' ' + path;
}

DemoServer::DemoServer() {
    m_http.setHandler([this](const Request& r) { return dispatch(r); });
}

void DemoServer::route(const QByteArray& method, const QString& path, Handler h) {
    m_routes.insert(keyOf(method, path), std::move(h));
}

void DemoServer::routePrefix(const QByteArray& method, const QString& prefix, Handler h) {
    m_prefixRoutes.append({keyOf(method, prefix), std::move(h)});
}

qint64 DemoServer::nextId(const char* counter) {
    auto& c = state["counters"][counter];
    if (!c.is_number_integer())
        c = 1000;
    c = c.get<qint64>() + 1;
    return c.get<qint64>();
}

Reply DemoServer::dispatch(const Request& req) {
    qInfo().noquote() << req.method << req.path;
    // A fault in one route answers 500 instead of ending the whole demo.
    try {
        return routeRequest(req);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Error en" << req.path << ":" << e.what();
        return Reply::json(
            Json{{"message", std::string("Error interno del back office de demostración: ") + e.what()}},
            500);
    }
}

Reply DemoServer::routeRequest(const Request& req) {
    const QString key = keyOf(req.method, req.path);
    auto it = m_routes.find(key);
    if (it != m_routes.end())
        return (*it)(req);
    for (const auto& [prefix, h] : m_prefixRoutes)
        if (key.startsWith(prefix))
            return h(req);
    return Reply::json(Json{{"message", "Ruta no disponible en el back office de demostración"}}, 404);
}

} // namespace orvia::demo
