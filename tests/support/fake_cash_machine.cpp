/*
 * Plays a cash machine over HTTP: it takes a sale, reports its progress on each status request and
 * can cancel it. Each request is recorded and answered from the scripted routes first, then by
 * built-in behaviour, and the answer itself then updates the sale's state. So scripted answers
 * move the state just as built-in ones do, and a later cancel acts on what the client was last
 * told. Once a cancel ends a sale, that end outranks the list of scripted statuses until another
 * sale is answered.
 */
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

// Each built-in status answer takes the next state and the last one repeats; a new list starts
// again from its first state.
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
        // Read before the answer is built, because the built-in sale answer echoes the id and a
        // cancel must match it. A sale without these fields leaves the previous values in place.
        const Json body = req.json();
        if (body.is_object() && body.contains("operationId"))
            m_operationId = QString::fromStdString(body["operationId"].get<std::string>());
        if (body.is_object() && body.contains("amount") && body["amount"].is_number_integer())
            m_amount = body["amount"].get<qint64>();
    }
    emit requestReceived(req.path);
    Reply r = [&] {
        if (std::optional<Reply> s = scripted(req))
            return *s;
        return standard(req);
    }();
    // The lambda copies the reply while it still has its original hold, then tracks just before
    // sending. If the hold never sends, the sale never opens and a cancel finds nothing to end.
    if (r.hold && req.path == kSale) {
        // A sale held back is taken when its answer goes out, not before.
        auto hold = r.hold;
        r.hold = [this, hold, req, r](std::function<void()> send) {
            hold([this, send, req, r] {
                track(req, r);
                send();
            });
        };
    } else {
        track(req, r);
    }
    return r;
}

void FakeCashMachine::track(const Request& req, const Reply& reply) {
    const Json body = Json::parse(reply.body.toStdString(), nullptr, false);
    const bool ok = body.is_object() && body.value("result", std::string()) == "OK";
    // A 200 or 202 whose result is not OK clears the sale; any other status code leaves the
    // earlier sale as it was.
    if (req.path == kSale && (reply.status == 200 || reply.status == 202)) {
        m_sale = ok ? SaleState::Open : SaleState::None;
        // Without this, status requests for the new sale would still report how the previous one
        // ended.
        m_endState.reset();
        m_lastStatus = inProgress(0);
    } else if (req.path == kStatus && reply.status == 200 && body.is_object()) {
        m_lastStatus = body;
        if (QString::fromStdString(body.value("statusSale", std::string())).toUpper() ==
            QLatin1String("FINISHED"))
            m_sale = SaleState::Ended;
    }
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
        if (m_endState)
            return Reply::json(*m_endState);
        Json s = m_statuses.isEmpty()
                     ? inProgress(0)
                     : m_statuses.at(std::min<int>(m_statusIndex, int(m_statuses.size()) - 1));
        // The index stops at the list's size and the lookup is clamped: with three states, the
        // fourth request has index 3 and reads state 2 again.
        if (m_statusIndex < m_statuses.size())
            ++m_statusIndex;
        // A scripted state may carry its own operationId, which is kept, so a test can report a
        // different operation.
        if (!s.contains("operationId"))
            s["operationId"] = m_operationId.toStdString();
        return Reply::json(s);
    }
    if (req.method == "POST" && req.path == kCancel)
        return cancel(req);
    if (req.method == "POST" && req.path == kOpenRegister)
        return Reply::json(Json{{"result", "OK"}});
    return Reply::json(Json{{"result", "NOT_FOUND"}}, 404);
}

Reply FakeCashMachine::cancel(const Request& req) {
    const Json body = req.json();
    const bool ours =
        body.is_object() && body.value("operationId", std::string()) == m_operationId.toStdString();
    const Reply nothing = Reply::json(Json{{"result", "NO_TRANSACTION_IN_PROGRESS"}});
    // Only an open sale with the same operationId can be cancelled; one already reported as
    // FINISHED cannot.
    if (m_sale != SaleState::Open || !ours)
        return nothing;
    // The refund follows the last status answered, not the next scripted one; a missing or
    // non-integer total counts as 0.
    const auto it = m_lastStatus.find("totalDeposited");
    const qint64 deposited = it != m_lastStatus.end() && it->is_number_integer() ? it->get<qint64>() : 0;
    auto end = [this](Json state) {
        state["operationId"] = m_operationId.toStdString();
        m_endState = state;
        m_sale = SaleState::Ended;
    };
    switch (cancelFault) {
    case CancelFault::None:
        end(finished("CANCELLED", deposited, deposited));
        return Reply::json(Json{{"result", "OK"}});
    case CancelFault::FinishesFirst: {
        // The sale completes as paid although the cancel is told there is none. With an amount of
        // 5000, a deposit of 2000 becomes 5000 with no change, and a deposit of 8000 gives 3000
        // back.
        const qint64 paid = std::max(deposited, m_amount);
        end(finished("OK", paid, paid - m_amount));
        return nothing;
    }
    // Here and in the cases below the sale stays open, so status requests go on through the list
    // and a later cancel can still succeed.
    case CancelFault::NoTransaction:
        return nothing;
    case CancelFault::Refused:
        return Reply::json(Json{{"result", "DEVICE_BUSY"}});
    case CancelFault::Fails:
        return Reply::json(Json{{"result", "ERROR"}}, 500);
    case CancelFault::NoAnswer: {
        Reply held = Reply::json(Json{{"result", "OK"}});
        // Dropping the send callback leaves the client waiting until it gives up.
        held.hold = [](std::function<void()>) {};
        return held;
    }
    }
    return nothing;
}

} // namespace orvia::test
