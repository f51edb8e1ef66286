#pragma once

// A programmable back office on 127.0.0.1: per method and path a queue of scripted answers
// (status, body, content type, delay) or a handler, and a record of every request. It may keep the
// answers it gave to requests carrying an Idempotency-Key, as a real server does.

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
    void reset(); // forgets answers, requests and kept keys

    // What the server keeps of a request that carried an Idempotency-Key. A request repeating a kept
    // method, path and key is answered at once with the kept answer (never lost or dropped again)
    // and runs nothing: no queued answer is used, no handler called; it is recorded all the same.
    enum class KeyMemory {
        None,          // every request is answered afresh (the default)
        EveryAnswer,   // every answer given, refusals and failures included
        SuccessesOnly, // only a 2xx answer whose "success" is not false: a refused request runs again
    };
    void setKeyMemory(KeyMemory memory) { m_keyMemory = memory; }
    // The server restarted and lost what it kept by key (a server that forgets its keys on restart).
    void forgetKeys() { m_keptByKey.clear(); }

signals:
    void requestReceived(const QString& path);

private:
    Reply answer(const Request& req);

    Reply fresh(const Request& req);

    httpkit::LoopbackHttpServer m_server;
    QHash<QString, Reply> m_standing;
    KeyMemory m_keyMemory = KeyMemory::None;
    QHash<QString, Reply> m_keptByKey; // by method, path and key
};

} // namespace orvia::test
