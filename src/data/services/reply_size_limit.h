#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QNetworkReply>
#include <QtGlobal>

class QNetworkRequest;

namespace orvia {

// Takes a reply's body in as it arrives, counting it, under a read buffer bound: Qt's network thread
// stops reading the socket while the buffer is full, so a body larger than maxBytes (announced or as
// it arrives) aborts the reply within one buffer, however fast the peer sends. Created right after the
// request is made and lives as long as the wait for the reply (a named object of the waiting frame);
// the reply ends with OperationCanceledError and exceeded() says why.
//
// The request asks for the body as it is (askUnencoded): an inflated body can be cut short without
// Qt saying so, and a small one can inflate for the whole time-out. A body that comes encoded all
// the same is refused as it starts (refusedEncoding()).
class ReplySizeLimit {
public:
    // What the network thread may hold of a body beyond what was taken in. Each buffer's worth is
    // handed over as a block of its own, and the allocator keeps the largest ones for later: a
    // larger bound costs every call megabytes and reads no faster.
    static constexpr qint64 kReadBufferBytes = 256 << 10;

    ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes);
    ~ReplySizeLimit();
    ReplySizeLimit(const ReplySizeLimit&) = delete;
    ReplySizeLimit& operator=(const ReplySizeLimit&) = delete;

    // Sets the request's Accept-Encoding to identity: Qt then inflates nothing.
    static void askUnencoded(QNetworkRequest& request);
    // A reply that ended with a transport error after its status (the connection lost, a body shorter
    // than announced, a body refused here) brought no whole answer. A whole 4xx or 5xx answer carries
    // the error Qt gives its status, which is no transport error.
    static bool cutShort(QNetworkReply::NetworkError error, int status);

    bool exceeded() const { return m_exceeded; }
    // The Content-Encoding of a body that came encoded although it was asked for as it is; empty
    // otherwise.
    const QByteArray& refusedEncoding() const { return m_refusedEncoding; }
    qint64 maxBytes() const { return m_max; }
    // The body taken in so far, with what still waits in the reply; empty once the limit was passed.
    // Its block has json::kParsePadding spare bytes, so the fast parser reads it without a copy.
    QByteArray takeBody();

private:
    void takeIn();
    void exceed();

    QNetworkReply* m_reply;
    qint64 m_max;
    QByteArray m_body;
    bool m_exceeded = false;
    QByteArray m_refusedEncoding;
    QMetaObject::Connection m_started;
    QMetaObject::Connection m_sent;
    QMetaObject::Connection m_announced;
    QMetaObject::Connection m_arrived;
};

} // namespace orvia
