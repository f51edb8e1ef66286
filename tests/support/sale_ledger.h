#pragma once

// A sale endpoint of the fake back office kept as the server keeps it: a request with a key it has
// seen gets that key's first answer again and records nothing; a new key records a sale. Answers
// can be lost: recorded by the server and never sent, the connection dropped, so the terminal cannot
// know whether the sale went in (no short time-out, which every other post would have to beat).

#include "fake_back_office.h"

#include <QHash>
#include <QList>
#include <functional>
#include <utility>

namespace orvia::test {

struct SaleLedger {
    QList<QByteArray> recorded; // the key of every sale recorded, oldest first
    qint64 nextId = 501;
    int loseNext = 0;             // the next answers lost (first posts and repeats alike)
    bool refuse = false;          // new sales are refused (422), and nothing is recorded
    std::function<void()> onLost; // after each lost answer
    bool holdLost = false;        // a lost answer's connection is kept open until dropLost()

    // Drops the connections of the answers held by holdLost: the post was still under way until now.
    void dropLost() {
        holdLost = false;
        for (const auto& drop : std::exchange(m_held, {}))
            drop();
    }

    void attach(FakeBackOffice& office, const QString& path) {
        office.onHandler("POST", path, [this](const httpkit::Request& req) { return answer(req); });
    }

    // The answer the ledger gives a request, for a handler that answers some posts itself.
    httpkit::Reply answer(const httpkit::Request& req) {
        const QByteArray key = req.header("Idempotency-Key");
        httpkit::Reply reply;
        if (!key.isEmpty() && m_answered.contains(key)) {
            reply = m_answered.value(key);
        } else if (refuse) {
            reply =
                httpkit::Reply::json(httpkit::Json{{"success", false}, {"error", "Venta rechazada"}}, 422);
        } else {
            recorded.append(key);
            reply = httpkit::Reply::json(httpkit::Json{{"success", true}, {"venta_id", nextId++}});
            if (!key.isEmpty())
                m_answered.insert(key, reply);
        }
        if (loseNext > 0) {
            --loseNext;
            if (holdLost)
                reply.holdUnanswered = [this](std::function<void()> drop) { m_held.append(std::move(drop)); };
            else
                reply.dropConnection = true;
            if (onLost)
                onLost();
        }
        return reply;
    }

private:
    QHash<QByteArray, httpkit::Reply> m_answered;
    QList<std::function<void()>> m_held;
};

} // namespace orvia::test
