#include "checkout_fixture.h"
#include "data/services/kitchen_printer_service.h"
#include "data/services/pagos_pendientes.h"
#include "support/fake_cash_machine.h"
#include "support/sale_ledger.h"
#include "support/tcp_printer_fake.h"
#include "support/test_env.h"
#include "ui/common/modal_host.h"
#include "viewmodels/payments/cobro_terminal.h"
#include "viewmodels/payments/venta_en_curso.h"
#include "wait_for.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace orvia;
using namespace orvia::test;
using Kind = CheckoutController::Outcome::Kind;

namespace {

PaymentStatusResult aprobado(const char* codigo = "A77812") {
    PaymentStatusResult r;
    r.success = true;
    r.isApproved = true;
    r.codigoAutorizacion = QString::fromUtf8(codigo);
    r.numeroOperacion = QStringLiteral("000123");
    r.ultimosDigitos = QStringLiteral("4242");
    r.medioPago = QStringLiteral("DEBITO");
    return r;
}

Json cuenta(qint64 id, const char* nombre, const char* estado, double limite, double deuda,
            Json extra = Json::object()) {
    Json c = {{"id", id},
              {"nombre", nombre},
              {"tipo", "particular"},
              {"estado", estado},
              {"limite_credito", limite},
              {"saldo_deudor", deuda},
              {"cupo_disponible", limite - deuda}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

} // namespace

class TestCompletarVenta : public QObject {
    Q_OBJECT
private slots:
    void refusalsInOrder_data();
    void refusalsInOrder();
    void requestBodies_data();
    void requestBodies();
    void cardGatewayResolution_data();
    void cardGatewayResolution();
    void cashMachine();
    void terminalChargesTheReceiptsWholePesos_data();
    void terminalChargesTheReceiptsWholePesos();
    void approvedPaymentSurvivesFailedPost();
    void closingCancelsApprovedCloudPayment();
    void closingAKeptMachinePaymentNamesTheCashToHandBack();
    void abandonedPaymentCancelledUnlessStored_data();
    void abandonedPaymentCancelledUnlessStored();
    void unknownOutcomeSettledByPostingAgain_data();
    void unknownOutcomeSettledByPostingAgain();
    void leavingWithUnknownOutcomeCancelsNothing_data();
    void leavingWithUnknownOutcomeCancelsNothing();
    void abandonedControllerAsksTheDialogNothing();
    void retryAfterUnknownOutcomeIsTheSameSale();
    void oneKeyPerSale_data();
    void oneKeyPerSale();
    void oneRunAtATime();
    void serverRefusalKeepsCart();
    void kitchenDispatchOnSuccess();
    void refusedRepostSettlesNothing_data();
    void refusedRepostSettlesNothing();
    void frozenCartChangesNothing_data();
    void frozenCartChangesNothing();
    void reloadWhileChargingOrPostingKeepsTheSale_data();
    void reloadWhileChargingOrPostingKeepsTheSale();
    void reopenedCheckoutGoesOnWithTheSale_data();
    void reopenedCheckoutGoesOnWithTheSale();
    void refusedCancelKeepsTheApproval();
    void restartTakesTheSaleUp_data();
    void restartTakesTheSaleUp();
    void setAsideThenPostedFromTheBanner_data();
    void setAsideThenPostedFromTheBanner();
    void kitchenTicketsComeFromTheTerminalsKitchenService();
};

// Each row prepares the form; the refusal named is the one shown, and nothing is charged or posted.
void TestCompletarVenta::refusalsInOrder_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("red");
    QTest::newRow("cash short") << "cash-short" << CheckoutController::kMontoInsuficiente << false;
    QTest::newRow("cash short comes before the receiver")
        << "cash-short-invoice" << CheckoutController::kMontoInsuficiente << false;
    QTest::newRow("negative cash received") << "cash-negative" << checkout::kRecibidoNegativo << true;
    QTest::newRow("negative typed tip") << "tip-negative" << payments::kPropinaNegativa << true;
    QTest::newRow("no account") << "credit-none" << CheckoutController::kSinCuenta << false;
    QTest::newRow("inactive account") << "credit-inactive" << CheckoutController::kCuentaInactiva << true;
    QTest::newRow("over the limit") << "credit-limit"
                                    << QStringLiteral(
                                           "La venta excede el límite de crédito disponible ($ 1.000).")
                                    << true;
    QTest::newRow("cheque number") << "cheque-number" << CheckoutController::kSinNumeroCheque << false;
    QTest::newRow("cheque bank") << "cheque-bank" << CheckoutController::kSinBancoCheque << false;
    QTest::newRow("receiver incomplete")
        << "invoice-incomplete" << CheckoutController::kReceptorIncompleto << false;
    QTest::newRow("receiver RUT") << "invoice-rut" << CheckoutController::kRutInvalido << false;
    QTest::newRow("cash machine without password")
        << "machine-incomplete" << CheckoutController::kMaquinaIncompleta << true;
    QTest::newRow("cash machine cancelled")
        << "machine-cancelled" << CheckoutController::kMaquinaCancelada << true;
    QTest::newRow("card declined") << "card-declined"
                                   << QStringLiteral(
                                          "Operación cancelada o rechazada en el POS (Getnet POS).")
                                   << true;
}

void TestCompletarVenta::refusalsInOrder() {
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QFETCH(bool, red);
    CheckoutFixture f;
    f.office.onJson("GET", kCuentas,
                    Json{{"cuentas", Json::array({cuenta(1, "Almacén Rosa", "activo", 20000, 19000),
                                                  cuenta(2, "Don Pepe", "inactivo", 0, 0)})}});
    if (setup.startsWith(QLatin1String("machine")))
        f.pasarelas(
            Json::array({{{"gateway", "prosegur_cash"},
                          {"es_default", true},
                          {"middleware_ip", "127.0.0.1"},
                          {"usuario", "caja"},
                          {"password", setup == QLatin1String("machine-incomplete") ? "" : "clave"}}}));
    if (setup == QLatin1String("card-declined"))
        f.pasarelas(Json::array({{{"gateway", "getnet_c2c"}, {"terminal_id", "G-1"}}}));
    QVERIFY(f.open());
    f.add(QStringLiteral("Sándwich mechada"));
    f.add(QStringLiteral("Café americano"));
    auto c = f.controller();
    f.view.answer = PaymentStatusResult::failure(QString());
    orvia::test::waitFor(c->cargarPasarelas());
    orvia::test::waitFor(c->cargarCuentasCredito());

    if (setup.startsWith(QLatin1String("cash-short"))) {
        c->setRecibido(QStringLiteral("10.000"));
        if (setup.endsWith(QLatin1String("invoice")))
            f.pos().setTipoDte(TipoDte::Factura);
    } else if (setup == QLatin1String("cash-negative")) {
        c->setRecibido(QStringLiteral("-500"));
    } else if (setup == QLatin1String("tip-negative")) {
        c->setPropinaCustom(0);
        c->setPropinaTexto(QStringLiteral("-500"));
        QCOMPARE(c->montoPropina(), 0.0);
        QCOMPARE(c->totalConPropina(), 12990.0);
    } else if (setup.startsWith(QLatin1String("credit"))) {
        c->seleccionarMedio(MedioPago::Credito, std::nullopt);
        if (setup == QLatin1String("credit-inactive"))
            c->seleccionarCuenta(1);
        if (setup == QLatin1String("credit-limit"))
            c->seleccionarCuenta(0);
    } else if (setup.startsWith(QLatin1String("cheque"))) {
        c->seleccionarMedio(MedioPago::Cheque, std::nullopt);
        if (setup == QLatin1String("cheque-bank"))
            c->setChequeNumero(QStringLiteral("9482014"));
    } else if (setup.startsWith(QLatin1String("invoice"))) {
        f.pos().setTipoDte(TipoDte::Factura);
        c->seleccionarMedio(MedioPago::Transferencia, std::nullopt);
        c->setRut(setup == QLatin1String("invoice-rut") ? QStringLiteral("76.123.456-1")
                                                        : QStringLiteral("76123456-0"));
        c->setRazonSocial(QStringLiteral("Empresa SpA"));
        c->setGiro(QStringLiteral("Servicios"));
        c->setDireccion(QStringLiteral("Av. Providencia 1234"));
        c->setComuna(setup == QLatin1String("invoice-incomplete") ? QStringLiteral("  ")
                                                                  : QStringLiteral("Providencia"));
    } else if (setup.startsWith(QLatin1String("machine"))) {
        QCOMPARE(c->gatewaySeleccionado(), std::optional(gateway::kProsegurCash));
        c->setRecibido(QStringLiteral("100")); // below the total: the machine takes the cash itself
    } else if (setup == QLatin1String("card-declined")) {
        c->seleccionarMedio(MedioPago::Tarjeta, std::nullopt);
    }

    const CheckoutController::Outcome o = orvia::test::waitFor(c->completarVenta());
    QCOMPARE(o.kind, Kind::Refused);
    QCOMPARE(o.message, message);
    QCOMPARE(o.color.isValid(), red);
    QVERIFY(!c->procesando());
    QCOMPARE(f.office.countTo(kStoreVenta), 0);
    QVERIFY(!c->pagoAprobado());
    if (setup == QLatin1String("machine-incomplete"))
        QVERIFY(f.view.calls.isEmpty());
    if (setup == QLatin1String("machine-cancelled"))
        QCOMPARE(f.view.calls.size(), 1);
    QCOMPARE(f.pos().cart().size(), 2);
}

void TestCompletarVenta::requestBodies_data() {
    QTest::addColumn<QString>("mean");
    QTest::addColumn<QString>("expected"); // the keys of the body that matter, as JSON
    QTest::newRow("cash with change and tip")
        << "cash"
        << R"({"medio":1,"propina":1299.0,"comprador":null,"receptor":null,"tipo_dte":39,"idTurno":12})";
    QTest::newRow("transfer with invoice receiver")
        << "invoice"
        << R"({"medio":3,"tipo_dte":33,"comprador":"Empresa SpA","receptor":{"rut":"76123456-0","razon_social":"Empresa SpA","giro":"Servicios","direccion":"Av. Providencia 1234","comuna":"Providencia","correo":""}})";
    QTest::newRow("credit account with worker")
        << "credit"
        << R"({"medio":4,"comprador":"Constructora Sur","cuenta_corriente_id":7,"beneficiario_id":71})";
    QTest::newRow("cheque")
        << "cheque"
        << R"({"medio":5,"comprador":"Cheque BCI N°9482014","cheque_numero":"9482014","cheque_banco":"BCI","cheque_fecha_cobro":"2027-03-05"})";
    QTest::newRow("courtesy with empty reason")
        << "courtesy"
        << R"({"medio":6,"propina":0.0,"tipo_dte":0,"comprador":"Cortesía: Atención de la Casa","motivo_cortesia":"Atención de la Casa","receptor":null})";
    QTest::newRow("card without any gateway") << "card"
                                              << R"({"medio":2,"comprador":null})";
}

void TestCompletarVenta::requestBodies() {
    QFETCH(QString, mean);
    QFETCH(QString, expected);
    CheckoutFixture f;
    f.office.onJson(
        "GET", kCuentas,
        Json{{"cuentas", Json::array({cuenta(
                             7, "Constructora Sur", "activo", 0, 0,
                             {{"tipo", "empresa"},
                              {"beneficiarios",
                               Json::array({{{"id", 70}, {"nombre", "Luis"}, {"estado", "inactivo"}},
                                            {{"id", 71}, {"nombre", "Marta"}, {"estado", "activo"}}})}})})}});
    QVERIFY(f.open());
    f.add(QStringLiteral("Sándwich mechada"));
    f.add(QStringLiteral("Café americano"));
    auto c = f.controller();
    orvia::test::waitFor(c->cargarCuentasCredito());

    double pagado = 12990, vuelto = 0, propina = 0;
    if (mean == QLatin1String("cash")) {
        c->setRecibido(QStringLiteral("20000"));
        c->setPropinaPorcentaje(10);
        // The tip rewrites a typed cash amount to the new exact total.
        QCOMPARE(c->recibido(), QStringLiteral("14289"));
        c->setRecibido(QStringLiteral("20.000"));
        pagado = 20000;
        vuelto = 20000 - 14289;
        propina = 1299;
    } else if (mean == QLatin1String("invoice")) {
        f.pos().setTipoDte(TipoDte::Factura);
        c->seleccionarMedio(MedioPago::Transferencia, std::nullopt);
        c->setRut(QStringLiteral("76.123.456-0"));
        c->setRazonSocial(QStringLiteral(" Empresa SpA "));
        c->setGiro(QStringLiteral("Servicios"));
        c->setDireccion(QStringLiteral("Av. Providencia 1234"));
        c->setComuna(QStringLiteral("Providencia"));
    } else if (mean == QLatin1String("credit")) {
        c->seleccionarMedio(MedioPago::Credito, std::nullopt);
        c->seleccionarCuenta(0);
        QCOMPARE(c->beneficiariosActivos().size(), 1);
        c->seleccionarBeneficiario(71);
    } else if (mean == QLatin1String("cheque")) {
        c->seleccionarMedio(MedioPago::Cheque, std::nullopt);
        c->setChequeNumero(QStringLiteral(" 9482014 "));
        c->setChequeBanco(QStringLiteral("BCI"));
        c->setFechaCobroCheque(QDateTime(QDate(2027, 3, 5), QTime(11, 0)));
        QCOMPARE(c->fechaChequeTexto(), QStringLiteral("05/03/2027"));
    } else if (mean == QLatin1String("courtesy")) {
        f.pos().setTipoDte(TipoDte::Factura);
        c->setPropinaPorcentaje(20);
        c->seleccionarMedio(MedioPago::Cortesia, std::nullopt);
        pagado = 0;
    } else if (mean == QLatin1String("card")) {
        c->seleccionarMedio(MedioPago::Tarjeta, std::nullopt);
    }

    const CheckoutController::Outcome o = orvia::test::waitFor(c->completarVenta());
    QCOMPARE(o.kind, Kind::Completed);
    QVERIFY(f.view.calls.isEmpty());
    QCOMPARE(f.office.countTo(kStoreVenta), 1);
    const Json body = f.lastSale();
    const Json want = Json::parse(expected.toStdString());
    for (auto it = want.begin(); it != want.end(); ++it)
        QVERIFY2(body.contains(it.key()) && body[it.key()] == it.value(),
                 qPrintable(QString::fromStdString(it.key() + ": " + body.value(it.key(), Json()).dump())));
    QCOMPARE(body["total"].get<double>(), 12990.0); // the cart's value, also for a courtesy
    QCOMPARE(body["detalle"].size(), 2u);

    const TicketSuccessArgs& s = *o.venta;
    QCOMPARE(s.montoPagado, pagado);
    QCOMPARE(s.vuelto, vuelto);
    QCOMPARE(s.propina, propina);
    QCOMPARE(s.valorConsumo, 12990.0);
    if (mean == QLatin1String("courtesy")) {
        QCOMPARE(s.subtotal, 0.0);
        QCOMPARE(s.neto, 0.0);
        QVERIFY(!s.receptor);
        QCOMPARE(c->motivoCortesia(), QStringLiteral("Atención de la Casa"));
    } else {
        QCOMPARE(s.subtotal, 12990.0);
        QCOMPARE(s.neto, 10916.0);
        QCOMPARE(s.iva, 2074.0);
    }
    if (mean == QLatin1String("invoice"))
        QCOMPARE(c->rut(), QStringLiteral("76123456-0"));
    QVERIFY(!s.gateway);
    QVERIFY(f.pos().cart().isEmpty());
}

// Which terminal a card sale opens, from the list asked again at confirmation.
void TestCompletarVenta::cardGatewayResolution_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("gateway"); // empty: no terminal
    QTest::addColumn<int>("kind");
    QTest::newRow("only the cash machine: no terminal")
        << R"([{"gateway":"prosegur_cash","es_default":true,"middleware_ip":"127.0.0.1","usuario":"u","password":"p"}])"
        << ""
        << "" << 0;
    QTest::newRow("entry without gateway: serial terminal with its port")
        << R"([{"puerto_com":"/dev/pts/9","baud_rate":"9600"}])"
        << ""
        << "bancoestado_pos" << int(TerminalRequest::Kind::Serial);
    QTest::newRow("chosen cloud terminal")
        << R"([{"gateway":"bci_pagos"},{"gateway":"getnet_c2c","terminal_id":"G-1"}])"
        << "getnet_c2c"
        << "getnet_c2c" << int(TerminalRequest::Kind::Nube);
    QTest::newRow("chosen gateway gone: the default charges")
        << R"([{"gateway":"bci_pagos"},{"gateway":"mercadopago","es_default":true}])"
        << "transbank_c2c"
        << "mercadopago" << int(TerminalRequest::Kind::Nube);
}

