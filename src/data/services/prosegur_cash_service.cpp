/*
 * Talks over HTTPS to a cash machine's middleware: it logs in for a token, starts a sale and polls
 * it to its end, cancels a sale and opens the cash register. Each of these calls goes through
 * exchange(), which turns network trouble, time-outs and HTTP replies into one HttpAnswer. The
 * callers then test in the same order: was there an answer, is the status accepted, is the body a
 * JSON object, what does its "result" say. The token comes from login() and is handed by the
 * caller to the later calls. procesarVenta() only watches a sale and stops watching when told to;
 * the cancel request itself is a separate call to cancelarVenta().
 */
#include "data/services/prosegur_cash_service.h"

#include "core/utils/log_mask.h"
#include "data/services/reply_size_limit.h"
#include "data/services/storage_service.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <limits>

namespace orvia {

namespace {

const QString kTag = QStringLiteral("[ProsegurCashService] ");

// One exchange with the machine, whatever its outcome.
struct HttpAnswer {
    bool answered = false; // a status line came back
    int status = 0;
    QString reason;
    QByteArray body;
    // Set only when one of exchange()'s own timers aborted the reply. The idle limit of the
    // request ends a transfer without setting it.
    bool timedOut = false;
    // The request left the terminal: the machine may have acted on it even without an answer.
    bool sent = false;
    QString error; // why nothing came back
};

// The detail text is used only for codes without a sentence of their own here.
QString transportText(QNetworkReply::NetworkError code, const QString& detail) {
    switch (code) {
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("El certificado de seguridad de la máquina no es válido o no es de confianza.");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("La máquina de efectivo rechazó la conexión.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("No se encontró la máquina de efectivo en la red.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("La máquina de efectivo cerró la conexión.");
    case QNetworkReply::TimeoutError:
    // An aborted reply ends with this code, which covers a transfer stopped by the idle limit, so
    // it reads as a time-out too.
    case QNetworkReply::OperationCanceledError:
        return ProsegurCashService::kTimeout;
    default:
        return QStringLiteral("Error de red con la máquina de efectivo: ") + detail;
    }
}

// An unusable host, port or query is not reported here: it leaves the URL invalid or without a
// host, and exchange() turns that into an error before any network use.
QUrl machineUrl(const QString& address, int port, const QString& path, const QString& query = {}) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(address.trimmed());
    url.setPort(port);
    url.setPath(path);
    // The query arrives already percent-encoded; strict parsing keeps QUrl from repairing or
    // reinterpreting it.
    if (!query.isEmpty())
        url.setQuery(query, QUrl::StrictMode);
    return url;
}

// The StatusSale query, each value percent-encoded whole ("+" and "&" included) so the middleware
// reads it as sent.
QString statusQuery(const QString& deviceId, const QString& posId) {
    // Device "A+1" and terminal "2&3" give "DeviceId=A%2B1&posId=2%263"; left raw, the "&" would
    // start a new parameter. Percent-encoded text is plain ASCII, so fromLatin1 loses nothing.
    return QStringLiteral("DeviceId=") + QString::fromLatin1(QUrl::toPercentEncoding(deviceId)) +
           QStringLiteral("&posId=") + QString::fromLatin1(QUrl::toPercentEncoding(posId));
}

// The request to the machine: its certificate checked against the system's and the shop's own
// authorities, HTTP/1.1, the idle limit of the options.
QNetworkRequest machineRequest(const ProsegurCashService::Options& options, const QUrl& url,
                               const std::optional<QString>& token, bool withBody) {
    QNetworkRequest req(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // These are added to the default configuration rather than replacing it, so certificates
    // signed by a system authority keep working.
    if (!options.extraCaCertificates.isEmpty())
        tls.addCaCertificates(options.extraCaCertificates);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    req.setSslConfiguration(tls);
    req.setTransferTimeout(options.timings.idleTimeoutMs);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    ReplySizeLimit::askUnencoded(req);
    // login() passes no token and so sends no Authorization header.
    if (token)
        req.setRawHeader("Authorization", ProsegurCashService::authorizationOf(*token).toUtf8());
    if (withBody)
        req.setRawHeader("Content-Type", "application/json");
    return req;
}

// Runs one request and reports its outcome in the returned value. The arguments are taken by value
// because the coroutine is suspended while the network works, when references to a caller's
// temporaries could already be dangling.
QCoro::Task<HttpAnswer> exchange(ProsegurCashService::Options options, QByteArray method, QUrl url,
                                 std::optional<QString> token, std::optional<Json> body, int timeoutMs) {
    HttpAnswer out;
    // Nothing has been sent at this point, and sent stays false: procesarVenta() relies on that to
    // report that no sale was started.
    if (!url.isValid() || url.host().isEmpty()) {
        out.error = QStringLiteral("La dirección de la máquina de efectivo no es válida.");
        co_return out;
    }
    // A client of its own for this call: a machine on the local network, never through a proxy,
    // never redirected elsewhere. It goes (with its reply) through the event loop, never here: this
    // call may end inside the reply's own abort() or finished signal.
    auto* nam = new QNetworkAccessManager;
    const auto dropClient = qScopeGuard([nam] { nam->deleteLater(); });
    nam->setProxy(QNetworkProxy::NoProxy);
    // A redirect therefore comes back as an ordinary answer, for example status 302, which the
    // callers reject like any other status they do not accept.
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    const QNetworkRequest req = machineRequest(options, url, token, body.has_value());
    QNetworkReply* reply =
        body ? nam->sendCustomRequest(req, method, json::dump(*body)) : nam->sendCustomRequest(req, method);
    // The body is taken in as it arrives, under a read buffer bound: the size limit stops the read.
    ReplySizeLimit size(reply, options.maxAnswerBytes);

    bool timedOut = false;
    bool sent = false;
    // The timers are the context of everything that writes the flags above: declared after them, they
    // go first, and the reply (freed later, with its client) can no longer reach this frame.
    QTimer connectLimit;
    connectLimit.setSingleShot(true);
    QTimer deadline;
    deadline.setSingleShot(true);
    // A time-out is an ordinary failure: the abort runs from the event loop, outside the timer's
    // signal, and only on a reply still running.
    auto expire = [reply, &timedOut, &deadline] {
        // Queued with the deadline timer as context: if this frame ends first, the timer is
        // destroyed and the pending call is dropped with it.
        QMetaObject::invokeMethod(
            &deadline,
            [reply, &timedOut] {
                // The reply may have finished between the timer's signal and this call; its real
                // outcome then stands.
                if (reply->isFinished())
                    return;
                // Must be set before abort(): abort() emits finished, which can resume the
                // coroutine at once and have it read this flag. For the same reason nothing of the
                // frame may be touched after abort().
                timedOut = true;
                reply->abort();
            },
            Qt::QueuedConnection);
    };
    // Both timers end the exchange the same way. They differ in span: connectLimit covers only
    // reaching the machine, deadline covers everything up to the complete answer.
    QObject::connect(&connectLimit, &QTimer::timeout, &deadline, expire);
    QObject::connect(&deadline, &QTimer::timeout, &deadline, expire);
    // Once the encrypted channel is up the machine has been reached, and only the deadline and the
    // idle limit still apply.
    QObject::connect(reply, &QNetworkReply::encrypted, &connectLimit, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::requestSent, &connectLimit, [&sent, &connectLimit] {
        // This becomes HttpAnswer::sent, and through it decides whether a sale left unanswered is
        // reported as possibly started.
        sent = true;
        connectLimit.stop();
    });
    // Only logs the reasons. As ignoreSslErrors() is not called, Qt still fails the handshake, and
    // the user gets the text from transportText(). The lambda uses no local of the frame by
    // reference, so the reply itself can be its context.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [url](const QList<QSslError>& errors) {
        QStringList texts;
        for (const QSslError& e : errors)
            texts << e.errorString();
        qDebug().noquote() << kTag + QStringLiteral("Certificado de %1 rechazado: ").arg(url.host()) +
                                  texts.join(QStringLiteral("; "));
    });
    // The connection limit never exceeds the whole: with a connect limit of 10000 ms and a call
    // limit of 5000 ms, both timers run for 5000 ms.
    connectLimit.start(std::min(options.timings.connectTimeoutMs, timeoutMs));
    deadline.start(timeoutMs);

