#pragma once

// The cash machine's middleware over HTTPS on 127.0.0.1, with a test authority and a certificate for
// 127.0.0.1 made at test time. By default it logs a cashier in, takes every sale, answers the
// scripted sale states in order (the last one again and again), cancels the open sale (its state
// then reads finished "CANCELLED", the money given back) and opens the register; a cancel finds
// nothing to cancel once the sale finished. Its cancel can be given faults; any path can be given
// scripted answers or a handler instead, and every request is recorded.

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

    // How it takes a CancelSale of the open sale.
    enum class CancelFault {
        None,          // "OK": the sale ends cancelled
        NoTransaction, // "NO_TRANSACTION_IN_PROGRESS", the sale left running
        // The sale finishes paid (the amount asked, the change given) just before the cancel
        // arrives, which then finds nothing to cancel.
        FinishesFirst,
        Refused, // "DEVICE_BUSY", the sale left running
        Fails,   // 500, the sale left running
        NoAnswer,
    };
    CancelFault cancelFault = CancelFault::None;
    // A sale was taken and has neither finished nor been cancelled.
    bool saleOpen() const { return m_sale == SaleState::Open; }

    // enqueue() and onHandler() answers go before the standard ones.

    // The "operationId" of the last Sale request.
    QString currentOperationId() const { return m_operationId; }

signals:
    void requestReceived(const QString& path);

private:
    enum class SaleState { None, Open, Ended };

    Reply answer(const Request& req);
    Reply standard(const Request& req);
    Reply cancel(const Request& req);
    // Follows what each answer given says of the sale.
    void track(const Request& req, const Reply& reply);

    httpkit::LoopbackHttpServer m_server;
    QList<Json> m_statuses;
    int m_statusIndex = 0;
    QString m_operationId;
    qint64 m_amount = 0;
    SaleState m_sale = SaleState::None;
    Json m_lastStatus;
    std::optional<Json> m_endState; // what the status reads once a cancel settled the sale
};

} // namespace orvia::test