void TestCompletarVenta::cardGatewayResolution() {
    QFETCH(QString, list);
    QFETCH(QString, chosen);
    QFETCH(QString, gateway);
    QFETCH(int, kind);
    CheckoutFixture f;
    QVERIFY(f.open());
    f.add(QStringLiteral("Jugo natural"), 2);
    auto c = f.controller();
    f.view.answer = aprobado();
    // The list the dialog opened with had the chosen card; the fresh one decides.
    f.pasarelas(Json::parse(list.toStdString()));
    c->seleccionarMedio(MedioPago::Tarjeta, chosen.isEmpty() ? std::nullopt : std::optional(chosen));

    const CheckoutController::Outcome o = orvia::test::waitFor(c->completarVenta());
    QCOMPARE(o.kind, Kind::Completed);
    QCOMPARE(f.lastSale()["medio"].get<int>(), 2);
    if (gateway.isEmpty()) {
        QVERIFY(f.view.calls.isEmpty());
        QVERIFY(!o.venta->gateway);
        QVERIFY(!o.venta->codigoAutorizacion);
        return;
    }
    QCOMPARE(f.view.calls.size(), 1);
    const TerminalRequest& r = f.view.calls.first();
    QCOMPARE(r.gateway, gateway);
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.monto, 3980.0);
    QCOMPARE(r.sucursalId, 10);
    if (r.kind == TerminalRequest::Kind::Serial) {
        QCOMPARE(r.puerto, QStringLiteral("/dev/pts/9"));
        QCOMPARE(r.baudRate, 9600);
    }
    QCOMPARE(o.venta->gateway, std::optional(gateway));
    QCOMPARE(o.venta->codigoAutorizacion, std::optional(QStringLiteral("A77812")));
    QCOMPARE(o.venta->tarjetaTipo, std::optional(QStringLiteral("DEBITO")));
}

