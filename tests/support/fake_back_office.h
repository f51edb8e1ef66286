#pragma once

// A programmable back office on 127.0.0.1: per method and path a queue of scripted answers
// (status, body, content type, delay) or a handler, and a record of every request.

#include "loopback_http_server.h"
#include "scripted_routes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <deque>
#include <functional>

namespace orvia::test {

using httpkit::Json;
using httpkit::Reply;
using httpkit::Request;

class FakeBackOffice : public QObject, public ScriptedRoutes {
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
    // enqueue() and onHandler() answers go before the standing answer.
    void reset(); // forgets answers and requests

signals:
    void requestReceived(const QString& path);

private:
    Reply answer(const Request& req);

    httpkit::LoopbackHttpServer m_server;
    QHash<QString, Reply> m_standing;
};

} // namespace orvia::test
