#pragma once

// The demo back office: routes by method and exact path over one in-memory state.
// Each area of the API registers its routes from its own routes_*.cpp file.

#include "loopback_http_server.h"

#include <QHash>
#include <QString>
#include <QTimer>
#include <functional>
#include <future>
#include <optional>

namespace orvia::demo {

using httpkit::Json;
using httpkit::Reply;
using httpkit::Request;

class DemoServer {
public:
    using Handler = std::function<Reply(const Request&)>;

    DemoServer();
    // Writes what is still unsaved.
    ~DemoServer();

    quint16 start(quint16 port) { return m_http.start(port); }
    QString baseUrl() const { return m_http.baseUrl(); }

    void route(const QByteArray& method, const QString& path, Handler h);
    // Handles every path that begins with prefix (pictures, documents).
    void routePrefix(const QByteArray& method, const QString& prefix, Handler h);

    // The whole demo state, one member per area ("auth", "catalog", "ventas", ...).
    Json state = Json::object();
    qint64 nextId(const char* counter);

    // The user whose token the request carries; null when none.
    std::function<Json(const Request&)> currentUser;

    // Runs on every answer once its route has run (and its effect is kept): tests use it to delay
    // or hold back an answer the client then never reads.
    std::function<void(const Request&, Reply&)> beforeSending;

    // How many answers to keyed requests are kept for their repeats.
    static constexpr int kKeptAnswers = 1000;

    // How many answers to drop: the next sale or table charge the server records is answered by
    // dropping the connection, and so are its repeats with the same key while some are left: the
    // terminal sees its post, and its own repost at once, lost after the server took the sale. Set from
    // ORVIA_DEMO_DROP_NEXT_SALE.
    int dropSaleAnswers = 0;

    // Keeps what a restart must not lose (logins, devices, sales, shifts, accounts, the dining room, the id
    // counters and the print jobs not yet delivered) in the file at path: loaded now unless reset
    // is given or the file cannot be read (said on the log), and written whole at most once per
    // saveIntervalMs after requests, and at exit. Call once every area has registered its routes.
    void keepStateIn(const QString& path, bool reset);
    // Waits for a write still running and writes what came after it.
    void flush();

    // A day's state is megabytes: writing it after every request would make each request cost as
    // much as the whole day so far, so writes are spaced and run off the request loop.
    int saveIntervalMs = 1000;

private:
    std::string m_droppedKey; // the sale whose answers are being dropped
    Json keptState() const;
    // Hands a copy of the kept state to a write on a worker thread.
    void startWrite();
    void writeDone();
    Reply dispatch(const Request& req);
    Reply routeRequest(const Request& req);
    // The answers to requests carrying an Idempotency-Key live in the state ("claves"), by method,
    // path and key, oldest first, so a restart keeps them as it keeps the sales they answered.
    std::optional<Reply> keptAnswer(const std::string& key) const;
    void keepAnswer(const std::string& key, const Reply& reply);

    httpkit::LoopbackHttpServer m_http;
    QHash<QString, Handler> m_routes;
    QList<QPair<QString, Handler>> m_prefixRoutes;
    QString m_statePath;       // empty: nothing is kept
    QTimer m_saveTimer;        // running while a change waits to be written
    bool m_unsaved = false;    // a request came after the state was last handed to a write
    std::future<void> m_write; // the write running, if any
};

// One per area of the API; each lives in its routes_*.cpp.
void registerAuthRoutes(DemoServer& s);     // login, branches, registration, heartbeat, PIN
void registerCatalogRoutes(DemoServer& s);  // catalogue and pictures
void registerSalesRoutes(DemoServer& s);    // sales, history, void, cash confirmation
void registerShiftRoutes(DemoServer& s);    // cash shifts
void registerAccountRoutes(DemoServer& s);  // customer credit accounts
void registerPrintingRoutes(DemoServer& s); // printer tests, kitchen print orders, tax-document PDFs
void registerPaymentRoutes(DemoServer& s);  // gateways, cloud card charges, terminal confirmations
void registerTablesRoutes(DemoServer& s);   // dining-room plan, table orders and their charge
// Whether the demo's card terminal declines an amount (whole pesos ending in 666).
bool demoDeclines(double monto);

} // namespace orvia::demo