void TestCompletarVenta::cashMachine() {
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "prosegur_cash"},
                              {"es_default", true},
                              {"middleware_ip", "127.0.0.1"},
                              {"puerto", "15700"},
                              {"usuario", "caja"},
                              {"password", "clave"}}}));
    QVERIFY(f.open());
    f.add(QStringLiteral("Sándwich mechada"));
    auto c = f.controller();
    PaymentStatusResult r = aprobado();
    r.payloadResponse = Json{{"totalDeposited", 20000}, {"totalDispensed", 10000}, {"totalNotDispensed", 0}};
    f.view.answer = r;
    orvia::test::waitFor(c->cargarPasarelas());
    QVERIFY(c->usaMaquina());
    c->setRecibido(QStringLiteral("500"));

    const CheckoutController::Outcome o = orvia::test::waitFor(c->completarVenta());
    QCOMPARE(o.kind, Kind::Completed);
    QCOMPARE(f.view.calls.size(), 1);
    QCOMPARE(f.view.calls.first().kind, TerminalRequest::Kind::Maquina);
    QCOMPARE(f.view.calls.first().entry.puerto(), 15700);
    QCOMPARE(o.venta->montoPagado, 20000.0);
    QCOMPARE(o.venta->vuelto, 10000.0);
    QCOMPARE(o.venta->gateway, std::optional(gateway::kProsegurCash));
    QCOMPARE(f.lastSale()["medio"].get<int>(), 1);

    // The machine gone from the fresh list: a plain cash sale with the form's amounts.
    f.add(QStringLiteral("Jugo natural"));
    auto c2 = f.controller();
    orvia::test::waitFor(c2->cargarPasarelas());
    QVERIFY(c2->usaMaquina());
    f.pasarelas(Json::array());
    c2->setRecibido(QStringLiteral("5000"));
    const CheckoutController::Outcome o2 = orvia::test::waitFor(c2->completarVenta());
    QCOMPARE(o2.kind, Kind::Completed);
    QCOMPARE(f.view.calls.size(), 1);
    QCOMPARE(o2.venta->montoPagado, 5000.0);
    QCOMPARE(o2.venta->vuelto, 3010.0);
    QVERIFY(!o2.venta->gateway);
}

// A weighed line leaves a fraction of a peso: every terminal kind is asked for the total in whole
// pesos, halves up, as the receipt prints it; the sale posted keeps the line sums as they are.
void TestCompletarVenta::terminalChargesTheReceiptsWholePesos_data() {
    QTest::addColumn<QByteArray>("pasarelas");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("producto");
    QTest::addColumn<double>("cantidad");
    QTest::addColumn<int>("porcentaje");
    QTest::addColumn<double>("total");   // the line sums, posted as they are
    QTest::addColumn<double>("propina"); // posted as it is
    QTest::addColumn<double>("monto");   // asked of the terminal, and paid on the receipt
    const QByteArray nube = R"([{"gateway":"transbank_c2c","terminal_id":"T-1","es_default":true}])";
    const QByteArray serial = R"([{"puerto_com":"/dev/pts/9","baud_rate":"9600"}])";
    const QByteArray maquina =
        R"([{"gateway":"prosegur_cash","es_default":true,"middleware_ip":"127.0.0.1","usuario":"u","password":"p"}])";
    const int kNube = int(TerminalRequest::Kind::Nube), kSerial = int(TerminalRequest::Kind::Serial),
              kMaquina = int(TerminalRequest::Kind::Maquina);
    QTest::newRow("cloud: 547,5 with the tip, half up")
        << nube << kNube << "Jugo natural" << 0.25 << 10 << 497.5 << 50.0 << 548.0;
    QTest::newRow("cloud: 746,25, a quarter down")
        << nube << kNube << "Jugo natural" << 0.375 << 0 << 746.25 << 0.0 << 746.0;
    QTest::newRow("cloud: 1.868,75, three quarters up")
        << nube << kNube << "Café americano" << 0.625 << 0 << 1868.75 << 0.0 << 1869.0;
    QTest::newRow("cloud: whole pesos stay")
        << nube << kNube << "Sándwich mechada" << 1.0 << 10 << 10000.0 << 1000.0 << 11000.0;
    QTest::newRow("serial: half up") << serial << kSerial << "Jugo natural" << 0.25 << 10 << 497.5 << 50.0
                                     << 548.0;
    QTest::newRow("serial: a quarter down")
        << serial << kSerial << "Jugo natural" << 0.375 << 0 << 746.25 << 0.0 << 746.0;
    QTest::newRow("cash machine: half up")
        << maquina << kMaquina << "Jugo natural" << 0.25 << 10 << 497.5 << 50.0 << 548.0;
    QTest::newRow("cash machine: a quarter down")
        << maquina << kMaquina << "Jugo natural" << 0.375 << 0 << 746.25 << 0.0 << 746.0;
}

void TestCompletarVenta::terminalChargesTheReceiptsWholePesos() {
    QFETCH(QByteArray, pasarelas);
    QFETCH(int, kind);
    QFETCH(QString, producto);
    QFETCH(double, cantidad);
    QFETCH(int, porcentaje);
    QFETCH(double, total);
    QFETCH(double, propina);
    QFETCH(double, monto);
    CheckoutFixture f;
    f.pasarelas(Json::parse(pasarelas.toStdString()));
    QVERIFY(f.open());
    f.add(producto, cantidad);
    auto c = f.controller();
    f.view.answer = aprobado();
    if (kind == int(TerminalRequest::Kind::Maquina)) {
        orvia::test::waitFor(c->cargarPasarelas());
        QVERIFY(c->usaMaquina());
    } else {
        c->seleccionarMedio(MedioPago::Tarjeta, std::nullopt);
    }
    c->setPropinaPorcentaje(porcentaje);

    const CheckoutController::Outcome o = orvia::test::waitFor(c->completarVenta());
    QCOMPARE(o.kind, Kind::Completed);
    QCOMPARE(f.view.calls.size(), 1);
    QCOMPARE(int(f.view.calls.first().kind), kind);
    QCOMPARE(f.view.calls.first().monto, monto);
    QCOMPARE(o.venta->montoPagado, monto);
    const Json body = f.lastSale();
    QCOMPARE(body["total"].get<double>(), total);
    QCOMPARE(body["propina"].get<double>(), propina);
}

// The card was charged and the server could not store the sale: the approval is kept, and the next
// confirmation posts it without charging the card again.
void TestCompletarVenta::approvedPaymentSurvivesFailedPost() {
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    QVERIFY(f.open());
    f.add(QStringLiteral("Sándwich mechada"));
    auto c = f.controller();
    f.view.answer = aprobado();
    orvia::test::waitFor(c->cargarPasarelas());
    c->seleccionarMedio(MedioPago::Tarjeta, gateway::kTransbankC2c);
    c->setPropinaPorcentaje(10);
    f.office.enqueue("POST", kStoreVenta,
                     Reply::json(Json{{"success", false}, {"error", "Caja bloqueada"}}, 422));

    const CheckoutController::Outcome first = orvia::test::waitFor(c->completarVenta());
    QCOMPARE(first.kind, Kind::Failed);
    QCOMPARE(first.color, CheckoutController::kRojo);
    QVERIFY(c->pagoAprobado());
    QVERIFY(c->avisoPagoAprobado().contains(QStringLiteral("A77812")));
    QVERIFY(c->textoConfirmarCierre().contains(QStringLiteral("$ 11.000")));
    QCOMPARE(f.pos().cart().size(), 1);

    // Changing the tip now cannot change what is posted: the charge stands as approved.
    c->setPropinaPorcentaje(0);
    const CheckoutController::Outcome second = orvia::test::waitFor(c->completarVenta());
    QCOMPARE(second.kind, Kind::Completed);
    QCOMPARE(f.view.calls.size(), 1);
    QCOMPARE(f.office.countTo(kStoreVenta), 2);
    QCOMPARE(f.lastSale()["propina"].get<double>(), 1000.0);
    QCOMPARE(f.lastSale()["medio"].get<int>(), 2);
    QCOMPARE(second.venta->codigoAutorizacion, std::optional(QStringLiteral("A77812")));
    QVERIFY(!c->pagoAprobado());
}

