// The cloud card terminal's charge against a fake back office with scripted, held and late status
// answers, with every interval shortened.

#include "../data/api_test_env.h"
#include "data/services/payment_service.h"
#include "support/test_env.h"
#include "viewmodels/payments/transbank_c2c_controller.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

using namespace orvia;
using namespace orvia::test;

// QTest stores table cells as QVariant, so a Reply column in startRefused_data needs this
// registration. It has to stand at global scope, before the anonymous namespace and the first
// addColumn<Reply>.
Q_DECLARE_METATYPE(Reply)

namespace {
using Phase = TransbankC2CController::Phase;
const QString kIniciar = QStringLiteral("/api/v1/pagos/iniciar");

// The trace is part of the path, so the fake server scripts and counts the answers of TR1 and TR2
// apart.
QString estadoPath(const QString& trace) {
    return QStringLiteral("/api/v1/pagos/estado/") + trace;
}
// The last segment is either a charge's trace or, when no trace exists, a mode word such as
// CANCEL_ON_CLOSE. The tests tell by this path which kind of cancel was sent.
QString cancelarPath(const QString& traceOrMode) {
    return QStringLiteral("/api/v1/pagos/cancelar/") + traceOrMode;
}

// The smallest status answer: no code and no gloss, so a final state built with it leads to the
// controller's own default text for that state.
Json estado(const char* e, bool approved = false) {
    return Json{{"estado", e}, {"is_approved", approved}};
}

// An approval needs both a final estado and is_approved as a JSON true. The other fields are what
// approvalIsTheResult later finds in the result, one by one.
Json aprobado() {
    return Json::parse(R"({"estado":"PROCESADO","is_approved":true,"codigo_respuesta":"00",
        "glosa_respuesta":"Aprobado","codigo_autorizacion":"884211","ultimos_digitos":"4242",
        "medio_pago":"Crédito","numero_operacion":"77","voucher":"VOUCHER TEXTO"})");
}

// An answer the test sends when it chooses.
struct Held {
    // Empty until the request reaches the server; from then on calling it lets the answer go.
    std::function<void()> send;
    // The reply's hold captures this object's address, so a Held must stay where it is, uncopied,
    // for as long as the server may still receive the request.
    Reply reply(const Json& body, int status = 200) {
        Reply r = Reply::json(body, status);
        r.hold = [this](std::function<void()> s) { send = std::move(s); };
        return r;
    }
    // Stays true after the answer has been sent, since send is not cleared; it says that the
    // request came, not that it is still waiting.
    bool arrived() const { return bool(send); }
};

// The give-up limits are counted in ticks of tickMs, so a limit of 6 takes about 60 ms here. Real
// seconds would outlast the five seconds a QTRY check waits by default.
TransbankC2CController::Timings fast() {
    TransbankC2CController::Timings t;
    // The fixed waits in the tests are measured against this: a wait of 60 ms leaves room for four
    // polls, so polling that wrongly went on would show in the count.
    t.pollIntervalMs = 15;
    t.tickMs = 10;
    t.giveUpSeconds = 1000000; // never, unless a test brings it near
    t.giveUpSecondsGetnet = 1000000;
    t.closeAfterApprovalMs = 10;
    t.retryDelayMs = 10;
    return t;
}
} // namespace

class TransbankC2CTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ApiTestEnv> env;
    // Declared so that each object comes after the ones it uses: the service takes pointers from
    // env, the charge takes the service, and the spy watches the charge.
    std::unique_ptr<PaymentService> service;
    std::unique_ptr<TransbankC2CController> charge;
    std::unique_ptr<QSignalSpy> closed;

    // Builds the charge without starting it, so a test can still connect to its signals or hold
    // the start answer. The terminal T-1 is the one asked for in the start request, which the
    // server may replace.
    void make(const QString& gw, TransbankC2CController::Timings t = fast(),
              std::optional<QString> terminal = QStringLiteral("T-1")) {
        charge = std::make_unique<TransbankC2CController>(service.get(), gw, 10, 15990.0, terminal, t);
        closed = std::make_unique<QSignalSpy>(charge.get(), &TransbankC2CController::closeRequested);
    }
    // The status answers must be scripted before this call, because polling can begin before it
    // returns.
    void startWith(const QString& gw, const QString& trace = QStringLiteral("TR1"),
                   TransbankC2CController::Timings t = fast()) {
        env->server.onJson("POST", kIniciar,
                           Json{{"trace_id", trace.toStdString()}, {"terminal_id", "T-55"}});
        make(gw, t);
        charge->start();
        // The charge has started once it holds its trace; a fast script may already have moved it
        // past waiting by the time a busy machine looks.
        QTRY_VERIFY(charge->phase() != Phase::Starting);
        // A refused start also leaves the Starting phase, but with no trace; the comparison
        // catches that here instead of in a later, less clear check.
        QCOMPARE(charge->traceId().value_or(QString()), trace);
    }
    // Counts requests that have reached the server, including those whose answer is still held.
    int statusReads(const QString& trace = QStringLiteral("TR1")) const {
        return env->server.countTo(estadoPath(trace));
    }

