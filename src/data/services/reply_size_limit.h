#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QtGlobal>

class QNetworkReply;

namespace orvia {

// Takes a reply's body in as it arrives, counting it, under a read buffer bound: Qt's network thread
// stops reading the socket while the buffer is full, so a body larger than maxBytes (announced or as
// it arrives) aborts the reply within one buffer, however fast the peer sends. Created right after the
// request is made and lives as long as the wait for the reply (a named object of the waiting frame);
// the reply ends with OperationCanceledError and exceeded() says why.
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

    bool exceeded() const { return m_exceeded; }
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
    QMetaObject::Connection m_started;
    QMetaObject::Connection m_sent;
    QMetaObject::Connection m_announced;
    QMetaObject::Connection m_arrived;
};

} // namespace orvia
