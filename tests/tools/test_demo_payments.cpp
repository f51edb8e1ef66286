// The demo back office's payments area, served in-process, driven by the terminal's own payment
// service and cloud terminal charge.

#include "core/config/app_config.h"
#include "data/services/api_service.h"
#include "data/services/payment_service.h"
#include "data/services/storage_service.h"
#include "demo_server.h"
#include "support/in_process_back_office.h"
#include "support/test_env.h"
#include "viewmodels/payments/transbank_c2c_controller.h"
#include "wait_for.h"

#include <QElapsedTimer>
#include <QTest>

using namespace orvia;

// Each test gets its own back office and payment service. It acts through the service, as the
// terminal would, and then reads the server's state directly to see what was recorded.
class DemoPaymentsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::InProcessBackOffice> office;
    // Holds pointers to the office's api and storage. Declared after office, it is also destroyed
    // before it.
    std::unique_ptr<PaymentService> payments;

    // The charge's answer: its approval, or none with the error text (if any) in lastError.
    std::optional<PaymentStatusResult> charge(const QString& gw, double monto, bool cancel = false) {
        // Short waits, so a charge that needs several reads still ends quickly.
        TransbankC2CController::Timings t;
        t.pollIntervalMs = 5;
        t.closeAfterApprovalMs = 1;
        TransbankC2CController c(payments.get(), gw, 1, monto, std::nullopt, t);
        c.start();
        // Cancels right after start(), without running the event loop in between, so the cancel
        // does not wait for a first status.
        if (cancel)
            c.cancelar();
        QElapsedTimer bound;
        bound.start();
        using Phase = TransbankC2CController::Phase;
        // Replies and timers need the event loop, which qWait() runs. After 20 seconds the loop
        // gives up, and the result is returned as it stands then.
        while (c.phase() != Phase::Closed && c.phase() != Phase::Failed && bound.elapsed() < 20000)
            QTest::qWait(5);
        lastError = c.errorText().value_or(QString());
        return c.result();
    }
    // Overwritten by each charge(), so it must be read before the next one.
    QString lastError;

