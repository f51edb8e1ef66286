/*
 * Exercises the cash machine client over TLS against a local fake machine that records what it
 * receives. A test queues or scripts the fake's answers, blocks on one of the service's
 * coroutines, then checks both the result and the recorded requests. A login gives a token; a sale
 * posts its request and then polls the state until the machine finishes, the cashier cancels or
 * the deadline passes. The certificate authority is made once for the whole run, while the fake
 * and the options are renewed before each test or data row, so changed limits and counts do not
 * leak.
 */
#include "data/services/prosegur_cash_service.h"
#include "data/services/storage_service.h"
#include "support/fake_cash_machine.h"
#include "support/test_env.h"
#include "wait_for.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTest>
#include <memory>

using namespace orvia;
using namespace orvia::test;

// The macro specialises a Qt template, so these declarations must stay at global scope, outside
// the namespaces. The cancel outcome is used as a test data column, which stores its values by
// metatype.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(ProsegurCancel)

namespace {

using Service = ProsegurCashService;

// One call of the progress callback. The defaulted equality lets a test compare a whole list of
// them, so order and repeats count too.
struct Progress {
    qint64 deposited;
    qint64 dispensed;
    bool operator==(const Progress&) const = default;
};

// The login's error text, or an empty text when it gave a token. (A blocking wait does not carry
// an exception, so a coroutine catches it.)
QCoro::Task<QString> loginOutcome(Service::Options options, quint16 port, QString address, QString password) {
    try {
        // The token is dropped here, since a caller of this helper wants to know just whether and
        // how the login failed.
        co_await Service::login(address, port, QStringLiteral("caja1"), password, options);
    } catch (const ProsegurError& e) {
        // Errors of other types are not caught, so a login must report its failures as
        // ProsegurError for the text to reach the test.
        co_return e.text();
    }
    co_return QString();
}

// An empty return value means that the login succeeded. The coroutine takes its arguments by
// value, so its frame holds its own copies while it is suspended.
QString loginError(const Service::Options& options, quint16 port,
                   const QString& address = QStringLiteral("127.0.0.1"),
                   const QString& password = QStringLiteral("s3cr3t")) {
    return orvia::test::waitFor(loginOutcome(options, port, address, password));
}

QString headerOf(const Request& r, const QByteArray& name) {
    return QString::fromUtf8(r.header(name));
}

} // namespace

// The tests share these members, so their order of setup matters: the authority first, then a fake
// that uses its certificate, then options that trust it.
class ProsegurCashServiceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestPki> pki;
    // Made anew in init(), so the recorded requests and the queued answers start empty for each
    // test and data row.
    std::unique_ptr<FakeCashMachine> machine;
    Service::Options options;

    // A sale against the fake machine with the test's options, recording the callbacks.
    ProsegurSaleResult sale(qint64 amount, QList<Progress>* progress = nullptr,
                            QStringList* statuses = nullptr, std::function<bool()> isCancelled = {},
                            const QString& deviceId = QStringLiteral("CashRecycler"),
                            const QString& posId = QStringLiteral("POS001"),
                            const QString& operationId = QStringLiteral("261214090503")) {
        // The callbacks hold bare pointers to the caller's lists. This works because the wait
        // blocks until the sale has given its result, while those lists are still in scope.
        return orvia::test::waitFor(Service::procesarVenta(
            amount, deviceId, machine->address(), machine->port(), posId, machine->token, operationId,
            std::move(isCancelled),
            [progress](qint64 d, qint64 s) {
                // A null list means that the test does not look at the progress.
                if (progress)
                    progress->append({d, s});
            },
            [statuses](QString text) {
                if (statuses)
                    statuses->append(text);
            },
            {}, options));
    }