// The cancel names the charge as the terminal started it (its own trace id, the terminal the
// server chose), never an id or terminal found in the provider's data.
void TestCompletarVenta::closingCancelsApprovedCloudPayment() {
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "getnet_c2c"}, {"terminal_id", "G-7"}}}));
    const QString cancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-9001");
    f.office.onJson("POST", cancelar, Json{{"success", true}});
    f.office.onJson("POST", kStoreVenta, Json{{"success", false}, {"error", "Caja bloqueada"}});
    QVERIFY(f.open());
    f.add(QStringLiteral("Jugo natural"));
    auto c = f.controller();
    PaymentStatusResult r = aprobado("ZX9");
    r.payloadResponse = Json{{"trace_id", "PROV-1"}, {"traceId", "PROV-2"}, {"terminal_id", "PROV-T"}};
    r.cobroTraceId = QStringLiteral("TR-9001");
    r.cobroTerminalId = QStringLiteral("G-55");
    f.view.answer = r;
    c->seleccionarMedio(MedioPago::Tarjeta, std::nullopt);
    QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind, Kind::Failed);
    QVERIFY(c->textoConfirmarCierre().contains(QStringLiteral("ZX9")));

    QVERIFY(orvia::test::waitFor(c->anularPagoAprobado()));
    QCOMPARE(f.office.countTo(cancelar), 1);
    const Json sent = f.office.requestsTo(cancelar).first().json();
    QCOMPARE(sent["gateway"].get<std::string>(), std::string("getnet_c2c"));
    QCOMPARE(sent["terminal_id"].get<std::string>(), std::string("G-55"));
    for (const auto& req : f.office.requests())
        QVERIFY2(!req.path.contains(QStringLiteral("PROV")), qPrintable(req.path));
    QVERIFY(!c->pagoAprobado());
}

// A sale the cash machine finished cannot be cancelled on it, and "nothing running" is no refund:
// closing never reports one; the cashier is told the cash to hand back, and the log records it.
void TestCompletarVenta::closingAKeptMachinePaymentNamesTheCashToHandBack() {
    TestPki pki;
    QVERIFY2(pki.isValid(), qPrintable(pki.error()));
    FakeCashMachine machine(pki);
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "prosegur_cash"},
                              {"es_default", true},
                              {"middleware_ip", "127.0.0.1"},
                              {"puerto", machine.port()},
                              {"usuario", "caja1"},
                              {"password", "s3cr3t"}}}));
    f.office.onJson("POST", kStoreVenta, Json{{"success", false}, {"error", "Caja bloqueada"}});
    QVERIFY(f.open());
    f.add(QStringLiteral("Jugo natural"));
    auto c = f.controller();
    PaymentStatusResult r = aprobado("251216010203");
    r.payloadResponse = Json{{"operationId", "251216010203"},
                             {"totalDeposited", 5000},
                             {"totalDispensed", 2000},
                             {"totalNotDispensed", 0}};
    f.view.answer = r;
    orvia::test::waitFor(c->cargarPasarelas());
    QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind, Kind::Failed);
    QVERIFY(c->pagoAprobado());
    QCOMPARE(c->pagoAprobado()->montoPagado, 5000.0);
    QCOMPARE(efectivoADevolver(*c->pagoAprobado()), 3000.0);
    QVERIFY(c->textoConfirmarCierre().contains(QStringLiteral("entregue al cliente $ 3.000 en efectivo")));
    QVERIFY(!c->textoConfirmarCierre().contains(QStringLiteral("se anulará")));
    const QString aviso = avisoAnulacionNoConfirmada(*c->pagoAprobado());
    QCOMPARE(aviso, QStringLiteral("La máquina de efectivo no anula una venta terminada. Entregue al "
                                   "cliente $ 3.000 en efectivo."));

    LogCapture log;
    QVERIFY(!orvia::test::waitFor(c->anularPagoAprobado()));
    QTest::qWait(50);
    QCOMPARE(machine.requests().size(), 0);
    QVERIFY(log.contains(QStringLiteral("el cajero devuelve al cliente $ 3.000 en efectivo")));
    QVERIFY(!log.contains(QStringLiteral("Pago anulado")));
    // Not cancelled: the sale still holds it until the cashier closes and hands the cash back.
    QVERIFY(c->pagoAprobado());
    const CobroTerminal::Salida salida = orvia::test::waitFor(c->salir());
    QVERIFY(salida.sale);
    QCOMPARE(salida.aviso, std::optional(aviso));
    QVERIFY(!c->pagoAprobado());
    QVERIFY(!f.pos().carritoCongelado());
    // The record tells the cashier what to hand back.
    const QList<PagoPendienteModel> pendientes = f.shell().payments().pendientes().lista();
    QCOMPARE(pendientes.size(), 1);
    QVERIFY2(pendientes.first().queHacer().contains(QStringLiteral("$ 3.000")),
             qPrintable(pendientes.first().queHacer()));
}

// The dialog went away without the cashier (the session ended) while a payment was kept: the
// controller outlives it, lets a running post answer, and cancels the payment unless the sale was
// stored; then it goes.
void TestCompletarVenta::abandonedPaymentCancelledUnlessStored_data() {
    QTest::addColumn<bool>("maquina");
    QTest::addColumn<bool>("duringPost"); // else after a failed post, with the form showing it
    QTest::addColumn<int>("postStatus");  // of the post still running
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("cloud, after a failed post") << false << false << 0 << true;
    QTest::newRow("machine, after a failed post") << true << false << 0 << true;
    QTest::newRow("cloud, post then stored") << false << true << 200 << false;
    QTest::newRow("cloud, post then logged out") << false << true << 401 << true;
    QTest::newRow("machine, post then refused") << true << true << 422 << true;
    QTest::newRow("machine, post then stored") << true << true << 200 << false;
}

void TestCompletarVenta::abandonedPaymentCancelledUnlessStored() {
    QFETCH(bool, maquina);
    QFETCH(bool, duringPost);
    QFETCH(int, postStatus);
    QFETCH(bool, cancelled);
    const QString cancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-77");
    CheckoutFixture f;
    if (maquina)
        f.pasarelas(Json::array({{{"gateway", "prosegur_cash"},
                                  {"es_default", true},
                                  {"middleware_ip", "127.0.0.1"},
                                  {"usuario", "caja"},
                                  {"password", "clave"}}}));
    else
        f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    f.office.onJson("POST", cancelar, Json{{"success", true}});
    QVERIFY(f.open());
    f.add(QStringLiteral("Jugo natural"));

    QPointer<CheckoutController> c = f.controller().release();
    PaymentStatusResult r = aprobado("Q55");
    r.payloadResponse = maquina ? Json{{"operationId", "OP-1"}, {"totalDeposited", 2000}} : Json::object();
    if (!maquina)
        r.cobroTraceId = QStringLiteral("TR-77");
    f.view.answer = r;
    orvia::test::waitFor(c->cargarPasarelas());
    if (!maquina)
        c->seleccionarMedio(MedioPago::Tarjeta, gateway::kTransbankC2c);
    LogCapture log;

    if (duringPost) {
        std::function<void()> release;
        const Json body = postStatus == 200 ? Json{{"success", true}, {"venta_id", 611}}
                                            : Json{{"success", false}, {"error", "No"}};
        Reply held = Reply::json(body, postStatus);
        held.hold = [&release](std::function<void()> send) { release = std::move(send); };
        f.office.enqueue("POST", kStoreVenta, held);
        auto run = c->completarVenta();
        QTRY_VERIFY(release);
        QVERIFY(c->pagoAprobado());
        f.view.shown = false;
        c->abandonar();
        QVERIFY(c->abandonado());
        release();
        QCOMPARE(orvia::test::waitFor(std::move(run)).kind, Kind::Ignored);
    } else {
        f.office.enqueue("POST", kStoreVenta, Reply::json(Json{{"success", false}, {"error", "Caja"}}, 422));
        QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind, Kind::Failed);
        f.view.shown = false;
        c->abandonar();
    }
    QTRY_VERIFY(c.isNull());
    QCOMPARE(f.view.calls.size(), 1);
    QCOMPARE(f.office.countTo(kStoreVenta), 1);
    QCOMPARE(f.office.countTo(cancelar), cancelled && !maquina ? 1 : 0);
    QVERIFY(log.contains(QStringLiteral("Checkout cerrado sin registrar la venta")));
    // The machine finished its sale: the log names the cash to hand back, never a cancel.
    QCOMPARE(log.contains(QStringLiteral("Pago anulado en el terminal.")), cancelled && !maquina);
    QCOMPARE(log.contains(QStringLiteral("el cajero devuelve al cliente $ 2.000 en efectivo")),
             cancelled && maquina);
}