    co_await reply;
    connectLimit.stop();
    deadline.stop();

    out.sent = sent;
    out.timedOut = timedOut;
    // Stays invalid when no status line arrived, which is how the branches below tell silence from
    // an answer.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the status, since an oversized answer can carry a perfectly good status line
    // and its partial body must not be taken for an answer.
    if (size.exceeded()) {
        out.sent = true; // an answer had begun: the machine had the request
        out.error = QStringLiteral("La máquina de efectivo envió una respuesta demasiado grande.");
    } else if (!timedOut && status.isValid() && !ReplySizeLimit::cutShort(reply->error(), status.toInt())) {
        // Error statuses count as answered as well; judging the status is left to the callers.
        out.answered = true;
        out.status = status.toInt();
        out.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        out.body = size.takeBody();
        out.sent = true;
    } else {
        // An answer begun and cut short is none, but the machine had the request.
        out.sent = out.sent || status.isValid();
        // The time-out is tested first because the abort leaves an error code of its own on the
        // reply, which would otherwise pick the message.
        out.error = timedOut ? ProsegurCashService::kTimeout
                    : !size.refusedEncoding().isEmpty()
                        ? QStringLiteral(
                              "La máquina de efectivo envió una respuesta codificada que no se puede leer.")
                        : transportText(reply->error(), reply->errorString());
    }
    co_return out;
}

// Gives nothing for malformed JSON and also for valid JSON of another kind, such as [] or "OK", so
// the callers can look up keys without checking the type again.
std::optional<Json> objectOf(const QByteArray& body) {
    std::optional<Json> j = json::parse(body);
    if (!j || !j->is_object())
        return std::nullopt;
    return j;
}

// The callers compare this text exactly: surrounding blanks are forgiven, so " OK " passes, but
// "ok" does not.
QString resultOf(const Json& answer) {
    return json::text(answer, {"result"}).trimmed();
}

// Answer bodies reach the log only through this function, so that they are masked first.
QString forLog(const QByteArray& body) {
    return maskedExcerpt(body);
}

// Removes one leading prefix of 11 characters: "Exception: Sin papel" becomes "Sin papel". The
// same words further inside the text are left alone.
QString withoutExceptionPrefix(QString text) {
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    return text;
}

// Request bodies and addresses are built outside the coroutines: temporaries inside a co_await
// expression are not safe with every compiler.
Json loginBody(const QString& user, const QString& password) {
    // toStdString() yields UTF-8, the encoding the JSON library expects, so accented characters
    // survive.
    return Json{{"userName", user.toStdString()}, {"password", password.toStdString()}};
}

// The amount travels as a JSON integer, not as text, and the currency is fixed.
Json saleBody(const QString& deviceId, const QString& operationId, const QString& posId, qint64 amount) {
    return Json{{"deviceId", deviceId.toStdString()},
                {"operationId", operationId.toStdString()},
                {"posId", posId.toStdString()},
                {"amount", amount},
                {"currency", "CLP"}};
}

// The same identifiers as commandBody(), plus a refund flag that is set on every cancellation.
Json cancelBody(const QString& deviceId, const QString& operationId, const QString& posId) {
    return Json{{"deviceId", deviceId.toStdString()},
                {"operationId", operationId.toStdString()},
                {"posId", posId.toStdString()},
                {"refund", true}};
}

Json commandBody(const QString& deviceId, const QString& operationId, const QString& posId) {
    return Json{{"deviceId", deviceId.toStdString()},
                {"operationId", operationId.toStdString()},
                {"posId", posId.toStdString()}};
}

} // namespace