private slots:
    // The keys and certificates are made once and reused. If they cannot be made, failing here
    // makes Qt Test skip the test functions instead of letting each fail on its own.
    void initTestCase() {
        pki = std::make_unique<TestPki>();
        QVERIFY2(pki->isValid(), qPrintable(pki->error()));
    }
    // Runs before each test function and each data row. Building the options from their defaults
    // undoes what the previous test changed, such as a short deadline or a small answer limit. The
    // fake's authority has to be added, or the handshake would be refused. Polling every
    // millisecond keeps the sales short.
    void init() {
        machine = std::make_unique<FakeCashMachine>(*pki);
        QVERIFY(machine->port() != 0);
        options = Service::Options{};
        options.extraCaCertificates = pki->caCertificates();
        options.timings.pollIntervalMs = 1;
    }
    void cleanup() { machine.reset(); }

    // An empty status leaves the fake's queue empty, so its own login judges the password. The
    // other rows send the right password and force an answer, so that the answer alone decides.
    void login_data() {
        QTest::addColumn<QByteArray>("status"); // "" = the fake's own login
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error"); // "" = success with the token
        QTest::newRow("accepted") << QByteArray() << QByteArray() << "s3cr3t"
                                  << "";
        QTest::newRow("wrong password") << QByteArray() << QByteArray() << "otra"
                                        << "Error al autenticar en máquina Prosegur (401 Unauthorized)";
        // Status 200 and a token are not enough when the result is a refusal. The next row is the
        // reverse: an accepted result without a token fails as well.
        QTest::newRow("refused by result")
            << QByteArray("200") << QByteArray(R"({"result":"DENIED","token":"x"})") << "s3cr3t"
            << Service::kInvalidLogin;
        QTest::newRow("no token") << QByteArray("200") << QByteArray(R"({"result":"OK"})") << "s3cr3t"
                                  << Service::kInvalidLogin;
        // A body that cannot be parsed gives the same text as a refused login, not a parser
        // message.
        QTest::newRow("not JSON") << QByteArray("200") << QByteArray("<html>") << "s3cr3t"
                                  << Service::kInvalidLogin;
        // With an error status the message is built from the status and its reason, as for the
        // wrong password.
        QTest::newRow("server error") << QByteArray("503") << QByteArray("{}") << "s3cr3t"
                                      << "Error al autenticar en máquina Prosegur (503 Service Unavailable)";
    }
    void login() {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, password);
        QFETCH(QString, error);
        if (!status.isEmpty())
            machine->enqueue("POST", FakeCashMachine::kLogin,
                             Reply::text(body, status.toInt(), "application/json"));
        // The capture has to start before the call, or the checks at the end would miss what the
        // login writes.
        LogCapture log;
        if (error.isEmpty()) {
            // The service is called directly here because the error helper throws the token away.
            const QString token = orvia::test::waitFor(Service::login(
                machine->address(), machine->port(), QStringLiteral("caja1"), password, options));
            QCOMPARE(token, machine->token);
        } else {
            QCOMPARE(loginError(options, machine->port(), machine->address(), password), error);
        }
        // One request in each row, the failed ones included: a refused login is not repeated.
        QCOMPARE(machine->countTo(FakeCashMachine::kLogin), 1);
        const Request r = machine->requestsTo(FakeCashMachine::kLogin).first();
        // Comparing the whole body, not single members, also fails when an unexpected member is
        // sent.
        QCOMPARE(r.json().dump(), Json({{"userName", "caja1"}, {"password", password.toStdString()}}).dump());
        QCOMPARE(headerOf(r, "Content-Type"), QStringLiteral("application/json"));
        // There is no token yet at login, so no authorization header may be sent.
        QVERIFY(r.header("Authorization").isEmpty());
        // The machine's login never reaches the log.
        QVERIFY(!log.contains(password));
        QVERIFY(!log.contains(machine->token));
    }

    // The machine's certificate must pass the ordinary checks: an authority the terminal was not
    // told to trust, or a name the certificate does not carry, ends the call before any request.
    void untrustedCertificateRefused_data() {
        QTest::addColumn<int>("trust"); // 0 none, 1 another authority
        QTest::addColumn<QString>("address");
        QTest::newRow("authority not trusted") << 0 << "127.0.0.1";
        QTest::newRow("another authority trusted") << 1 << "127.0.0.1";
        // The right authority stays trusted in this row, so the failure has to come from the
        // address: the certificate does not carry the name, or the name resolves to where nothing
        // listens.
        QTest::newRow("name not in the certificate") << 2 << "localhost";
    }
    void untrustedCertificateRefused() {
        QFETCH(int, trust);
        QFETCH(QString, address);
        Service::Options o = options;
        if (trust == 0)
            o.extraCaCertificates.clear();
        if (trust == 1) {
            // The other authority is sound in itself and replaces the right one in the list, which
            // shows that trusting some extra authority does not open the way to any certificate.
            TestPki other(QStringLiteral("Otra CA"));
            QVERIFY(other.isValid());
            o.extraCaCertificates = other.caCertificates();
        }
        const QString error = loginError(o, machine->port(), address);
        QVERIFY(!error.isEmpty());
        if (trust != 2) // localhost may resolve to an address the fake does not listen on
            QCOMPARE(error,
                     QStringLiteral(
                         "El certificado de seguridad de la máquina no es válido o no es de confianza."));
        // The login body carries the password, so the refusal has to come before a request is
        // sent, not after.
        QCOMPARE(machine->requests().size(), 0);
        // A cancel reports the same refusal by its return value instead of an exception. It too
        // must end before its request, which would carry the token.
        QCOMPARE(orvia::test::waitFor(Service::cancelarVenta(QStringLiteral("CashRecycler"), address,
                                                             QStringLiteral("1"), machine->port(),
                                                             QStringLiteral("POS001"), machine->token, o)),
                 ProsegurCancel::Failed);
        QCOMPARE(machine->requests().size(), 0);
    }

    void extraAuthorityFromTheSettingsOrTheEnvironment_data() {
        QTest::addColumn<bool>("fromEnv");
        QTest::newRow("environment variable") << true;
        QTest::newRow("setting") << false;
    }
    // Both sources must lead to the same certificates, and the login at the end proves that they
    // are usable for a real connection.
    void extraAuthorityFromTheSettingsOrTheEnvironment() {
        QFETCH(bool, fromEnv);
        TempStorage dir;
        StorageService storage(dir.path());
        // The environment belongs to the whole process, so the earlier value is kept for
        // restoring. A null value means the variable was not set, in which case it is unset again
        // rather than left empty.
        const QByteArray before = qgetenv(Service::kExtraCaEnv);
        if (fromEnv)
            qputenv(Service::kExtraCaEnv, pki->files().caCertFile.toLocal8Bit());
        else {
            // With the variable removed, the stored path is the one source left for the
            // certificates.
            qunsetenv(Service::kExtraCaEnv);
            orvia::test::waitFor(storage.saveProsegurCaFile(pki->files().caCertFile));
        }
        // The options are read while the variable is in place, and the environment is restored
        // before the comparisons: a failed QCOMPARE returns at once and would otherwise leave the
        // change to later tests.
        Service::Options o = orvia::test::waitFor(Service::terminalOptions(storage));
        if (before.isNull())
            qunsetenv(Service::kExtraCaEnv);
        else
            qputenv(Service::kExtraCaEnv, before);
        QCOMPARE(o.extraCaCertificates, pki->caCertificates());
        QCOMPARE(orvia::test::waitFor(Service::login(machine->address(), machine->port(),
                                                     QStringLiteral("caja1"), QStringLiteral("s3cr3t"), o)),
                 machine->token);
    }

    // A stored path to a missing file must not stop the terminal: the options still come back,
    // with no extra authority and a line in the log that tells why.
    void unreadableAuthorityFileTrustsNothingMore() {
        TempStorage dir;
        StorageService storage(dir.path());
        orvia::test::waitFor(storage.saveProsegurCaFile(dir.path() + QStringLiteral("/no-existe.pem")));
        const QByteArray before = qgetenv(Service::kExtraCaEnv);
        qunsetenv(Service::kExtraCaEnv);
        LogCapture log;
        const Service::Options o = orvia::test::waitFor(Service::terminalOptions(storage));
        // The variable is already unset at this point, so there is something to restore just when
        // it had a value before.
        if (!before.isNull())
            qputenv(Service::kExtraCaEnv, before);
        QVERIFY(o.extraCaCertificates.isEmpty());
        QVERIFY(log.contains(QStringLiteral("No se pudo leer el certificado de autoridad")));
    }

    // The customer pays 5000 with 6000 and gets 1000 back. The identifiers contain a space, a
    // plus, an ampersand, a slash and a non-ASCII letter, which break a query string that is not
    // encoded: a bare & would cut the device name short.
    void saleWithProgress() {
        machine->scriptStatuses({FakeCashMachine::inProgress(2000), FakeCashMachine::inProgress(5000),
                                 FakeCashMachine::finished("OK", 6000, 1000)});
        QList<Progress> progress;
        QStringList statuses;
        const ProsegurSaleResult r = sale(5000, &progress, &statuses, {}, QStringLiteral("Cash Recycler+1&x"),
                                          QStringLiteral("POS 01/ñ"));
        QVERIFY(r.success);
        QVERIFY(!r.message);
        QCOMPARE(r.totalDeposited, 6000);
        QCOMPARE(r.totalDispensed, 1000);
        QCOMPARE(r.totalNotDispensed, 0);
        QCOMPARE(r.operationId, QStringLiteral("261214090503"));
        QVERIFY(r.raw && r.raw->value("statusSale", std::string()) == "FINISHED");
        // The final state is reported as progress too, so three states give three entries and the
        // last shows the change paid out.
        QCOMPARE(progress, (QList<Progress>{{2000, 0}, {5000, 0}, {6000, 1000}}));
        // The prompt to insert money is given once for the sale, not again with each state.
        QCOMPARE(statuses, QStringList{Service::kInsertMoney});

        const Request s = machine->requestsTo(FakeCashMachine::kSale).first();
        // The sale is posted in its asynchronous form, which is why the outcome has to be fetched
        // by polling.
        QCOMPARE(s.query, QStringLiteral("IsAsync=true"));
        QCOMPARE(s.json().dump(), Json({{"deviceId", "Cash Recycler+1&x"},
                                        {"operationId", "261214090503"},
                                        {"posId", "POS 01/ñ"},
                                        {"amount", 5000},
                                        {"currency", "CLP"}})
                                      .dump());
        QCOMPARE(headerOf(s, "Authorization"), QStringLiteral("Bearer tok-123"));
        QCOMPARE(headerOf(s, "Content-Type"), QStringLiteral("application/json"));
        const QList<Request> polls = machine->requestsTo(FakeCashMachine::kStatus);
        QCOMPARE(polls.size(), 3);
        // The query spells this name with a capital D, unlike deviceId in the sale's body. The
        // value must come back decoded exactly as it was passed in.
        QCOMPARE(polls.first().queryValue(QStringLiteral("DeviceId")), QStringLiteral("Cash Recycler+1&x"));
        QCOMPARE(polls.first().queryValue(QStringLiteral("posId")), QStringLiteral("POS 01/ñ"));
        // A state request is a GET without a body, so it declares no content type.
        QVERIFY(polls.first().header("Content-Type").isEmpty());
    }

    void tokenGetsBearerOnce_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("header");
        QTest::newRow("bare") << "abc"
                              << "Bearer abc";
        QTest::newRow("already prefixed") << "Bearer xyz"
                                          << "Bearer xyz";
    }
    // A token that already has the prefix must pass unchanged, or the header would read "Bearer
    // Bearer xyz". The state call is used because it sends the header and needs no running sale.
    void tokenGetsBearerOnce() {
        QFETCH(QString, token);
        QFETCH(QString, header);
        orvia::test::waitFor(Service::consultarEstadoVenta(QStringLiteral("CashRecycler"), machine->address(),
                                                           machine->port(), QStringLiteral("POS001"), token,
                                                           options));
        QCOMPARE(headerOf(machine->requestsTo(FakeCashMachine::kStatus).first(), "Authorization"), header);
    }

    // The last column tells whether the machine's answer is kept in the result: it is when the
    // answer was read and held no approval, and it is not when the HTTP status was an error.
    void saleRefusedByTheMachine_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hasRaw");
        // The code arrives with spaces around it and appears trimmed in the message.
        QTest::newRow("register closed")
            << 200 << QByteArray(R"({"result":" CASH_REGISTER_OPEN_REQUIRED "})")
            << "Operación no aprobada por la máquina: CASH_REGISTER_OPEN_REQUIRED" << true;
        // An answer without a result is a refusal as well, with a fixed text in place of the
        // missing code.
        QTest::newRow("no result") << 202 << QByteArray("{}")
                                   << "Operación no aprobada por la máquina: Sin respuesta" << true;
        QTest::newRow("middleware error")
            << 500 << QByteArray("{}") << "Error del Middleware Prosegur (500): Internal Server Error"
            << false;
    }
    void saleRefusedByTheMachine() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, hasRaw);
        machine->enqueue("POST", FakeCashMachine::kSale, Reply::text(body, status, "application/json"));
        const ProsegurSaleResult r = sale(5000);
        QVERIFY(!r.success);
        QCOMPARE(r.message.value_or(QString()), message);
        QCOMPARE(r.raw.has_value(), hasRaw);
        // An answered refusal means that the machine did not take the sale, so nothing is marked
        // as started and no state is polled. A request that gets no answer is treated the other
        // way round.
        QVERIFY(!r.started);
        QCOMPARE(r.totalDeposited, 0);
        QCOMPARE(r.operationId, QStringLiteral("261214090503"));
        QCOMPARE(machine->countTo(FakeCashMachine::kStatus), 0);
    }

    // States of another sale than ours say nothing about it: no progress, no end.
    void statusOfAnotherOperationIgnored() {
        // This foreign end comes first. If it were taken for ours, the sale would finish at once
        // with 9000 deposited.
        Json foreignEnd = FakeCashMachine::finished("OK", 9000, 0);
        foreignEnd["operationId"] = "999999999999";
        Json foreignProgress = FakeCashMachine::inProgress(7000);
        foreignProgress["operationId"] = "999999999999";
        machine->scriptStatuses({foreignEnd, FakeCashMachine::inProgress(1000), foreignProgress,
                                 FakeCashMachine::finished("OK", 1000, 0)});
        QList<Progress> progress;
        const ProsegurSaleResult r = sale(1000, &progress);
        QVERIFY(r.success);
        QCOMPARE(r.totalDeposited, 1000);
        // The two entries are our state in progress and our end, both at 1000. The foreign 7000 is
        // missing.
        QCOMPARE(progress, (QList<Progress>{{1000, 0}, {1000, 0}}));
        // All four states were read, so the foreign ones were fetched and passed over, and polling
        // went on after each.
        QCOMPARE(machine->countTo(FakeCashMachine::kStatus), 4);
    }

    // A finished state is not yet a paid sale: the result decides. The totals are kept although
    // the sale failed, here 2000 put in and 2000 given back.
    void finishedWithoutOk() {
        Json s = FakeCashMachine::finished("CANCELLED_BY_USER", 2000, 2000);
        machine->scriptStatuses({FakeCashMachine::inProgress(2000), s});
        const ProsegurSaleResult r = sale(5000);
        QVERIFY(!r.success);
        QCOMPARE(r.message.value_or(QString()),
                 QStringLiteral("Operación no aprobada por la máquina: CANCELLED_BY_USER"));
        QCOMPARE(r.totalDeposited, 2000);
        QCOMPARE(r.totalDispensed, 2000);
        QVERIFY(r.started);
        QVERIFY(r.raw);
    }

    // Failures while the machine holds the sale keep what it last reported, for the refund.
    void deadlinePassedKeepsLastTotals() {
        // The scripted state never finishes, so the deadline for the whole sale is what ends the
        // polling. It has to leave time for at least one state, or there would be no 3000 to keep.
        options.timings.saleDeadlineMs = 150;
        machine->scriptStatuses({FakeCashMachine::inProgress(3000, 0)});
        const ProsegurSaleResult r = sale(5000);
        QVERIFY(!r.success);
        QCOMPARE(r.message.value_or(QString()), Service::kTimeout);
        QVERIFY(r.started);
        QCOMPARE(r.totalDeposited, 3000);
        QVERIFY(r.raw);
        // How many polls fit into the deadline depends on the speed of the host, so no exact count
        // is expected.
        QVERIFY(machine->countTo(FakeCashMachine::kStatus) >= 1);
    }

    void failedStatusReadsDoNotEndTheSale() {
        // Three kinds of bad answer in a row: an error status, a body that is not JSON, and valid
        // JSON that is an array instead of an object.
        machine->enqueue("GET", FakeCashMachine::kStatus, Reply::text("{}", 500));
        machine->enqueue("GET", FakeCashMachine::kStatus, Reply::text("no es json", 200));
        machine->enqueue("GET", FakeCashMachine::kStatus, Reply::text("[1,2]", 200, "application/json"));
        machine->scriptStatuses({FakeCashMachine::finished("OK", 500, 0)});
        LogCapture log;
        const ProsegurSaleResult r = sale(500);
        QVERIFY(r.success);
        // Three failed reads and the final state make four polls, so each failure was followed by
        // another try.
        QCOMPARE(machine->countTo(FakeCashMachine::kStatus), 4);
        QVERIFY(log.contains(QStringLiteral("[ProsegurCashService] Error en StatusSale: ")));
    }

    void saleRequestTimesOut() {
        // The limit must leave time for the connection and for the request to arrive, because the
        // test also expects the fake to have recorded the sale.
        options.timings.saleTimeoutMs = slowedMs(3000);
        Reply held = Reply::json(Json{{"result", "OK"}}, 202);
        // The fake hands over the function that would send the answer. Dropping it leaves the
        // request recorded and the client waiting.
        held.hold = [](std::function<void()>) {}; // never answered
        machine->enqueue("POST", FakeCashMachine::kSale, held);
        const ProsegurSaleResult r = sale(5000);
        QVERIFY(!r.success);
        QCOMPARE(r.message.value_or(QString()), Service::kTimeout);
        // The sale must not be posted again after a timeout, since the first request may already
        // have started one.
        QCOMPARE(machine->countTo(FakeCashMachine::kSale), 1);
        // The machine got the sale: whatever it did with it must be cancelled.
        QVERIFY(r.started);
    }

    // A call that runs out of time fails like any other, and the next call works: the connect
    // limit (a peer that never completes the handshake) and each request's own limit.
    void timeOutIsAnOrdinaryFailure_data() {
        QTest::addColumn<QString>("call");
        QTest::newRow("connect") << "connect";
        QTest::newRow("login") << "login";
        QTest::newRow("status") << "status";
        QTest::newRow("cancel") << "cancel";
    }
    // Each row runs one call into its limit. A login throws, a state read returns nothing and a
    // cancel returns Failed, so each is checked in its own way, the last two also through the log.
    void timeOutIsAnOrdinaryFailure() {
        QFETCH(QString, call);
        QTcpServer silent; // takes the connection and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        Service::Options o = options;
        // Just the row under test gets the short connect limit. The others get one ten times their
        // request limit, so that it is the request that runs out of time and not the connection.
        o.timings.connectTimeoutMs = call == QLatin1String("connect") ? 300 : slowedMs(15000);
        o.timings.loginTimeoutMs = o.timings.statusTimeoutMs = o.timings.cancelTimeoutMs = slowedMs(1500);
        Reply never = Reply::json(Json{{"result", "OK"}});
        never.hold = [](std::function<void()>) {};
        // The connect row has no path of its own: it is tested through a login, so it falls
        // through to the login path.
        const QString path = call == QLatin1String("status")   ? FakeCashMachine::kStatus
                             : call == QLatin1String("cancel") ? FakeCashMachine::kCancel
                                                               : FakeCashMachine::kLogin;
        // In the connect row the call goes to the silent server, so an answer queued in the fake
        // would stay there and spoil the login at the end.
        if (call != QLatin1String("connect"))
            machine->enqueue(call == QLatin1String("status") ? "GET" : "POST", path, never);
        const quint16 port = call == QLatin1String("connect") ? silent.serverPort() : machine->port();
        LogCapture log;
        if (call == QLatin1String("status")) {
            QVERIFY(!orvia::test::waitFor(
                Service::consultarEstadoVenta(QStringLiteral("CashRecycler"), machine->address(), port,
                                              QStringLiteral("POS001"), machine->token, o)));
            QVERIFY(log.contains(QStringLiteral("[ProsegurCashService] Error en StatusSale: ") +
                                 Service::kTimeout));
        } else if (call == QLatin1String("cancel")) {
            QCOMPARE(orvia::test::waitFor(Service::cancelarVenta(
                         QStringLiteral("CashRecycler"), machine->address(), QStringLiteral("261214090503"),
                         port, QStringLiteral("POS001"), machine->token, o)),
                     ProsegurCancel::Failed);
            QVERIFY(log.contains(QStringLiteral("[ProsegurCashService] Error en CancelSale: ") +
                                 Service::kTimeout));
        } else {
            QCOMPARE(loginError(o, port), Service::kTimeout);
        }
        QTest::qWait(20); // what the call left to the event loop runs
        // Uses the ordinary options and the fake itself. The held answer has been used up by now,
        // so the fake's own login replies, and an empty text shows that the earlier timeout left
        // nothing blocking.
        QCOMPARE(loginError(options, machine->port()), QString());
    }

    // A state request that runs out of time mid-sale, with cash in the machine, is one state
    // missed: the sale goes on to its end.
    void statusTimeOutMidSale() {
        // This limit is for a single state request. The deadline of the whole sale keeps its
        // default, so one missed answer cannot use it up.
        options.timings.statusTimeoutMs = slowedMs(1500);
        machine->enqueue("GET", FakeCashMachine::kStatus, Reply::json(FakeCashMachine::inProgress(3000)));
        Reply never = Reply::json(FakeCashMachine::inProgress(3000));
        never.hold = [](std::function<void()>) {};
        machine->enqueue("GET", FakeCashMachine::kStatus, never);
        // Queued answers are served before the scripted states, so the order is 3000 in progress,
        // an answer that never comes, then the end.
        machine->scriptStatuses({FakeCashMachine::finished("OK", 5000, 0)});
        QList<Progress> progress;
        LogCapture log;
        const ProsegurSaleResult r = sale(5000, &progress);
        QVERIFY(r.success);
        QCOMPARE(r.totalDeposited, 5000);
        // The missed state leaves no entry: progress goes from 3000 straight to 5000, with no
        // repeat and no drop to zero.
        QCOMPARE(progress, (QList<Progress>{{3000, 0}, {5000, 0}}));
        QCOMPARE(machine->countTo(FakeCashMachine::kStatus), 3);
        QVERIFY(
            log.contains(QStringLiteral("[ProsegurCashService] Error en StatusSale: ") + Service::kTimeout));
    }

    void cancelledByTheCashierStopsPolling() {
        machine->scriptStatuses({FakeCashMachine::inProgress(2000)});
        int asked = 0;
        // The cashier cancels as soon as the fake has counted two state requests, so the sale
        // already has 2000 in it.
        const ProsegurSaleResult r = sale(5000, nullptr, nullptr, [this, &asked] {
            ++asked;
            return machine->countTo(FakeCashMachine::kStatus) >= 2;
        });
        QVERIFY(!r.success);
        QCOMPARE(r.message.value_or(QString()), Service::kCancelledByCashier);
        QCOMPARE(r.totalDeposited, 2000);
        QVERIFY(r.started);
        // No third poll follows the cancel, and the 2000 reported before it stays in the result
        // for the refund.
        QCOMPARE(machine->countTo(FakeCashMachine::kStatus), 2);
        // Four or more questions for two polls mean that the service asks more often than once per
        // poll, so a cancel does not have to wait for a full round.
        QVERIFY(asked >= 4);
    }

    // Only "OK" and "CANCELLED" are a cancel: "NO_TRANSACTION_IN_PROGRESS" may mean the sale finished.
    void cancelSale_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<ProsegurCancel>("cancelled");
        QTest::newRow("OK") << 200 << QByteArray(R"({"result":"OK"})") << ProsegurCancel::Cancelled;
        // The space before the word is trimmed before the comparison, so this counts as a cancel.
        QTest::newRow("CANCELLED") << 200 << QByteArray(R"({"result":" CANCELLED"})")
                                   << ProsegurCancel::Cancelled;
        QTest::newRow("nothing running") << 200 << QByteArray(R"({"result":"NO_TRANSACTION_IN_PROGRESS"})")
                                         << ProsegurCancel::NoTransaction;
        QTest::newRow("refused") << 200 << QByteArray(R"({"result":"DEVICE_BUSY"})")
                                 << ProsegurCancel::Refused;
        // The status is judged first: an error status makes the call fail even though the body
        // says OK.
        QTest::newRow("server error") << 500 << QByteArray(R"({"result":"OK"})") << ProsegurCancel::Failed;
        QTest::newRow("not JSON") << 200 << QByteArray("OK") << ProsegurCancel::Failed;
        // A status of 0 is no HTTP status but marks the row in which nobody listens on the port.
        QTest::newRow("no answer") << 0 << QByteArray() << ProsegurCancel::Failed;
    }
    void cancelSale() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(ProsegurCancel, cancelled);
        quint16 port = machine->port();
        if (status == 0) {
            // The probe is given a free port by the system and closes it when the block ends, so
            // the cancel meets a port where nothing is listening.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        } else {
            machine->enqueue("POST", FakeCashMachine::kCancel, Reply::text(body, status, "application/json"));
        }
        LogCapture log;
        QCOMPARE(orvia::test::waitFor(Service::cancelarVenta(
                     QStringLiteral("CashRecycler"), machine->address(), QStringLiteral("261214090503"), port,
                     QStringLiteral("POS001"), QStringLiteral("tok-123"), options)),
                 cancelled);
        if (status == 0) {
            QVERIFY(log.contains(QStringLiteral("[ProsegurCashService] Error en CancelSale: ")));
            // Nothing reached the fake in this row, so there is no recorded request to look at.
            return;
        }
        QVERIFY(log.contains(QStringLiteral("[ProsegurCashService] CancelSale (%1): ").arg(status)));
        const Request r = machine->requestsTo(FakeCashMachine::kCancel).first();
        // The cancel names the operation it is meant for and asks for a refund, so that the money
        // already put in is returned.
        QCOMPARE(r.json().dump(), Json({{"deviceId", "CashRecycler"},
                                        {"operationId", "261214090503"},
                                        {"posId", "POS001"},
                                        {"refund", true}})
                                      .dump());
    }

    void openCashRegister_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::newRow("opened") << 200 << QByteArray(R"({"result":"OK"})") << true;
        // A register that is already open is as good as one just opened, since a sale can follow
        // in both cases. The trailing space in the code is trimmed.
        QTest::newRow("already open")
            << 200 << QByteArray(R"({"result":"CASH_REGISTER_ALREADY_OPEN "})") << true;
        QTest::newRow("refused") << 200 << QByteArray(R"({"result":"ERROR"})") << false;
        // As with a cancel, an error status outweighs an OK in the body.
        QTest::newRow("server error") << 503 << QByteArray(R"({"result":"OK"})") << false;
    }
    void openCashRegister() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        machine->enqueue("POST", FakeCashMachine::kOpenRegister,
                         Reply::text(body, status, "application/json"));
        // This call takes no operation id, so it makes one from the clock. A fixed clock gives a
        // known value: 14 December 2026 at 09:05:03 becomes 261214090503.
        options.now = [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 5, 3)); };
        const ProsegurCashRegisterResult r = orvia::test::waitFor(Service::_postCashRegisterCommand(
            QStringLiteral("CashRecycler"), machine->address(), machine->port(), QStringLiteral("POS001"),
            QStringLiteral("tok-123"), options));
        QCOMPARE(r.success, success);
        const Request req = machine->requestsTo(FakeCashMachine::kOpenRegister).first();
        // Opening the register involves no money, so the body has neither amount nor currency.
        QCOMPARE(req.json().dump(),
                 Json({{"deviceId", "CashRecycler"}, {"operationId", "261214090503"}, {"posId", "POS001"}})
                     .dump());
        QCOMPARE(headerOf(req, "Authorization"), QStringLiteral("Bearer tok-123"));
    }

    void readsStatus_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("finalResult");
        QTest::addColumn<qint64>("deposited");
        QTest::addColumn<qint64>("dispensed");
        // The state is compared without regard to case, and an amount may come as text or as a
        // number.
        QTest::newRow("texts and lower case")
            << QByteArray(
                   R"({"statusSale":"finished","resultSale":"OK","totalDeposited":"5000","totalDispensed":1000})")
            << true << "OK" << qint64(5000) << qint64(1000);
        // A total of 0 is replaced by the sum of the details: 2000 + 3000 + 500 = 5500. An entry
        // without a usable amount gives its totalCurrency instead, and the bare 7, which is no
        // object, is skipped.
        QTest::newRow("deposit from the details")
            << QByteArray(R"({"statusSale":"IN_PROGRESS","totalDeposited":0,
                              "amountStatusDetails":[{"amount":2000},{"totalCurrency":"3000"},{"amount":null,"totalCurrency":500},7]})")
            << false << "" << qint64(5500) << qint64(0);
        // Without resultSale the general result is used, and both texts are trimmed first.
        QTest::newRow("result when no resultSale")
            << QByteArray(R"({"statusSale":" FINISHED ","result":" OK "})") << true << "OK" << qint64(0)
            << qint64(0);
        // 1500.9 is cut to 1500, while words and booleans count as 0. With no state given the sale
        // is not finished, so an incomplete answer cannot end it.
        QTest::newRow("fractions and junk")
            << QByteArray(R"({"totalDeposited":"1500.9","totalDispensed":"mil","totalNotDispensed":true})")
            << false << "" << qint64(1500) << qint64(0);
    }
    void readsStatus() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, finished);
        QFETCH(QString, finalResult);
        QFETCH(qint64, deposited);
        QFETCH(qint64, dispensed);
        // The reader needs no connection, so the rows go to it directly, without the fake.
        const ProsegurSaleStatus s = Service::readStatus(Json::parse(answer.toStdString()));
        QCOMPARE(s.finished(), finished);
        QCOMPARE(s.finalResult(), finalResult);
        QCOMPARE(s.totalDeposited, deposited);
        QCOMPARE(s.totalDispensed, dispensed);
        QCOMPARE(s.totalNotDispensed, 0);
    }

    void parsesIntegers_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << QByteArray("1200") << qint64(1200);
        QTest::newRow("decimal") << QByteArray("1200.99") << qint64(1200);
        // The fraction is cut towards zero: -3.7 gives -3, where rounding down would give -4.
        QTest::newRow("negative decimal") << QByteArray("-3.7") << qint64(-3);
        QTest::newRow("text") << QByteArray(R"(" 850 ")") << qint64(850);
        QTest::newRow("decimal text") << QByteArray(R"("850.5")") << qint64(850);
        QTest::newRow("words") << QByteArray(R"("ochocientos")") << qint64(0);
        // 1e300 does not fit into 64 bits, and converting such a value directly is undefined in
        // C++. It has to be caught first and gives 0.
        QTest::newRow("huge") << QByteArray("1e300") << qint64(0);
        // A boolean is not an amount, so true gives 0 and not 1.
        QTest::newRow("bool") << QByteArray("true") << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
    }
    void parsesIntegers() {
        QFETCH(QByteArray, value);
        QFETCH(qint64, expected);
        QCOMPARE(Service::_parseInt(Json::parse(value.toStdString())), expected);
    }

    // An answer beyond the limit is a failed call, not an unbounded read: the login fails with its
    // text, and a sale whose answer was too large counts as taken by the machine (it had the request).
    void oversizedAnswerFails() {
        // The limit is 65536 bytes. The filler alone is 1048576, sixteen times as much.
        options.maxAnswerBytes = 64 * 1024;
        // The body is valid JSON with an accepted result and a token, so its size is the one
        // reason for the call to fail.
        const QByteArray huge =
            "{\"result\":\"OK\",\"token\":\"t\",\"relleno\":\"" + QByteArray(1024 * 1024, 'x') + "\"}";
        const QString tooLarge =
            QStringLiteral("La máquina de efectivo envió una respuesta demasiado grande.");
        machine->enqueue("POST", FakeCashMachine::kLogin, Reply::text(huge, 200, "application/json"));
        QCOMPARE(loginError(options, machine->port()), tooLarge);

        machine->enqueue("POST", FakeCashMachine::kSale, Reply::text(huge, 202, "application/json"));
        const ProsegurSaleResult r = sale(5000);
        QVERIFY(!r.success);
        QCOMPARE(r.message.value_or(QString()), tooLarge);
        QVERIFY(r.started);
        // Without an accepted answer there is nothing to poll, although the sale counts as
        // started.
        QCOMPARE(machine->countTo(FakeCashMachine::kStatus), 0);

        // Within the limit all is as before.
        machine->scriptStatuses({FakeCashMachine::finished("OK", 5000, 0)});
        // The small limit still applies here, which shows that ordinary answers fit within it and
        // that the failed calls do not disturb the next sale.
        QVERIFY(sale(5000).success);
    }

    // An answer shorter than the length it announced is none, though what came reads as JSON: a login
    // cut short gives no token, and a sale's state cut short is not how the sale ended.
    void answerCutShortIsNoAnswer() {
        Reply login = Reply::text(R"({"result":"OK","token":"tok-123"})", 200, "application/json");
        // The fake announces 64 bytes more than it sends. The body that arrives is complete JSON
        // with the right token, so just the missing length tells that the answer was cut short.
        login.announcedBytes = login.body.size() + 64;
        machine->enqueue("POST", FakeCashMachine::kLogin, login);
        QVERIFY(!loginError(options, machine->port()).isEmpty());

        // Taken at its word, this state would end the sale as paid with 5000.
        Reply paid = Reply::text(R"({"statusSale":"FINISHED","resultSale":"OK","totalDeposited":5000})", 200,
                                 "application/json");
        paid.announcedBytes = paid.body.size() + 64;
        machine->enqueue("GET", FakeCashMachine::kStatus, paid);
        // The next state tells the opposite, cancelled with the 5000 given back. Trusting the
        // short answer would record a payment that the customer had already got back.
        machine->scriptStatuses({FakeCashMachine::finished("CANCELLED", 5000, 5000)});
        const ProsegurSaleResult r = sale(5000);
        QVERIFY(!r.success);
        QCOMPARE(r.totalDispensed, 5000);
        // The short answer and the real end make two polls, so the first was treated like any
        // other failed read.
        QCOMPARE(machine->countTo(FakeCashMachine::kStatus), 2);
    }

    // The machine's answers reach the log with every secret-looking member masked.
    void logMasksTheMachinesSecrets() {
        machine->enqueue(
            "POST", FakeCashMachine::kSale,
            Reply::text(R"({"result":"OK","refresh_token":"rt-41","apiKey":"ak-42","clave":"cl-43",)"
                        R"("session":{"clientSecret":"cs-44","pass\u0077ord":"pw-45"},"posId":"POS001"})",
                        202, "application/json"));
        machine->scriptStatuses({FakeCashMachine::finished("OK", 5000, 0)});
        // The cancel writes its answer to the log as well, so it gets secret members of its own.
        machine->enqueue("POST", FakeCashMachine::kCancel,
                         Reply::text(R"({"result":"OK","secret":"sc-46","accessToken":"at-47"})", 200,
                                     "application/json"));
        LogCapture log;
        QVERIFY(sale(5000).success);
        QCOMPARE(orvia::test::waitFor(Service::cancelarVenta(
                     QStringLiteral("CashRecycler"), machine->address(), QStringLiteral("261214090503"),
                     machine->port(), QStringLiteral("POS001"), machine->token, options)),
                 ProsegurCancel::Cancelled);
        const QString all = log.lines().join(u'\n');
        // Without this check the test would also pass if the answers were not logged at all.
        QVERIFY2(all.contains(QStringLiteral("Sale(async) response: ")), qPrintable(all));
        // An ordinary member must stay readable, so masking the whole answer would not pass.
        QVERIFY(all.contains(QStringLiteral("\"posId\":\"POS001\"")));
        // Each secret has a value of its own, so a failure names the member that got through.
        for (const char* secret : {"rt-41", "ak-42", "cl-43", "cs-44", "pw-45", "sc-46", "at-47"})
            QVERIFY2(!all.contains(QLatin1String(secret)), secret);
    }

    // Two digits each for year, month, day, hour, minute and second make the twelve characters,
    // with 9 o'clock padded to 09.
    void operationIdFromTheLocalClock() {
        Service::Options o;
        o.now = [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 5, 3)); };
        QCOMPARE(Service::generateOperationId(o), QStringLiteral("261214090503"));
        // The default options use the real clock, so the length is all that can be checked here.
        QCOMPARE(Service::generateOperationId().size(), 12);
    }
};

// Runs without a GUI but with an event loop, which the sockets and the coroutines need. The moc
// include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(ProsegurCashServiceTest)
#include "test_prosegur_cash_service.moc"
