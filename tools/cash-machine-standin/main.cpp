// orvia-cash-machine-standin [--data-dir DIR] [--port N] [--user U] [--password P]
// The login defaults to ORVIA_DEMO_CASH_USER ("demo-caja" without it) and ORVIA_DEMO_CASH_PASSWORD,
// the same values the demo back office puts in its "prosegur_cash" entry; there is no built-in
// password (the run command makes one per run).
// A cash-recycling machine's middleware for the demo, over HTTPS on 127.0.0.1 with its own
// certificate authority: at start it makes (or keeps) "ca.pem" and a certificate for 127.0.0.1 in
// DIR, and names its address and that CA file in its first lines, for the terminal to trust.
//
// The customer it plays pays with bills (up to $10.000 a poll) until the amount is covered, rounded
// up to a thousand; the change is paid out in coins of $10, so what lies below $10 stays owed. Its
// register starts closed, so the first sale shows the terminal opening it.

#include "local_pki.h"
#include "loopback_http_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTextStream>
#include <optional>

using orvia::httpkit::Json;
using orvia::httpkit::Reply;
using orvia::httpkit::Request;

namespace {

// One payment in whole pesos. finished and cancelled are never both true: cancel() refuses a
// finished sale and status() adds no bills to a cancelled one.
struct Sale {
    QString operationId;
    qint64 amount = 0;
    qint64 deposited = 0;
    bool finished = false;
    bool cancelled = false;
};

// Holds one login token, one register and one sale at a time, all in memory, so a restart begins
// with the register closed and no sale.
class CashMachine {
public:
    CashMachine(QString user, QString password) : m_user(std::move(user)), m_password(std::move(password)) {}

    // Login is matched before the token check because the caller has no token yet. After it, even
    // an unknown path answers 401 without a valid token and 404 with one.
    Reply answer(const Request& r) {
        if (r.method == "POST" && r.path == QLatin1String("/api/Authentication/login"))
            return login(r);
        if (!authorized(r))
            return Reply::json(Json{{"result", "UNAUTHORIZED"}}, 401);
        if (r.method == "POST" && r.path == QLatin1String("/api/MiddlewareCommand/Sale"))
            return sale(r);
        if (r.method == "GET" && r.path == QLatin1String("/api/MiddlewareCommand/StatusSale"))
            return status();
        if (r.method == "POST" && r.path == QLatin1String("/api/MiddlewareCommand/CancelSale"))
            return cancel(r);
        if (r.method == "POST" && r.path == QLatin1String("/api/MiddlewareCommand/OpenCashRegister")) {
            // The old state is read before it is set, so a repeated call still leaves the register
            // open but reports that it already was.
            const bool wasOpen = m_registerOpen;
            m_registerOpen = true;
            return Reply::json(Json{{"result", wasOpen ? "CASH_REGISTER_ALREADY_OPEN" : "OK"}});
        }
        return Reply::json(Json{{"result", "NOT_FOUND"}}, 404);
    }

private:
    Reply login(const Request& r) {
        const Json b = r.json();
        // The object check comes first because value() throws on any other kind of JSON.
        if (!b.is_object() || b.value("userName", std::string()) != m_user.toStdString() ||
            b.value("password", std::string()) != m_password.toStdString())
            return Reply::json(Json{{"result", "UNAUTHORIZED"}}, 401);
        // Each login replaces the token, so one handed out earlier stops working.
        m_token = QString::number(QRandomGenerator::global()->generate64(), 16);
        return Reply::json(Json{{"result", "OK"}, {"token", m_token.toStdString()}});
    }

    bool authorized(const Request& r) const {
        // Without the empty check, a bare "Bearer " header would match before the first login.
        return !m_token.isEmpty() && r.header("Authorization") == ("Bearer " + m_token).toUtf8();
    }

    Reply sale(const Request& r) {
        const Json b = r.json();
        // The amount must be a JSON integer: 1990 is accepted, while 1990.0 and "1990" are
        // refused.
        if (!b.is_object() || !b.contains("amount") || !b["amount"].is_number_integer())
            return Reply::json(Json{{"result", "INVALID_REQUEST"}}, 400);
        if (!m_registerOpen)
            return Reply::json(Json{{"result", "CASH_REGISTER_OPEN_REQUIRED"}});
        // Only an open sale blocks a new one; a finished or cancelled one is simply replaced.
        if (m_sale && !m_sale->finished && !m_sale->cancelled)
            return Reply::json(Json{{"result", "TRANSACTION_IN_PROGRESS"}});
        Sale s;
        s.operationId = QString::fromStdString(b.value("operationId", std::string()));
        s.amount = b["amount"].get<qint64>();
        m_sale = s;
        // 202 because nothing is paid yet: the sale moves forward as the terminal polls its
        // status.
        return Reply::json(Json{{"result", "OK"}, {"operationId", s.operationId.toStdString()}}, 202);
    }