// Lenient on purpose of matching: a status without an id, or with a blank one, is accepted, and
// only a different id is rejected. With "A2" sent, " A2 " and "" match while "A1" does not. The
// status query carries no operation id, so this test is what keeps another sale's status out.
bool ProsegurSaleStatus::isFor(const QString& sentOperationId) const {
    if (!operationId)
        return true;
    const QString id = operationId->trimmed();
    return id.isEmpty() || id == sentOperationId;
}

// Accepts a token with or without its scheme, so "abc" and "Bearer abc" produce the same header.
QString ProsegurCashService::authorizationOf(const QString& token) {
    if (token.startsWith(QLatin1String("Bearer ")))
        return token;
    return QStringLiteral("Bearer ") + token;
}

// Reads an amount however the machine writes it: integer, decimal or text. Fractions are cut
// toward zero, so 1500.9 gives 1500. Null, booleans, objects, unreadable text and values out of
// range give 0, so a caller cannot tell these from a real zero.
qint64 ProsegurCashService::_parseInt(const Json& value) {
    auto fromDouble = [](double d) -> qint64 {
        if (!std::isfinite(d))
            return 0;
        d = std::trunc(d);
        // The upper bound is 2^63, written out because the largest qint64 has no exact double.
        // Converting a double outside the range to qint64 is undefined behaviour, hence the test
        // before the cast.
        if (d <= double(std::numeric_limits<qint64>::min()) || d >= 9.2233720368547758e18)
            return 0;
        return qint64(d);
    };
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<qint64>();
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        // The JSON parser stores non-negative integers as unsigned, so ordinary amounts pass here.
        // A value above the qint64 range becomes 0 instead of wrapping to a negative amount.
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? 0 : qint64(u);
    }
    case Json::value_t::number_float:
        return fromDouble(value.get<double>());
    case Json::value_t::string:
        if (const std::optional<double> d = json::parseDecimalText(json::toText(value)))
            return fromDouble(*d);
        return 0;
    default:
        return 0;
    }
}

