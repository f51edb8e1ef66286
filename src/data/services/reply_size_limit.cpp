#include "data/services/reply_size_limit.h"

#include "core/utils/json_view.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cstring>

namespace orvia {

ReplySizeLimit::ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes) : m_reply(reply), m_max(maxBytes) {
    const qint64 buffer = std::min(kReadBufferBytes, std::max<qint64>(maxBytes, 1));
    reply->setReadBufferSize(buffer);
    // A request with a body reaches the network thread only after its body is buffered, and a bound set
    // before that is lost on the way: it is set again once the request is on its way, before an answer
    // can come.
    m_started = QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply,
                                 [reply, buffer] { reply->setReadBufferSize(buffer); });
    m_sent = QObject::connect(reply, &QNetworkReply::requestSent, reply,
                              [reply, buffer] { reply->setReadBufferSize(buffer); });
    m_announced = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
        if (m_exceeded || !m_refusedEncoding.isEmpty())
            return;
        const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed();
        if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0) {
            m_refusedEncoding = encoding;
            m_body = QByteArray();
            m_reply->abort();
            return;
        }
        bool known = false;
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!known || m_exceeded)
            return;
        if (length > m_max)
            exceed();
        else if (m_body.isEmpty()) // one block, no copies as it grows, with room for the parser
            m_body.reserve(qsizetype(std::max<qint64>(length, 0)) + json::kParsePadding);
    });
    m_arrived = QObject::connect(reply, &QIODevice::readyRead, reply, [this] { takeIn(); });
}

void ReplySizeLimit::askUnencoded(QNetworkRequest& request) {
    request.setRawHeader("Accept-Encoding", "identity");
}

bool ReplySizeLimit::cutShort(QNetworkReply::NetworkError error, int status) {
    if (error == QNetworkReply::NoError)
        return false;
    return int(error) < 200 || error == QNetworkReply::ProtocolFailure || status < 400;
}

ReplySizeLimit::~ReplySizeLimit() {
    QObject::disconnect(m_started);
    QObject::disconnect(m_sent);
    QObject::disconnect(m_announced);
    QObject::disconnect(m_arrived);
}

QByteArray ReplySizeLimit::takeBody() {
    takeIn();
    if (m_exceeded || !m_refusedEncoding.isEmpty())
        return {};
    // The spare bytes the parser may read past the end are set, not left as they were allocated.
    if (m_body.capacity() - m_body.size() >= json::kParsePadding)
        std::memset(m_body.data() + m_body.size(), 0, size_t(json::kParsePadding));
    return std::exchange(m_body, QByteArray());
}

void ReplySizeLimit::takeIn() {
    if (m_exceeded || !m_refusedEncoding.isEmpty())
        return;
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0)
        return;
    if (m_body.size() + available > m_max) {
        exceed();
        return;
    }
    const qsizetype had = m_body.size();
    // A body of unknown length gets one block for the most it may hold, touched only as it fills:
    // growing it step by step would copy it, and hold both copies at once.
    if (m_body.capacity() < had + available)
        m_body.reserve(qsizetype(m_max) + json::kParsePadding);
    m_body.resize(had + qsizetype(available));
    const qint64 got = m_reply->read(m_body.data() + had, available);
    m_body.resize(had + qsizetype(std::max<qint64>(got, 0)));
}

void ReplySizeLimit::exceed() {
    m_exceeded = true;
    m_body = QByteArray(); // dropped at once, not when the call ends
    m_reply->abort();
}

} // namespace orvia
