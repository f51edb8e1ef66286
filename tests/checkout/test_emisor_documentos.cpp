// Who issues each customer document: the sale ticket, the reprint from the history, the table's
// receipt, the pre-bill, the Z report and the account payment receipt name the shop by one rule for
// the same catalogue and branch, each document with its own name when nothing names the shop.

#include "checkout_fixture.h"
#include "data/models/venta_historial_model.h"
#include "data/services/printer_service.h"
#include "escpos_reader.h"
#include "support/tcp_printer_fake.h"
#include "ui/checkout/ticket_success_dialog.h"
#include "viewmodels/accounts/cuentas_corrientes_controller.h"
#include "viewmodels/common/emisor.h"
#include "viewmodels/history/historial_ventas_controller.h"
#include "viewmodels/shift/cierre_caja_controller.h"
#include "viewmodels/tables/cobro_mesa_controller.h"
#include "viewmodels/tables/comanda_sheet_controller.h"
#include "viewmodels/tables/mesas_view_model.h"
#include "wait_for.h"

#include <QTest>

using namespace orvia;
using namespace orvia::test;

namespace {

// The closing dialog's side: the heading from the shared objects, as the dialog reads it.
struct ZHeading : CierreCajaView {
    ZHeading(const PosViewModel* pos, const AuthViewModel* auth) : pos(pos), auth(auth) {}
    CierreZEncabezado encabezado() const override { return encabezadoCierre(emisorCatalogoDe(pos), auth); }
    const PosViewModel* pos;
    const AuthViewModel* auth;
};

// The order sheet's side of the table charge: on screen, it confirms the modal as it opens and
// charges on no terminal.
struct SheetConfirms : CobroMesaView {
    bool screenShown() const override { return true; }
    QCoro::Task<std::optional<cobro_mesa::Confirmacion>> abrirModal(CobroMesaModalState* s) override {
        co_return s->confirmar();
    }
    QCoro::Task<std::optional<PaymentStatusResult>> abrirTerminal(TerminalRequest) override {
        co_return std::nullopt;
    }
    QCoro::Task<bool> preguntar(QString, QString, QString) override { co_return false; }
};

// The terminal logged in at a branch of the given name, its catalogue naming the given issuer (none:
// no issuer data at all), printing on a network printer fake.
struct Shop : CheckoutFixture {
    TcpPrinterFake printer;

    bool open(const std::optional<QString>& emisor, const QString& sucursal) {
        Json catalogo = checkoutCatalogo({});
        if (emisor)
            catalogo["user"] = {{"rzn_soc_emisor", emisor->toStdString()}};
        else
            catalogo.erase("user");
        office.onJson("POST", QStringLiteral("/api/refreshProductosPorSucursal"), catalogo);
        office.onJson(
            "POST", QStringLiteral("/api/mesas/comanda/cobrar"),
            Json{{"success", true}, {"venta", {{"Id", 7001}}}, {"modo_impresion_dte", "ticket_local"}});
        office.onJson("POST", QStringLiteral("/api/mesas/comanda/precuenta"),
                      Json{{"success", true}, {"comanda", {{"id", 880}, {"estado", "precuenta"}}}});
        office.onJson("POST", QStringLiteral("/api/caja/cierre"),
                      Json{{"turno", {{"id", 12}, {"IdSucursal", 10}, {"estado", "cerrado"}}}});
        office.onJson(
            "POST", QStringLiteral("/api/cuentas-corrientes/abono"),
            Json{{"success", true}, {"resultado", {{"saldo_anterior", 9000}, {"saldo_nuevo", 4000}}}});
        if (!printer.start())
            return false;
        storeLogin(10, sucursal);
        start();
        if (!QTest::qWaitForWindowExposed(nav()))
            return false;
        if (!QTest::qWaitFor([this] { return screen() != nullptr; }, 5000))
            return false;
        if (!QTest::qWaitFor(
                [this] {
                    return !screen()->initRunning() && !pos().categorias().isEmpty() &&
                           shell().turnoViewModel().hasTurnoActivo();
                },
                5000))
            return false;
        PrinterService& p = shell().printer();
        PrinterConfig pc;
        pc.connectionType = QStringLiteral("network");
        pc.ip = TcpPrinterFake::host();
        pc.port = printer.port();
        orvia::test::waitFor(p.saveSettings(pc));
        p.setTimings({.connectTimeoutMs = 60000, .settleMs = 5});
        return true;
    }

    int leidos = 0;

    // The printed name of the next job: its first text line.
    QString nextHeader() {
        const int n = ++leidos;
        if (!printer.waitForJobs(n, 20000))
            return QStringLiteral("(nada impreso)");
        const QStringList lines = EscPosReader::read(printer.jobs().at(n - 1)).nonEmptyTexts();
        return lines.isEmpty() ? QString() : lines.first().trimmed();
    }
};

ComandaModel servida() {
    DetalleComandaModel d;
    d.id = 1;
    d.idProducto = 12;
    d.cantidad = 1;
    d.monto = 15000;
    d.impresoCocina = true;
    ComandaModel c;
    c.id = 880;
    c.subtotal = 15000;
    c.total = 15000;
    c.detalles = {d};
    return c;
}

} // namespace

class TestEmisorDocumentos : public QObject {
    Q_OBJECT
private slots:
    void everyDocument_data();
    void everyDocument();
};