// Turns a StatusSale answer into a status and keeps the whole answer in raw, which ends up in the
// sale's result.
ProsegurSaleStatus ProsegurCashService::readStatus(const Json& answer) {
    ProsegurSaleStatus s;
    s.raw = answer;
    s.result = resultOf(answer);
    s.statusSale = json::text(answer, {"statusSale"}).trimmed();
    s.resultSale = json::optText(answer, {"resultSale"});
    // A missing key counts as 0, the same as an unreadable value.
    auto number = [&answer](std::string_view key) {
        const Json* v = json::find(answer, key);
        return v ? _parseInt(*v) : 0;
    };
    s.totalDeposited = number("totalDeposited");
    // When the total is zero, absent or unreadable, it is rebuilt from the detail entries. For
    // example, entries with amount 1000 and with amount null but totalCurrency 500 add up to 1500.
    if (s.totalDeposited == 0) {
        if (const Json* details = json::find(answer, "amountStatusDetails"); details && details->is_array()) {
            for (const Json& d : *details) {
                if (!d.is_object())
                    continue;
                const Json* amount = json::find(d, "amount");
                // Only a missing or null amount falls back to totalCurrency; an amount of 0 is
                // taken as it is.
                if (!amount || amount->is_null())
                    amount = json::find(d, "totalCurrency");
                if (amount)
                    s.totalDeposited += _parseInt(*amount);
            }
        }
    }
    s.totalDispensed = number("totalDispensed");
    s.totalNotDispensed = number("totalNotDispensed");
    s.operationId = json::optText(answer, {"operationId"});
    return s;
}

// Twelve digits of local time, down to the second, so ids that must differ need calls at least a
// second apart. The clock can be supplied through the options.
QString ProsegurCashService::generateOperationId(const Options& options) {
    const QDateTime now = options.now ? options.now() : QDateTime::currentDateTime();
    return now.toLocalTime().toString(QStringLiteral("yyMMddHHmmss"));
}

