#include "fake_cash_machine.h"

namespace orvia::test {

TestPki::TestPki(const QString& caName) {
    m_pki = pki::LocalPki::ensure(m_dir.path(), caName, false, &m_error);
}

FakeCashMachine::FakeCashMachine(const TestPki& pki, QObject* parent)
    : QObject(parent), ScriptedRoutes(10000) {
    if (pki.isValid()) {
        QString error;
        if (std::optional<QSslConfiguration> tls = pki.files().serverConfiguration(&error))
            m_server.sslSetup(*tls);
        else
            qWarning("FakeCashMachine: %s", qPrintable(error));
    }
    m_server.setHandler([this](const Request& r) { return answer(r); });
    m_server.start();
}

void FakeCashMachine::scriptStatuses(QList<Json> states) {
    m_statuses = std::move(states);
    m_statusIndex = 0;
}

Json FakeCashMachine::inProgress(qint64 deposited, qint64 dispensed) {
    return Json{{"result", "OK"},
                {"statusSale", "IN_PROGRESS"},
                {"totalDeposited", deposited},
                {"totalDispensed", dispensed},
                {"totalNotDispensed", 0}};
}

Json FakeCashMachine::finished(const QString& resultSale, qint64 deposited, qint64 dispensed,
                               qint64 notDispensed) {
    return Json{{"result", "OK"},
                {"statusSale", "FINISHED"},
                {"resultSale", resultSale.toStdString()},
                {"totalDeposited", deposited},
                {"totalDispensed", dispensed},
                {"totalNotDispensed", notDispensed}};
}

Reply FakeCashMachine::answer(const Request& req) {
    record(req);
    if (req.path == kSale) {
        const Json body = req.json();
        if (body.is_object() && body.contains("operationId"))
            m_operationId = QString::fromStdString(body["operationId"].get<std::string>());
    }
    emit requestReceived(req.path);
    if (std::optional<Reply> r = scripted(req))
        return *r;
    return standard(req);
}

Reply FakeCashMachine::standard(const Request& req) {
    if (req.method == "POST" && req.path == kLogin) {
        const Json body = req.json();
        const bool ok = body.is_object() && body.value("userName", std::string()) == user.toStdString() &&
                        body.value("password", std::string()) == password.toStdString();
        if (!ok)
            return Reply::json(Json{{"result", "UNAUTHORIZED"}}, 401);
        return Reply::json(Json{{"result", "OK"}, {"token", token.toStdString()}});
    }
    if (req.method == "POST" && req.path == kSale)
        return Reply::json(Json{{"result", "OK"}, {"operationId", m_operationId.toStdString()}}, 202);
    if (req.method == "GET" && req.path == kStatus) {
        Json s = m_statuses.isEmpty()
                     ? inProgress(0)
                     : m_statuses.at(std::min<int>(m_statusIndex, int(m_statuses.size()) - 1));
        if (m_statusIndex < m_statuses.size())
            ++m_statusIndex;
        if (!s.contains("operationId"))
            s["operationId"] = m_operationId.toStdString();
        return Reply::json(s);
    }
    if (req.method == "POST" && req.path == kCancel)
        return Reply::json(Json{{"result", "OK"}});
    if (req.method == "POST" && req.path == kOpenRegister)
        return Reply::json(Json{{"result", "OK"}});
    return Reply::json(Json{{"result", "NOT_FOUND"}}, 404);
}

} // namespace orvia::test
