#include "data/services/api_service.h"

#include "core/utils/json_view.h"
#include "core/utils/log_mask.h"
#include "data/services/reply_size_limit.h"
#include "data/services/storage_service.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

namespace orvia {

const Json& ApiResponse::dataOrNull() const {
    static const Json null;
    return data ? *data : null;
}

ApiService::ApiService(StorageService* storage, const AppConfig* address,
                       std::function<void()> onUnauthorized, QObject* parent)
    : QObject(parent), steadyNowMs([] {
          using namespace std::chrono;
          return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
      }),
      m_storage(storage), m_address(address), m_onUnauthorized(std::move(onUnauthorized)),
      m_nam(new QNetworkAccessManager(this)) {
    // Time-outs are ours (measured from sending). A redirect is followed only within the same scheme,
    // host and port: the token and the login body never go to another server.
    m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

ApiService::~ApiService() {
    // Every request still running ends here with a failed answer, so no caller stays suspended
    // on a reply that would otherwise be deleted unanswered.
    m_closing = true;
    for (QNetworkReply* reply : m_nam->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        reply->abort();
}

QCoro::Task<HeaderList> ApiService::_getHeaders(bool requiresAuth) {
    HeaderList h;
    h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    h.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    if (requiresAuth) {
        auto token = co_await m_storage->getToken();
        if (token && !token->isEmpty())
            h.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer " + token->toUtf8())));
    }
    auto uuid = co_await m_storage->getDeviceUuid();
    if (uuid && !uuid->isEmpty())
        h.append(qMakePair(QByteArray("X-Device-UUID"), QByteArray(uuid->toUtf8())));
    auto deviceId = co_await m_storage->getDeviceId();
    if (deviceId)
        h.append(qMakePair(QByteArray("X-Device-Id"), QByteArray(QByteArray::number(*deviceId))));
    co_return h;
}

namespace {
QString decodeBody(const QByteArray& bytes, const QByteArray& contentType) {
    QByteArray charset;
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (charset.isEmpty()) {
        const QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
        if (mime == "application/json")
            return QString::fromUtf8(bytes);
        return QString::fromLatin1(bytes);
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QString errorTextOf(const std::optional<Json>& data, int status) {
    if (data && data->is_object()) {
        // A null member carries no message: the cashier would read "null".
        if (const Json* m = json::firstPresent(*data, {"message"}))
            return json::toText(*m);
        if (const Json* e = json::firstPresent(*data, {"error"}))
            return json::toText(*e);
    }
    return QStringLiteral("Error en el servidor (%1)").arg(status);
}
} // namespace

QCoro::Task<ApiResponse> ApiService::post(QString url, Json body, bool requiresAuth,
                                          HeaderList extraHeaders) {
    return send(true, std::move(url), std::move(body), requiresAuth, nullptr, std::move(extraHeaders));
}

QCoro::Task<ApiResponse> ApiService::get(QString url) {
    return send(false, std::move(url), Json(), true);
}

QCoro::Task<UnreadApiResponse> ApiService::postUnread(QString url, Json body, bool requiresAuth) {
    UnreadApiResponse out;
    ApiResponse response = co_await send(true, std::move(url), std::move(body), requiresAuth, &out);
    out.response = std::move(response);
    if (!out.response.success) {
        out.body.clear();
        out.contentType.clear();
    }
    co_return out;
}

QByteArray ApiService::utf8Body(const QByteArray& bytes, const QByteArray& contentType) {
    // The common case, UTF-8 JSON that is valid as it came, needs no decoding round trip.
    QByteArray mime;
    QByteArray charset;
    bool first = true;
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed().toLower();
        if (first)
            mime = p;
        else if (p.startsWith("charset="))
            charset = p.mid(8).trimmed();
        first = false;
    }
    const bool utf8 =
        charset.isEmpty() ? mime == "application/json" : charset == "utf-8" || charset == "utf8";
    if (utf8 && json::isValidUtf8(bytes))
        return bytes;
    return decodeBody(bytes, contentType).toUtf8();
}

namespace {

constexpr qint64 kAnswerSliceBytes = 256 << 10;

// Reads at most a slice of what has arrived straight into the reserved body, and comes back on the
// next turn for the rest.
void takeInSlice(QNetworkReply* reply, const std::shared_ptr<UnreadApiResponse*>& into, qint64 limit) {
    UnreadApiResponse* unread = *into;
    if (!unread)
        return;
    QByteArray& body = unread->body;
    if (body.isEmpty()) {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        body.reserve(qsizetype(std::clamp<qint64>(announced, 0, limit)));
    }
    const qint64 wanted = std::min(reply->bytesAvailable(), kAnswerSliceBytes);
    if (wanted <= 0)
        return;
    const qsizetype had = body.size();
    body.resize(had + qsizetype(wanted));
    const qint64 got = reply->read(body.data() + had, wanted);
    body.resize(had + qsizetype(std::max<qint64>(got, 0)));
    if (reply->bytesAvailable() > 0)
        QTimer::singleShot(0, reply, [reply, into, limit] { takeInSlice(reply, into, limit); });
}

} // namespace

QCoro::Task<ApiResponse> ApiService::send(bool isPost, QString url, Json body, bool requiresAuth,
                                          UnreadApiResponse* unread, HeaderList extraHeaders) {
    QPointer<ApiService> self(this);
    QString failure;
    // Once the request is written, a missing answer leaves its outcome open.
    bool requestSent = false;
    bool unknown = false;
    try {
        const HeaderList headers = co_await _getHeaders(requiresAuth);
        if (!self || m_closing)
            co_return ApiResponse{false, std::nullopt, kConnectionError};
        // Only a call that carried the token can learn that the login is gone.
        const bool sentToken = std::any_of(headers.begin(), headers.end(),
                                           [](const auto& h) { return h.first == "Authorization"; });

        qDebug().noquote() << (isPost ? QStringLiteral("POST Request to: ")
                                      : QStringLiteral("GET Request to: ")) +
                                  url;

        QNetworkRequest req{QUrl(url)};
        for (const auto& [k, v] : headers) {
            if (k == "Content-Type" && isPost)
                req.setRawHeader(k, "application/json; charset=utf-8");
            else
                req.setRawHeader(k, v);
        }
        for (const auto& [k, v] : extraHeaders)
            req.setRawHeader(k, v);
        req.setTransferTimeout(0);

        QNetworkReply* reply = isPost ? m_nam->post(req, json::dump(body)) : m_nam->get(req);
        const QMetaObject::Connection sentSignal = QObject::connect(reply, &QNetworkReply::requestSent, reply,
                                                                    [&requestSent] { requestSent = true; });
        const auto unhookSent = qScopeGuard([sentSignal] { QObject::disconnect(sentSignal); });
        // A large answer is taken in as it arrives, a slice per turn of the event loop: one copy
        // of many megabytes at once (a fast link delivers them together) would stop the screen.
        std::shared_ptr<UnreadApiResponse*> into;
        if (unread) {
            into = std::make_shared<UnreadApiResponse*>(unread);
            QObject::connect(reply, &QNetworkReply::readyRead, reply,
                             [reply, into, limit = maxAnswerBytes]() { takeInSlice(reply, into, limit); });
        }
        // A slice still queued when this call has ended finds nobody to read for.
        const auto forget = qScopeGuard([into] {
            if (into)
                *into = nullptr;
        });
        const ReplySizeLimit size(reply, maxAnswerBytes, unread ? &unread->body : nullptr);
        bool timedOut = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, reply, [reply, &timedOut]() {
            timedOut = true;
            reply->abort();
        });
        deadline.start(isPost ? timings.postTimeoutMs : timings.getTimeoutMs);

        co_await reply;
        deadline.stop();
        while (into && self && !m_closing && reply->bytesAvailable() > 0) {
            takeInSlice(reply, into, maxAnswerBytes);
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        // The manager that owns the reply goes with the service.
        if (!self || m_closing) {
            failure = QStringLiteral("la solicitud quedó sin respuesta al cerrar el servicio");
        } else {
            reply->deleteLater();
            // A time-out may have cut the request short after part of it went out.
            unknown = timedOut || (requestSent && reply->error() != QNetworkReply::NoError &&
                                   !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
            if (timedOut)
                failure = QStringLiteral("TimeoutException: sin respuesta en %1 ms")
                              .arg(isPost ? timings.postTimeoutMs : timings.getTimeoutMs);
            else if (size.exceeded())
                failure = QStringLiteral("la respuesta supera el límite de %1 bytes").arg(size.maxBytes());
            else if (std::optional<ApiResponse> answer =
                         readAnswer(reply, isPost, url, sentToken, failure, unread))
                co_return std::move(*answer);
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("error desconocido");
    }
    qDebug().noquote() << (isPost ? QStringLiteral("API Service Error: ")
                                  : QStringLiteral("API Service GET Error: ")) +
                              failure;
    ApiResponse failed{false, std::nullopt, kConnectionError};
    failed.outcomeUnknown = unknown;
    co_return failed;
}

std::optional<ApiResponse> ApiService::readAnswer(QNetworkReply* reply, bool isPost, const QString& url,
                                                  bool sentToken, QString& failure,
                                                  UnreadApiResponse* unread) {
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect refused (to another origin, or one too many) has the redirect's status but is no
    // answer of the server that was asked.
    const QNetworkReply::NetworkError transport = reply->error();
    if (!statusAttr.isValid() || transport == QNetworkReply::InsecureRedirectError ||
        transport == QNetworkReply::TooManyRedirectsError) {
        failure = reply->errorString();
        return std::nullopt;
    }
    const int status = statusAttr.toInt();
    QByteArray bytes = reply->readAll();
    if (unread) {
        unread->body.append(bytes);
        bytes = std::exchange(unread->body, QByteArray());
    }
    if (unread && status >= 200 && status <= 299) {
        // Decoding, logging and parsing many megabytes would stop the screen: the caller does it.
        unread->body = std::move(bytes);
        unread->contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        qDebug().noquote() << QStringLiteral("Response (%1): %2 bytes").arg(status).arg(unread->body.size());
        return ApiResponse{true, std::nullopt, std::nullopt};
    }
    const QString text = decodeBody(bytes, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    if (isPost)
        qDebug().noquote() << QStringLiteral("Response (%1): ").arg(status) + maskSecretValues(text);

    bool tooDeep = false;
    std::optional<Json> data = json::parse(text.toUtf8(), &tooDeep);
    if (tooDeep) {
        failure = QStringLiteral("la respuesta anida más de %1 niveles").arg(json::kMaxDepth);
        return std::nullopt;
    }
    if (!data)
        data = Json(text.toStdString());
    if (status >= 200 && status <= 299) {
        ApiResponse ok{true, std::move(data), std::nullopt};
        ok.status = status;
        return ok;
    }

    // A 401 to a call made without the token says nothing about the login.
    if (status == 401 && sentToken)
        _handleUnauthorized(url);
    QString error = errorTextOf(data, status);
    ApiResponse refused{false, std::move(data), std::move(error)};
    refused.status = status;
    return refused;
}

void ApiService::_handleUnauthorized(const QString& url) {
    if (url.contains(QLatin1String("/api/login")) || url.contains(QLatin1String("/api/auth/validate-pin")))
        return;
    if (m_handlingUnauthorized || steadyNowMs() < m_unauthorizedUntilMs)
        return;
    m_handlingUnauthorized = true;
    qDebug().noquote() << "[ApiService] 401 Unauthorized detectado en " + url +
                              ". Disparando cierre de sesión forzoso...";
    // The logout first: what it closes still writes down, with the session there, any payment a
    // terminal may have taken. The login is cleared after it, whatever the callback did.
    try {
        if (!m_onUnauthorized)
            throw std::runtime_error("no hay callback instalado");
        m_onUnauthorized();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[ApiService] Error al invocar onUnauthorized: ") +
                                  QString::fromUtf8(e.what());
    }
    auto clear = m_storage->clearSession();
    Q_UNUSED(clear);
    m_handlingUnauthorized = false;
    m_unauthorizedUntilMs = steadyNowMs() + timings.unauthorizedWindowMs;
}

} // namespace orvia
