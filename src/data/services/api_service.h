#pragma once

#include "core/utils/json_reader.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace orvia {

class AppConfig;
class StorageService;

// The result of every server call; ApiService never throws.
struct ApiResponse {
    // What the till knows of the request's fate.
    enum class Outcome {
        NotSent,  // no connection was made, or it was refused before any of the body went out
        Answered, // a whole answer was read: its status line, its headers and its body
        Unknown,  // anything else once the body went out: the server may have done what was asked
    };

    bool success = false;
    // The decoded JSON value, or the body text as a JSON string when it is not JSON;
    // absent after a connection failure.
    std::optional<Json> data;
    std::optional<QString> error;
    // outcome is Unknown: the request went out and no whole answer came back (a time-out, the
    // connection lost or reset after sending, an answer cut short). Never true for a refusal (no
    // connection, or a whole 4xx/5xx answer).
    bool outcomeUnknown = false;
    // The HTTP status of an answer; 0 without one.
    int status = 0;
    Outcome outcome = Outcome::NotSent;

    bool answered() const { return outcome == Outcome::Answered; }
    bool notSent() const { return outcome == Outcome::NotSent; }

    // Convenience for callers that need an object.
    bool dataIsObject() const { return data && data->is_object(); }
    const Json& dataOrNull() const;
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// A call whose successful answer comes back unread: large answers are read off the event loop.
struct UnreadApiResponse {
    // A 2xx answer is a success without data; any other answer is as post gives it.
    ApiResponse response;
    QByteArray body;        // the 2xx answer's bytes as received
    QByteArray contentType; // and their content type (ApiService::utf8Body turns them into text)
};

class ApiService : public QObject {
    Q_OBJECT
public:
    struct Timings {
        int postTimeoutMs = 25000;
        int getTimeoutMs = 15000;
        // After a forced logout starts, further 401 answers are ignored for this long.
        int unauthorizedWindowMs = 2000;
        // How long a change whose outcome is open keeps its key for the till's retries.
        int openKeyMs = 15 * 60 * 1000;
    };

    // The address is the root's; every request reads it when it starts.
    ApiService(StorageService* storage, const AppConfig* address, std::function<void()> onUnauthorized = {},
               QObject* parent = nullptr);
    // Requests still running end with a failed answer (the connection error text) before it returns.
    ~ApiService() override;
    // The terminal is closing: requests still running end now as the destructor ends them, and
    // later ones fail at once with the connection error text. For good.
    void close();

    // extraHeaders go with the request as given (a sale's Idempotency-Key). A request is sent once:
    // after a connection dropped it is never sent again by the transport (its outcome is then
    // unknown); only the caller sends it again.
    QCoro::Task<ApiResponse> post(QString url, Json body, bool requiresAuth = true,
                                  HeaderList extraHeaders = {});
    // A post that changes something on the server, with the login, carrying an Idempotency-Key of its
    // own. The same request posted again while its last outcome is open (unknown, or an answer that
    // settles nothing: a 5xx, 408, 409 or 429), within Timings::openKeyMs, is the same operation
    // tried again and goes with the same key: a server that did it answers as it did. Once answered
    // or not sent, the same request is another operation, with a new key.
    QCoro::Task<ApiResponse> postChange(QString url, Json body);
    QCoro::Task<ApiResponse> get(QString url);
    // Like post and get, but a 2xx answer is handed back unread.
    QCoro::Task<UnreadApiResponse> postUnread(QString url, Json body, bool requiresAuth = true);
    QCoro::Task<UnreadApiResponse> getUnread(QString url);

    // An answer's bytes as UTF-8 text, decoded by their content type as every answer is. Touches
    // nothing shared: workers call it.
    static QByteArray utf8Body(const QByteArray& bytes, const QByteArray& contentType);
    // Above this an answer is decoded on a worker: parsing it would hold the screen's loop too long.
    static constexpr qsizetype kDecodeOnWorkerBytes = 256 << 10;
    // Logged for an answer nested deeper than the parser admits (a failed call).
    static void logTooDeep(bool isPost);
    // The scheme, host and port of an address ("https://host:443"): the server a login belongs to.
    // Empty for an address that is not a web one.
    static QString originOf(const QString& url);

    void setOnUnauthorized(std::function<void()> cb) { m_onUnauthorized = std::move(cb); }
    StorageService* storage() const { return m_storage; }
    // The server the endpoints are joined to.
    const AppConfig& config() const { return *m_address; }

    Timings timings;
    // The monotonic clock the unauthorized window is measured with, in milliseconds.
    std::function<qint64()> steadyNowMs;
    // The largest answer of each kind of call: room for a busy shop's largest real answer, below what
    // would exhaust the till's memory. A larger one, announced or as it arrives, fails the call with
    // kAnswerTooLarge and its bytes are dropped at once.
    struct AnswerCaps {
        qint64 catalogue = 256ll << 20; // 50,000 products and more, read off the event loop
        qint64 month = 64ll << 20;      // the sales history, the accounts, the floor plan
        qint64 small = 4ll << 20;       // the heartbeat and every other call
        // A cloud charge's status, polled every few seconds while the cashier waits: a few fields.
        qint64 status = 256ll << 10;
    };
    AnswerCaps answerCaps;
    // The cap of a call to url, by its endpoint.
    qint64 answerCapFor(const QString& url) const;

    static inline const QString kConnectionError =
        QStringLiteral("Error de conexión: No se pudo comunicar con el servidor.");
    static inline const QString kAnswerTooLarge =
        QStringLiteral("La respuesta del servidor es demasiado grande.");

private:
    struct Prepared {
        HeaderList headers;
        bool sentToken = false;     // the request carries the session token
        bool withheldToken = false; // a session exists, but it belongs to another server
    };
    QCoro::Task<Prepared> _getHeaders(bool requiresAuth, QString url);
    void _handleUnauthorized(const QString& url);
    // unread, when given, receives a 2xx answer's bytes instead of reading them.
    QCoro::Task<ApiResponse> send(bool isPost, QString url, Json body, bool requiresAuth,
                                  UnreadApiResponse* unread = nullptr, HeaderList extraHeaders = {});
    QCoro::Task<UnreadApiResponse> sendUnread(bool isPost, QString url, Json body, bool requiresAuth);

    // The key of each change whose outcome is open, by its address and body; oldest first.
    struct OpenKey {
        QByteArray operation;
        QByteArray key;
        qint64 untilMs = 0;
    };
    static constexpr int kOpenKeys = 64;
    QByteArray openKeyFor(const QByteArray& operation);
    void settleKey(const QByteArray& operation, const QByteArray& key, const ApiResponse& r);

    StorageService* m_storage;
    const AppConfig* m_address;
    std::function<void()> m_onUnauthorized;
    // A forced logout runs at most once per window: while it runs, and until this moment after it.
    bool m_handlingUnauthorized = false;
    qint64 m_unauthorizedUntilMs = 0;
    QNetworkAccessManager* m_nam;
    bool m_closing = false;
    QList<OpenKey> m_openKeys;
};

} // namespace orvia