private slots:
    void init() {
        office = std::make_unique<test::InProcessBackOffice>(demo::registerPaymentRoutes);
        payments = std::make_unique<PaymentService>(&office->api, &office->storage);
        QVERIFY(office->start());
    }
    void cleanup() {
        // The service goes first, because it points into the office.
        payments.reset();
        office.reset();
        // The environment belongs to the whole process; values left set would change what later
        // tests see as defaults.
        qunsetenv("ORVIA_DEMO_SERIAL_PORT");
        qunsetenv("ORVIA_DEMO_CASH_URL");
        qunsetenv("ORVIA_DEMO_CASH_PASSWORD");
    }

    void offersEveryGatewayWithTheRunCommandsHooks() {
        auto list = orvia::test::waitFor(payments->obtenerPasarelasDisponibles(1));
        QStringList ids;
        for (const auto& p : list)
            ids << p.gateway().value_or("-");
        // Compares the order as well as the set of gateways.
        QCOMPARE(ids, (QStringList{"transbank_c2c", "getnet_c2c", "bci_pagos", "mercadopago",
                                   "bancoestado_pos", "prosegur_cash"}));
        QCOMPARE(*gatewayPorDefecto(list).gateway(), gateway::kTransbankC2c);
        const auto cash = *gatewayConId(list, gateway::kProsegurCash);
        QCOMPARE(cash.middlewareIp(), QStringLiteral("127.0.0.1"));
        QVERIFY(!cash.cashMachineComplete()); // no password is built in
        QCOMPARE(gatewayConId(list, gateway::kBancoEstadoPos)->puertoCom(),
                 PaymentGatewayInfo::kDefaultSerialPort);

        // Set while the office is already running. The second request must show the new values, so
        // reading them once at startup would not be enough.
        qputenv("ORVIA_DEMO_SERIAL_PORT", "/dev/pts/42");
        qputenv("ORVIA_DEMO_CASH_URL", "https://127.0.0.1:24555");
        qputenv("ORVIA_DEMO_CASH_PASSWORD", "una-clave-de-esta-demo");
        list = orvia::test::waitFor(payments->obtenerPasarelasDisponibles(1, true));
        QCOMPARE(gatewayConId(list, gateway::kBancoEstadoPos)->puertoCom(), QStringLiteral("/dev/pts/42"));
        const auto configured = *gatewayConId(list, gateway::kProsegurCash);
        // Taken from the port in the cash URL. With the password now set too, the machine's
        // settings count as complete.
        QCOMPARE(configured.puerto(), 24555);
        QVERIFY(configured.cashMachineComplete());
    }

    void cloudTerminalApprovesAfterAFewReads() {
        const auto r = charge(gateway::kGetnetC2c, 15990);
        QVERIFY2(r && r->isApproved, qPrintable(lastError));
        // Only the length of the code is checked, not its value.
        QVERIFY(r->codigoAutorizacion && r->codigoAutorizacion->size() == 6);
        QCOMPARE(*r->ultimosDigitos, QStringLiteral("4242"));
        QVERIFY(r->voucher->contains(QStringLiteral("15990")));
        QCOMPARE(office->server->state["pagos"]["cobros"].size(), std::size_t(1));
        // The charge counts its status reads and was approved with the count at 3, so the
        // controller had to keep polling.
        QVERIFY(office->server->state["pagos"]["cobros"].begin()->at("lecturas") == 3);
    }

    void documentedAmountIsDeclined() {
        // The declined amounts all end in 666 before the decimal point: 12666.5 shows that a
        // fraction makes no difference, and 1667 that the next whole amount is accepted.
        QVERIFY(demo::demoDeclines(1666) && demo::demoDeclines(12666.5) && !demo::demoDeclines(1667));
        QVERIFY(!charge(gateway::kTransbankC2c, 6666));
        QCOMPARE(lastError, QStringLiteral("Fondos insuficientes (Cód: 51)"));
    }

    void cancelledChargeStaysCancelled() {
        QVERIFY(!charge(gateway::kMercadoPago, 5000, true));
        // The cancelled charge stays in the list with its new state; it is not removed.
        const auto& cobros = office->server->state["pagos"]["cobros"];
        QCOMPARE(cobros.size(), std::size_t(1));
        QVERIFY(cobros.begin()->at("estado") == "CANCELADO");
        // With this constant in place of a trace id the cancel succeeds although no charge was
        // started on this gateway. An unknown id, as in the next check, is refused.
        QVERIFY(orvia::test::waitFor(payments->cancelarCobro(PaymentService::kFlushBeforeRetry,
                                                             gateway::kBciPagos, 1, std::nullopt))
                    .success);
        QVERIFY(
            !orvia::test::waitFor(payments->cancelarCobro("DEMO-NADA", gateway::kBciPagos, 1, std::nullopt))
                 .success);
    }

    void confirmationsAreRecorded() {
        const auto init = orvia::test::waitFor(payments->iniciarCobro(gateway::kBancoEstadoPos, 1, 9990));
        QVERIFY(init.success && init.traceId);
        BancoEstadoConfirmacion be;
        be.aprobado = true;
        // The trace id ties the confirmation to the charge started above; the status read below
        // uses the same id to see it completed.
        be.traceId = init.traceId;
        be.codigoAutorizacion = QStringLiteral("112233");
        QVERIFY(orvia::test::waitFor(payments->confirmarBancoEstado(be)));
        const auto estado = orvia::test::waitFor(payments->consultarEstado(*init.traceId));
        QCOMPARE(*estado.estado, QStringLiteral("COMPLETADO"));
        QVERIFY(estado.isApproved);

        // Carries no trace id here and is accepted all the same.
        ProsegurConfirmacion pc;
        pc.mensaje = QStringLiteral("Venta finalizada");
        pc.aprobado = true;
        pc.totalDeposited = 20000;
        QVERIFY(orvia::test::waitFor(payments->confirmarProsegur(pc)));
        const Json& pagos = office->server->state["pagos"];
        QCOMPARE(pagos["bancoestado"].size(), std::size_t(1));
        // The recorded body uses the names sent over the wire: codigoAutorizacion arrives as
        // authorization_code, and totalDeposited as total_deposited.
        QVERIFY(pagos["bancoestado"][0]["body"]["authorization_code"] == "112233");
        QVERIFY(pagos["prosegur"][0]["body"]["total_deposited"] == 20000);
    }
};

QTEST_MAIN(DemoPaymentsTest)
#include "test_demo_payments.moc"