// Failure is not fatal: an unreadable file or one without certificates is logged and gives an
// empty list, leaving the other authorities in force.
QList<QSslCertificate> ProsegurCashService::readCaFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << kTag + QStringLiteral("No se pudo leer el certificado de autoridad ") + path;
        return {};
    }
    const QByteArray bytes = file.readAll();
    QList<QSslCertificate> certs = QSslCertificate::fromData(bytes, QSsl::Pem);
    // PEM is tried first and can hold several certificates; binary DER content yields none that
    // way and is read on this second attempt.
    if (certs.isEmpty())
        certs = QSslCertificate::fromData(bytes, QSsl::Der);
    if (certs.isEmpty())
        qDebug().noquote() << kTag + QStringLiteral("El archivo no contiene certificados: ") + path;
    return certs;
}

// Collects the extra authorities from the environment and from the stored setting; both are added
// when they differ. The storage is held by reference across the co_await, so it must outlive this
// coroutine.
QCoro::Task<ProsegurCashService::Options> ProsegurCashService::terminalOptions(StorageService& storage) {
    Options options;
    const QString fromEnv = qEnvironmentVariable(kExtraCaEnv).trimmed();
    if (!fromEnv.isEmpty())
        options.extraCaCertificates += readCaFile(fromEnv);
    const std::optional<QString> fromSettings = co_await storage.getProsegurCaFile();
    // The same path in both places is read only once.
    if (fromSettings && !fromSettings->trimmed().isEmpty() && fromSettings->trimmed() != fromEnv)
        options.extraCaCertificates += readCaFile(fromSettings->trimmed());
    co_return options;
}

// Unlike the other calls, which report trouble in their result, this one throws ProsegurError
// whenever it cannot return a non-empty token.
QCoro::Task<QString> ProsegurCashService::login(QString address, int port, QString user, QString password,
                                                Options options) {
    const Json body = loginBody(user, password);
    const QUrl url = machineUrl(address, port, QStringLiteral("/api/Authentication/login"));
    // A named variable, to keep a temporary out of the co_await expression below.
    const std::optional<QString> noToken;
    const HttpAnswer a =
        co_await exchange(options, "POST", url, noToken, body, options.timings.loginTimeoutMs);
    if (!a.answered)
        throw ProsegurError(a.error);
    if (a.status != 200)
        throw ProsegurError(QStringLiteral("Error al autenticar en máquina Prosegur (%1 %2)")
                                .arg(QString::number(a.status), a.reason));
    const std::optional<Json> answer = objectOf(a.body);
    // An unreadable body, a result other than OK and a missing or empty token all give the same
    // invalid-login message.
    if (!answer || resultOf(*answer) != QLatin1String("OK"))
        throw ProsegurError(kInvalidLogin);
    const std::optional<QString> token = json::optText(*answer, {"token"});
    if (!token || token->isEmpty())
        throw ProsegurError(kInvalidLogin);
    co_return *token;
}