private slots:
    // Runs before each data row, so scripts and request counts from one row do not reach the next.
    void init() {
        env = std::make_unique<ApiTestEnv>();
        service = std::make_unique<PaymentService>(env->api.get(), env->storage.get());
        // By default a cancel of TR1 is taken. Tests about refused, slow or failing cancels
        // replace this answer, and a mode word or another trace needs its own script.
        env->server.onJson("POST", cancelarPath("TR1"), Json{{"success", true}});
    }
    // The reverse of the order of creation: the spy goes before the charge it watches, the charge
    // before the service it calls, and the service before the environment that owns its API and
    // storage.
    void cleanup() {
        closed.reset();
        charge.reset();
        service.reset();
        env.reset();
    }

    void approvalIsTheResult_data() {
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("waitingText");
        QTest::newRow("transbank") << "transbank_c2c"
                                   << "Terminal POS detectado. Esperando tarjeta/PIN...";
        QTest::newRow("mercado pago") << "mercadopago"
                                      << "Terminal Point en línea. Esperando pago del cliente...";
        // An id the controller does not know falls back to the Transbank wording, while the
        // request still carries the id as given.
        QTest::newRow("unknown id is Transbank") << "otro_c2c"
                                                 << "Terminal POS detectado. Esperando tarjeta/PIN...";
    }
    void approvalIsTheResult() {
        QFETCH(QString, gateway);
        QFETCH(QString, waitingText);
        // Queued answers are used once each, in order, and then the standing one takes over:
        // INFORMADO, PROCESANDO, approved. That makes the three status reads checked below.
        env->server.enqueue("GET", estadoPath("TR1"), Reply::json(estado("INFORMADO")));
        env->server.enqueue("GET", estadoPath("TR1"), Reply::json(estado("PROCESANDO")));
        env->server.onJson("GET", estadoPath("TR1"), aprobado());
        // The waiting text lasts only a few milliseconds here, so the lines are gathered on each
        // change instead of being read at the end.
        QStringList statuses;
        // The start is scripted by hand instead of through startWith, because the connection to
        // changed must exist before start() runs.
        env->server.onJson("POST", kIniciar, Json{{"trace_id", "TR1"}, {"terminal_id", "T-55"}});
        make(gateway);
        QObject scope; // ends the connection before the locals it writes
        connect(charge.get(), &TransbankC2CController::changed, &scope,
                [&] { statuses.append(charge->statusLine()); });
        charge->start();
        QTRY_COMPARE(closed->count(), 1);
        QCOMPARE(*charge->terminalId(), QStringLiteral("T-55")); // the server's choice
        QVERIFY(statuses.contains(waitingText));
        QVERIFY(statuses.contains(TransbankC2CController::kAprobado));
        const auto& r = charge->result();
        QVERIFY(r && r->isApproved);
        QCOMPARE(*r->codigoAutorizacion, QStringLiteral("884211"));
        QCOMPARE(*r->ultimosDigitos, QStringLiteral("4242"));
        QCOMPARE(*r->medioPago, QStringLiteral("Crédito"));
        QCOMPARE(*r->numeroOperacion, QStringLiteral("77"));
        QCOMPARE(*r->voucher, QStringLiteral("VOUCHER TEXTO"));
        QCOMPARE(statusReads(), 3);
        // The request names the terminal the till asked for, T-1, although the charge shows the
        // T-55 that the server answered with.
        const Json body = env->server.requestsTo(kIniciar).value(0).json();
        QVERIFY(body["gateway"] == Json(gateway.toStdString()));
        QVERIFY(body["terminal_id"] == Json("T-1"));
        QVERIFY(body["monto"] == Json(15990.0));
        QCOMPARE(env->server.countTo(cancelarPath("TR1")), 0);
        // Four polling intervals and six closing delays: long enough for a second close or a
        // further status read to appear.
        QTest::qWait(60);
        QCOMPARE(closed->count(), 1);
        QCOMPARE(statusReads(), 3); // nothing asked after the final state
    }

    // The expected error is the trimmed gloss followed by the code, as in "Fondos insuficientes
    // (Cód: 51)"; without a gloss it is a default text that depends on the state. The status line
    // follows the state alone.
    void finalStatesThatAreNoApproval_data() {
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("status");
        QTest::newRow("completed, not approved, with gloss and code")
            << "transbank_c2c"
            << QByteArray(
                   R"({"estado":"COMPLETADO","is_approved":false,"codigo_respuesta":51,"glosa_respuesta":" Fondos insuficientes "})")
            << "Fondos insuficientes (Cód: 51)"
            << "Cobro no completado.";
        // The text "true" is not the JSON value true, so a processed charge with it ends as a
        // failure. Accepting it would report a payment on an answer of the wrong type.
        QTest::newRow("processed, approval as text is no approval")
            << "getnet_c2c" << QByteArray(R"({"estado":"PROCESADO","is_approved":"true"})")
            << "Transacción rechazada por el banco o cancelada en el POS."
            << "Cobro no completado.";
        QTest::newRow("rejected without gloss or code")
            << "transbank_c2c" << QByteArray(R"({"estado":"RECHAZADO"})")
            << "Transacción rechazada en el terminal POS."
            << "Cobro rechazado.";
        // With a gloss but no code, a dash takes the code's place, so the form of the message
        // stays the same.
        QTest::newRow("gloss without code")
            << "mercadopago" << QByteArray(R"({"estado":"RECHAZADO","glosa_respuesta":"Tarjeta vencida"})")
            << "Tarjeta vencida (Cód: -)"
            << "Cobro rechazado.";
        // A code made of blanks counts as no code, and with no gloss either the default text for a
        // cancelled state is shown.
        QTest::newRow("cancelled at the device")
            << "getnet_c2c" << QByteArray(R"({"estado":"CANCELADO","codigo_respuesta":"  "})")
            << "Transacción cancelada desde el terminal POS."
            << "Cobro cancelado.";
        // For BCI this code replaces the bank's gloss with an instruction to the cashier;
        // "Rechazo" does not appear.
        QTest::newRow("bci code 01")
            << "bci_pagos"
            << QByteArray(R"({"estado":"RECHAZADO","codigo_respuesta":"01","glosa_respuesta":"Rechazo"})")
            << "Utilizar otra tarjeta."
            << "Cobro rechazado.";
        // The server may send the code as a number, which loses the leading zero, so 1 has to be
        // treated like "01".
        QTest::newRow("bci code 1 as number")
            << "bci_pagos" << QByteArray(R"({"estado":"RECHAZADO","codigo_respuesta":1})")
            << "Utilizar otra tarjeta."
            << "Cobro rechazado.";
        // The code here is 05, not 01, so the instruction does not hang on a single code. It also
        // applies to a completed charge that was not approved.
        QTest::newRow("bci asks for authorisation")
            << "bci_pagos"
            << QByteArray(
                   R"({"estado":"COMPLETADO","is_approved":false,"codigo_respuesta":"05","glosa_respuesta":"Pedir autorizacion al emisor"})")
            << "Utilizar otra tarjeta."
            << "Cobro no completado.";
        // No code field is sent at all; the 01 stands in brackets inside the gloss and is enough.
        QTest::newRow("bci gloss carrying (01)")
            << "bci_pagos" << QByteArray(R"({"estado":"CANCELADO","glosa_respuesta":"Emisor (01) rechaza"})")
            << "Utilizar otra tarjeta."
            << "Cobro cancelado.";
        // The limit of the BCI rule: code 51 keeps the ordinary form of gloss and code.
        QTest::newRow("bci other code keeps the gloss")
            << "bci_pagos"
            << QByteArray(R"({"estado":"RECHAZADO","codigo_respuesta":"51","glosa_respuesta":"Sin fondos"})")
            << "Sin fondos (Cód: 51)"
            << "Cobro rechazado.";
        // The same code and gloss as the first BCI row, at another gateway: the BCI wording must
        // not leak into it.
        QTest::newRow("code 01 elsewhere keeps the gloss")
            << "transbank_c2c"
            << QByteArray(R"({"estado":"RECHAZADO","codigo_respuesta":"01","glosa_respuesta":"Rechazo"})")
            << "Rechazo (Cód: 01)"
            << "Cobro rechazado.";
    }
    void finalStatesThatAreNoApproval() {
        QFETCH(QString, gateway);
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        QFETCH(QString, status);
        env->server.enqueue("GET", estadoPath("TR1"), Reply::json(estado("INFORMADO")));
        // The final answer is the standing one, so polling that went on would keep getting it; the
        // count of two reads below is what shows that it stopped.
        env->server.onJson("GET", estadoPath("TR1"), Json::parse(answer.toStdString()));
        startWith(gateway);
        QTRY_COMPARE(charge->phase(), Phase::Failed);
        QCOMPARE(*charge->errorText(), error);
        QCOMPARE(charge->statusLine(), status);
        // The caller takes a result as a payment, so a refused charge must leave it empty.
        QVERIFY(!charge->result());
        QTest::qWait(60);
        QCOMPARE(statusReads(), 2); // polling ended with the final state
        QCOMPARE(closed->count(), 0);
    }

    // Reads one to four are a 503, a state nobody knows, a null state and a lower-case "procesado"
    // marked approved. None of them settles the charge, not even the one with the approval flag,
    // so the fifth read is the one that closes it.
    void failedAndUnknownStatesKeepPolling() {
        env->server.enqueue("GET", estadoPath("TR1"), Reply::json(Json{{"message", "caído"}}, 503));
        env->server.enqueue("GET", estadoPath("TR1"), Reply::json(estado("EN_COLA")));
        env->server.enqueue("GET", estadoPath("TR1"), Reply::json(Json{{"estado", nullptr}}));
        env->server.enqueue("GET", estadoPath("TR1"), Reply::json(estado("procesado", true))); // case counts
        env->server.onJson("GET", estadoPath("TR1"), aprobado());
        startWith(gateway::kTransbankC2c);
        QTRY_COMPARE(closed->count(), 1);
        QCOMPARE(statusReads(), 5);
        QVERIFY(charge->result()->isApproved);
    }

    // The next status request leaves only after the previous answer, however slow it is.
    void oneStatusRequestAtATime() {
        Held first;
        env->server.enqueue("GET", estadoPath("TR1"), first.reply(estado("INFORMADO")));
        env->server.onJson("GET", estadoPath("TR1"), aprobado());
        startWith(gateway::kGetnetC2c);
        QTRY_VERIFY(first.arrived());
        // With an interval of 15 ms this is 120 ms, time for eight polls if they did not wait for
        // the answer.
        QTest::qWait(fast().pollIntervalMs * 8);
        QCOMPARE(statusReads(), 1);
        QCOMPARE(charge->phase(), Phase::Waiting);
        first.send();
        QTRY_COMPARE(closed->count(), 1);
        QCOMPARE(statusReads(), 2);
    }

    // A successful HTTP status is not enough to start: without a usable trace there is nothing to
    // poll or cancel. The fallback text names the gateway.
    void startRefused_data() {
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("no trace id") << "transbank_c2c" << Reply::json(Json{{"ok", true}})
                                     << "Error al conectar con Transbank Cloud-to-Cloud.";
        QTest::newRow("empty trace id") << "mercadopago" << Reply::json(Json{{"trace_id", ""}})
                                        << "Error al conectar con Mercado Pago Point.";
        // A message from the server takes precedence over the gateway's own connection text.
        QTest::newRow("server message")
            << "bci_pagos" << Reply::json(Json{{"message", "Terminal fuera de línea"}}, 500)
            << "Terminal fuera de línea";
    }
    void startRefused() {
        QFETCH(QString, gateway);
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        env->server.on("POST", kIniciar, reply);
        make(gateway);
        charge->start();
        QTRY_COMPARE(charge->phase(), Phase::Failed);
        QCOMPARE(*charge->errorText(), error);
        QCOMPARE(charge->statusLine(), TransbankC2CController::kNoIniciado);
        QTest::qWait(40);
        // The start post is the one request expected. The 40 ms before this would have held at
        // least two polls.
        QCOMPARE(env->server.requests().size(), 1); // no polling
    }

    // Cerrar and Reintentar after a refused start: BCI frees its queue with a mode, others send nothing.
    void closeAndRetryAfterRefusedStart_data() {
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QString>("cancelSent"); // "": none
        // A refused start leaves no trace to cancel by, so BCI gets a word in its place, one for
        // closing and another for retrying.
        QTest::newRow("bci close") << "bci_pagos" << false << "CANCEL_ON_CLOSE";
        QTest::newRow("transbank close") << "transbank_c2c" << false << "";
        QTest::newRow("bci retry") << "bci_pagos" << true << "FLUSH_BEFORE_RETRY";
        QTest::newRow("getnet retry") << "getnet_c2c" << true << "";
    }
    void closeAndRetryAfterRefusedStart() {
        QFETCH(QString, gateway);
        QFETCH(bool, retry);
        QFETCH(QString, cancelSent);
        // The first start takes the queued refusal; a retry then finds the standing answer with
        // TR1.
        env->server.enqueue("POST", kIniciar, Reply::json(Json{{"message", "Ocupado"}}, 409));
        env->server.onJson("POST", kIniciar, Json{{"trace_id", "TR1"}});
        env->server.onJson("POST", cancelarPath("CANCEL_ON_CLOSE"), Json::object());
        env->server.onJson("POST", cancelarPath("FLUSH_BEFORE_RETRY"), Json::object());
        env->server.onJson("GET", estadoPath("TR1"), estado("INFORMADO"));
        make(gateway);
        charge->start();
        QTRY_COMPARE(charge->phase(), Phase::Failed);
        if (retry) {
            charge->reintentar();
            QTRY_COMPARE(charge->phase(), Phase::Waiting);
            QCOMPARE(env->server.countTo(kIniciar), 2);
        } else {
            // Checked right after the call, without waiting: closing does not depend on the answer
            // to the BCI cancel, which is awaited further down.
            charge->cerrar();
            QCOMPARE(closed->count(), 1);
            QVERIFY(!charge->result());
        }
        // The prefix /api/v1/pagos/cancelar/ has 23 characters, so what is kept is the trace or
        // the mode word, which is then shown if the check fails.
        QList<QString> cancels;
        for (const auto& r : env->server.requests())
            if (r.path.startsWith(QStringLiteral("/api/v1/pagos/cancelar/")))
                cancels.append(r.path.mid(23));
        if (!cancelSent.isEmpty())
            QTRY_COMPARE(env->server.countTo(cancelarPath(cancelSent)), 1);
        else
            QVERIFY2(cancels.isEmpty(), qPrintable(cancels.join(u',')));
        // Request 0 is the refused start, so the flush must be request 1 and the new start request
        // 2. The other way round, the flush could cancel the charge just started.
        if (retry && !cancelSent.isEmpty()) {
            // The flush went before the new start.
            const auto& reqs = env->server.requests();
            QCOMPARE(reqs[1].path, cancelarPath(cancelSent));
            QCOMPARE(reqs[2].path, kIniciar);
        }
    }

    void giveUp_data() {
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("error");
        // The minutes in the message are fixed text: it says 2 minutes although the limit in this
        // test is 6 ticks.
        QTest::newRow("transbank") << "transbank_c2c" << 6
                                   << "Tiempo de espera agotado (2 minutos). El cobro fue cancelado.";
        QTest::newRow("getnet has its own time")
            << "getnet_c2c" << 9
            << "Tiempo de espera agotado (3 minutos y 15 segundos). El cobro fue cancelado.";
    }
    void giveUp() {
        QFETCH(QString, gateway);
        QFETCH(int, seconds);
        QFETCH(QString, error);
        TransbankC2CController::Timings t = fast();
        // Both limits are set and differ, so a gateway that used the wrong one would stop at the
        // wrong count.
        t.giveUpSeconds = 6;
        t.giveUpSecondsGetnet = 9;
        // The state never becomes final, so the clock alone can end this charge.
        env->server.onJson("GET", estadoPath("TR1"), estado("PROCESANDO"));
        startWith(gateway, QStringLiteral("TR1"), t);
        QCOMPARE(charge->giveUpSeconds(), seconds);
        QTRY_COMPARE(charge->phase(), Phase::Failed);
        // The clock stops exactly at the limit and does not run on while the cancel and the last
        // read are under way.
        QCOMPARE(charge->elapsedSeconds(), seconds);
        QCOMPARE(*charge->errorText(), error);
        QCOMPARE(charge->statusLine(), QStringLiteral("Tiempo agotado."));
        QCOMPARE(env->server.countTo(cancelarPath("TR1")), 1);
        // After the cancel the state was read once more.
        const auto& reqs = env->server.requests();
        // Finds the last cancel. If it is request 7, the list must have 9 entries, with the status
        // read at 8: one read after the cancel and nothing more.
        qsizetype cancelAt = -1;
        for (qsizetype i = 0; i < reqs.size(); ++i)
            if (reqs[i].path == cancelarPath("TR1"))
                cancelAt = i;
        QCOMPARE(reqs.size(), cancelAt + 2);
        QCOMPARE(reqs.last().path, estadoPath("TR1"));

        // A retry starts a new charge with the clock back at 0.
        env->server.onJson("POST", kIniciar, Json{{"trace_id", "TR2"}});
        env->server.onJson("GET", estadoPath("TR2"), estado("INFORMADO"));
        QList<int> elapsedAtStart;
        QObject scope; // ends the connection before the locals it writes
        // The clock is noted during Starting, because by the time TR2 is seen it may already be
        // ticking again.
        connect(charge.get(), &TransbankC2CController::changed, &scope, [&] {
            if (charge->phase() == Phase::Starting)
                elapsedAtStart.append(charge->elapsedSeconds());
        });
        charge->reintentar();
        QTRY_COMPARE(charge->traceId().value_or(QString()), QStringLiteral("TR2"));
        QVERIFY(!elapsedAtStart.isEmpty());
        QCOMPARE(elapsedAtStart.last(), 0);
        QCOMPARE(env->server.countTo(kIniciar), 2);
        QCOMPARE(env->server.countTo(cancelarPath("TR1")), 2); // the retry freed the device first
    }

    // A status answer still out when the time runs out brings the approval: it is the result.
    void approvalArrivingAfterGiveUp() {
        TransbankC2CController::Timings t = fast();
        t.giveUpSeconds = 3;
        Held late;
        // The first read is held with the approval, and any later read would say CANCELADO. A
        // final read that overtook the held answer would therefore lose a payment that was made.
        env->server.enqueue("GET", estadoPath("TR1"), late.reply(aprobado()));
        env->server.onJson("GET", estadoPath("TR1"), estado("CANCELADO"));
        startWith(gateway::kTransbankC2c, QStringLiteral("TR1"), t);
        QTRY_VERIFY(late.arrived());
        QTRY_COMPARE(charge->phase(), Phase::Verifying);
        QTRY_COMPARE(env->server.countTo(cancelarPath("TR1")), 1);
        QTest::qWait(30);
        QCOMPARE(statusReads(), 1); // the final read waits for the answer still out
        // The cancel was already accepted, yet the approval decides: the charge closes with a
        // result and not with the time-out error.
        late.send();
        QTRY_COMPARE(closed->count(), 1);
        QVERIFY(charge->result() && charge->result()->isApproved);
        QCOMPARE(*charge->result()->codigoAutorizacion, QStringLiteral("884211"));
    }

    // The cancel waits for the status answer still out, then reads the state once more.
    void cancelWhileWaiting_data() {
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QByteArray>("afterCancel");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("cancelling");
        QTest::newRow("cancelled") << "transbank_c2c" << QByteArray(R"({"estado":"CANCELADO"})") << 200
                                   << false << "Cancelando en terminal POS...";
        // The server accepts the cancel and still reports the charge as paid. The state read
        // afterwards has the last word, so the payment is returned.
        QTest::newRow("paid just before the cancel")
            << "mercadopago" << QByteArray::fromStdString(aprobado().dump()) << 200 << true
            << "Cancelando orden en Point...";
        // If the cancel was taken but the last read fails, the charge closes without a result.
        QTest::newRow("status read fails") << "getnet_c2c" << QByteArray(R"({"message":"x"})") << 500 << false
                                           << "Cancelando en terminal POS...";
    }
    void cancelWhileWaiting() {
        QFETCH(QString, gateway);
        QFETCH(QByteArray, afterCancel);
        QFETCH(int, status);
        QFETCH(bool, paid);
        QFETCH(QString, cancelling);
        // Holds the second status read, so that the cancel is pressed while a read is out.
        Held out;
        env->server.enqueue("GET", estadoPath("TR1"), Reply::json(estado("INFORMADO")));
        env->server.enqueue("GET", estadoPath("TR1"), out.reply(estado("INFORMADO")));
        env->server.on("GET", estadoPath("TR1"), Reply::json(Json::parse(afterCancel.toStdString()), status));
        Held cancel;
        env->server.on("POST", cancelarPath("TR1"), cancel.reply(Json{{"success", true}}));
        startWith(gateway);
        QTRY_VERIFY(out.arrived());
        charge->cancelar();
        QCOMPARE(charge->statusLine(), cancelling);
        charge->cancelar(); // a second press sends nothing more
        QTRY_VERIFY(cancel.arrived());
        // The cancel is answered first, while the status read is still held. The charge must
        // neither close nor send another read until that one is back.
        cancel.send();
        QTest::qWait(40);
        QCOMPARE(statusReads(), 2); // one status request at a time, also now
        QCOMPARE(closed->count(), 0);
        out.send();
        QTRY_COMPARE(closed->count(), 1);
        QCOMPARE(env->server.countTo(cancelarPath("TR1")), 1);
        // The three reads are the first INFORMADO, the held one, and the one made after the
        // cancel.
        QCOMPARE(statusReads(), 3);
        QCOMPARE(charge->result().has_value(), paid);
    }

    // A cancel the server refuses, or that fails, is no cancellation: the state is read once more
    // and then on; the warning stays until the charge is final or the cashier acknowledges it, and
    // "…El cobro fue cancelado." comes only with a final cancelled state.
    void cancelNotTaken_data() {
        QTest::addColumn<bool>("giveUp");      // else the cashier's cancel
        QTest::addColumn<int>("cancelStatus"); // 0: the answer never comes
        QTest::addColumn<QByteArray>("later"); // the state the charge reaches; "" = it stays open
        QTest::addColumn<QString>("ending");   // "closed", "paid", "acknowledged" or the error text
        const QByteArray cancelled = R"({"estado":"CANCELADO"})";
        const QByteArray paid = QByteArray::fromStdString(aprobado().dump());
        const QString giveUpText =
            QStringLiteral("Tiempo de espera agotado (2 minutos). El cobro fue cancelado.");
        QTest::newRow("cashier, refused, then cancelled") << false << 409 << cancelled << "closed";
        // The HTTP status is 200 but the body says success false: the body decides, so this counts
        // as refused just like the 409.
        QTest::newRow("cashier, refused in a 2xx answer, stays open")
            << false << 200 << QByteArray() << "acknowledged";
        QTest::newRow("cashier, no answer, then paid at the terminal") << false << 0 << paid << "paid";
        QTest::newRow("give-up, refused in a 2xx answer, then cancelled")
            << true << 200 << cancelled << giveUpText;
        QTest::newRow("cashier, failed, then paid at the terminal") << false << 500 << paid << "paid";
        QTest::newRow("cashier, refused, stays open") << false << 409 << QByteArray() << "acknowledged";
        QTest::newRow("give-up, refused, then cancelled") << true << 409 << cancelled << giveUpText;
        // The later state brings its own message; a rejected charge must not be reported as
        // cancelled for lack of time.
        QTest::newRow("give-up, refused, then rejected")
            << true << 409 << QByteArray(R"({"estado":"RECHAZADO"})")
            << "Transacción rechazada en el terminal POS.";
        QTest::newRow("give-up, failed, stays open") << true << 503 << QByteArray() << "acknowledged";
    }
    void cancelNotTaken() {
        QFETCH(bool, giveUp);
        QFETCH(int, cancelStatus);
        QFETCH(QByteArray, later);
        QFETCH(QString, ending);
        Reply cancelReply = Reply::json(Json{{"success", false}, {"message", "No"}}, cancelStatus);
        // The hold drops the function that would send the answer, so the request can end only by
        // the client's time-out.
        if (cancelStatus == 0) {
            cancelReply = Reply::json(Json{{"success", true}});
            cancelReply.hold = [](std::function<void()>) {};
        }
        env->server.on("POST", cancelarPath("TR1"), cancelReply);
        // Open until the state after the cancel has been read twice and the warning has been seen,
        // then the later state: a busy machine may read fast enough to pass the warning unseen.
        int readsAfterCancel = 0;
        // Lets the test, and not the speed of the polling, decide when the charge may reach its
        // later state.
        bool warningSeen = false;
        ApiTestEnv* e = env.get();
        env->server.onHandler("GET", estadoPath("TR1"),
                              [e, &readsAfterCancel, &warningSeen, later](const Request&) {
                                  // Reads before the cancel are not counted, as the first
                                  // condition stops the evaluation. After it, reads 1 and 2 stay
                                  // open and the later state can come from read 3 on. The count
                                  // goes up before the other conditions are tested, so it also
                                  // grows in the rows that stay open.
                                  if (e->server.countTo(cancelarPath("TR1")) > 0 && ++readsAfterCancel > 2 &&
                                      warningSeen && !later.isEmpty())
                                      return Reply::json(Json::parse(later.toStdString()));
                                  return Reply::json(estado("PROCESANDO"));
                              });
        TransbankC2CController::Timings t = fast();
        if (giveUp)
            t.giveUpSeconds = 3;
        startWith(gateway::kTransbankC2c, QStringLiteral("TR1"), t);
        if (!giveUp) {
            // At least one read has gone out first, so the cancel meets a charge that is already
            // being polled.
            QTRY_VERIFY(statusReads() >= 1);
            // Shortened only now, once the start has been answered, so that the 50 ms apply to the
            // cancel and not to the start post.
            if (cancelStatus == 0)
                env->api->timings.postTimeoutMs = 50;
            charge->cancelar();
        }
        QTRY_COMPARE(charge->phase(), Phase::Unconfirmed);
        QCOMPARE(*charge->errorText(), TransbankC2CController::kAnulacionNoConfirmada);
        QCOMPARE(closed->count(), 0);
        QCOMPARE(env->server.countTo(cancelarPath("TR1")), 1);
        // Set after the checks above: earlier, the handler could end the charge before Unconfirmed
        // had been observed.
        warningSeen = true;
        if (ending == QLatin1String("acknowledged")) {
            QTRY_VERIFY(readsAfterCancel >= 4); // still reading, still showing the warning
            QCOMPARE(charge->phase(), Phase::Unconfirmed);
            // Acknowledging the warning closes at once and without a result. It sends no second
            // cancel, as the count at the end shows.
            charge->cerrar();
            QCOMPARE(closed->count(), 1);
            QVERIFY(!charge->result());
        } else if (ending == QLatin1String("closed") || ending == QLatin1String("paid")) {
            QTRY_COMPARE(closed->count(), 1);
            QCOMPARE(charge->result().has_value(), ending == QLatin1String("paid"));
        } else {
            // After a give-up the charge stays on screen with its error, whereas a cancel by the
            // cashier closes it.
            QTRY_COMPARE(charge->phase(), Phase::Failed);
            QCOMPARE(*charge->errorText(), ending);
            QCOMPARE(closed->count(), 0);
        }
        // While unconfirmed, the controller goes on reading the state but does not repeat the
        // cancel.
        QCOMPARE(env->server.countTo(cancelarPath("TR1")), 1);
    }

    void cancelDuringStart_data() {
        QTest::addColumn<bool>("paid");
        QTest::newRow("cancelled") << false;
        QTest::newRow("already paid") << true;
    }
    void cancelDuringStart() {
        QFETCH(bool, paid);
        // Keeps the start answer back, so the cancel is pressed before a trace exists.
        Held start;
        env->server.on("POST", kIniciar, start.reply(Json{{"trace_id", "TR1"}}));
        env->server.onJson("GET", estadoPath("TR1"), paid ? aprobado() : estado("CANCELADO"));
        make(gateway::kBciPagos);
        charge->start();
        QTRY_VERIFY(start.arrived());
        charge->cancelar();
        QCOMPARE(charge->phase(), Phase::Cancelling);
        QTest::qWait(30);
        QCOMPARE(closed->count(), 0);
        QCOMPARE(env->server.requests().size(), 1); // nothing to cancel yet
        // The trace arrives now, and with it the cancel can be sent. The single status read
        // counted below shows that ordinary polling did not begin in between.
        start.send();
        QTRY_COMPARE(closed->count(), 1);
        QCOMPARE(env->server.countTo(cancelarPath("TR1")), 1);
        QCOMPARE(statusReads(), 1);
        QCOMPARE(charge->result().has_value(), paid);
        QCOMPARE(env->server.requests().last().path, estadoPath("TR1"));
    }

    // The start ends without a trace, so there is nothing to cancel or read. The cashier had
    // already cancelled, so the charge closes instead of stopping at an error.
    void cancelDuringRefusedStart() {
        Held start;
        env->server.on("POST", kIniciar, start.reply(Json{{"message", "no"}}));
        make(gateway::kTransbankC2c);
        charge->start();
        QTRY_VERIFY(start.arrived());
        charge->cancelar();
        start.send();
        QTRY_COMPARE(closed->count(), 1);
        QCOMPARE(env->server.requests().size(), 1);
        QVERIFY(!charge->result());
    }

    // "Cerrar" and "Reintentar" after a rejection cancel the charge; the state read after that
    // decides whether it was paid after all.
    void closeOrRetryAfterRejection_data() {
        QTest::addColumn<bool>("retry");
        QTest::addColumn<bool>("paidAfterAll");
        QTest::newRow("close") << false << false;
        QTest::newRow("close, paid after all") << false << true;
        QTest::newRow("retry") << true << false;
        QTest::newRow("retry, paid after all: no second charge") << true << true;
    }
    void closeOrRetryAfterRejection() {
        QFETCH(bool, retry);
        QFETCH(bool, paidAfterAll);
        // Polling uses up this rejection; the read that follows the cancel gets the standing
        // answer, which may be an approval.
        env->server.enqueue("GET", estadoPath("TR1"), Reply::json(estado("RECHAZADO")));
        env->server.onJson("GET", estadoPath("TR1"), paidAfterAll ? aprobado() : estado("RECHAZADO"));
        startWith(gateway::kTransbankC2c);
        QTRY_COMPARE(charge->phase(), Phase::Failed);
        env->server.onJson("POST", kIniciar, Json{{"trace_id", "TR2"}});
        env->server.onJson("GET", estadoPath("TR2"), estado("INFORMADO"));
        retry ? charge->reintentar() : charge->cerrar();
        if (retry && !paidAfterAll) {
            QTRY_COMPARE(charge->phase(), Phase::Waiting);
            QCOMPARE(*charge->traceId(), QStringLiteral("TR2"));
        } else {
            // A retry that finds the first charge paid ends here too: it closes with that result,
            // and the start count stays at 1.
            QTRY_COMPARE(closed->count(), 1);
            QCOMPARE(charge->result().has_value(), paidAfterAll);
            QCOMPARE(env->server.countTo(kIniciar), 1);
        }
        QCOMPARE(env->server.countTo(cancelarPath("TR1")), 1);
        // One read brought the rejection and one followed the cancel. Reads of TR2 are on another
        // path and do not count here.
        QCOMPARE(statusReads(), 2);
    }

    void bciUnlock_data() {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notice");
        // When the cancel is taken, both the error and the notice say that the queue is free; the
        // other row, refused with a 500, says only that the command was sent.
        QTest::newRow("after a rejection, freed")
            << true << 200 << "Comando Cancel enviado al POS BCI. Cola liberada con éxito."
            << "Terminal POS BCI desbloqueado y cola liberada.";
        QTest::newRow("after a refused start, refused")
            << false << 500 << "Comando Cancel enviado al POS BCI."
            << "Comando Cancel enviado al terminal POS BCI.";
    }
    void bciUnlock() {
        QFETCH(bool, started);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, notice);
        // With a trace the unlock cancels that charge; after a refused start there is none, and
        // the force mode goes in its place.
        const QString target = started ? QStringLiteral("TR1") : PaymentService::kForceCancel;
        Held unlock;
        env->server.on("POST", cancelarPath(target), unlock.reply(Json{{"success", status == 200}}, status));
        env->server.onJson("GET", estadoPath("TR1"), estado("RECHAZADO"));
        if (started) {
            startWith(gateway::kBciPagos);
        } else {
            env->server.onJson("POST", kIniciar, Json{{"message", "no"}}, 500);
            make(gateway::kBciPagos);
            charge->start();
        }
        QTRY_COMPARE(charge->phase(), Phase::Failed);
        QSignalSpy notices(charge.get(), &TransbankC2CController::notice);
        charge->desbloquear();
        // True as soon as the call returns, before any answer, which is what makes the next three
        // calls do nothing.
        QVERIFY(charge->isUnlocking());
        charge->desbloquear();
        charge->reintentar(); // nothing else while the unlock runs
        charge->cerrar();
        QTRY_VERIFY(unlock.arrived());
        unlock.send();
        QTRY_VERIFY(!charge->isUnlocking());
        QCOMPARE(notices.count(), 1);
        // The unlock changes the error text and sends a notice, but the charge stays failed and
        // open, so the cashier can still retry or close.
        QCOMPARE(charge->phase(), Phase::Failed);
        QCOMPARE(closed->count(), 0);
        QCOMPARE(env->server.countTo(cancelarPath(target)), 1);
        QCOMPARE(env->server.countTo(kIniciar), 1);
        QCOMPARE(notices[0][0].toString(), notice);
        QCOMPARE(*charge->errorText(), error);
    }

    // For other gateways the call has no effect: no flag is raised and no cancel goes out, even
    // after 30 ms.
    void unlockIsBciOnly() {
        env->server.onJson("GET", estadoPath("TR1"), estado("RECHAZADO"));
        startWith(gateway::kTransbankC2c);
        QTRY_COMPARE(charge->phase(), Phase::Failed);
        charge->desbloquear();
        QTest::qWait(30);
        QVERIFY(!charge->isUnlocking());
        QCOMPARE(env->server.countTo(cancelarPath("TR1")), 0);
    }

    // The dialog gone while requests run: late answers reach nothing.
    void destroyedWhileRequestsRun() {
        Held start;
        env->server.on("POST", kIniciar, start.reply(Json{{"trace_id", "TR1"}}));
        make(gateway::kTransbankC2c);
        charge->start();
        QTRY_VERIFY(start.arrived());
        // The charge is destroyed while its start is still out. If anything of it survived, the
        // trace sent next would set off status reads, and 40 ms leaves time to see them.
        charge.reset();
        start.send();
        QTest::qWait(40);
        QCOMPARE(env->server.countTo(estadoPath("TR1")), 0);
    }
};

// Supplies main() with the application object whose event loop the timers and the network need.
// The moc file is included after it because the Q_OBJECT class is defined in this source and not
// in a header.
QTEST_MAIN(TransbankC2CTest)
#include "test_transbank_c2c.moc"