namespace {
const QString kCancelarTr77 = QStringLiteral("/api/v1/pagos/cancelar/TR-77");

// A cloud card charge approved as TR-77 on transbank_c2c.
void chargeOnCloudCard(CheckoutFixture& f, CheckoutController& c) {
    PaymentStatusResult r = aprobado("Q55");
    r.cobroTraceId = QStringLiteral("TR-77");
    f.view.answer = r;
    orvia::test::waitFor(c.cargarPasarelas());
    c.seleccionarMedio(MedioPago::Tarjeta, gateway::kTransbankC2c);
}

// The next `n` answers of the sale endpoint are lost.
void loseAnswers(CheckoutFixture&, SaleLedger& ledger, int n) {
    ledger.loseNext = n;
}

// The counter with a cloud terminal (its cancel of TR-77 taken), the sale endpoint kept by `ledger`
// and a juice in the cart.
bool openWithCloudTerminal(CheckoutFixture& f, SaleLedger& ledger) {
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    f.office.onJson("POST", kCancelarTr77, Json{{"success", true}});
    ledger.attach(f.office, kStoreVenta);
    if (!f.open())
        return false;
    f.add(QStringLiteral("Jugo natural"));
    return true;
}

// A checkout on the counter of `openWithCloudTerminal`, paid by the cloud card when `card` (in cash
// otherwise), whose next `lost` sale answers are lost; none when the counter did not open.
std::unique_ptr<CheckoutController> checkoutLosingAnswers(CheckoutFixture& f, SaleLedger& ledger, bool card,
                                                          int lost) {
    if (!openWithCloudTerminal(f, ledger))
        return nullptr;
    auto c = f.controller();
    if (card)
        chargeOnCloudCard(f, *c);
    loseAnswers(f, ledger, lost);
    return c;
}

QList<QByteArray> saleKeys(const CheckoutFixture& f) {
    QList<QByteArray> keys;
    for (const auto& req : f.office.requestsTo(kStoreVenta))
        keys.append(req.header("Idempotency-Key"));
    return keys;
}
} // namespace

// A post whose answer was lost is posted again at once with its key: the server's first answer
// completes the sale, recorded once, and the card payment is the sale's.
void TestCompletarVenta::unknownOutcomeSettledByPostingAgain_data() {
    QTest::addColumn<bool>("card");
    QTest::newRow("cash") << false;
    QTest::newRow("cloud card") << true;
}

void TestCompletarVenta::unknownOutcomeSettledByPostingAgain() {
    QFETCH(bool, card);
    CheckoutFixture f;
    SaleLedger ledger;
    auto c = checkoutLosingAnswers(f, ledger, card, 1);
    QVERIFY(c);

    const CheckoutController::Outcome o = orvia::test::waitFor(c->completarVenta());
    QCOMPARE(o.kind, Kind::Completed);
    QCOMPARE(o.venta->venta.ventaId, std::optional<qint64>(501));
    const QList<QByteArray> keys = saleKeys(f);
    QCOMPARE(keys.size(), 2);
    QVERIFY(!keys.first().isEmpty());
    QCOMPARE(keys.last(), keys.first());
    QCOMPARE(ledger.recorded.size(), 1);
    QCOMPARE(f.office.countTo(kCancelarTr77), 0);
    QVERIFY(!c->pagoAprobado());
    QVERIFY(f.pos().cart().isEmpty());
    QVERIFY(f.shell().payments().pendientes().lista().isEmpty());
}

// No answer to the post nor to its repeat: the cashier is told the sale is being checked, never that
// it was not recorded. Closing, or the session ending, cancels nothing: the payment is written down
// as doubtful with the post, and the next login posts it again with its key and keeps the payment.
void TestCompletarVenta::leavingWithUnknownOutcomeCancelsNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the cashier closes") << "close";
    QTest::newRow("the session ends") << "logout";
    QTest::newRow("the session ends during the post") << "logout-posting";
}

void TestCompletarVenta::leavingWithUnknownOutcomeCancelsNothing() {
    QFETCH(QString, how);
    CheckoutFixture f;
    SaleLedger ledger;
    QPointer<CheckoutController> c = checkoutLosingAnswers(f, ledger, true, 2).release();
    QVERIFY(c);

    if (how == QLatin1String("logout-posting")) {
        ledger.holdLost = true;
        auto run = c->completarVenta();
        QVERIFY(f.office.waitForRequests(kStoreVenta, 1, AppFixture::kSlowPeerMs));
        f.view.shown = false;
        c->abandonar();
        ledger.dropLost();
        QCOMPARE(orvia::test::waitFor(std::move(run)).kind, Kind::Ignored);
        QTRY_VERIFY_WITH_TIMEOUT(c.isNull(), AppFixture::kSlowPeerMs);
    } else {
        const CheckoutController::Outcome o = orvia::test::waitFor(c->completarVenta());
        QCOMPARE(o.kind, Kind::Failed);
        QCOMPARE(o.message, CheckoutController::kVentaSinConfirmar);
        QVERIFY(c->ventaSinConfirmar());
        QVERIFY(c->pagoAprobado());
        const QString pregunta = c->textoConfirmarCierre();
        QVERIFY2(pregunta.contains(QStringLiteral("no se pudo confirmar si la venta quedó registrada")),
                 qPrintable(pregunta));
        QVERIFY2(!pregunta.contains(QStringLiteral("no quedó registrada")) &&
                     !pregunta.contains(QStringLiteral("se anulará")),
                 qPrintable(pregunta));
        if (how == QLatin1String("close")) {
            const CobroTerminal::Salida salida = orvia::test::waitFor(c->salir());
            QVERIFY(salida.sale);
            QCOMPARE(salida.aviso, std::optional(CobroTerminal::kVerifiqueEnHistorial));
            // The sale keeps its approval, and its cart stays as it was posted.
            QVERIFY(c->pagoAprobado());
            QVERIFY(f.pos().carritoCongelado());
            // The dialog goes as it closes: the cart keeps the sale and its record, so the banner can
            // neither post it nor let its charge be cancelled behind the cart's back.
            c->abandonar();
            QVERIFY(!c->abandonado());
            delete c.data();
            PagosPendientes& store = f.shell().payments().pendientes();
            QCOMPARE(store.lista().size(), 1);
            QVERIFY(store.enTramite(store.lista().first().id));
            QVERIFY(!store.ventaNoRegistrada(store.lista().first().id));
            QVERIFY(!store.reenviar(store.lista().first().id));
        } else {
            f.view.shown = false;
            c->abandonar();
            QTRY_VERIFY_WITH_TIMEOUT(c.isNull(), AppFixture::kSlowPeerMs);
        }
    }
    QCOMPARE(f.office.countTo(kCancelarTr77), 0);
    const auto posts = f.office.requestsTo(kStoreVenta);
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts.last().header("Idempotency-Key"), posts.first().header("Idempotency-Key"));

    PagosPendientes& pendientes = f.shell().payments().pendientes();
    QCOMPARE(pendientes.lista().size(), 1);
    const PagoPendienteModel p = pendientes.lista().first();
    QCOMPARE(p.estado, PagoPendienteModel::Estado::Dudoso);
    QVERIFY(p.queHacer().contains(QStringLiteral("verifique la venta en el historial antes de anular")));
    QVERIFY(p.venta);
    QVERIFY(p.venta->url.endsWith(kStoreVenta));
    QCOMPARE(p.venta->clave, posts.first().header("Idempotency-Key"));
    QVERIFY(p.venta->body == posts.first().json());
    QCOMPARE(p.traceId, std::optional(QStringLiteral("TR-77")));

    // The next login (after the session's end): the sale is posted again with its key, the server
    // answers it as recorded, and the payment stays with it.
    f.pos().resetForSession();
    orvia::test::waitFor(pendientes.reanudar());
    QCOMPARE(f.office.countTo(kStoreVenta), 3);
    QCOMPARE(f.office.requestsTo(kStoreVenta).last().header("Idempotency-Key"), p.venta->clave);
    QCOMPARE(pendientes.lista().first().estado, PagoPendienteModel::Estado::Registrado);
    QCOMPARE(ledger.recorded.size(), 1);
    QCOMPARE(f.office.countTo(kCancelarTr77), 0);
}

// Once abandoned the controller has no dialog, whatever a stale one would answer: it asks it nothing
// more, and the post running then ends as for a closed form, the sale stored and no cancel sent.
void TestCompletarVenta::abandonedControllerAsksTheDialogNothing() {
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    f.office.onJson("POST", kCancelarTr77, Json{{"success", true}});
    QVERIFY(f.open());
    f.add(QStringLiteral("Jugo natural"));
    QPointer<CheckoutController> c = f.controller().release();
    chargeOnCloudCard(f, *c);
    std::function<void()> release;
    Reply held = Reply::json(Json{{"success", true}, {"venta_id", 611}});
    held.hold = [&release](std::function<void()> send) { release = std::move(send); };
    f.office.enqueue("POST", kStoreVenta, held);

    auto run = c->completarVenta();
    QTRY_VERIFY(release);
    QVERIFY(c->pagoAprobado());
    c->abandonar();
    const int asked = f.view.asked;
    release();
    QCOMPARE(orvia::test::waitFor(std::move(run)).kind, Kind::Ignored);
    QTRY_VERIFY(c.isNull());
    QCOMPARE(f.view.asked, asked);
    QCOMPARE(f.office.countTo(kStoreVenta), 1);
    QCOMPARE(f.office.countTo(kCancelarTr77), 0);
}

