#include "data/services/bounded_download.h"

#include "data/services/reply_size_limit.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <memory>

namespace orvia {

namespace {

// Resumes once the reply has finished or is gone (its manager was destroyed), always from the event
// loop, never inside the reply's own signal or destructor.
// Holds a plain pointer and is awaited as a named object: the compiler copies and destroys the
// temporaries of an awaited expression unreliably.
struct ReplyEnded {
    QNetworkReply* reply;

    bool await_ready() const noexcept { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiter) {
        auto resumed = std::make_shared<bool>(false);
        const auto resume = [waiter, resumed] {
            if (std::exchange(*resumed, true))
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(reply, &QNetworkReply::finished, resume);
        QObject::connect(reply, &QObject::destroyed, resume);
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<BoundedDownload::Result> BoundedDownload::get(QNetworkAccessManager* manager, QUrl url) {
    return get(manager, std::move(url), Limits{});
}

QCoro::Task<BoundedDownload::Result> BoundedDownload::get(QNetworkAccessManager* manager, QUrl url,
                                                          Limits limits) {
    Result out;
    // Only web addresses: a link from the server never reads a local file.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        out.error = QStringLiteral("dirección no válida: ") + url.toString();
        co_return out;
    }
    if (!manager) {
        out.error = QStringLiteral("sin conexión de red disponible");
        co_return out;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(limits.timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    ReplySizeLimit::askUnencoded(request);
    QPointer<QNetworkReply> reply = manager->get(request);
    // The body is taken in as it arrives, under a read buffer bound: the size limit stops the read.
    ReplySizeLimit size(reply.data(), limits.maxBytes);

    bool timedOut = false;
    // Owned by this frame, so nothing fires once the download is over.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    bound.start(limits.timeoutMs);

    ReplyEnded ended{reply.data()};
    co_await ended;
    bound.stop();
    if (!reply) {
        out.error = QStringLiteral("la descarga se interrumpió");
        co_return out;
    }
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (timedOut)
        out.error = QStringLiteral("tiempo de espera agotado (%1 ms)").arg(limits.timeoutMs);
    else if (size.exceeded())
        out.error = QStringLiteral("la respuesta supera el límite de %1 bytes").arg(limits.maxBytes);
    else if (!size.refusedEncoding().isEmpty())
        out.error = QStringLiteral("la respuesta llegó con una codificación no admitida (%1)")
                        .arg(QString::fromLatin1(size.refusedEncoding()));
    // Any other transport error is the connection's: a body cut short or a connection that failed is
    // no picture or document, even when its status line said 200.
    else if (!status.isValid() || ReplySizeLimit::cutShort(error, status.toInt()))
        out.error = reply->errorString().isEmpty() ? QStringLiteral("sin respuesta del servidor")
                                                   : reply->errorString();
    else {
        out.status = status.toInt();
        out.bytes = size.takeBody();
    }
    co_return out;
}

} // namespace orvia