void TestEmisorDocumentos::everyDocument_data() {
    QTest::addColumn<std::optional<QString>>("emisor"); // the catalogue's issuer name; none: no data
    QTest::addColumn<QString>("sucursal");
    QTest::addColumn<QString>("venta"); // counter ticket, reprint, Z report
    QTest::addColumn<QString>("mesa");  // table receipt, pre-bill
    QTest::addColumn<QString>("abono"); // account payment receipt: the branch's
    using Name = std::optional<QString>;
    QTest::newRow("the catalogue's name") << Name(QStringLiteral("Comercial Sur SpA"))
                                          << QStringLiteral("Centro") << QStringLiteral("COMERCIAL SUR SPA")
                                          << QStringLiteral("COMERCIAL SUR SPA") << QStringLiteral("CENTRO");
    QTest::newRow("empty name: the branch's")
        << Name(QString()) << QStringLiteral("Centro") << QStringLiteral("CENTRO") << QStringLiteral("CENTRO")
        << QStringLiteral("CENTRO");
    QTest::newRow("empty name and branch: each document's own")
        << Name(QString()) << QString() << QStringLiteral("ORVIA POS") << QStringLiteral("ORVIA RESTAURANTE")
        << QStringLiteral("QUENDA");
    QTest::newRow("no issuer data") << Name() << QStringLiteral("Centro") << QStringLiteral("ORVIA POS")
                                    << QStringLiteral("ORVIA POS") << QStringLiteral("CENTRO");
    QTest::newRow("no issuer data, no branch name")
        << Name() << QString() << QStringLiteral("ORVIA POS") << QStringLiteral("ORVIA POS")
        << QStringLiteral("QUENDA");
}

void TestEmisorDocumentos::everyDocument() {
    QFETCH(std::optional<QString>, emisor);
    QFETCH(QString, sucursal);
    QFETCH(QString, venta);
    QFETCH(QString, mesa);
    QFETCH(QString, abono);
    Shop f;
    QVERIFY(f.open(emisor, sucursal));
    Shell& shell = f.shell();

    // The counter's sale: the success dialog prints at once.
    TicketSuccessArgs exito;
    exito.venta.success = true;
    exito.venta.ventaId = 501;
    exito.subtotal = 1990;
    exito.items = {CartItemModel(QStringLiteral("3"), f.producto(QStringLiteral("Jugo natural")), 1, 1990)};
    TicketSuccessDialog::open(shell, exito);
    QCOMPARE(f.nextHeader(), venta);

    // The history's reprint.
    HistorialVentasController historial(
        {.pos = &f.pos(), .auth = f.auth(), .turno = &shell.turnoViewModel(), .printer = &shell.printer()});
    VentaHistorialModel pasada;
    pasada.id = 77;
    pasada.total = 1990;
    orvia::test::waitFor(historial.reimprimirTicket(pasada));
    QCOMPARE(f.nextHeader(), venta);

    // The table's receipt.
    MesaModel mesa4;
    mesa4.id = 7;
    mesa4.numero = QStringLiteral("4");
    mesa4.comandaActiva = std::make_shared<const ComandaModel>(servida());

    // The table's pre-bill.
    ComandaSheetController hoja({.mesas = &shell.mesasViewModel(),
                                 .auth = &shell.authViewModel(),
                                 .pos = &f.pos(),
                                 .printer = &shell.printer()},
                                mesa4);
    orvia::test::waitFor(hoja.solicitarPrecuenta());
    QCOMPARE(f.nextHeader(), mesa);

    SheetConfirms sheet;
    CobroMesaController cobro({.mesas = shell.mesasViewModel(),
                               .auth = shell.authViewModel(),
                               .turno = shell.turnoViewModel(),
                               .pos = f.pos(),
                               .payments = &shell.payments(),
                               .printer = shell.printer()},
                              mesa4);
    cobro.setView(&sheet);
    bool terminado = false;
    QObject scope; // ends the connection before the locals it writes
    QObject::connect(&cobro, &CobroMesaController::terminado, &scope, [&] { terminado = true; });
    orvia::test::waitFor(cobro.cobrarMesa());
    QTRY_VERIFY(terminado);
    QCOMPARE(f.nextHeader(), mesa);

    // The Z report.
    const ZHeading heading(&f.pos(), f.auth());
    CierreCajaController cierre(shell.turnoViewModel(), shell.printer(), &heading);
    cierre.declarado = QStringLiteral("20000");
    orvia::test::waitFor(cierre.efectuarCierre());
    orvia::test::waitFor(cierre.imprimirCierreZ());
    QCOMPARE(f.nextHeader(), venta);

    // The account payment receipt.
    CuentaCorrienteModel cuenta;
    cuenta.id = 3;
    cuenta.nombre = QStringLiteral("Juan Perez");
    cuenta.saldoDeudor = 9000;
    CuentasContext contexto{.cuentas = &shell.cuentas(),
                            .auth = f.auth(),
                            .turno = &shell.turnoViewModel(),
                            .printer = &shell.printer(),
                            .pos = &f.pos()};
    AbonoController pago(contexto, cuenta);
    pago.monto = QStringLiteral("5000");
    QCOMPARE(orvia::test::waitFor(pago.confirmar()).kind, AbonoController::Outcome::Kind::Close);
    QCOMPARE(f.nextHeader(), abono);
}

QTEST_MAIN(TestEmisorDocumentos)
#include "test_emisor_documentos.moc"