// A cash sale with no answer: the cashier then picks the card and a tip and confirms again. What goes
// out is the sale as it was posted, with its key, and no terminal is charged for it.
void TestCompletarVenta::retryAfterUnknownOutcomeIsTheSameSale() {
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    SaleLedger ledger;
    ledger.attach(f.office, kStoreVenta);
    QVERIFY(f.open());
    f.add(QStringLiteral("Jugo natural"));
    auto c = f.controller();
    f.view.answer = aprobado();
    orvia::test::waitFor(c->cargarPasarelas());
    loseAnswers(f, ledger, 2);
    QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind, Kind::Failed);

    // The form stays as it was sent, so the ticket shows what the server got.
    c->seleccionarMedio(MedioPago::Tarjeta, gateway::kTransbankC2c);
    c->setPropinaPorcentaje(10);
    QCOMPARE(c->medioPago(), MedioPago::Efectivo);
    const CheckoutController::Outcome o = orvia::test::waitFor(c->completarVenta());
    QCOMPARE(o.kind, Kind::Completed);
    QCOMPARE(o.venta->medio, MedioPago::Efectivo);
    QCOMPARE(o.venta->propina, 0.0);
    QVERIFY(f.view.calls.isEmpty());
    const auto posts = f.office.requestsTo(kStoreVenta);
    QCOMPARE(posts.size(), 3);
    QCOMPARE(posts.last().header("Idempotency-Key"), posts.first().header("Idempotency-Key"));
    QVERIFY(posts.last().json() == posts.first().json());
    COMPARE_JSON(posts.last().json()["medio"], 1);
    QCOMPARE(ledger.recorded.size(), 1);
    QVERIFY(f.pos().cart().isEmpty());
}

// The key belongs to the sale being made: its retries carry it, and anything else gets a new one.
void TestCompletarVenta::oneKeyPerSale_data() {
    QTest::addColumn<QString>("first");   // how the first post ends: recorded, refused, lost
    QTest::addColumn<QString>("between"); // what the cashier does before confirming again
    QTest::addColumn<bool>("sameKey");    // of the last post and the first
    QTest::newRow("retry after lost answers") << "lost"
                                              << "" << true;
    // A refusal ends the sale: a server that keeps every answer by key would refuse it again.
    QTest::newRow("retry after a refusal") << "refused"
                                           << "" << false;
    QTest::newRow("equal sale after a recorded one") << "recorded"
                                                     << "same lines" << false;
    QTest::newRow("emptying waits for the lost answers") << "lost"
                                                         << "empty" << true;
    QTest::newRow("equal sale after emptying the cart") << "refused"
                                                        << "empty, same lines" << false;
    QTest::newRow("cart changed after a refusal") << "refused"
                                                  << "one more" << false;
    QTest::newRow("document type changed after a refusal") << "refused"
                                                           << "invoice" << false;
    QTest::newRow("equal sale after a session reset") << "lost"
                                                      << "reset, same lines" << false;
}

void TestCompletarVenta::oneKeyPerSale() {
    QFETCH(QString, first);
    QFETCH(QString, between);
    QFETCH(bool, sameKey);
    CheckoutFixture f;
    SaleLedger ledger;
    ledger.attach(f.office, kStoreVenta);
    QVERIFY(f.open());
    const ProductoModel jugo = f.producto(QStringLiteral("Jugo natural"));
    f.add(jugo.nombre);
    if (first == QLatin1String("lost"))
        loseAnswers(f, ledger, 2);
    ledger.refuse = first == QLatin1String("refused");
    auto c = f.controller();
    QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind,
             first == QLatin1String("recorded") ? Kind::Completed : Kind::Failed);
    ledger.refuse = false;

    if (between == QLatin1String("same lines")) {
        f.add(jugo.nombre);
    } else if (between == QLatin1String("empty")) {
        QVERIFY(f.pos().ventaSinConfirmar());
        QVERIFY(!f.pos().clearCart());
        QCOMPARE(f.pos().cart().size(), 1);
    } else if (between == QLatin1String("empty, same lines")) {
        QVERIFY(f.pos().clearCart());
        f.add(jugo.nombre);
    } else if (between == QLatin1String("one more")) {
        f.add(QStringLiteral("Café americano"));
    } else if (between == QLatin1String("invoice")) {
        f.pos().setTipoDte(TipoDte::Ticket);
    } else if (between == QLatin1String("reset, same lines")) {
        f.pos().resetForSession();
        f.pos().addToCart(jugo);
    }
    auto again = f.controller();
    QCOMPARE(orvia::test::waitFor(again->completarVenta()).kind, Kind::Completed);
    const QList<QByteArray> keys = saleKeys(f);
    QVERIFY(keys.size() >= 2);
    QVERIFY(!keys.first().isEmpty() && !keys.last().isEmpty());
    QCOMPARE(keys.last() == keys.first(), sameKey);
    // Every post of the first sale carries its key.
    if (first == QLatin1String("lost"))
        QCOMPARE(keys.at(1), keys.first());
}

void TestCompletarVenta::oneRunAtATime() {
    CheckoutFixture f;
    QVERIFY(f.open());
    f.add(QStringLiteral("Jugo natural"));
    f.office.on("POST", kStoreVenta, [] {
        Reply r = Reply::json(Json{{"success", true}, {"venta_id", 9}});
        r.delayMs = 300;
        return r;
    }());
    auto c = f.controller();
    auto first = c->completarVenta();
    QVERIFY(c->procesando());
    QVERIFY(!c->confirmarHabilitado());
    const CheckoutController::Outcome second = orvia::test::waitFor(c->completarVenta());
    QCOMPARE(second.kind, Kind::Ignored);
    QCOMPARE(orvia::test::waitFor(std::move(first)).kind, Kind::Completed);
    QCOMPARE(f.office.countTo(kStoreVenta), 1);
}

void TestCompletarVenta::serverRefusalKeepsCart() {
    CheckoutFixture f;
    QVERIFY(f.open());
    f.add(QStringLiteral("Jugo natural"));
    f.office.onJson("POST", kStoreVenta, Json{{"success", false}}, 422);
    auto c = f.controller();
    const CheckoutController::Outcome o = orvia::test::waitFor(c->completarVenta());
    QCOMPARE(o.kind, Kind::Failed);
    QVERIFY(!o.message.isEmpty());
    QCOMPARE(o.color, CheckoutController::kRojo);
    QVERIFY(!c->procesando());
    QCOMPARE(f.pos().cart().size(), 1);
}

namespace {
// The server records the first post and its answer is lost; every later post of that key is answered
// `status` (its first answer when 200). Recorded sales by key, as the ledger keeps them.
void recordThenAnswer(CheckoutFixture& f, SaleLedger& ledger, int status) {
    ledger.loseNext = 1;
    ledger.attach(f.office, kStoreVenta);
    if (status == 200)
        return;
    f.office.onHandler("POST", kStoreVenta, [&ledger, status, n = 0](const Request& req) mutable {
        if (n++ == 0)
            return ledger.answer(req);
        return Reply::json(Json{{"success", false}, {"message", "No disponible"}}, status);
    });
}
} // namespace

// The first post is recorded and its answer lost; the repost at once is refused, 401 or 5xx: none of
// those says the sale is not recorded. The checkout says the outcome is unknown, closing offers no
// cancel and sends none, and the next confirmation posts the same sale with its key.
void TestCompletarVenta::refusedRepostSettlesNothing_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("503") << 503;
    QTest::newRow("409") << 409;
    QTest::newRow("422") << 422;
}

void TestCompletarVenta::refusedRepostSettlesNothing() {
    QFETCH(int, status);
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    f.office.onJson("POST", kCancelarTr77, Json{{"success", true}});
    SaleLedger ledger;
    QVERIFY(f.open());
    recordThenAnswer(f, ledger, status);
    f.add(QStringLiteral("Jugo natural"));
    auto c = f.controller();
    chargeOnCloudCard(f, *c);

    const CheckoutController::Outcome o = orvia::test::waitFor(c->completarVenta());
    QCOMPARE(o.kind, Kind::Failed);
    QCOMPARE(o.message, CheckoutController::kVentaSinConfirmar);
    QVERIFY(c->ventaSinConfirmar());
    const QString pregunta = c->textoConfirmarCierre();
    QVERIFY2(!pregunta.contains(QStringLiteral("no quedó registrada")) &&
                 !pregunta.contains(QStringLiteral("se anulará")),
             qPrintable(pregunta));
    const CobroTerminal::Salida salida = orvia::test::waitFor(c->salir());
    QCOMPARE(salida.aviso, std::optional(CobroTerminal::kVerifiqueEnHistorial));
    QVERIFY(!orvia::test::waitFor(c->anularPagoAprobado()));
    QCOMPARE(f.office.countTo(kCancelarTr77), 0);
    QVERIFY(c->pagoAprobado());

    // The server answers again: the same sale, recorded once, with the one charge.
    ledger.attach(f.office, kStoreVenta);
    QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind, Kind::Completed);
    const QList<QByteArray> keys = saleKeys(f);
    QCOMPARE(keys.size(), 3);
    QCOMPARE(QSet<QByteArray>(keys.begin(), keys.end()).size(), 1);
    QCOMPARE(ledger.recorded.size(), 1);
    QCOMPARE(f.view.calls.size(), 1);
    QCOMPARE(f.office.countTo(kCancelarTr77), 0);
}

// While the sale's outcome is unknown its cart does not change, whatever the cashier presses, and
// says why; the next confirmation is the same sale.
void TestCompletarVenta::frozenCartChangesNothing_data() {
    QTest::addColumn<QString>("action");
    for (const char* a :
         {"catalogue load", "minus", "trash", "document chip", "clear", "scan", "add", "note"})
        QTest::newRow(a) << QString::fromLatin1(a);
}

