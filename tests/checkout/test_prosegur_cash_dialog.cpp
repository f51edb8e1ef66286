// The cash machine dialog against the fake middleware over HTTPS and a fake back office: its run
// without widgets, then the dialog itself in a till-sized window, driven by object name.

#include "core/utils/app_formatters.h"
#include "data/api_test_env.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "support/fake_cash_machine.h"
#include "support/test_env.h"
#include "support/ui_test_helpers.h"
#include "ui/checkout/prosegur_cash_dialog.h"
#include "ui/common/modal_host.h"
#include "ui/common/theme.h"
#include "viewmodels/payments/prosegur_cash_controller.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace orvia;
using namespace orvia::test;

namespace {

// The two back office endpoints of a charge. The first is posted when a run begins and, with the
// answer set in init(), gives back trace id "T-1"; the second receives the outcome of that run.
// Tests count and read the requests on both paths, so a path that differs from the one the payment
// service posts to would leave those checks with nothing to read.
const QString kIniciar = QStringLiteral("/api/v1/pagos/iniciar");
const QString kConfirmar = QStringLiteral("/api/v1/pagos/prosegur/confirmar");

// Expected amounts go through the app's own formatter, so the text comparisons follow its currency
// format instead of spelling it out in each test.
QString money(double v) {
    return AppFormatters::formatCurrency(v);
}

// A CancelSale answer the machine gives, and what it says of the sale afterwards.
enum class AfterCancel { Cancelled, RefusedStillRunning, RefusedFinishedCancelled, RefusedFinishedOk };

} // namespace

// QTest keeps data columns as QVariant values, so an enum used in addColumn and QFETCH has to be
// known as a metatype. The macro has to stand at global scope, which is why it comes after the
// unnamed namespace is closed.
Q_DECLARE_METATYPE(AfterCancel)
Q_DECLARE_METATYPE(FakeCashMachine::CancelFault)

class ProsegurCashDialogTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestPki> pki;
    // The payment service is built on raw pointers to the API and storage inside this environment,
    // so the environment must be created before it and outlive it.
    std::unique_ptr<ApiTestEnv> env;
    std::unique_ptr<PaymentService> payments;
    std::unique_ptr<FakeCashMachine> machine;

    // The address and port are read from the running fake, so this works only after init() has
    // created the machine. The login given here is one the fake accepts unless a test changes
    // machine->password, which is how a failed login is staged.
    ProsegurCashInputs inputs(double monto = 5000) const {
        ProsegurCashInputs in;
        in.sucursalId = 10;
        in.monto = monto;
        in.middlewareIp = machine->address();
        in.puerto = machine->port();
        in.usuario = QStringLiteral("caja1");
        in.password = QStringLiteral("s3cr3t");
        return in;
    }
    // Options for talking to the fake over HTTPS: its certificate comes from the test PKI, so the
    // client needs that authority added or the connection is refused. Polling every millisecond
    // runs through the scripted states quickly.
    ProsegurCashService::Options machineOptions() const {
        ProsegurCashService::Options o;
        o.extraCaCertificates = pki->caCertificates();
        o.timings.pollIntervalMs = 1;
        return o;
    }

    // A controller together with what its signals have reported so far. An empty result means that
    // finished has not been emitted, which is also the case while an error waits for the cashier
    // to close it or retry.
    struct Run {
        std::unique_ptr<ProsegurCashController> c;
        std::optional<PaymentStatusResult> result;
        QStringList details; // every detail line shown, in order
        QList<double> fractions;
    };
    // Builds a run, listens to it and starts it. While useDefault is true the options argument is
    // ignored and machineOptions() is used, so a test with its own timings must pass false as
    // well, as in open(2500, o, false).
    std::unique_ptr<Run> open(double monto = 5000, ProsegurCashService::Options o = {},
                              bool useDefault = true) {
        auto run = std::make_unique<Run>();
        run->c = std::make_unique<ProsegurCashController>(payments.get(), inputs(monto),
                                                          useDefault ? machineOptions() : o);
        run->c->timings.paidCloseDelayMs = 1;
        // The signal handlers capture this plain pointer, not the unique_ptr. Returning the
        // unique_ptr moves only the ownership: the Run stays at the same heap address, so the
        // pointer holds for as long as the caller keeps the run.
        Run* r = run.get();
        connect(r->c.get(), &ProsegurCashController::finished, this,
                [r](const PaymentStatusResult& res) { r->result = res; });
        // Keeps a detail line only when it is not empty and differs from the last one kept. With a
        // poll every millisecond the same totals arrive many times, and this reduces them to one
        // entry, so a test can compare the whole list exactly.
        connect(r->c.get(), &ProsegurCashController::changed, this, [r] {
            const QString d = r->c->detailLine().value_or(QString());
            if (!d.isEmpty() && (r->details.isEmpty() || r->details.last() != d))
                r->details << d;
            // Same rule for the progress bar: a fraction counts only while progress is shown and
            // only when it changed. Exact comparison of doubles is enough, because equal totals
            // give the same quotient.
            if (r->c->showsProgress() &&
                (r->fractions.isEmpty() || r->fractions.last() != r->c->progressFraction()))
                r->fractions << r->c->progressFraction();
        });
        // Started only after both connections are made, so that signals emitted during start() are
        // recorded too.
        run->c->start();
        return run;
    }
    // True once the run has delivered a result or has stopped on a failure. A paid run that is no
    // longer processing does not count, since its result still has to come after the close delay
    // or the handover of change.
    static bool ended(const Run& r) { return r.result || (!r.c->processing() && !r.c->paid()); }
    // Body of the latest confirmation, or a null Json when none was posted. The request count on
    // kConfirmar tells the two cases apart.
    Json lastConfirmation() const {
        const auto reqs = env->server.requestsTo(kConfirmar);
        return reqs.isEmpty() ? Json() : reqs.last().json();
    }

