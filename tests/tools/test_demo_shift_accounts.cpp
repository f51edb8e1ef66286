/*
 * Checks the demo back office's cash shifts and customer accounts through the terminal's own
 * client classes, against a server started anew for each test. Shift calls go through
 * TurnoViewModel or TurnoRepository and account calls through CuentaCorrienteService, over the
 * office's API client. The sales routes are not registered: sales are written straight into the
 * server's state, and charges on account are made by calling the demo's functions on the server.
 * Within a test the steps build on each other, so the expected balances hold only in the order
 * written.
 */
#include "core/config/app_config.h"
#include "data/repositories/turno_repository.h"
#include "data/services/api_service.h"
#include "data/services/cuenta_corriente_service.h"
#include "data/services/storage_service.h"
#include "demo_accounts.h"
#include "demo_server.h"
#include "support/in_process_back_office.h"
#include "support/test_env.h"
#include "viewmodels/shift/turno_view_model.h"
#include "wait_for.h"

#include <QTest>

using namespace orvia;

class DemoShiftAccountsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::InProcessBackOffice> office;

private slots:
    void init() {
        office = std::make_unique<test::InProcessBackOffice>(demo::registerShiftRoutes,
                                                             demo::registerAccountRoutes);
        QVERIFY(office->start());
    }
    void cleanup() { office.reset(); }

    void shiftLifecycleWithRecordedSales() {
        TurnoRepository repo(&office->api);
        TurnoViewModel vm(&office->storage, &repo);

        // Having no open shift is a normal answer: the view model ends up with neither a shift nor
        // an error.
        orvia::test::waitFor(vm.verificarTurnoActivo(1));
        QVERIFY(!vm.turno());
        QVERIFY(!vm.error());

        QVERIFY(orvia::test::waitFor(vm.abrirTurno(1, QStringLiteral("Caja 1"), 20000)));
        // Kept in a local because the view model drops its shift on closing, while the last step
        // still needs the id.
        const qint64 id = vm.turno()->id;
        QCOMPARE(vm.turno()->montoApertura, 20000.0);
        // The refusal must leave the first shift in place, so its id is compared again after the
        // error.
        QVERIFY(!orvia::test::waitFor(vm.abrirTurno(1, std::nullopt, 5000)));
        QCOMPARE(vm.error(), QStringLiteral("Ya existe un turno abierto para esta caja."));
        QCOMPARE(vm.turno()->id, id);

        QVERIFY(orvia::test::waitFor(vm.registrarMovimiento("retiro", "Pago proveedor", 3000)));
        QVERIFY(orvia::test::waitFor(vm.registrarMovimiento("ingreso", "Sencillo", 1000)));
        // The refused -5 must not reach the totals: withdrawals stay at 3000 and income at 1000.
        QVERIFY(!orvia::test::waitFor(vm.registrarMovimiento("ingreso", "Sencillo", -5)));
        QCOMPARE(vm.error(), QStringLiteral("El monto debe ser mayor a 0."));
        QCOMPARE(vm.turno()->totalRetirosExtra, 3000.0);
        QCOMPARE(vm.turno()->totalIngresosExtra, 1000.0);

        // sales as the sales routes record them
        auto venta = [](Json turno, double total, int medio, double propina, const char* estado) {
            Json v = {
                {"Id", 1}, {"total", total}, {"medio_pago", medio}, {"propina", propina}, {"estado", estado}};
            // Merging in the shift reference lets each sale choose its key and type: turno_id as a
            // number, or idTurno as text. The totals have to recognise both.
            v.update(turno);
            return v;
        };
        const Json mine = {{"turno_id", id}};
        // Means 1, 2, 3 and 5 land in cash, card, transfer and cheque, 4 in others and 6 in
        // courtesies. The sale with state "9" and the one of shift id + 1 must count nowhere; the
        // last one, state "8" with a text id, does count.
        office->server->state["ventas"] = Json::array({
            venta(mine, 10000, 1, 1000, "7"),
            venta(mine, 5000, 2, 500, "7"),
            venta(mine, 2000, 3, 0, "7"),
            venta(mine, 3000, 5, 0, "7"),
            venta(mine, 4000, 4, 0, "7"),
            venta(mine, 1190, 6, 0, "7"),
            venta(mine, 7000, 1, 0, "9"),                   // voided
            venta({{"turno_id", id + 1}}, 9999, 1, 0, "7"), // another shift
            venta({{"idTurno", QString::number(id).toStdString()}}, 500, 1, 0, "8"),
        });

        // The totals are worked out by the server, so the shift is fetched again before they are
        // read.
        orvia::test::waitFor(vm.verificarTurnoActivo(1));
        const TurnoModel& open = *vm.turno();
        // Each means includes its tips: cash is 10000 + 1000 + 500 and card is 5000 + 500.
        QCOMPARE(open.totalVentasEfectivo, 11500.0);
        QCOMPARE(open.totalVentasTarjeta, 5500.0);
        QCOMPARE(open.totalVentasTransferencia, 2000.0);
        QCOMPARE(open.totalVentasCheque, 3000.0);
        QCOMPARE(open.totalVentasOtros, 4000.0);
        QCOMPARE(open.totalVentasCortesia, 1190.0);
        QCOMPARE(open.cantidadCheques, 1);
        QCOMPARE(open.cantidadCortesias, 1);
        // 11500 + 5500 + 2000 + 3000 + 4000; the courtesy's 1190 is left out.
        QCOMPARE(open.totalVentas, 26000.0);
        QCOMPARE(open.totalPropinas, 1500.0);
        QCOMPARE(open.totalPropinasEfectivo, 1000.0);
        // A courtesy is sold for nothing: it is in neither the consumption, the net nor the VAT.
        QCOMPARE(open.totalConsumo, 24500.0);
        // Consumption is 26000 less 1500 in tips. 24500 / 1.19 is 20588.24, rounded to 20588, and
        // the VAT is the remainder, so the two add up exactly.
        QCOMPARE(open.totalNeto, 20588.0); // (25690 - 1190) / 1.19
        QCOMPARE(open.totalIva, 3912.0);
        QCOMPARE(open.totalNeto + open.totalIva, open.totalConsumo);

        const auto closed = orvia::test::waitFor(vm.cerrarTurno(QStringLiteral("Sin novedad"), 29000));
        QVERIFY(closed);
        QVERIFY(!closed->isAbierto());
        // fund 20000 + cash 11500 + income 1000 - withdrawal 3000
        QCOMPARE(*closed->montoCierreSistema, 29500.0);
        QCOMPARE(*closed->montoCierreDeclarado, 29000.0);
        // Declared less computed, 29000 - 29500: missing cash comes out negative.
        QCOMPARE(*closed->diferencia, -500.0);
        QVERIFY(closed->fechaCierre);
        QCOMPARE(closed->notasCierre, QStringLiteral("Sin novedad"));
        QVERIFY(!vm.hasTurnoActivo());

        orvia::test::waitFor(vm.verificarTurnoActivo(1));
        QVERIFY(!vm.turno());
        // Sent through the repository with the saved id, since the view model no longer holds a
        // shift to record against.
        const TurnoResult late = orvia::test::waitFor(repo.registrarMovimiento(id, "retiro", "x", 100));
        QCOMPARE(late.error, QStringLiteral("El turno ya está cerrado."));
    }

    // Three shifts are open side by side because each pair of branch and terminal differs.
    // Terminal 9 has none, which is a success without a shift, and a second opening for branch 2,
    // terminal 7 is refused.
    void shiftsArePerBranchAndTerminal() {
        TurnoRepository repo(&office->api);
        QVERIFY(orvia::test::waitFor(repo.abrirTurno(1, 7, std::nullopt, 1000)).success);
        QVERIFY(orvia::test::waitFor(repo.abrirTurno(1, 8, std::nullopt, 1000)).success);
        QVERIFY(orvia::test::waitFor(repo.abrirTurno(2, 7, std::nullopt, 1000)).success);
        QVERIFY(orvia::test::waitFor(repo.getTurnoActivo(1, 7)).turno);
        const auto none = orvia::test::waitFor(repo.getTurnoActivo(1, 9));
        QVERIFY(none.success);
        QVERIFY(!none.turno);
        QCOMPARE(orvia::test::waitFor(repo.abrirTurno(2, 7, std::nullopt, 1)).error,
                 QStringLiteral("Ya existe un turno abierto para esta caja."));
    }

    void accounts() {
        CuentaCorrienteService service(&office->api);
        const auto branch1 = orvia::test::waitFor(service.getCuentas(1));
        QVERIFY(branch1.size() >= 3);
        for (const auto& c : branch1)
            QVERIFY(c.nombre.size() > 0);
        const auto all = orvia::test::waitFor(service.getCuentas(std::nullopt));
        QVERIFY(all.size() > branch1.size());
        bool empresaWithWorkers = false;
        for (const auto& c : branch1)
            empresaWithWorkers |= c.esEmpresa() && !c.beneficiarios.isEmpty();
        QVERIFY(empresaWithWorkers);

        const auto nueva = orvia::test::waitFor(service.crearCuentaRapida(
            QStringLiteral("Rosa Díaz"), QStringLiteral("11222333-9"), 1, std::nullopt, "particular", 30000));
        QVERIFY(nueva);
        QCOMPARE(nueva->nombre, QStringLiteral("Rosa Díaz"));
        QCOMPARE(nueva->limiteCredito, 30000.0);
        QCOMPARE(nueva->cupoDisponible, 30000.0);
        QVERIFY(!orvia::test::waitFor(service.crearCuentaRapida(
            QStringLiteral("Otra"), QStringLiteral("11222333-9"), 1, std::nullopt, "particular", 0)));
        // One more than before: the second request with the same tax number was refused and left
        // no account behind.
        QCOMPARE(orvia::test::waitFor(service.getCuentas(1)).size(), branch1.size() + 1);

        // a sale on account adds to the debt, within the limit only
        QString error;
        // One peso over the limit of 30000 is refused. The 12000 that follows is accepted, so the
        // refused charge used up none of the credit. 501 is the sale id the charge is later voided
        // by.
        QVERIFY(!demo::cargarVentaACuenta(*office->server, nueva->id, std::nullopt, 30001, 501, &error));
        QCOMPARE(error, QStringLiteral("La venta supera el cupo disponible de la cuenta."));
        QVERIFY(demo::cargarVentaACuenta(*office->server, nueva->id, std::nullopt, 12000, 501, &error));

        // One peso more than the 12000 owed is refused, and the next payment still finds the whole
        // debt: 12000 - 5000 leaves 7000.
        const AbonoResult tooMuch = orvia::test::waitFor(
            service.registrarAbono(nueva->id, 12001, "efectivo", std::nullopt, 1, std::nullopt));
        QVERIFY(!tooMuch.success);
        QCOMPARE(tooMuch.error, QStringLiteral("El abono supera la deuda de la cuenta."));
        const AbonoResult paid = orvia::test::waitFor(service.registrarAbono(
            nueva->id, 5000, "transferencia", std::nullopt, 1, QStringLiteral("Abono")));
        QVERIFY(paid.success);
        QCOMPARE(paid.resultado->value("saldo_anterior", 0.0), 12000.0);
        QCOMPARE(paid.resultado->value("saldo_nuevo", 0.0), 7000.0);

        // voiding the sale takes its charge back off
        demo::anularCargoDeVenta(*office->server, 501);
        // Only 7000 is owed when the 12000 charge is voided, as 5000 was already paid. The debt
        // stops at 0 instead of going to -5000.
        for (const auto& c : orvia::test::waitFor(service.getCuentas(1)))
            if (c.id == nueva->id)
                QCOMPARE(c.saldoDeudor, 0.0);

        // With no debt left, 10 would also be too much; the error expected shows that the means is
        // checked before the amount.
        const AbonoResult badMeans = orvia::test::waitFor(
            service.registrarAbono(nueva->id, 10, "cheque", std::nullopt, 1, std::nullopt));
        QCOMPARE(badMeans.error,
                 QStringLiteral("El medio de pago debe ser efectivo, tarjeta o transferencia."));
    }
};

QTEST_GUILESS_MAIN(DemoShiftAccountsTest)
#include "test_demo_shift_accounts.moc"