void TestCompletarVenta::frozenCartChangesNothing() {
    QFETCH(QString, action);
    CheckoutFixture f;
    SaleLedger ledger;
    ledger.attach(f.office, kStoreVenta);
    QVERIFY(f.open());
    f.add(QStringLiteral("Jugo natural"), 2);
    auto c = f.controller();
    loseAnswers(f, ledger, 2);
    QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind, Kind::Failed);
    QVERIFY(f.pos().carritoCongelado());
    const TipoDte tipo = f.pos().tipoDte();
    QSignalSpy refused(&f.pos(), &PosViewModel::cambioRechazado);

    PosViewModel& pos = f.pos();
    const PosViewModel::LineId line = pos.lineIdAt(0);
    if (action == QLatin1String("catalogue load"))
        QVERIFY(orvia::test::waitFor(pos.loadCatalog(10)));
    else if (action == QLatin1String("minus"))
        pos.decreaseQuantity(line);
    else if (action == QLatin1String("trash"))
        pos.removeFromCart(line);
    else if (action == QLatin1String("document chip"))
        pos.setTipoDte(tipo == TipoDte::Factura ? TipoDte::Boleta : TipoDte::Factura);
    else if (action == QLatin1String("clear"))
        QVERIFY(!pos.clearCart());
    else if (action == QLatin1String("scan"))
        QVERIFY(!pos.onBarcodeScanned(QStringLiteral("7801")).ok);
    else if (action == QLatin1String("add"))
        QCOMPARE(pos.addToCart(f.producto(QStringLiteral("Café americano"))), PosViewModel::LineId(0));
    else
        pos.updateItemIndicaciones(line, QStringLiteral("sin hielo"));
    QCOMPARE(pos.cart().size(), 1);
    QCOMPARE(pos.cart().first().cantidad(), 2.0);
    QCOMPARE(pos.tipoDte(), tipo);
    QVERIFY(pos.ventaSinConfirmar());
    if (action != QLatin1String("catalogue load")) {
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toString(), PosViewModel::kNoVaciarSinConfirmar);
    }

    QCOMPARE(orvia::test::waitFor(f.controller()->completarVenta()).kind, Kind::Completed);
    const QList<QByteArray> keys = saleKeys(f);
    QCOMPARE(QSet<QByteArray>(keys.begin(), keys.end()).size(), 1);
    QCOMPARE(ledger.recorded.size(), 1);
    QVERIFY(pos.cart().isEmpty());
}

// A catalogue load while the terminal charges or the sale is posted (a sync, the catalogue a new
// login loads) emits the cart's change and lets go of nothing: the sale whose outcome turns out
// unknown freezes the cart, and the next confirmation is that sale under its key, with no second
// charge and no approval left to cancel.
void TestCompletarVenta::reloadWhileChargingOrPostingKeepsTheSale_data() {
    QTest::addColumn<bool>("card"); // the load comes while the terminal charges; else during the post
    QTest::newRow("cash, during the post") << false;
    QTest::newRow("cloud card, during the charge") << true;
}

void TestCompletarVenta::reloadWhileChargingOrPostingKeepsTheSale() {
    QFETCH(bool, card);
    CheckoutFixture f;
    SaleLedger ledger;
    std::unique_ptr<CheckoutController> c = checkoutLosingAnswers(f, ledger, card, 2);
    QVERIFY(c);
    PosViewModel& pos = f.pos();
    bool loaded = false;
    if (card)
        f.view.duringCharge = [&] { loaded = orvia::test::waitFor(pos.loadCatalog(10)); };
    else
        ledger.holdLost = true;
    auto run = c->completarVenta();
    if (!card) {
        QVERIFY(QTest::qWaitFor([&] { return f.office.countTo(kStoreVenta) == 1; }, AppFixture::kSlowPeerMs));
        loaded = orvia::test::waitFor(pos.loadCatalog(10));
        ledger.dropLost();
    }
    QCOMPARE(orvia::test::waitFor(std::move(run)).kind, Kind::Failed);
    QVERIFY(loaded);
    QVERIFY(pos.carritoCongelado());
    QVERIFY(pos.ventaSinConfirmar());
    c.reset();

    QCOMPARE(orvia::test::waitFor(f.controller()->completarVenta()).kind, Kind::Completed);
    const QList<QByteArray> keys = saleKeys(f);
    QCOMPARE(QSet<QByteArray>(keys.begin(), keys.end()).size(), 1);
    QCOMPARE(ledger.recorded.size(), 1);
    QCOMPARE(f.view.calls.size(), card ? 1 : 0);
    for (const PagoPendienteModel& p : f.shell().payments().pendientes().lista())
        QVERIFY2(p.estado == PagoPendienteModel::Estado::Registrado, qPrintable(p.queHacer()));
    QCOMPARE(f.office.countTo(kCancelarTr77), 0);
}

// "Cancelar" closes the checkout with the outcome unknown; the next checkout goes on with that sale:
// it shows the payment that was posted, posts it again with its key and charges no terminal again.
void TestCompletarVenta::reopenedCheckoutGoesOnWithTheSale_data() {
    unknownOutcomeSettledByPostingAgain_data();
}

void TestCompletarVenta::reopenedCheckoutGoesOnWithTheSale() {
    QFETCH(bool, card);
    CheckoutFixture f;
    SaleLedger ledger;
    {
        auto c = checkoutLosingAnswers(f, ledger, card, 2);
        QVERIFY(c);
        QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind, Kind::Failed);
    }
    // A new checkout, with the cashier's eye on another mean.
    f.view.answer = aprobado("OTRO");
    auto again = f.controller();
    QCOMPARE(again->medioPago(), card ? MedioPago::Tarjeta : MedioPago::Efectivo);
    QVERIFY(again->ventaSinConfirmar());
    orvia::test::waitFor(again->cargarPasarelas());
    again->seleccionarMedio(card ? MedioPago::Efectivo : MedioPago::Tarjeta, std::nullopt);
    const CheckoutController::Outcome o = orvia::test::waitFor(again->completarVenta());
    QCOMPARE(o.kind, Kind::Completed);
    QCOMPARE(o.venta->medio, card ? MedioPago::Tarjeta : MedioPago::Efectivo);
    QCOMPARE(f.view.calls.size(), card ? 1 : 0);
    const auto posts = f.office.requestsTo(kStoreVenta);
    QCOMPARE(posts.size(), 3);
    for (const auto& p : posts) {
        QCOMPARE(p.header("Idempotency-Key"), posts.first().header("Idempotency-Key"));
        QVERIFY(p.json() == posts.first().json());
    }
    QCOMPARE(ledger.recorded.size(), 1);
    QCOMPARE(f.office.countTo(kCancelarTr77), 0);
    QVERIFY(f.shell().payments().pendientes().lista().isEmpty());
}

// A cancel the peer refuses leaves the approval with the sale: the cart stays frozen, leaving keeps
// it written down, and the next confirmation posts it without charging again.
void TestCompletarVenta::refusedCancelKeepsTheApproval() {
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    f.office.onJson("POST", kCancelarTr77,
                    Json{{"success", false}, {"message", "El cobro ya fue liquidado"}});
    f.office.onJson("GET", QStringLiteral("/api/v1/pagos/estado/TR-77"),
                    Json{{"success", true}, {"estado", "APROBADO"}});
    f.office.enqueue("POST", kStoreVenta, Reply::json(Json{{"success", false}, {"error", "Caja bloqueada"}}));
    QVERIFY(f.open());
    f.add(QStringLiteral("Jugo natural"));
    auto c = f.controller();
    chargeOnCloudCard(f, *c);
    QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind, Kind::Failed);

    QVERIFY(!orvia::test::waitFor(c->anularPagoAprobado()));
    QVERIFY(c->pagoAprobado());
    QVERIFY(!f.pos().clearCart());
    QCOMPARE(f.pos().cart().size(), 1);
    const CobroTerminal::Salida salida = orvia::test::waitFor(c->salir());
    QVERIFY(salida.aviso);
    QVERIFY(c->pagoAprobado());
    const QList<PagoPendienteModel> pendientes = f.shell().payments().pendientes().lista();
    QCOMPARE(pendientes.size(), 1);
    QCOMPARE(pendientes.first().traceId, std::optional(QStringLiteral("TR-77")));
    QCOMPARE(pendientes.first().origen, QStringLiteral("Mostrador"));

    auto again = f.controller();
    QCOMPARE(orvia::test::waitFor(again->completarVenta()).kind, Kind::Completed);
    QCOMPARE(f.view.calls.size(), 1);
    QCOMPARE(f.office.countTo(kStoreVenta), 2);
    QVERIFY(f.shell().payments().pendientes().lista().isEmpty());
}

