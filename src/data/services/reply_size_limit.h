#pragma once

#include <QMetaObject>
#include <QtGlobal>

class QByteArray;
class QNetworkReply;

namespace orvia {

// Aborts a reply once its body, as announced or as received so far, is larger than maxBytes, so
// an answer never grows without bound in memory. Lives as long as the wait for the reply (a named
// object of the waiting frame); the reply ends with OperationCanceledError and exceeded() says why.
class ReplySizeLimit {
public:
    // readElsewhere: where a caller that takes the body in as it arrives keeps it, counted too.
    ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes, const QByteArray* readElsewhere = nullptr);
    ~ReplySizeLimit();
    ReplySizeLimit(const ReplySizeLimit&) = delete;
    ReplySizeLimit& operator=(const ReplySizeLimit&) = delete;

    bool exceeded() const { return m_exceeded; }
    qint64 maxBytes() const { return m_max; }

private:
    void check(qint64 size);

    QNetworkReply* m_reply;
    qint64 m_max;
    const QByteArray* m_readElsewhere;
    bool m_exceeded = false;
    QMetaObject::Connection m_announced;
    QMetaObject::Connection m_progress;
    QMetaObject::Connection m_arrived;
};

} // namespace orvia