// Starts a sale and follows it to a final state, a cancellation or the deadline. Failures come
// back in the result, where started tells the caller that the machine may be holding a sale. The
// callbacks may be empty. No cancel request is sent from here, even when isCancelled turns true.
QCoro::Task<ProsegurSaleResult> ProsegurCashService::procesarVenta(
    qint64 amount, QString deviceId, QString address, int port, QString posId, QString token,
    QString operationId, std::function<bool()> isCancelled, std::function<void(qint64, qint64)> onProgress,
    std::function<void(QString)> onStatus, std::function<void()> onSaleAnswered, Options options) {
    auto failure = [&operationId](const QString& message) {
        ProsegurSaleResult r;
        r.operationId = operationId;
        r.message = withoutExceptionPrefix(message);
        return r;
    };
    auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };

    if (onStatus)
        onStatus(kInsertMoney);
    const Json body = saleBody(deviceId, operationId, posId, amount);
    const QUrl url = machineUrl(address, port, QStringLiteral("/api/MiddlewareCommand/Sale"),
                                QStringLiteral("IsAsync=true"));
    const HttpAnswer a = co_await exchange(options, "POST", url, token, body, options.timings.saleTimeoutMs);
    // Runs as soon as the request is over, whatever its outcome, including a time-out or a network
    // error.
    if (onSaleAnswered)
        onSaleAnswered();
    if (!a.answered) {
        ProsegurSaleResult r = failure(a.timedOut ? kTimeout : a.error);
        // A refused connection leaves this false; a time-out after the request went out makes it
        // true, because the machine may be taking money already.
        r.started = a.sent;
        co_return r;
    }
    // The sale is requested asynchronously, so 202 (accepted) is as good as 200 here; the other
    // calls take only 200.
    if (a.status != 200 && a.status != 202)
        co_return failure(QStringLiteral("Error del Middleware Prosegur (%1): %2")
                              .arg(QString::number(a.status), a.reason));
    const std::optional<Json> answer = objectOf(a.body);
    if (!answer) {
        ProsegurSaleResult r = failure(QStringLiteral("Respuesta ilegible de la máquina de efectivo."));
        r.started = true; // it said yes in some form; what it started is unknown
        co_return r;
    }
    qDebug().noquote() << kTag + QStringLiteral("Sale(async) response: ") + forLog(a.body);
    const QString result = resultOf(*answer);
    if (result != QLatin1String("OK")) {
        ProsegurSaleResult r =
            failure(kNotApproved + (result.isEmpty() ? QStringLiteral("Sin respuesta") : result));
        r.raw = *answer;
        co_return r;
    }

    // From here the machine holds a sale; every failure carries what it last reported.
    std::optional<ProsegurSaleStatus> last;
    auto failureAfterStart = [&](const QString& message) {
        ProsegurSaleResult r = failure(message);
        r.started = true;
        // Until a first status for this sale has arrived there are no figures to copy, and the
        // result keeps its defaults.
        if (last) {
            r.totalDeposited = last->totalDeposited;
            r.totalDispensed = last->totalDispensed;
            r.totalNotDispensed = last->totalNotDispensed;
            r.raw = last->raw;
        }
        return r;
    };
    QElapsedTimer clock;
    clock.start();
    // The limit is checked only between rounds. With a poll interval of 1 s and a status limit of
    // 5 s, the loop can end about 6 s late.
    while (clock.elapsed() < options.timings.saleDeadlineMs) {
        // Tested on both sides of the pause: here it catches a cancellation made during the
        // previous poll, and after the pause one made while waiting, which saves a further
        // request. If the poll under way reports the sale finished, that outcome wins over the
        // cancellation.
        if (cancelled())
            co_return failureAfterStart(kCancelledByCashier);
        co_await QCoro::sleepFor(std::chrono::milliseconds(options.timings.pollIntervalMs));
        if (cancelled())
            co_return failureAfterStart(kCancelledByCashier);
        std::optional<ProsegurSaleStatus> status =
            co_await consultarEstadoVenta(deviceId, address, port, posId, token, options);
        // A failed poll or another sale's status does not end the sale; the next round asks again
        // until the deadline.
        if (!status || !status->isFor(operationId))
            continue;
        // Kept before the finished test, so a later cancellation or time-out still reports the
        // money counted so far.
        last = status;
        if (onProgress)
            onProgress(status->totalDeposited, status->totalDispensed);
        if (!status->finished())
            continue;
        const QString r = status->finalResult();
        // Built as a failure carrying the latest totals; only a final OK turns it into a success
        // and clears the message.
        ProsegurSaleResult out = failureAfterStart(kNotApproved + r);
        if (status->operationId && !status->operationId->trimmed().isEmpty())
            out.operationId = status->operationId->trimmed();
        if (r == QLatin1String("OK")) {
            out.success = true;
            out.message.reset();
        }
        co_return out;
    }
    // Giving up here does not stop the machine: the result says started, and the sale may still be
    // open.
    co_return failureAfterStart(kTimeout);
}