    // Each poll of an open sale inserts one bill, so this GET changes state and no timer is
    // needed. For 12345 the target is 13000 and three polls insert 10000, 2000 and 1000. The
    // change is 655, of which 650 is paid out and 5 stays owed.
    Reply status() {
        if (!m_sale)
            return Reply::json(Json{{"result", "OK"}, {"statusSale", "IDLE"}});
        Sale& s = *m_sale;
        // Integer division rounds up to a thousand: 12345 + 999 = 13344, which gives 13000. An
        // exact thousand stays as it is.
        const qint64 target = (s.amount + 999) / 1000 * 1000;
        if (!s.finished && !s.cancelled) {
            const qint64 remaining = target - s.deposited;
            // Takes the largest bill that still fits. The 1000 bill is accepted whatever remains,
            // and min() keeps the deposit from passing the target, so an amount of 0 finishes on
            // the first poll with nothing inserted.
            for (qint64 bill : {10000, 5000, 2000, 1000}) {
                if (remaining >= bill || bill == 1000) {
                    s.deposited += std::min(bill, remaining);
                    break;
                }
            }
            s.finished = s.deposited >= target;
        }
        // During a sale the deposit is still below the amount, and the difference would be
        // negative without the max().
        const qint64 change = std::max<qint64>(0, s.deposited - s.amount);
        // A finished sale pays its change in tens, a cancelled one returns the whole deposit, and
        // an open one has paid out nothing.
        const qint64 dispensed = s.finished ? change / 10 * 10 : s.cancelled ? s.deposited : 0;
        Json out{{"result", "OK"},
                 {"statusSale", s.finished || s.cancelled ? "FINISHED" : "IN_PROGRESS"},
                 {"operationId", s.operationId.toStdString()},
                 {"totalDeposited", s.deposited},
                 {"totalDispensed", dispensed},
                 {"totalNotDispensed", s.finished ? change - dispensed : 0}};
        // A cancelled sale also reports FINISHED, so resultSale is what tells the two endings
        // apart. It is absent while the sale is open.
        if (s.finished || s.cancelled)
            out["resultSale"] = s.cancelled ? "CANCELLED" : "OK";
        return Reply::json(out);
    }

    Reply cancel(const Request& r) {
        const Json b = r.json();
        const QString id =
            QString::fromStdString(b.is_object() ? b.value("operationId", std::string()) : std::string());
        // The id must be that of the current sale, so a late cancel for an earlier one leaves it
        // alone. The deposit is not reset here: status() reports it as dispensed.
        if (!m_sale || m_sale->operationId != id || m_sale->finished || m_sale->cancelled)
            return Reply::json(Json{{"result", "NO_TRANSACTION_IN_PROGRESS"}});
        m_sale->cancelled = true; // the money inserted goes back to the customer
        return Reply::json(Json{{"result", "CANCELLED"}});
    }

    QString m_user;
    QString m_password;
    QString m_token;
    bool m_registerOpen = false;
    // Empty until the first sale, then kept after the end so that later polls still get the
    // result.
    std::optional<Sale> m_sale;
};

} // namespace

// Exits with 2 when the password is missing and with 1 when the folder, certificate or port can't
// be set up.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Máquina de efectivo de demostración para Orvia POS"));
    parser.addHelpOption();
    QCommandLineOption dirOption(QStringLiteral("data-dir"),
                                 QStringLiteral("Carpeta de la CA y el certificado."), QStringLiteral("dir"),
                                 QStringLiteral("demo-data/cash-machine"));
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Puerto (0: uno libre)."),
                                  QStringLiteral("n"), QStringLiteral("0"));
    // The environment only supplies the default; a value on the command line wins. The same holds
    // for the password.
    QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Usuario del middleware."),
                                  QStringLiteral("usuario"),
                                  qEnvironmentVariable("ORVIA_DEMO_CASH_USER", QStringLiteral("demo-caja")));
    QCommandLineOption passwordOption(QStringLiteral("password"),
                                      QStringLiteral("Contraseña del middleware."), QStringLiteral("clave"),
                                      qEnvironmentVariable("ORVIA_DEMO_CASH_PASSWORD"));
    parser.addOption(dirOption);
    parser.addOption(portOption);
    parser.addOption(userOption);
    parser.addOption(passwordOption);
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Checked before anything is written to disk.
    if (parser.value(passwordOption).isEmpty()) {
        err << "Indique la contraseña del middleware (--password o ORVIA_DEMO_CASH_PASSWORD).\n";
        return 2;
    }
    QDir dir(parser.value(dirOption));
    // mkpath(".") creates the folder itself along with its missing parents, and succeeds if it
    // already exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        err << "No se pudo crear la carpeta " << dir.absolutePath() << "\n";
        return 1;
    }
    QString error;
    const std::optional<orvia::pki::LocalPki> pki = orvia::pki::LocalPki::ensure(
        dir.absolutePath(), QStringLiteral("Orvia Demo Cash Machine CA"), true, &error);
    // Both steps report through the same error string, so one check covers a failure in either.
    std::optional<QSslConfiguration> tls = pki ? pki->serverConfiguration(&error) : std::nullopt;
    if (!tls) {
        err << "No se pudo preparar el certificado: " << error << "\n";
        return 1;
    }
    // Declared before the server because the handler keeps a reference to it: locals are destroyed
    // in reverse order, so the machine outlives the server.
    CashMachine machine(parser.value(userOption), parser.value(passwordOption));
    orvia::httpkit::LoopbackHttpServer server;
    server.sslSetup(*tls);
    server.setHandler([&machine](const Request& r) { return machine.answer(r); });
    // The returned port is the one to announce, since with 0 the number is not known until the
    // server listens.
    const quint16 port = server.start(quint16(parser.value(portOption).toUInt()));
    if (port == 0) {
        err << "No se pudo escuchar en 127.0.0.1:" << parser.value(portOption) << "\n";
        return 1;
    }
    out << "Máquina de efectivo de demostración en https://127.0.0.1:" << port << "\n";
    out << "CA de la máquina: " << pki->caCertFile << "\n";
    // exec() blocks from here on, so without the flush a program reading these lines through a
    // pipe could wait for them indefinitely.
    out.flush();
    return app.exec();
}