// The till closes with a card payment whose sale is not settled and starts again over the same
// data: the cart comes back frozen with its lines, the login cancels nothing, and the reopened
// checkout posts the same sale with its key without charging the card again. A record written before
// the store kept the sale whole still loads: its sale is posted again at login, as before.
void TestCompletarVenta::restartTakesTheSaleUp_data() {
    QTest::addColumn<bool>("refused"); // the post was refused, the approval held; else its answer lost
    QTest::addColumn<bool>("oldRecord");
    QTest::newRow("outcome unknown") << false << false;
    QTest::newRow("post refused, approval held") << true << false;
    QTest::newRow("record from before") << false << true;
}

void TestCompletarVenta::restartTakesTheSaleUp() {
    QFETCH(bool, refused);
    QFETCH(bool, oldRecord);
    CheckoutFixture f;
    SaleLedger ledger;
    QVERIFY(openWithCloudTerminal(f, ledger));
    f.add(QStringLiteral("Jugo natural"), 2);
    {
        auto c = f.controller();
        chargeOnCloudCard(f, *c);
        ledger.refuse = refused;
        if (!refused)
            loseAnswers(f, ledger, 2);
        QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind, Kind::Failed);
        QVERIFY(c->pagoAprobado());
    }
    QVERIFY(f.pos().carritoCongelado());
    const QByteArray key = saleKeys(f).first();
    ledger.refuse = false;

    f.app.reset();
    if (oldRecord) {
        StorageService s(f.dir.path());
        QList<PagoPendienteModel> pagos = s.pagosPendientes();
        QCOMPARE(pagos.size(), 1);
        pagos.first().enCurso.reset();
        s.savePagosPendientes(pagos);
    }
    QVERIFY(f.open());
    if (oldRecord) {
        // Not the cart's any more: the login posts it again with its key and the server's answer
        // settles it.
        QVERIFY(!f.pos().carritoCongelado());
        QVERIFY(f.pos().cart().isEmpty());
        QTRY_COMPARE(f.office.countTo(kStoreVenta), 3);
        QTRY_COMPARE(f.shell().payments().pendientes().lista().first().estado,
                     PagoPendienteModel::Estado::Registrado);
        QCOMPARE(saleKeys(f).last(), key);
    } else {
        QVERIFY(f.pos().carritoCongelado());
        QCOMPARE(f.pos().cart().size(), 1);
        QCOMPARE(f.pos().cart().first().nombre(), QStringLiteral("Jugo natural"));
        QCOMPARE(f.pos().cart().first().cantidad(), 3.0);
        QVERIFY(!f.pos().clearCart());
        QCOMPARE(f.pos().ventaEnCurso()->clave(), key);
        auto again = f.controller();
        QCOMPARE(again->medioPago(), MedioPago::Tarjeta);
        QCOMPARE(orvia::test::waitFor(again->completarVenta()).kind, Kind::Completed);
        QVERIFY(f.pos().cart().isEmpty());
        QVERIFY(f.shell().payments().pendientes().lista().isEmpty());
    }
    const auto posts = f.office.requestsTo(kStoreVenta);
    for (const auto& p : posts) {
        QCOMPARE(p.header("Idempotency-Key"), key);
        QVERIFY(p.json() == posts.first().json());
    }
    QCOMPARE(f.view.calls.size(), 1);
    QCOMPARE(ledger.recorded.size(), 1);
    QCOMPARE(f.office.countTo(kCancelarTr77), 0);
}

// A long outage: the frozen cart says why and offers to set its sale aside; confirmed, a new cart
// starts and the sale waits in the banner, which posts it again with its key. Only a recorded answer
// settles it; any other leaves it doubtful, and nothing is cancelled or charged again.
void TestCompletarVenta::setAsideThenPostedFromTheBanner_data() {
    QTest::addColumn<int>("status"); // the banner's post is answered with it; 0: the ledger records it
    QTest::newRow("recorded") << 0;
    QTest::newRow("server error") << 503;
    QTest::newRow("refused by a server that forgot the key") << 422;
}

void TestCompletarVenta::setAsideThenPostedFromTheBanner() {
    QFETCH(int, status);
    CheckoutFixture f;
    SaleLedger ledger;
    QVERIFY(openWithCloudTerminal(f, ledger));
    {
        auto c = f.controller();
        chargeOnCloudCard(f, *c);
        loseAnswers(f, ledger, 2);
        QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind, Kind::Failed);
    }
    const QByteArray key = saleKeys(f).first();
    QPointer apartar = f.find<QPushButton>(QStringLiteral("carritoApartar"));
    QTRY_VERIFY(apartar && apartar->isVisible());
    QCOMPARE(f.find<QLabel>(QStringLiteral("carritoCongeladoMotivo"))->text(),
             PosViewModel::kNoVaciarSinConfirmar);
    tapOn(f.nav(), apartar);
    QPointer<AlertDialog> ask;
    QTRY_VERIFY((ask = f.modals()->findDialog<AlertDialog>()) != nullptr);
    QPointer confirmar = ask->findChild<QPushButton*>(QStringLiteral("apartarConfirmar"));
    QVERIFY2(confirmar, "the confirmation has no Apartar button");
    tapOn(f.nav(), confirmar);
    QTRY_VERIFY(!f.pos().carritoCongelado());
    QVERIFY(f.pos().cart().isEmpty());
    QVERIFY2(apartar, "the cart panel went away");
    QVERIFY(!apartar->isVisible());
    f.add(QStringLiteral("Jugo natural"));
    QVERIFY(!f.pos().carritoCongelado());

    PagosPendientes& pendientes = f.shell().payments().pendientes();
    QCOMPARE(pendientes.lista().size(), 1);
    const QString id = pendientes.lista().first().id;
    QVERIFY(pendientes.lista().first().venta);
    QCOMPARE(pendientes.lista().first().venta->clave, key);
    if (status)
        f.office.enqueue("POST", kStoreVenta,
                         Reply::json(Json{{"success", false}, {"message", "No disponible"}}, status));
    QPointer reenviar = f.find<QPushButton>(QStringLiteral("pagoPendienteReenviar"));
    QTRY_VERIFY(reenviar && reenviar->isVisible());
    tapOn(f.nav(), reenviar);
    QTRY_COMPARE(f.office.countTo(kStoreVenta), 3);
    QTRY_VERIFY(!pendientes.enTramite(id));
    const PagoPendienteModel p = pendientes.lista().first();
    const auto posts = f.office.requestsTo(kStoreVenta);
    QCOMPARE(posts.last().header("Idempotency-Key"), key);
    QVERIFY(posts.last().json() == posts.first().json());
    QCOMPARE(p.estado, status ? PagoPendienteModel::Estado::Dudoso : PagoPendienteModel::Estado::Registrado);
    QCOMPARE(bool(p.venta), status != 0);
    QCOMPARE(ledger.recorded.size(), 1);
    QCOMPARE(f.view.calls.size(), 1);
    QCOMPARE(f.office.countTo(kCancelarTr77), 0);
    // Set aside, it is not the cart's after a restart either.
    f.app.reset();
    QVERIFY(f.open());
    QVERIFY(f.pos().cart().isEmpty());
    QVERIFY(!f.pos().carritoCongelado());
}

namespace {
// The catalogue's one kitchen printer, station 4 ("Barra"), on the given loopback port.
CheckoutModulos withKitchen(quint16 port) {
    CheckoutModulos m;
    m.impresoras = Json::array({{{"id_cocina", 4},
                                 {"direccion_ip", "127.0.0.1"},
                                 {"puerto", port},
                                 {"cocina", {{"nombre", "Barra"}, {"sucursal_id", 10}}}}});
    return m;
}
} // namespace

void TestCompletarVenta::kitchenDispatchOnSuccess() {
    TcpPrinterFake kitchen;
    QVERIFY(kitchen.start());
    CheckoutFixture f(withKitchen(kitchen.port()));
    QVERIFY(f.open());
    f.add(QStringLiteral("Café americano"), 2);
    auto c = f.controller();
    QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind, Kind::Completed);
    QVERIFY(kitchen.waitForJobs(1));
    QVERIFY(kitchen.lastJob().contains("Caf"));

    // A sale answered without an id sends nothing to the kitchen.
    f.office.onJson("POST", kStoreVenta, Json{{"success", true}});
    f.add(QStringLiteral("Café americano"));
    auto c2 = f.controller();
    QCOMPARE(orvia::test::waitFor(c2->completarVenta()).kind, Kind::Completed);
    QTest::qWait(200);
    QCOMPARE(kitchen.jobs().size(), 1);
}

// The terminal's one kitchen service prints the counter's tickets: its clock is the one on them.
void TestCompletarVenta::kitchenTicketsComeFromTheTerminalsKitchenService() {
    TcpPrinterFake kitchen;
    QVERIFY(kitchen.start());
    CheckoutFixture f(withKitchen(kitchen.port()));
    QVERIFY(f.open());
    f.shell().kitchen().now = [] { return QDateTime(QDate(2025, 3, 5), QTime(9, 41)); };
    f.add(QStringLiteral("Café americano"));
    auto c = f.controller();
    QCOMPARE(orvia::test::waitFor(c->completarVenta()).kind, Kind::Completed);
    QVERIFY(kitchen.waitForJobs(1));
    QVERIFY(kitchen.lastJob().contains("HORA: 09:41"));
}

QTEST_MAIN(TestCompletarVenta)
#include "test_completar_venta.moc"
