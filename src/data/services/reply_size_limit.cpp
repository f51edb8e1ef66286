#include "data/services/reply_size_limit.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

namespace orvia {

ReplySizeLimit::ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes, const QByteArray* readElsewhere)
    : m_reply(reply), m_max(maxBytes), m_readElsewhere(readElsewhere) {
    m_announced = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
        bool known = false;
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            check(length);
    });
    m_progress =
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [this](qint64 received, qint64 total) { check(std::max(received, total)); });
    // The progress signal comes at most every few hundred milliseconds; what is held is counted as
    // every piece arrives.
    m_arrived = QObject::connect(reply, &QIODevice::readyRead, reply, [this] {
        check(m_reply->bytesAvailable() + (m_readElsewhere ? m_readElsewhere->size() : 0));
    });
}

ReplySizeLimit::~ReplySizeLimit() {
    QObject::disconnect(m_announced);
    QObject::disconnect(m_progress);
    QObject::disconnect(m_arrived);
}

void ReplySizeLimit::check(qint64 size) {
    if (size <= m_max || m_exceeded)
        return;
    m_exceeded = true;
    m_reply->abort();
}

} // namespace orvia
