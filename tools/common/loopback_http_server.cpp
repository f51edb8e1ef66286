/*
 * Turns each HTTP request into a plain Request, passes it to the one handler and carries out the
 * Reply it returns. The handler runs inside handleRequest, and the Reply's fields then decide what
 * becomes of the socket: dropped, left open unanswered, answered later or answered at once.
 * Answers and drops put off by a hold or a delay check the socket through a QPointer first, since
 * the client may be gone by then.
 */
#include "loopback_http_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace orvia::httpkit {

QByteArray Request::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

Json Request::json() const {
    // With exceptions off, a malformed or empty body gives a discarded value, which becomes null
    // below.
    Json j = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return j.is_discarded() ? Json() : j;
}

Reply Reply::json(const Json& value, int status) {
    Reply r;
    r.status = status;
    auto s = value.dump();
    r.body = QByteArray(s.data(), qsizetype(s.size()));
    r.contentType = "application/json";
    return r;
}

Reply Reply::text(const QByteArray& body, int status, const QByteArray& contentType) {
    Reply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QAbstractHttpServer(parent) {}

quint16 LoopbackHttpServer::start(quint16 port) {
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port;
}

static QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    default:
        return "OTHER";
    }
}

bool LoopbackHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    Request req;
    req.method = methodName(request.method());
    req.path = request.url().path();
    // For /a%2Fb the decoded path is /a/b, while this one keeps %2F apart from a real slash.
    req.rawPath = request.url().path(QUrl::FullyEncoded);
    req.query = request.url().query(QUrl::FullyEncoded);
    for (const auto& h : request.headers())
        req.headers.append({h.first, h.second});
    req.body = request.body();

    Reply reply = m_handler ? m_handler(req) : Reply::json(Json{{"message", "Not found"}}, 404);
    // Of dropConnection, holdUnanswered, hold and delayMs, the first one set in that order wins
    // and the others are ignored.
    if (reply.dropConnection) {
        // Once the server is done with the request it is reading now.
        QTimer::singleShot(0, socket, [socket] { socket->abort(); });
        return true;
    }
    if (reply.holdUnanswered) {
        reply.holdUnanswered([guard = QPointer<QTcpSocket>(socket)] {
            if (guard)
                guard->abort();
        });
        return true;
    }

    // The responder can be moved but not copied, while a std::function needs a copyable callable;
    // sharing it lets send be handed to hold or a timer.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    auto send = [responder, reply, cut = QPointer<QTcpSocket>(socket)]() {
        responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder->writeHeader("Content-Type", reply.contentType);
        // With announcedBytes 1000 and a 200-byte body the client is told 1000 and gets 200 before
        // the close; 0 counts as set, as only negative values mean unset.
        responder->writeHeader(
            "Content-Length",
            QByteArray::number(reply.announcedBytes >= 0 ? reply.announcedBytes : reply.body.size()));
        for (const auto& h : reply.extraHeaders)
            responder->writeHeader(h.first, h.second);
        responder->writeBody(reply.body);
        // Unlike abort, this lets the bytes already written go out before the connection closes.
        if (reply.announcedBytes >= 0 && cut)
            cut->disconnectFromHost();
    };
    if (reply.hold) {
        QPointer<QTcpSocket> guard(socket);
        reply.hold([guard, send]() {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                send();
        });
    } else if (reply.delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        // The server is the timer's context, so destroying it cancels the answer; the guard covers
        // a socket that went first.
        QTimer::singleShot(reply.delayMs, this, [guard, send]() {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                send();
        });
    } else {
        send();
    }
    // True tells the base class the request is taken, even when its answer is still to come; false
    // would lead to missingHandler.
    return true;
}

void LoopbackHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    auto responder = makeResponder(request, socket);
    responder.write(QByteArray("{\"message\":\"Not found\"}"), "application/json",
                    QHttpServerResponder::StatusCode::NotFound);
}

} // namespace orvia::httpkit