// Asks once for the current sale. An empty result means the state is unknown, not that there is no
// sale, and a caller must still check isFor() on what it gets.
QCoro::Task<std::optional<ProsegurSaleStatus>>
ProsegurCashService::consultarEstadoVenta(QString deviceId, QString address, int port, QString posId,
                                          QString token, Options options) {
    const QUrl url = machineUrl(address, port, QStringLiteral("/api/MiddlewareCommand/StatusSale"),
                                statusQuery(deviceId, posId));
    const std::optional<Json> noBody;
    const HttpAnswer a =
        co_await exchange(options, "GET", url, token, noBody, options.timings.statusTimeoutMs);
    if (!a.answered) {
        qDebug().noquote() << kTag + QStringLiteral("Error en StatusSale: ") + a.error;
        co_return std::nullopt;
    }
    if (a.status != 200)
        co_return std::nullopt;
    const std::optional<Json> answer = objectOf(a.body);
    if (!answer) {
        qDebug().noquote() << kTag + QStringLiteral("Error en StatusSale: la respuesta no es un objeto JSON");
        co_return std::nullopt;
    }
    co_return readStatus(*answer);
}

// Separates a machine that gave no usable answer (Failed) from one that answered but did not
// cancel (Refused). After Failed the sale's state is unknown, since the request may have arrived.
QCoro::Task<ProsegurCancel> ProsegurCashService::cancelarVenta(QString deviceId, QString address,
                                                               QString operationId, int port, QString posId,
                                                               QString token, Options options) {
    const Json body = cancelBody(deviceId, operationId, posId);
    const QUrl url = machineUrl(address, port, QStringLiteral("/api/MiddlewareCommand/CancelSale"));
    const HttpAnswer a =
        co_await exchange(options, "POST", url, token, body, options.timings.cancelTimeoutMs);
    if (!a.answered) {
        qDebug().noquote() << kTag + QStringLiteral("Error en CancelSale: ") + a.error;
        co_return ProsegurCancel::Failed;
    }
    qDebug().noquote() << kTag + QStringLiteral("CancelSale (%1): ").arg(a.status) + forLog(a.body);
    if (a.status != 200)
        co_return ProsegurCancel::Failed;
    const std::optional<Json> answer = objectOf(a.body);
    if (!answer)
        co_return ProsegurCancel::Failed;
    const QString r = resultOf(*answer);
    if (r == QLatin1String("OK") || r == QLatin1String("CANCELLED"))
        co_return ProsegurCancel::Cancelled;
    // Kept apart from Cancelled: the machine had nothing in progress to cancel, so this answer
    // does not say how the sale ended.
    if (r == QLatin1String("NO_TRANSACTION_IN_PROGRESS"))
        co_return ProsegurCancel::NoTransaction;
    // Any other result text ends here, an empty one included.
    co_return ProsegurCancel::Refused;
}

// Every failure, from no answer to an unreadable body, returns the same default result; only the
// lack of an answer is logged.
QCoro::Task<ProsegurCashRegisterResult>
ProsegurCashService::_postCashRegisterCommand(QString deviceId, QString address, int port, QString posId,
                                              QString token, Options options) {
    const QString command = QStringLiteral("OpenCashRegister");
    // The command gets a fresh operation id, independent of any sale.
    const Json body = commandBody(deviceId, generateOperationId(options), posId);
    const QUrl url = machineUrl(address, port, QStringLiteral("/api/MiddlewareCommand/") + command);
    const HttpAnswer a =
        co_await exchange(options, "POST", url, token, body, options.timings.cashRegisterTimeoutMs);
    if (!a.answered) {
        qDebug().noquote() << kTag + QStringLiteral("Error en ") + command + QStringLiteral(": ") + a.error;
        co_return ProsegurCashRegisterResult{};
    }
    if (a.status != 200)
        co_return ProsegurCashRegisterResult{};
    const std::optional<Json> answer = objectOf(a.body);
    if (!answer)
        co_return ProsegurCashRegisterResult{};
    const QString r = resultOf(*answer);
    // A register that is already open counts as success, so repeating the command does no harm to
    // the result.
    co_return ProsegurCashRegisterResult{r == QLatin1String("OK") ||
                                         r == QLatin1String("CASH_REGISTER_ALREADY_OPEN")};
}

} // namespace orvia
