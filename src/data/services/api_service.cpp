#include "data/services/api_service.h"

#include "data/services/storage_service.h"

#include <QCoroNetworkReply>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <exception>

namespace orvia {

bool ApiService::_handlingUnauthorized = false;
int ApiService::unauthorizedWindowMs = 2000;

const Json& ApiResponse::dataOrNull() const {
    static const Json null;
    return data ? *data : null;
}

ApiService::ApiService(StorageService* storage, std::function<void()> onUnauthorized, QObject* parent)
    : QObject(parent), m_storage(storage), m_onUnauthorized(std::move(onUnauthorized)),
      m_nam(new QNetworkAccessManager(this)) {
    // Time-outs are ours (measured from sending); never follow a redirect to another host silently.
    m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

ApiService::~ApiService() = default;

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

QString ApiService::maskSecrets(const QString& text) {
    // Values of secret members at any depth: strings, numbers and literals.
    static const QRegularExpression re(
        QStringLiteral(R"RX(("(?:access_token|token|password|pin)"\s*:\s*)("(?:[^"\\]|\\.)*"|[^,}\]\s]+))RX"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(re, QStringLiteral("\\1\"********\""));
    return out;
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

QCoro::Task<ApiResponse> ApiService::post(QString url, Json body, bool requiresAuth) {
    return send(true, std::move(url), std::move(body), requiresAuth);
}

QCoro::Task<ApiResponse> ApiService::get(QString url) {
    return send(false, std::move(url), Json(), true);
}

QCoro::Task<ApiResponse> ApiService::send(bool isPost, QString url, Json body, bool requiresAuth) {
    QPointer<ApiService> self(this);
    QString failure;
    try {
        const HeaderList headers = co_await _getHeaders(requiresAuth);
        if (!self)
            co_return ApiResponse{false, std::nullopt, kConnectionError};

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
        req.setTransferTimeout(0);

        QNetworkReply* reply = isPost ? m_nam->post(req, json::dump(body)) : m_nam->get(req);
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
        reply->deleteLater();

        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (timedOut) {
            failure = QStringLiteral("TimeoutException: sin respuesta en %1 ms")
                          .arg(isPost ? timings.postTimeoutMs : timings.getTimeoutMs);
        } else if (!statusAttr.isValid()) {
            failure = reply->errorString();
        } else {
            const int status = statusAttr.toInt();
            const QString text =
                decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
            if (isPost)
                qDebug().noquote() << QStringLiteral("Response (%1): ").arg(status) + maskSecrets(text);

            std::optional<Json> data = json::parse(text.toUtf8());
            if (!data)
                data = Json(text.toStdString());

            if (status >= 200 && status <= 299)
                co_return ApiResponse{true, std::move(data), std::nullopt};

            // A 401 to a call made without the token says nothing about the login.
            if (status == 401 && requiresAuth && self)
                _handleUnauthorized(url);
            QString error = errorTextOf(data, status);
            co_return ApiResponse{false, std::move(data), std::move(error)};
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("error desconocido");
    }
    qDebug().noquote() << (isPost ? QStringLiteral("API Service Error: ")
                                  : QStringLiteral("API Service GET Error: ")) +
                              failure;
    co_return ApiResponse{false, std::nullopt, kConnectionError};
}

void ApiService::_handleUnauthorized(const QString& url) {
    if (url.contains(QLatin1String("/api/login")) || url.contains(QLatin1String("/api/auth/validate-pin")))
        return;
    if (_handlingUnauthorized)
        return;
    _handlingUnauthorized = true;
    qDebug().noquote() << "[ApiService] 401 Unauthorized detectado en " + url +
                              ". Disparando cierre de sesión forzoso...";
    auto clear = m_storage->clearSession();
    Q_UNUSED(clear);
    try {
        if (!m_onUnauthorized)
            throw std::runtime_error("no hay callback instalado");
        m_onUnauthorized();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[ApiService] Error al invocar onUnauthorized: ") +
                                  QString::fromUtf8(e.what());
    }
    QTimer::singleShot(unauthorizedWindowMs, []() { _handlingUnauthorized = false; });
}

} // namespace orvia
