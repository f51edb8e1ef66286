#include "data/services/api_service.h"

#include "core/config/endpoints.h"
#include "core/utils/json_list_reader.h"
#include "core/utils/json_view.h"
#include "core/utils/log_mask.h"
#include "core/utils/worker.h"
#include "data/services/idempotency_key.h"
#include "data/services/reply_size_limit.h"
#include "data/services/storage_service.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDebug>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstring>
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
    close();
    // Going now: what the loop has not aborted yet is aborted here, so no caller stays suspended on a
    // reply deleted unanswered.
    for (QNetworkReply* reply : m_nam->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        if (!reply->isFinished())
            reply->abort();
}

void ApiService::close() {
    // Every request still running ends here with a failed answer, so no caller stays suspended
    // on a reply that would otherwise be deleted unanswered. Once only, and never a reply that has
    // ended: aborting it again would answer its caller a second time, after its frame is gone.
    if (m_closing)
        return;
    m_closing = true;
    // Each abort from the loop itself, not from inside this call: an abort answers its caller at once,
    // and what that caller does next must not run inside a close that may be inside a destructor.
    for (QNetworkReply* reply : m_nam->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        QTimer::singleShot(0, reply, [reply] {
            if (!reply->isFinished())
                reply->abort();
        });
}

QString ApiService::originOf(const QString& url) {
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || u.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return scheme + QStringLiteral("://") + u.host().toLower() + u':' +
           QString::number(u.port(scheme == QLatin1String("https") ? 443 : 80));
}

QCoro::Task<ApiService::Prepared> ApiService::_getHeaders(bool requiresAuth, QString url) {
    Prepared out;
    HeaderList& h = out.headers;
    h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    h.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    if (requiresAuth) {
        auto token = co_await m_storage->getToken();
        if (token && !token->isEmpty()) {
            // The token goes only to the server that issued it: an address changed in the settings
            // never receives the cashier's session.
            std::optional<QString> origin = co_await m_storage->getTokenOrigin();
            if (!origin || origin->isEmpty()) {
                // A login kept from before logins were bound belongs to the server it is first used with.
                origin = originOf(url);
                co_await m_storage->saveTokenOrigin(*origin);
            }
            if (!origin->isEmpty() && *origin == originOf(url)) {
                h.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer " + token->toUtf8())));
                out.sentToken = true;
            } else {
                out.withheldToken = true;
            }
        }
    }
    auto uuid = co_await m_storage->getDeviceUuid();
    if (uuid && !uuid->isEmpty())
        h.append(qMakePair(QByteArray("X-Device-UUID"), QByteArray(uuid->toUtf8())));
    auto deviceId = co_await m_storage->getDeviceId();
    if (deviceId)
        h.append(qMakePair(QByteArray("X-Device-Id"), QByteArray(QByteArray::number(*deviceId))));
    co_return out;
}

qint64 ApiService::answerCapFor(const QString& url) const {
    const QByteArray path = QUrl(url).path().toUtf8();
    const Endpoint* endpoint =
        endpoints::endpointOf(std::string_view(path.constData(), std::size_t(path.size())));
    switch (endpoint ? endpoint->answer : AnswerSize::Small) {
    case AnswerSize::Catalogue:
        return answerCaps.catalogue;
    case AnswerSize::Month:
        return answerCaps.month;
    case AnswerSize::Small:
        break;
    }
    // A status read names its charge after the path: bounded small, it is polled every few seconds.
    if (path.contains(
            QByteArray(endpoints::kPagosEstado.path.data(), qsizetype(endpoints::kPagosEstado.path.size())) +
            '/'))
        return answerCaps.status;
    return answerCaps.small;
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

void logFailure(bool isPost, const QString& failure) {
    qDebug().noquote() << (isPost ? QStringLiteral("API Service Error: ")
                                  : QStringLiteral("API Service GET Error: ")) +
                              failure;
}

QString tooDeepText() {
    return QStringLiteral("la respuesta anida más de %1 niveles").arg(json::kMaxDepth);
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

QCoro::Task<ApiResponse> ApiService::postChange(QString url, Json body) {
    QPointer<ApiService> self(this);
    const QByteArray operation = url.toUtf8() + ' ' + json::dump(body);
    const QByteArray key = openKeyFor(operation);
    HeaderList headers;
    headers.append(qMakePair(IdempotencyKey::kHeader, key));
    ApiResponse r = co_await send(true, std::move(url), std::move(body), true, nullptr, std::move(headers));
    if (self)
        settleKey(operation, key, r);
    co_return r;
}

QByteArray ApiService::openKeyFor(const QByteArray& operation) {
    const qint64 now = steadyNowMs();
    m_openKeys.removeIf([now](const OpenKey& k) { return k.untilMs <= now; });
    for (const OpenKey& k : m_openKeys)
        if (k.operation == operation)
            return k.key;
    return IdempotencyKey().forPost();
}

void ApiService::settleKey(const QByteArray& operation, const QByteArray& key, const ApiResponse& r) {
    m_openKeys.removeIf([&](const OpenKey& k) { return k.operation == operation; });
    // An answer that settles nothing leaves the operation open, as no answer does.
    const bool open =
        r.outcome == ApiResponse::Outcome::Unknown ||
        (r.answered() && (r.status >= 500 || r.status == 408 || r.status == 409 || r.status == 429));
    if (!open)
        return;
    while (m_openKeys.size() >= kOpenKeys)
        m_openKeys.removeFirst();
    m_openKeys.append(OpenKey{operation, key, steadyNowMs() + timings.openKeyMs});
}

QCoro::Task<ApiResponse> ApiService::get(QString url) {
    return send(false, std::move(url), Json(), true);
}

QCoro::Task<UnreadApiResponse> ApiService::postUnread(QString url, Json body, bool requiresAuth) {
    return sendUnread(true, std::move(url), std::move(body), requiresAuth);
}

QCoro::Task<UnreadApiResponse> ApiService::getUnread(QString url) {
    return sendUnread(false, std::move(url), Json(), true);
}

QCoro::Task<UnreadApiResponse> ApiService::sendUnread(bool isPost, QString url, Json body,
                                                      bool requiresAuth) {
    UnreadApiResponse out;
    ApiResponse response = co_await send(isPost, std::move(url), std::move(body), requiresAuth, &out);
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

void ApiService::logTooDeep(bool isPost) {
    logFailure(isPost, tooDeepText());
}

namespace {

// An answer's body turned into its tree, and the start of it for the log.
struct Decoded {
    std::optional<Json> data;
    bool tooDeep = false;
    bool tooLarge = false; // its tree would cost more than its models may
    QString logged;
};

// Touches nothing shared: it runs on a worker for a large answer. The bytes are dropped as soon as the
// tree is built; a body that is not JSON becomes a JSON string of its text. The tree is held to the
// room the models of a list answer get: a small tree costs many times its text.
Decoded decode(QByteArray bytes, const QByteArray& contentType, bool log) {
    Decoded out;
    QByteArray text = ApiService::utf8Body(bytes, contentType);
    bytes = QByteArray();
    if (log)
        out.logged = maskedExcerpt(text);
    out.data =
        json::parseWithin(text, json::modelRoom(std::size_t(text.size())), &out.tooDeep, &out.tooLarge);
    if (!out.data && !out.tooDeep && !out.tooLarge)
        out.data = Json(std::string(text.constData(), size_t(text.size())));
    return out;
}

// A request's body that is read once and cannot be rewound: after a dropped connection the transport
// cannot send the request again by itself (the reply fails instead), and whether any of it was taken
// tells whether the server may have the whole request. Unbuffered, so what was taken is what the
// transport asked for.
class OnceBody : public QIODevice {
public:
    explicit OnceBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(ReadOnly | Unbuffered); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_taken + QIODevice::bytesAvailable(); }
    // Rewinding is a second request once any of the first went out.
    bool reset() override { return m_taken == 0; }
    bool taken() const { return m_taken > 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_taken);
        if (n <= 0)
            return -1;
        std::memcpy(data, m_bytes.constData() + m_taken, size_t(n));
        m_taken += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_taken = 0;
};

// The errors a GET meets before its connection is open: nothing of it went out.
bool beforeConnecting(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::SslHandshakeFailedError:
        return true;
    default:
        return false;
    }
}

// A reply that ended with a transport error after its status (the connection lost, a body shorter
// than announced, a body Qt stopped inflating, a request Qt wanted to send again) brought no whole
// answer. A whole 4xx or 5xx answer carries the error Qt gives its status, which is no transport error.
bool cutShort(QNetworkReply::NetworkError error, int status) {
    if (error == QNetworkReply::NoError)
        return false;
    const int code = int(error);
    return code < 200 || error == QNetworkReply::ProtocolFailure ||
           error == QNetworkReply::ContentReSendError || status < 400;
}

} // namespace

QCoro::Task<ApiResponse> ApiService::send(bool isPost, QString url, Json body, bool requiresAuth,
                                          UnreadApiResponse* unread, HeaderList extraHeaders) {
    QPointer<ApiService> self(this);
    QString failure;
    QString failedText = kConnectionError;
    // Without a whole answer: whether the server may have the request. Nothing is known of that from
    // the reply's own signals (a peer that reads the request and closes at once beats them); a post
    // may have arrived once any of its body was taken, a get once its connection was open.
    ApiResponse::Outcome outcome = ApiResponse::Outcome::NotSent;
    int failedStatus = 0;
    try {
        const Prepared prepared = co_await _getHeaders(requiresAuth, url);
        if (!self || m_closing)
            co_return ApiResponse{false, std::nullopt, kConnectionError};

        qDebug().noquote() << (isPost ? QStringLiteral("POST Request to: ")
                                      : QStringLiteral("GET Request to: ")) +
                                  url;

        QNetworkRequest req{QUrl(url)};
        for (const auto& [k, v] : prepared.headers) {
            if (k == "Content-Type" && isPost)
                req.setRawHeader(k, "application/json; charset=utf-8");
            else
                req.setRawHeader(k, v);
        }
        for (const auto& [k, v] : extraHeaders)
            req.setRawHeader(k, v);
        req.setTransferTimeout(0);
        ReplySizeLimit::askUnencoded(req);

        QNetworkReply* reply = nullptr;
        QPointer<OnceBody> sentBody;
        if (isPost) {
            // Handed over as it goes, not buffered first: a buffered body would be sent again by the
            // transport after a dropped connection, and a server that did the first would do it twice.
            QByteArray bytes = json::dump(body);
            req.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
            req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            auto* device = new OnceBody(std::move(bytes));
            reply = m_nam->post(req, device);
            // Let go only once the reply and what it built over the body are gone: the transport's
            // own wrapper may still reach the body while the reply is being destroyed.
            QObject::connect(reply, &QObject::destroyed, device, &QObject::deleteLater);
            sentBody = device;
        } else {
            reply = m_nam->get(req);
        }
        const auto mayHaveArrived = [&] {
            return isPost ? !sentBody || sentBody->taken() : !beforeConnecting(reply->error());
        };
        // The body is taken in as it arrives, a read buffer at a time: the cap stops the read at once,
        // and no copy of many megabytes at once stops the screen.
        ReplySizeLimit size(reply, answerCapFor(url));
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
        // The manager that owns the reply goes with the service.
        if (!self || m_closing) {
            outcome = mayHaveArrived() ? ApiResponse::Outcome::Unknown : ApiResponse::Outcome::NotSent;
            throw std::runtime_error("la solicitud quedó sin respuesta al cerrar el servicio");
        }
        reply->deleteLater();

        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttr.toInt();
        const QNetworkReply::NetworkError transport = reply->error();
        const ApiResponse::Outcome lost =
            mayHaveArrived() ? ApiResponse::Outcome::Unknown : ApiResponse::Outcome::NotSent;
        // A close that ends the answer can race its last read: Qt then wants to send the request again,
        // cannot, and fails the reply although the answer came. It came whole when all the announced
        // length was read, or, with none announced (the close is the end), when it reads as JSON: a body
        // cut short does not.
        QByteArray bytes;
        bool bodyTaken = false;
        const auto wholeAtTheClose = [&] {
            if (transport != QNetworkReply::ContentReSendError || !statusAttr.isValid() ||
                reply->rawHeader("Transfer-Encoding").toLower().contains("chunked") ||
                !reply->rawHeader("Content-Encoding").isEmpty())
                return false;
            bytes = size.takeBody();
            bodyTaken = true;
            bool known = false;
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known)
                return length == bytes.size();
            return bytes.size() <= kDecodeOnWorkerBytes && json::parse(bytes).has_value();
        };
        if (timedOut) {
            outcome = isPost ? lost : ApiResponse::Outcome::Unknown;
            failure = QStringLiteral("TimeoutException: sin respuesta en %1 ms")
                          .arg(isPost ? timings.postTimeoutMs : timings.getTimeoutMs);
        } else if (size.exceeded()) {
            // An answer was coming: the server had the request.
            outcome = statusAttr.isValid() ? ApiResponse::Outcome::Unknown : lost;
            failedText = kAnswerTooLarge;
            failure = QStringLiteral("la respuesta supera el límite de %1 bytes").arg(size.maxBytes());
        } else if (!size.refusedEncoding().isEmpty()) {
            // An answer came, in a form that cannot be known whole: what the server did is open.
            outcome = ApiResponse::Outcome::Unknown;
            failure = QStringLiteral("respuesta con codificación no admitida (%1)")
                          .arg(QString::fromLatin1(size.refusedEncoding()));
        } else if (!statusAttr.isValid()) {
            outcome = lost;
            failure = reply->errorString();
        } else if (transport == QNetworkReply::InsecureRedirectError ||
                   transport == QNetworkReply::TooManyRedirectsError) {
            // A redirect refused (to another origin, or one too many) has the redirect's status but is
            // no answer of the server that was asked; that server did nothing but point elsewhere.
            outcome = ApiResponse::Outcome::Answered;
            failedStatus = status;
            failure = reply->errorString();
        } else if (cutShort(transport, status) && !wholeAtTheClose()) {
            outcome = ApiResponse::Outcome::Unknown;
            failure = QStringLiteral("respuesta incompleta (%1): ").arg(status) + reply->errorString();
        } else {
            if (!bodyTaken)
                bytes = size.takeBody();
            const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
            // From here on the answer is whole; a failure below loses what it said.
            outcome = ApiResponse::Outcome::Unknown;
            if (unread && status >= 200 && status <= 299) {
                // Decoding, logging and parsing many megabytes would stop the screen: the caller does it.
                qDebug().noquote() << QStringLiteral("Response (%1): %2 bytes").arg(status).arg(bytes.size());
                unread->body = std::move(bytes);
                unread->contentType = contentType;
                ApiResponse ok{true, std::nullopt, std::nullopt};
                ok.status = status;
                ok.outcome = ApiResponse::Outcome::Answered;
                co_return ok;
            }
            std::shared_ptr<Decoded> decoded;
            const qsizetype answerBytes = bytes.size();
            if (answerBytes > kDecodeOnWorkerBytes) {
                QFuture<std::shared_ptr<Decoded>> work =
                    runOnWorker([bytes = std::move(bytes), contentType, isPost]() mutable {
                        return std::make_shared<Decoded>(decode(std::move(bytes), contentType, isPost));
                    });
                decoded = co_await work;
                if (!self || m_closing)
                    throw std::runtime_error("la solicitud quedó sin respuesta al cerrar el servicio");
            } else {
                decoded = std::make_shared<Decoded>(decode(std::move(bytes), contentType, isPost));
            }
            if (isPost)
                qDebug().noquote() << QStringLiteral("Response (%1): ").arg(status) + decoded->logged;
            if (decoded->tooDeep || decoded->tooLarge) {
                // Whole, but unreadable: a 2xx may have said success or refusal, another status
                // said no.
                if (status < 200 || status > 299) {
                    outcome = ApiResponse::Outcome::Answered;
                    failedStatus = status;
                }
                if (decoded->tooLarge) {
                    failedText = kAnswerTooLarge;
                    failure =
                        QStringLiteral("la respuesta de %1 bytes ocuparía leída más de lo que se admite")
                            .arg(answerBytes);
                } else {
                    failure = tooDeepText();
                }
            } else if (status >= 200 && status <= 299) {
                ApiResponse ok{true, std::move(decoded->data), std::nullopt};
                ok.status = status;
                ok.outcome = ApiResponse::Outcome::Answered;
                co_return ok;
            } else {
                // A 401 says the login is gone when the call carried the token, or when the session
                // belongs to another server: this one wants a login of its own.
                if (status == 401 && (prepared.sentToken || prepared.withheldToken))
                    _handleUnauthorized(url);
                QString error = errorTextOf(decoded->data, status);
                ApiResponse refused{false, std::move(decoded->data), std::move(error)};
                refused.status = status;
                refused.outcome = ApiResponse::Outcome::Answered;
                co_return refused;
            }
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("error desconocido");
    }
    logFailure(isPost, failure);
    ApiResponse failed{false, std::nullopt, failedText};
    failed.outcome = outcome;
    failed.outcomeUnknown = outcome == ApiResponse::Outcome::Unknown;
    failed.status = failedStatus;
    co_return failed;
}

void ApiService::_handleUnauthorized(const QString& url) {
    for (const Endpoint& e : {endpoints::kLogin, endpoints::kValidatePin})
        if (url.contains(QLatin1String(e.path.data(), qsizetype(e.path.size()))))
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
