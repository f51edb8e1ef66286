#pragma once

// The cash machine's middleware over HTTPS on 127.0.0.1, with a test authority and a certificate for
// 127.0.0.1 made at test time. By default it logs a cashier in, takes every sale, answers the
// scripted sale states in order (the last one again and again), cancels and opens the register;
// any path can be given scripted answers or a handler instead, and every request is recorded.

#include "local_pki.h"
#include "loopback_http_server.h"
#include "scripted_routes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>

namespace orvia::test {

using httpkit::Json;
using httpkit::Reply;
using httpkit::Request;

// An authority and a certificate for 127.0.0.1 in a temporary folder.
class TestPki {
public:
    explicit TestPki(const QString& caName = QStringLiteral("Orvia Test CA"));
    bool isValid() const { return m_pki.has_value(); }
    const QString& error() const { return m_error; }
    const pki::LocalPki& files() const { return *m_pki; }
    QList<QSslCertificate> caCertificates() const {
        return m_pki ? m_pki->caCertificates() : QList<QSslCertificate>{};
    }

private:
    QTemporaryDir m_dir;
    std::optional<pki::LocalPki> m_pki;
    QString m_error;
};

class FakeCashMachine : public QObject, public ScriptedRoutes {
    Q_OBJECT
public:
    static inline const QString kLogin = QStringLiteral("/api/Authentication/login");
    static inline const QString kSale = QStringLiteral("/api/MiddlewareCommand/Sale");
    static inline const QString kStatus = QStringLiteral("/api/MiddlewareCommand/StatusSale");
    static inline const QString kCancel = QStringLiteral("/api/MiddlewareCommand/CancelSale");
    static inline const QString kOpenRegister = QStringLiteral("/api/MiddlewareCommand/OpenCashRegister");

    explicit FakeCashMachine(const TestPki& pki, QObject* parent = nullptr);

    quint16 port() const { return m_server.port(); }
    QString address() const { return QStringLiteral("127.0.0.1"); }

    // The login it accepts (any other answers 401) and the token it hands out.
    QString user = QStringLiteral("caja1");
    QString password = QStringLiteral("s3cr3t");
    QString token = QStringLiteral("tok-123");

    // The sale's states, one per StatusSale in order, the last one repeated; each gets the current
    // sale's "operationId" unless it carries one of its own.
    void scriptStatuses(QList<Json> states);
    static Json inProgress(qint64 deposited, qint64 dispensed = 0);
    static Json finished(const QString& resultSale, qint64 deposited, qint64 dispensed,
                         qint64 notDispensed = 0);

    // enqueue() and onHandler() answers go before the standard ones.

    // The "operationId" of the last Sale request.
    QString currentOperationId() const { return m_operationId; }

signals:
    void requestReceived(const QString& path);

private:
    Reply answer(const Request& req);
    Reply standard(const Request& req);

    httpkit::LoopbackHttpServer m_server;
    QList<Json> m_statuses;
    int m_statusIndex = 0;
    QString m_operationId;
};

} // namespace orvia::test