private slots:
    // Runs once for the whole class, so all tests share one set of certificates. When this check
    // fails, QTest runs none of the tests and reports the PKI's own error.
    void initTestCase() {
        pki = std::make_unique<TestPki>();
        QVERIFY2(pki->isValid(), qPrintable(pki->error()));
    }
    // Runs before every test and every data row, so request counts start at zero each time. The
    // answers registered here are the successful ones; a test that needs a refusal registers
    // another answer for the same path before it opens its run.
    void init() {
        env = std::make_unique<ApiTestEnv>();
        env->server.onJson("POST", kIniciar, Json{{"success", true}, {"trace_id", "T-1"}});
        env->server.onJson("POST", kConfirmar, Json{{"success", true}});
        payments = std::make_unique<PaymentService>(env->api.get(), env->storage.get());
        machine = std::make_unique<FakeCashMachine>(*pki);
    }
    // Takes things down in the reverse order of init(): the payment service points into the
    // environment and has to go first.
    void cleanup() {
        machine.reset();
        payments.reset();
        env.reset();
    }

    // The plain successful sale of 5000: two polls with cash going in, then the finished state
    // with no change. It checks in turn the result handed to the caller, the lines the cashier
    // saw, the charge announced to the server and the confirmation sent at the end.
    void paidSale() {
        machine->scriptStatuses({FakeCashMachine::inProgress(2000), FakeCashMachine::inProgress(5000),
                                 FakeCashMachine::finished("OK", 5000, 0)});
        auto r = open(5000);
        QTRY_VERIFY_WITH_TIMEOUT(r->result.has_value(), 20000);
        const PaymentStatusResult& p = *r->result;
        QVERIFY(p.success);
        QVERIFY(p.isApproved);
        QCOMPARE(p.medioPago.value_or(QString()), QStringLiteral("MÁQUINA PROSEGUR"));
        QCOMPARE(p.codigoAutorizacion.value_or(QString()), machine->currentOperationId());
        QVERIFY(p.payloadResponse);
        QCOMPARE(p.payloadResponse->value("totalDeposited", -1), 5000);
        QCOMPARE(p.payloadResponse->value("totalDispensed", -1), 0);
        QCOMPARE(p.payloadResponse->value("totalNotDispensed", -1), 0);
        QCOMPARE(QString::fromStdString(p.payloadResponse->value("operationId", std::string())),
                 machine->currentOperationId());
        QCOMPARE(QString::fromStdString(p.payloadResponse->value("statusSale", std::string())),
                 QStringLiteral("FINISHED"));
        QVERIFY(!p.error);

        // The full list of lines, in order: login, sale open with nothing in, two polls, and the
        // receipt. "Falta" is the price less what is in, so 2000 of 5000 leaves 3000. An extra or
        // missing intermediate line fails the comparison.
        QCOMPARE(r->details,
                 (QStringList{
                     QStringLiteral("Autenticando contra 127.0.0.1..."),
                     QStringLiteral("Ingresado: ") + money(0) + QStringLiteral(" | Falta: ") + money(5000),
                     QStringLiteral("Ingresado: ") + money(2000) + QStringLiteral(" | Falta: ") + money(3000),
                     QStringLiteral("Ingresado: ") + money(5000) + QStringLiteral(" | Falta: ") + money(0),
                     QStringLiteral("Recibido: ") + money(5000) + QStringLiteral(" | Vuelto: ") + money(0)}));
        // 2000 / 5000 gives 0.4 and 5000 / 5000 gives 1.0. The exact match holds because the
        // division rounds to the same double as the literal.
        QVERIFY(r->fractions.contains(0.4));
        QVERIFY(r->fractions.contains(1.0));
        QCOMPARE(r->c->statusLine(), QStringLiteral("¡Cobro en efectivo completado!"));

        const Json start = env->server.requestsTo(kIniciar).first().json();
        QCOMPARE(start.value("gateway", std::string()), std::string("prosegur_cash"));
        QCOMPARE(start.value("monto", 0.0), 5000.0);
        // A charge on the cash machine is announced by its gateway and amount alone; it names no
        // terminal.
        QVERIFY(!start.contains("terminal_id"));
        QCOMPARE(env->server.countTo(kConfirmar), 1);
        const Json c = lastConfirmation();
        QCOMPARE(c.value("trace_id", std::string()), std::string("T-1"));
        QCOMPARE(c.value("is_approved", false), true);
        QCOMPARE(QString::fromStdString(c.value("operation_id", std::string())),
                 machine->currentOperationId());
        QCOMPARE(c.value("total_deposited", -1), 5000);
        QCOMPARE(c.value("message", std::string()), std::string("Aprobada"));
        QVERIFY(c.contains("raw"));
        // A finished sale needs no cancel, and one sent here would ask the machine to refund a
        // sale that was paid.
        QCOMPARE(machine->countTo(FakeCashMachine::kCancel), 0);
    }

    // An amount with cents: 12345.5 is rounded to 12346 before anything is sent. The scripted
    // ending agrees with that figure, as 13000 in less 12346 leaves 654 of change.
    void amountRoundedForTheMachine() {
        machine->scriptStatuses({FakeCashMachine::finished("OK", 13000, 654)});
        auto r = open(12345.5);
        QTRY_VERIFY_WITH_TIMEOUT(r->result.has_value(), 20000);
        // The machine and the server get the same whole pesos.
        QCOMPARE(machine->requestsTo(FakeCashMachine::kSale).first().json().value("amount", 0), 12346);
        QCOMPARE(env->server.requestsTo(kIniciar).first().json().value("monto", 0.0), 12346.0);
        // Entry 0 is the login line, so entry 1 is the first line of the open sale. The amount
        // still missing is the rounded one, the same figure that the machine asks for.
        QCOMPARE(r->details.value(1),
                 QStringLiteral("Ingresado: ") + money(0) + QStringLiteral(" | Falta: ") + money(12346));
    }

    // A failed server start does not stop the sale. The run goes on without a trace id, and the
    // confirmation leaves the field out instead of sending an empty one.
    void serverUnreachableStillSells() {
        env->server.onJson("POST", kIniciar, Json{{"message", "caído"}}, 500);
        machine->scriptStatuses({FakeCashMachine::finished("OK", 5000, 0)});
        auto r = open();
        QTRY_VERIFY_WITH_TIMEOUT(r->result.has_value(), 20000);
        QVERIFY(r->result->isApproved);
        QVERIFY(!lastConfirmation().contains("trace_id"));
    }

    // The server was told a charge began, so a login that fails tells it none was taken.
    void loginFailure_data() {
        QTest::addColumn<bool>("started");
        QTest::newRow("after the server start") << true;
        QTest::newRow("server start refused") << false;
    }
    // In the second row the server refuses the start, so there is no open charge to close and no
    // confirmation is expected. The login is tried in both rows, and the cashier sees the same
    // error in both.
    void loginFailure() {
        QFETCH(bool, started);
        if (!started)
            env->server.onJson("POST", kIniciar, Json{{"message", "no"}}, 422);
        machine->password = QStringLiteral("otra");
        auto r = open();
        // A failed run delivers no result by itself: it waits for a retry or a close. Waiting on
        // the result alone would run into the time limit here.
        QTRY_VERIFY_WITH_TIMEOUT(ended(*r), 20000);
        const QString error =
            QStringLiteral("No se pudo conectar a la máquina Prosegur: Error al autenticar en "
                           "máquina Prosegur (401 Unauthorized)");
        QCOMPARE(r->c->errorText().value_or(QString()), error);
        QCOMPARE(r->c->statusLine(), QStringLiteral("Fallo de conexión."));
        QVERIFY(!r->c->detailLine());
        QCOMPARE(machine->countTo(FakeCashMachine::kSale), 0);
        QCOMPARE(env->server.countTo(kConfirmar), started ? 1 : 0);
        if (started) {
            const Json c = lastConfirmation();
            QCOMPARE(c.value("trace_id", std::string()), std::string("T-1"));
            // The fallback given to value() is the opposite of what is expected. A confirmation
            // without is_approved would read as true and fail, where a fallback of false would let
            // the missing field pass. Other checks of this flag use the same trick.
            QCOMPARE(c.value("is_approved", true), false);
            QCOMPARE(QString::fromStdString(c.value("message", std::string())), error);
        }

        // "Reintentar": a new run with a new server start; the machine now takes the login.
        machine->password = QStringLiteral("s3cr3t");
        machine->scriptStatuses({FakeCashMachine::finished("OK", 5000, 0)});
        // The login and the script are put right before this call, because retry() starts the new
        // run at once: processing() is already true on the next line.
        r->c->retry();
        QVERIFY(r->c->processing());
        QTRY_VERIFY_WITH_TIMEOUT(r->result.has_value(), 20000);
        QVERIFY(r->result->isApproved);
        // One start for the failed run and one for the retry, also in the row where the server
        // refuses them.
        QCOMPARE(env->server.countTo(kIniciar), 2);
    }

    void closeAfterFailure() {
        machine->password = QStringLiteral("otra");
        auto r = open();
        QTRY_VERIFY_WITH_TIMEOUT(ended(*r), 20000);
        // Delivers the failure as the result within the call, so it can be checked without
        // waiting. The caller gets the same error text that was on screen.
        r->c->closeWithFailure();
        QVERIFY(r->result);
        QVERIFY(!r->result->success);
        QVERIFY(!r->result->isApproved);
        QCOMPARE(r->result->error, r->c->errorText());
    }

    // "sales" is the number of Sale requests expected: two when the register opens and the sale is
    // sent again, one when it does not open and a second try would be pointless.
    void cashRegisterOpenRequired_data() {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("secondAlsoRefused");
        QTest::addColumn<int>("sales");
        QTest::addColumn<bool>("approved");
        QTest::newRow("opened, second sale paid") << true << false << 2 << true;
        QTest::newRow("opened, second sale refused too") << true << true << 2 << false;
        QTest::newRow("register does not open") << false << false << 1 << false;
    }
    // The first Sale is refused because the register is closed, so the run opens it and sends the
    // sale once more. Queued answers are used up first, in order, and the fake's normal ones
    // follow; queuing the refusal twice makes the second sale fail too.
    void cashRegisterOpenRequired() {
        QFETCH(bool, opens);
        QFETCH(bool, secondAlsoRefused);
        QFETCH(int, sales);
        QFETCH(bool, approved);
        const Reply closed = Reply::json(Json{{"result", "CASH_REGISTER_OPEN_REQUIRED"}});
        machine->enqueue("POST", FakeCashMachine::kSale, closed);
        if (secondAlsoRefused)
            machine->enqueue("POST", FakeCashMachine::kSale, closed);
        if (!opens)
            machine->enqueue("POST", FakeCashMachine::kOpenRegister,
                             Reply::json(Json{{"result", "DEVICE_ERROR"}}));
        machine->scriptStatuses({FakeCashMachine::finished("OK", 5000, 0)});
        auto r = open();
        QTRY_VERIFY_WITH_TIMEOUT(r->result.has_value() || (!r->c->processing() && r->c->errorText()), 20000);
        // One opening in every row, including the one where the second sale is refused for the
        // same reason. The run stops there instead of going round between opening and selling.
        QCOMPARE(machine->countTo(FakeCashMachine::kOpenRegister), 1);
        const QList<Request> saleRequests = machine->requestsTo(FakeCashMachine::kSale);
        QCOMPARE(saleRequests.size(), sales);
        // The second sale carries an operation id of its own, so that later state reads and
        // cancels cannot be taken for the refused one.
        if (sales == 2)
            QVERIFY(saleRequests[0].json()["operationId"] != saleRequests[1].json()["operationId"]);
        QCOMPARE(r->result.has_value() && r->result->isApproved, approved);
        if (!approved) {
            QCOMPARE(r->c->errorText().value_or(QString()),
                     QStringLiteral("Operación no aprobada por la máquina: CASH_REGISTER_OPEN_REQUIRED"));
            QCOMPARE(r->c->statusLine(), QStringLiteral("Pago no completado."));
            // Refused outright: nothing to cancel, nothing to give back.
            QCOMPARE(machine->countTo(FakeCashMachine::kCancel), 0);
            QCOMPARE(r->c->refund(), ProsegurCashController::Refund::None);
        }
        QCOMPARE(env->server.countTo(kConfirmar), 1);
        // The fallback is the negated expectation, so a confirmation without the flag fails in the
        // approved rows and in the refused ones alike.
        QCOMPARE(lastConfirmation().value("is_approved", !approved), approved);
    }

    // A sale that runs out of time after cash went in: the cancel with refund goes to the machine,
    // its answer (or, when it leaves doubt, the machine's state) decides what the cashier is told,
    // and the server gets the last known totals.
    void timeOutAfterCashIn_data() {
        QTest::addColumn<AfterCancel>("after");
        // Expected state reads after the cancel: none when the machine accepts it, since that
        // answer settles the matter, and exactly one when the refusal leaves doubt.
        QTest::addColumn<int>("statusReadsAfterCancel");
        QTest::addColumn<bool>("approved");
        // The refund state travels as its int value, so this column needs no metatype declaration;
        // the comparison below casts the controller's value the same way.
        QTest::addColumn<int>("refund");
        QTest::newRow("cancel answered")
            << AfterCancel::Cancelled << 0 << false << int(ProsegurCashController::Refund::Confirmed);
        QTest::newRow("cancel refused, sale still running")
            << AfterCancel::RefusedStillRunning << 1 << false << int(ProsegurCashController::Refund::Unsure);
        // Ended by the machine itself with money short of what went in: nothing says it came back.
        QTest::newRow("cancel refused, sale ended unpaid")
            << AfterCancel::RefusedFinishedCancelled << 1 << false
            << int(ProsegurCashController::Refund::Unsure);
        QTest::newRow("cancel refused, sale ended paid")
            << AfterCancel::RefusedFinishedOk << 1 << true << int(ProsegurCashController::Refund::None);
    }
    // A sale of 2500 with 3000 in and 500 already paid out, so the machine holds 2500 net. That is
    // exactly the price, which lets the same totals serve for the paid ending and for the money to
    // return in the others.
    void timeOutAfterCashIn() {
        QFETCH(AfterCancel, after);
        QFETCH(int, statusReadsAfterCancel);
        QFETCH(bool, approved);
        QFETCH(int, refund);
        if (after != AfterCancel::Cancelled)
            machine->enqueue("POST", FakeCashMachine::kCancel, Reply::json(Json{{"result", "DEVICE_BUSY"}}));
        // How many polls fit before the deadline depends on the speed of the computer, so they are
        // counted apart. Taking them from the total leaves only the reads made after the cancel.
        int readsBeforeCancel = 0;
        FakeCashMachine* m = machine.get();
        // One handler plays the machine before and after the cancel, telling the two apart by
        // whether a cancel request has arrived. It builds the answer itself, so it must also put
        // in the id of the current operation.
        machine->onHandler("GET", FakeCashMachine::kStatus, [m, after, &readsBeforeCancel](const Request&) {
            Json s = FakeCashMachine::inProgress(3000, 500);
            if (m->countTo(FakeCashMachine::kCancel) == 0)
                ++readsBeforeCancel;
            else if (after == AfterCancel::RefusedFinishedCancelled)
                s = FakeCashMachine::finished("CANCELLED", 3000, 500);
            else if (after == AfterCancel::RefusedFinishedOk)
                s = FakeCashMachine::finished("OK", 3000, 500);
            s["operationId"] = m->currentOperationId().toStdString();
            return Reply::json(s);
        });
        ProsegurCashService::Options o = machineOptions();
        // The sale never finishes by itself in these states, so this short deadline is what ends
        // the polling and sends the cancel.
        o.timings.saleDeadlineMs = 150;
        auto r = open(2500, o, false);
        QTRY_VERIFY_WITH_TIMEOUT(r->result.has_value() || (!r->c->processing() && r->c->errorText()), 20000);

        QCOMPARE(machine->countTo(FakeCashMachine::kCancel), 1);
        const Json cancel = machine->requestsTo(FakeCashMachine::kCancel).first().json();
        QCOMPARE(cancel.value("refund", false), true);
        QCOMPARE(QString::fromStdString(cancel.value("operationId", std::string())),
                 machine->currentOperationId());
        QCOMPARE(machine->countTo(FakeCashMachine::kStatus) - readsBeforeCancel, statusReadsAfterCancel);

        QCOMPARE(env->server.countTo(kConfirmar), 1);
        const Json c = lastConfirmation();
        QCOMPARE(c.value("is_approved", !approved), approved);
        // The totals go to the server in every row, the approved one included: 3000 in and 500
        // out, as last read from the machine.
        QCOMPARE(c.value("total_deposited", -1), 3000);
        QCOMPARE(c.value("total_dispensed", -1), 500);
        QCOMPARE(c.value("trace_id", std::string()), std::string("T-1"));
        QCOMPARE(int(r->c->refund()), refund);
        if (approved) {
            QVERIFY(r->result && r->result->isApproved);
            return;
        }
        QCOMPARE(QString::fromStdString(c.value("message", std::string())), ProsegurCashService::kTimeout);
        QCOMPARE(r->c->errorText().value_or(QString()), ProsegurCashService::kTimeout);
        // What is owed to the customer is the net amount: 3000 in less the 500 already paid out.
        QCOMPARE(r->c->amountToReturn(), 2500);
        QVERIFY(!r->c->refundNote().isEmpty());
        // Even with the refund confirmed, the run holds back its result, so the error and the
        // refund note stay until the cashier closes them.
        QVERIFY(!r->result);
    }

    void cancelDuringPolling_data() {
        QTest::addColumn<AfterCancel>("after");
        QTest::newRow("cancel answered") << AfterCancel::Cancelled;
        QTest::newRow("cancel refused, sale still running") << AfterCancel::RefusedStillRunning;
        QTest::newRow("cancel refused, sale ended paid") << AfterCancel::RefusedFinishedOk;
    }
    // The cashier cancels a sale of 5000 with 2000 in. The three rows differ in how the machine
    // takes the cancel, and the switch at the end checks what each leaves behind: a cancelled
    // result, an error with money to check, or an approved payment.
    void cancelDuringPolling() {
        QFETCH(AfterCancel, after);
        if (after != AfterCancel::Cancelled)
            machine->enqueue("POST", FakeCashMachine::kCancel, Reply::json(Json{{"result", "DEVICE_BUSY"}}));
        FakeCashMachine* m = machine.get();
        machine->onHandler("GET", FakeCashMachine::kStatus, [m, after](const Request&) {
            Json s = FakeCashMachine::inProgress(2000);
            if (m->countTo(FakeCashMachine::kCancel) > 0 && after == AfterCancel::RefusedFinishedOk)
                s = FakeCashMachine::finished("OK", 5000, 0);
            s["operationId"] = m->currentOperationId().toStdString();
            return Reply::json(s);
        });
        auto r = open();
        // The second poll goes out after the first has been read, so by now the run knows of the
        // 2000. Cancelling earlier could report a total of zero.
        QVERIFY(machine->waitForRequests(FakeCashMachine::kStatus, 2, 20000));
        QVERIFY(r->c->canCancel());
        r->c->cancel();
        // The controller changes state within cancel() itself, before the machine has answered;
        // that is what blocks a second press.
        QVERIFY(r->c->cancelled());
        QVERIFY(!r->c->canCancel());
        QCOMPARE(r->c->statusLine(), QStringLiteral("Cancelando operación en la máquina..."));
        r->c->cancel(); // the second press does nothing
        QTRY_VERIFY_WITH_TIMEOUT(r->result.has_value() || (!r->c->processing() && r->c->errorText()), 20000);

        QCOMPARE(machine->countTo(FakeCashMachine::kCancel), 1);
        const Json cancel = machine->requestsTo(FakeCashMachine::kCancel).first().json();
        QCOMPARE(cancel.value("refund", false), true);
        QCOMPARE(QString::fromStdString(cancel.value("operationId", std::string())),
                 machine->currentOperationId());
        QCOMPARE(env->server.countTo(kConfirmar), 1);
        const Json c = lastConfirmation();
        QCOMPARE(c.value("trace_id", std::string()), std::string("T-1"));
        switch (after) {
        case AfterCancel::Cancelled:
            // A cancel the cashier asked for and the machine accepted ends the run with its result
            // straight away. A time-out, by contrast, leaves its error on screen.
            QVERIFY(r->result);
            QVERIFY(!r->result->isApproved);
            QCOMPARE(r->result->error.value_or(QString()),
                     QStringLiteral("Operación cancelada por el cajero."));
            QCOMPARE(QString::fromStdString(c.value("message", std::string())),
                     ProsegurCashService::kCancelledByCashier);
            QCOMPARE(c.value("is_approved", true), false);
            QCOMPARE(c.value("total_deposited", -1), 2000);
            break;
        case AfterCancel::RefusedStillRunning:
            // Not "cancelled" while the machine may hold the money.
            QVERIFY(!r->result);
            QCOMPARE(r->c->errorText().value_or(QString()),
                     QStringLiteral("No se pudo confirmar la cancelación en la máquina de efectivo."));
            QCOMPARE(r->c->refund(), ProsegurCashController::Refund::Unsure);
            QCOMPARE(r->c->amountToReturn(), 2000);
            break;
        case AfterCancel::RefusedFinishedOk:
            QTRY_VERIFY_WITH_TIMEOUT(r->result.has_value(), 20000);
            QVERIFY(r->result->isApproved);
            QCOMPARE(c.value("is_approved", false), true);
            break;
        default:
            break;
        }
    }

    // A cancel the machine did not take is doubt, on the cashier's cancel (pressed between two state
    // reads) as on the time-out: the sale's own state decides. Finished on the machine is paid,
    // cash taken is the refund to check, nothing taken is cancelled.
    void cancelNotTakenReadsTheSale_data() {
        using F = FakeCashMachine::CancelFault;
        QTest::addColumn<bool>("timeOut"); // else the cashier's cancel
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("deposited"); // in the machine when the cancel comes
        // "paid" expects an approved result, "cancelled" expects nothing to return, and "refund"
        // expects an error that stays, with the deposited amount to be checked.
        QTest::addColumn<QString>("ending");
        QTest::newRow("cashier, sale finished in the pause")
            << false << int(F::FinishesFirst) << 2000 << "paid";
        QTest::newRow("cashier, nothing running, nothing taken")
            << false << int(F::NoTransaction) << 0 << "cancelled";
        QTest::newRow("cashier, cancel failed, nothing taken") << false << int(F::Fails) << 0 << "cancelled";
        QTest::newRow("cashier, cancel refused, cash taken") << false << int(F::Refused) << 2000 << "refund";
        QTest::newRow("cashier, cancel unanswered, cash taken")
            << false << int(F::NoAnswer) << 2000 << "refund";
        QTest::newRow("time-out, sale finished meanwhile") << true << int(F::FinishesFirst) << 3000 << "paid";
        QTest::newRow("time-out, nothing running, cash taken")
            << true << int(F::NoTransaction) << 3000 << "refund";
        QTest::newRow("time-out, cancel refused, nothing taken")
            << true << int(F::Refused) << 0 << "cancelled";
    }
    void cancelNotTakenReadsTheSale() {
        QFETCH(bool, timeOut);
        QFETCH(int, fault);
        QFETCH(int, deposited);
        QFETCH(QString, ending);
        machine->cancelFault = FakeCashMachine::CancelFault(fault);
        // A script with a single state serves every poll: the fake goes on giving the last one, so
        // the sale stays in progress until something ends it.
        machine->scriptStatuses({FakeCashMachine::inProgress(deposited)});
        ProsegurCashService::Options o = machineOptions();
        // Limits the wait in the row where the cancel gets no answer; without such a limit the run
        // could not go on to read the state of the sale.
        o.timings.cancelTimeoutMs = slowedMs(1500);
        if (timeOut)
            o.timings.saleDeadlineMs = 150;
        auto r = open(5000, o, false);
        // Only the cashier rows press cancel. In the others the short sale deadline sends it.
        if (!timeOut) {
            QVERIFY(machine->waitForRequests(FakeCashMachine::kStatus, 2, 20000));
            r->c->cancel();
        }
        QTRY_VERIFY_WITH_TIMEOUT(r->result.has_value() || (!r->c->processing() && r->c->errorText()), 30000);
        QCOMPARE(machine->countTo(FakeCashMachine::kCancel), 1);
        QCOMPARE(env->server.countTo(kConfirmar), 1);
        const Json c = lastConfirmation();
        QCOMPARE(c.value("is_approved", false), ending == QLatin1String("paid"));
        if (ending == QLatin1String("paid")) {
            QVERIFY(r->result && r->result->isApproved);
            // The script said 2000 or 3000, but in these rows the fake completes the sale before
            // it handles the cancel. The total therefore has to come from the read made after the
            // cancel, where the full 5000 is in.
            QCOMPARE(r->result->payloadResponse->value("totalDeposited", -1), 5000);
            QCOMPARE(c.value("total_deposited", -1), 5000);
            QCOMPARE(r->c->statusLine(), QStringLiteral("¡Cobro en efectivo completado!"));
            QCOMPARE(r->c->refund(), ProsegurCashController::Refund::None);
            return;
        }
        if (ending == QLatin1String("cancelled")) {
            QCOMPARE(r->c->refund(), ProsegurCashController::Refund::None);
            QCOMPARE(r->c->amountToReturn(), 0);
            // With nothing taken there is nothing to return in either case, but the endings
            // differ: a time-out stays on screen as an error, while the cashier's own cancel
            // finishes the run.
            if (timeOut) {
                QCOMPARE(r->c->errorText().value_or(QString()), ProsegurCashService::kTimeout);
            } else {
                QVERIFY(r->result);
                QCOMPARE(r->result->error.value_or(QString()), ProsegurCashService::kCancelledByCashier);
            }
            return;
        }
        // The money may still be in the machine: never told as given back.
        QVERIFY(!r->result);
        QCOMPARE(r->c->refund(), ProsegurCashController::Refund::Unsure);
        QCOMPARE(r->c->amountToReturn(), deposited);
        QVERIFY(!r->c->refundNote().contains(QStringLiteral("devuelve el dinero ingresado")));
        // Both causes end in the same doubt about the money, yet the error keeps its cause: the
        // time-out text, or that the cancel could not be confirmed.
        QCOMPARE(r->c->errorText().value_or(QString()),
                 timeOut ? ProsegurCashService::kTimeout
                         : QStringLiteral("No se pudo confirmar la cancelación en la máquina de efectivo."));
    }

    // A cancel pressed while the Sale request is unanswered waits for that answer, then cancels the
    // sale the machine took: none is left running on it.
    void cancelWhileTheSaleIsUnanswered() {
        std::function<void()> release;
        Reply held = Reply::json(Json{{"result", "OK"}}, 202);
        // The fake hands over its send function instead of answering. Keeping it in release leaves
        // the Sale request open until the test calls it.
        held.hold = [&release](std::function<void()> send) { release = std::move(send); };
        machine->enqueue("POST", FakeCashMachine::kSale, held);
        auto r = open();
        QVERIFY(machine->waitForRequests(FakeCashMachine::kSale, 1, 20000));
        // Calling an empty std::function throws, so the test first makes sure that the held answer
        // has been stored.
        QTRY_VERIFY_WITH_TIMEOUT(bool(release), 5000);
        QVERIFY(r->c->canCancel());
        r->c->cancel();
        // The press is taken at once and the status line says so, although no cancel can be sent
        // yet: the machine has not said whether it took the sale.
        QVERIFY(!r->c->canCancel());
        QCOMPARE(r->c->statusLine(), QStringLiteral("Cancelando operación en la máquina..."));
        QTest::qWait(100); // room for a cancel sent too early
        QCOMPARE(machine->countTo(FakeCashMachine::kCancel), 0);
        release();
        QTRY_VERIFY_WITH_TIMEOUT(r->result.has_value(), 20000);
        QCOMPARE(r->result->error.value_or(QString()), ProsegurCashService::kCancelledByCashier);
        QCOMPARE(machine->countTo(FakeCashMachine::kCancel), 1);
        // The cancel must name the sale that the machine has just accepted, or that sale would
        // stay open on it.
        QCOMPARE(QString::fromStdString(machine->requestsTo(FakeCashMachine::kCancel)
                                            .first()
                                            .json()
                                            .value("operationId", std::string())),
                 machine->currentOperationId());
        QVERIFY(!machine->saleOpen());
        QCOMPARE(env->server.countTo(kConfirmar), 1);
        QCOMPARE(lastConfirmation().value("is_approved", true), false);
    }

    // A state request that runs out of time mid-sale, with cash in, is an ordinary failure: the
    // sale then runs out of time and the money comes back through the cancel with refund.
    void statusTimeOutMidSaleStillRefunds() {
        int reads = 0;
        FakeCashMachine* m = machine.get();
        machine->onHandler("GET", FakeCashMachine::kStatus, [m, &reads](const Request&) {
            Json s = FakeCashMachine::inProgress(3000);
            s["operationId"] = m->currentOperationId().toStdString();
            Reply r = Reply::json(s);
            // The first read is answered with 3000 in; from the second on nothing comes back. The
            // 3000 is therefore the last total the run can know, and the later checks expect
            // exactly that figure.
            if (++reads >= 2)
                r.hold = [](std::function<void()>) {}; // never answered
            return r;
        });
        ProsegurCashService::Options o = machineOptions();
        // The unanswered read begins soon after the first one and lasts up to 1000 ms, twice the
        // sale deadline of 500. By the time it gives up, the sale has run out of time as well.
        // Both values go through slowedMs, so they keep this order.
        o.timings.statusTimeoutMs = slowedMs(1000);
        o.timings.saleDeadlineMs = slowedMs(500);
        auto r = open(5000, o, false);
        QTRY_VERIFY_WITH_TIMEOUT(!r->c->processing() && r->c->errorText(), 30000);
        QCOMPARE(r->c->errorText().value_or(QString()), ProsegurCashService::kTimeout);
        QCOMPARE(machine->countTo(FakeCashMachine::kCancel), 1);
        QVERIFY(!machine->saleOpen());
        QCOMPARE(r->c->refund(), ProsegurCashController::Refund::Confirmed);
        QCOMPARE(r->c->amountToReturn(), 3000);
        QCOMPARE(lastConfirmation().value("total_deposited", -1), 3000);
    }

    // A cancel while the login is outstanding ends the run before the Sale request.
    void cancelDuringLogin() {
        std::function<void()> release;
        Reply held = Reply::json(Json{{"result", "OK"}, {"token", "tok-123"}});
        held.hold = [&release](std::function<void()> send) { release = std::move(send); };
        machine->enqueue("POST", FakeCashMachine::kLogin, held);
        auto r = open();
        QVERIFY(machine->waitForRequests(FakeCashMachine::kLogin, 1, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(bool(release), 5000);
        r->c->cancel();
        // The result arrives while the login answer is still held: unlike a cancel during the Sale
        // request, this one has nothing on the machine to wait for.
        QTRY_VERIFY_WITH_TIMEOUT(r->result.has_value(), 20000);
        QCOMPARE(r->result->error.value_or(QString()), ProsegurCashService::kCancelledByCashier);
        // The late login answer must not wake the run again. The short wait after it leaves time
        // for a wrong Sale request to show up in the count.
        release();
        QTest::qWait(50);
        QCOMPARE(machine->countTo(FakeCashMachine::kSale), 0);
        QCOMPARE(machine->countTo(FakeCashMachine::kCancel), 0);
        // The server was told of the charge before the login, so the cancelled run still closes it
        // with one confirmation.
        QCOMPARE(env->server.countTo(kConfirmar), 1);
    }

    // Change the machine could not pay out keeps the dialog until the cashier has handed it over.
    void changeNotDispensedKeepsTheDialog() {
        // 6000 goes in for a sale of 5000, so 1000 is due as change: the machine pays out 800 and
        // reports 200 that it could not.
        machine->scriptStatuses({FakeCashMachine::finished("OK", 6000, 800, 200)});
        auto r = open();
        // Waits for paid() and not for the result, which is held back until the change has been
        // handed over.
        QTRY_VERIFY_WITH_TIMEOUT(r->c->paid(), 20000);
        QVERIFY(r->c->awaitsChangeHandover());
        QCOMPARE(r->c->changeOwed(), 200);
        QTest::qWait(50); // longer than the shortened close delay
        QVERIFY(!r->result);
        r->c->confirmChangeHandedOver();
        QVERIFY(r->result && r->result->isApproved);
        QCOMPARE(r->result->payloadResponse->value("totalNotDispensed", -1), 200);
        QCOMPARE(r->result->payloadResponse->value("totalDispensed", -1), 800);
    }

    // Closed from outside while the machine holds the sale: the sale is cancelled with refund.
    void destroyedMidSaleCancelsOnTheMachine() {
        machine->scriptStatuses({FakeCashMachine::inProgress(1000)});
        auto r = open();
        QVERIFY(machine->waitForRequests(FakeCashMachine::kStatus, 1, 20000));
        // Read before the run is destroyed, to compare later with the operation named in the
        // cancel.
        const QString operationId = machine->currentOperationId();
        // Destroys the controller in the middle of its polling. The cancel still has to reach the
        // machine, so sending it cannot depend on the controller being alive.
        r.reset();
        QVERIFY(machine->waitForRequests(FakeCashMachine::kCancel, 1, 20000));
        QCOMPARE(QString::fromStdString(machine->requestsTo(FakeCashMachine::kCancel)
                                            .first()
                                            .json()
                                            .value("operationId", std::string())),
                 operationId);
    }

    // The dialog itself, on a wide till and on the smallest, where each state's buttons show
    // without scrolling too.
    void dialogPaths_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }
    // Three dialogs follow one another in the same window: paid with change owed, failed login,
    // and cancelled by the cashier. Each must have closed before the next opens, because they
    // share one object name and find() looks them up by it.
    void dialogPaths() {
        QFETCH(QSize, size);
        QWidget window;
        window.setObjectName(QStringLiteral("tillWindow"));
        window.resize(size);
        window.setStyleSheet(
            QStringLiteral("QWidget#tillWindow { background: %1; }").arg(Theme::rgba(Theme::PageBackground)));
        ModalHost host(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto openDialog = [&](std::shared_ptr<std::optional<PaymentStatusResult>> out, double monto) {
            // The lambda captures nothing and takes all it needs as parameters. A coroutine copies
            // its parameters into its own frame, while captures stay in the lambda object, which
            // is gone when openDialog returns and the coroutine is still waiting.
            auto run = [](QWidget* w, PaymentService* p, ProsegurCashInputs in,
                          ProsegurCashService::Options o,
                          std::shared_ptr<std::optional<PaymentStatusResult>> out) -> QCoro::Task<> {
                ProsegurCashController::Timings t;
                t.paidCloseDelayMs = 1;
                *out = co_await ProsegurCashDialog::show(w, *p, std::move(in), std::move(o), t);
            };
            // The task object is dropped at the end of this function, but the coroutine goes on
            // when the dialog closes. Its result is written through the shared pointer, which both
            // sides keep alive.
            auto task = run(&window, payments.get(), inputs(monto), machineOptions(), out);
            Q_UNUSED(task);
        };
        // Searches again on every call and gives null when no dialog is open. Widgets die with
        // their dialog, so a pointer kept from one run must not be used in the next.
        auto find = [&host](const char* name) -> QWidget* {
            ModalDialog* d = host.findDialog(QStringLiteral("prosegurCashDialog"));
            return d ? d->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
        };
        auto text = [&find](const char* name) {
            auto* l = qobject_cast<QLabel*>(find(name));
            return l ? l->text() : QString();
        };
        auto visible = [&find](const char* name) {
            QWidget* w = find(name);
            return w && w->isVisible();
        };
        // Buttons have just been shown or hidden when this is called, so pending layout requests
        // are carried out first; otherwise the check would measure the old geometry.
        auto inView = [&](std::initializer_list<const char*> names) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            for (const char* name : names)
                QVERIFY2(shownWhole(&window, find(name)), name);
        };
        // The wide till keeps the screenshots' old names.
        auto shot = [&](const char* name) {
            // At 1366 wide the name stays as it is; at 1024 by 768 it gets "_1024x768", so the two
            // rows do not overwrite each other's pictures.
            const QString suffix = size.width() == 1366
                                       ? QString()
                                       : QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
            saveScreenshot(&window, QString::fromLatin1(name) + suffix);
        };

        // In progress, then paid with change the machine still owes.
        bool release = false;
        FakeCashMachine* m = machine.get();
        // The flag lets the test hold the sale half way for as long as it needs. 4000 of 8000 is
        // the 50% checked below; once the flag is set, the next poll finds 10000 in, with the 2000
        // of change split into 1700 paid out and 300 owed.
        machine->onHandler("GET", FakeCashMachine::kStatus, [m, &release](const Request&) {
            Json s = release ? FakeCashMachine::finished("OK", 10000, 1700, 300)
                             : FakeCashMachine::inProgress(4000);
            s["operationId"] = m->currentOperationId().toStdString();
            return Reply::json(s);
        });
        auto paid = std::make_shared<std::optional<PaymentStatusResult>>();
        openDialog(paid, 8000);
        QTRY_VERIFY_WITH_TIMEOUT(host.findDialog(QStringLiteral("prosegurCashDialog")), 5000);
        QCOMPARE(text("prosegurTitle"), QStringLiteral("Máquina de Efectivo Prosegur"));
        QCOMPARE(text("prosegurMachineLine"), QStringLiteral("127.0.0.1:%1 · POS001").arg(machine->port()));
        QCOMPARE(text("prosegurMonto"), money(8000));
        QTRY_COMPARE_WITH_TIMEOUT(text("prosegurProgressText"), QStringLiteral("50% ingresado"), 20000);
        QCOMPARE(text("prosegurDetail"),
                 QStringLiteral("Ingresado: ") + money(4000) + QStringLiteral(" | Falta: ") + money(4000));
        QVERIFY(visible("prosegurCancel"));
        QVERIFY(visible("prosegurTurning"));
        QVERIFY(!visible("prosegurRetry"));
        inView({"prosegurCancel"});
        shot("prosegur_cash_inserting");

        release = true;
        // The button shows because change is owed. The close delay of 1 ms does not shut the
        // dialog here, so its contents can be checked at leisure.
        QTRY_VERIFY_WITH_TIMEOUT(visible("prosegurContinue"), 20000);
        QCOMPARE(text("prosegurStatus"), QStringLiteral("¡Cobro en efectivo completado!"));
        QCOMPARE(text("prosegurTotalDepositado"), money(10000));
        QCOMPARE(text("prosegurVueltoEntregado"), money(1700));
        QCOMPARE(text("prosegurVueltoNoEntregado"), money(300));
        QVERIFY(visible("prosegurVueltoNoEntregado"));
        QVERIFY(visible("prosegurVueltoPendiente"));
        QVERIFY(!visible("prosegurCancel"));
        QVERIFY(visible("prosegurBigMark"));
        inView({"prosegurContinue"});
        shot("prosegur_cash_change_owed");
        tapOn(&window, find("prosegurContinue"));
        QTRY_VERIFY_WITH_TIMEOUT(paid->has_value(), 5000);
        QVERIFY((*paid)->isApproved);
        QCOMPARE((*paid)->payloadResponse->value("totalNotDispensed", -1), 300);
        QTRY_VERIFY(!host.hasOpenDialogs());

        // A failed login: the error, "Cerrar" and "Reintentar".
        machine->password = QStringLiteral("otra");
        auto failed = std::make_shared<std::optional<PaymentStatusResult>>();
        openDialog(failed, 8000);
        QTRY_VERIFY_WITH_TIMEOUT(visible("prosegurRetry"), 20000);
        QVERIFY(visible("prosegurClose"));
        QVERIFY(visible("prosegurError"));
        QVERIFY(!visible("prosegurCancel"));
        QCOMPARE(text("prosegurStatus"), QStringLiteral("Fallo de conexión."));
        QVERIFY(
            text("prosegurError").startsWith(QStringLiteral("No se pudo conectar a la máquina Prosegur: ")));
        inView({"prosegurClose", "prosegurRetry"});
        shot("prosegur_cash_login_failed");
        // Closing delivers the error on screen as the result, so the caller of the dialog learns
        // why there was no payment.
        tapOn(&window, find("prosegurClose"));
        QTRY_VERIFY_WITH_TIMEOUT(failed->has_value(), 5000);
        QVERIFY(!(*failed)->isApproved);
        QVERIFY((*failed)->error.value_or(QString()).startsWith(QStringLiteral("No se pudo conectar")));
        QTRY_VERIFY(!host.hasOpenDialogs());

        // Cancelled by the cashier: the button turns to "Cancelando..." and takes no second press.
        machine->password = QStringLiteral("s3cr3t");
        // The status handler of the first dialog is still in place; without this reset it would
        // report the new sale as finished on its first poll.
        release = false;
        std::function<void()> answerCancel;
        Reply held = Reply::json(Json{{"result", "OK"}});
        // Holding the cancel answer keeps the dialog in its "Cancelando..." state long enough to
        // check the button and press it again.
        held.hold = [&answerCancel](std::function<void()> send) { answerCancel = std::move(send); };
        machine->enqueue("POST", FakeCashMachine::kCancel, held);
        // The machine has counted polls since the first dialog, so the wait below asks for one
        // more than this number. An absolute count would be met already.
        const int polls = machine->countTo(FakeCashMachine::kStatus);
        auto cancelled = std::make_shared<std::optional<PaymentStatusResult>>();
        openDialog(cancelled, 8000);
        QVERIFY(machine->waitForRequests(FakeCashMachine::kStatus, polls + 1, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(visible("prosegurCancel"), 5000);
        tapOn(&window, find("prosegurCancel"));
        auto* cancel = qobject_cast<QPushButton*>(find("prosegurCancel"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancelando..."));
        QVERIFY(!cancel->isEnabled());
        // The first cancel has reached the machine by now, so if the second tap caused another
        // request, the count checked at the end would show it.
        QTRY_VERIFY_WITH_TIMEOUT(bool(answerCancel), 20000);
        tapOn(&window, cancel);
        answerCancel();
        QTRY_VERIFY_WITH_TIMEOUT(cancelled->has_value(), 20000);
        QCOMPARE((*cancelled)->error.value_or(QString()), ProsegurCashService::kCancelledByCashier);
        QCOMPARE(machine->countTo(FakeCashMachine::kCancel), 1);
        QTRY_VERIFY(!host.hasOpenDialogs());
    }

    // The session ends under the dialog (every dialog closed): what the machine holds is settled with
    // it, without a screen, and kept as a pending payment; the server hears nothing more from the
    // run without a session.
    void sessionEndSettlesWithTheMachine_data() {
        QTest::addColumn<bool>("paid"); // the sale already paid, waiting on "Continuar" for change owed
        QTest::addColumn<FakeCashMachine::CancelFault>("fault");
        QTest::addColumn<int>("estado");
        // The money the pending payment says must go back. It is what went in for a sale that did
        // not finish, and the price of 5000 for one that did, since the caller never receives that
        // payment as approved.
        QTest::addColumn<double>("aDevolver");
        QTest::addColumn<bool>("cancelSent");
        using E = PagoPendienteModel::Estado;
        QTest::newRow("mid-sale, cancelled with refund")
            << false << FakeCashMachine::CancelFault::None << int(E::Anulado) << 1000.0 << true;
        QTest::newRow("mid-sale, finished before the cancel")
            << false << FakeCashMachine::CancelFault::FinishesFirst << int(E::Aprobado) << 5000.0 << true;
        QTest::newRow("mid-sale, cancel refused")
            << false << FakeCashMachine::CancelFault::Refused << int(E::Dudoso) << 1000.0 << true;
        // 6000 in, less 800 paid out and 200 still owed, leaves the price of 5000 to return. The
        // 200 is checked apart, among the actions listed for the payment. The sale is over on the
        // machine, so no cancel is expected.
        QTest::newRow("paid, change owed")
            << true << FakeCashMachine::CancelFault::None << int(E::Aprobado) << 5000.0 << false;
    }
    // Brings a sale to a known point, closes every dialog at once and then follows the pending
    // payment until it is settled. The dialog's caller gets its answer early; the true state of
    // the money is found in the pending list.
    void sessionEndSettlesWithTheMachine() {
        QFETCH(bool, paid);
        QFETCH(FakeCashMachine::CancelFault, fault);
        QFETCH(int, estado);
        QFETCH(double, aDevolver);
        QFETCH(bool, cancelSent);
        QWidget window;
        window.resize(1366, 768);
        ModalHost host(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        machine->cancelFault = fault;
        machine->scriptStatuses(
            {paid ? FakeCashMachine::finished("OK", 6000, 800, 200) : FakeCashMachine::inProgress(1000)});
        auto out = std::make_shared<std::optional<PaymentStatusResult>>();
        // Everything comes in as a parameter, so the coroutine's frame has its own copies while it
        // waits for the dialog.
        auto run = [](QWidget* w, PaymentService* p, ProsegurCashInputs in, ProsegurCashService::Options o,
                      std::shared_ptr<std::optional<PaymentStatusResult>> out) -> QCoro::Task<> {
            *out = co_await ProsegurCashDialog::show(w, *p, std::move(in), std::move(o));
        };
        ProsegurCashInputs enMesa = inputs(5000);
        enMesa.origen = QStringLiteral("Mesa 3");
        auto task = run(&window, payments.get(), enMesa, machineOptions(), out);
        Q_UNUSED(task);
        auto find = [&host](const char* name) -> QWidget* {
            ModalDialog* d = host.findDialog(QStringLiteral("prosegurCashDialog"));
            return d ? d->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
        };
        // The dialog must have seen the machine's state before it is closed. For the open sale
        // that is 1000 of 5000, shown as 20%; for the paid one it is the button that waits on the
        // change.
        if (paid)
            QTRY_VERIFY_WITH_TIMEOUT(find("prosegurContinue") && find("prosegurContinue")->isVisible(),
                                     20000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<QLabel*>(find("prosegurProgressText"))->text(),
                                      QStringLiteral("20% ingresado"), 20000);
        // Taken before the close, because the paid row may already have confirmed its sale. The
        // last check compares with this number, not with zero.
        const int confirmations = env->server.countTo(kConfirmar);

        PagosPendientes& pendientes = payments->pendientes();
        host.closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(out->has_value(), 5000);
        // The caller is told "not approved" in every row, even when the machine has the sale as
        // paid; the payment is then dealt with through the pending list.
        QVERIFY(!(*out)->isApproved);
        // Two steps: the entry appears first, while its outcome is still being settled with the
        // machine, and enTramite() turns false once that is done.
        QTRY_COMPARE(pendientes.lista().size(), 1);
        const QString id = pendientes.lista().first().id;
        QTRY_VERIFY_WITH_TIMEOUT(!pendientes.enTramite(id), 20000);
        // Read again after the wait, since the state and the amount may have changed while the
        // entry was being settled. The id above was needed only to follow it.
        const PagoPendienteModel p = pendientes.lista().first();
        QCOMPARE(p.origen, QStringLiteral("Mesa 3"));
        QCOMPARE(p.terminal, PagoPendienteModel::Terminal::Maquina);
        QCOMPARE(int(p.estado), estado);
        QCOMPARE(p.aDevolver, aDevolver);
        QCOMPARE(p.operacion, std::optional(machine->currentOperationId()));
        QCOMPARE(p.traceId, std::optional(QStringLiteral("T-1")));
        QVERIFY2(p.queHacer().contains(money(aDevolver)), qPrintable(p.queHacer()));
        if (paid)
            QVERIFY2(p.acciones.join(u'|').contains(money(200)), qPrintable(p.acciones.join(u'|')));
        // A sale still open may be cancelled once more as its run goes.
        QCOMPARE(machine->countTo(FakeCashMachine::kCancel) > 0, cancelSent);
        QCOMPARE(env->server.countTo(kConfirmar), confirmations);
    }

    // The time-out as the cashier sees it: a sale of 5000 stops with 3000 in, and the dialog shows
    // the refund panel with that amount beside the error.
    void dialogShowsTheMoneyToReturn() {
        QWidget window;
        window.setObjectName(QStringLiteral("tillWindow"));
        window.resize(1366, 768);
        window.setStyleSheet(
            QStringLiteral("QWidget#tillWindow { background: %1; }").arg(Theme::rgba(Theme::PageBackground)));
        ModalHost host(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        machine->scriptStatuses({FakeCashMachine::inProgress(3000)});
        ProsegurCashService::Options o = machineOptions();
        // The scripted state never finishes, so this deadline is what leads to the refund panel.
        o.timings.saleDeadlineMs = 150;
        auto out = std::make_shared<std::optional<PaymentStatusResult>>();
        auto run = [](QWidget* w, PaymentService* p, ProsegurCashInputs in, ProsegurCashService::Options o,
                      std::shared_ptr<std::optional<PaymentStatusResult>> out) -> QCoro::Task<> {
            *out = co_await ProsegurCashDialog::show(w, *p, std::move(in), std::move(o));
        };
        auto task = run(&window, payments.get(), inputs(5000), o, out);
        Q_UNUSED(task);
        auto find = [&host](const char* name) -> QWidget* {
            ModalDialog* d = host.findDialog(QStringLiteral("prosegurCashDialog"));
            return d ? d->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
        };
        // The dialog is opened by a coroutine and the panel appears only after the time-out, so
        // each try checks that the widget exists before asking whether it is visible.
        QTRY_VERIFY_WITH_TIMEOUT(find("prosegurRefundPanel") && find("prosegurRefundPanel")->isVisible(),
                                 20000);
        QCOMPARE(qobject_cast<QLabel*>(find("prosegurMontoDevolver"))->text(), money(3000));
        QCOMPARE(qobject_cast<QLabel*>(find("prosegurError"))->text(), ProsegurCashService::kTimeout);
        QCOMPARE(qobject_cast<QLabel*>(find("prosegurStatus"))->text(),
                 QStringLiteral("Pago no completado."));
        saveScreenshot(&window, QStringLiteral("prosegur_cash_refund"));
        // The result comes only now: the panel stays until the cashier closes it, and the time-out
        // text is then passed on as the error.
        tapOn(&window, find("prosegurClose"));
        QTRY_VERIFY_WITH_TIMEOUT(out->has_value(), 5000);
        QCOMPARE((*out)->error.value_or(QString()), ProsegurCashService::kTimeout);
    }
};

// Provides main() with a QApplication, which the widget tests need. The moc file has to be
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(ProsegurCashDialogTest)
#include "test_prosegur_cash_dialog.moc"
