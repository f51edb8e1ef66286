// The table charge: the modal's chips, texts and money, the gate, every payment mean's request, the
// terminal step, the approval kept across a failed post, leaving with it, the receipt, and the flow
// driven through its widgets over a plain sheet.

#include "checkout/checkout_fixture.h"
#include "core/utils/app_formatters.h"
#include "data/models/venta_mesa_model.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/printer_service.h"
#include "escpos_reader.h"
#include "support/fake_platform.h"
#include "support/tcp_printer_fake.h"
#include "support/test_env.h"
#include "support/ui_test_helpers.h"
#include "ui/tables/cobro_mesa_flow.h"
#include "ui/tables/cobro_mesa_modal.h"
#include "viewmodels/checkout/ticket_success_controller.h"
#include "viewmodels/payments/venta_en_curso.h"
#include "viewmodels/tables/cobro_mesa_controller.h"
#include "viewmodels/tables/mesas_view_model.h"
#include "wait_for.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace orvia;
using namespace orvia::test;
using cobro_mesa::Confirmacion;

namespace {

// Tests script this endpoint's answers and count its requests. The count is how they prove that
// nothing was posted, or that a retry added exactly one post.
const QString kCobrar = QStringLiteral("/api/mesas/comanda/cobrar");
// Serves the table plan and is read with POST. Changing its scripted answer changes the order on
// the server only; the till's own copy stays as it was until the plan is loaded again.
const QString kMapa = QStringLiteral("/api/mesas/mapa");

// Builds one order line. `monto` is the amount of the whole line, not a unit price: six empanadas
// at 800 are passed as 4800. Without a product the line has product id 12 and no catalogue data,
// so the receipt needs a fallback name for it.
DetalleComandaModel linea(qint64 id, double monto, qint64 cantidad, bool impreso = true,
                          std::optional<ProductoModel> producto = std::nullopt) {
    DetalleComandaModel d;
    d.id = id;
    // Reads the product's id while `producto` still holds it; the move into the line comes last
    // for that reason.
    d.idProducto = producto ? producto->id : 12;
    d.cantidad = cantidad;
    d.monto = monto;
    d.impresoCocina = impreso;
    d.producto = std::move(producto);
    return d;
}

// Subtotal and total are passed separately and are not derived from the lines, so a test can make
// them differ and show which one the charge is based on. The id stays 880, which the tests use to
// look up the order in the request body and in the frozen-order checks.
ComandaModel comanda(double subtotal, double total, QList<DetalleComandaModel> lineas) {
    ComandaModel c;
    c.id = 880;
    c.subtotal = subtotal;
    c.total = total;
    c.detalles = std::move(lineas);
    return c;
}

// Table 7 with an optional order. Passing nullopt leaves `comandaActiva` null, which stands for a
// table without an open order, both at the gate and as the server's answer once the order was
// closed elsewhere.
MesaModel mesa(std::optional<ComandaModel> c) {
    MesaModel m;
    m.id = 7;
    m.numero = QStringLiteral("Terraza 2");
    m.estado = QStringLiteral("ocupada");
    if (c)
        m.comandaActiva = std::make_shared<const ComandaModel>(*c);
    return m;
}

// Six at 800 each, of a catalogue product whose price drops to 650 from six on.
DetalleComandaModel empanadas() {
    // The line holds exactly six units, the lower bound of the tier. Pricing it again from the
    // catalogue would give 6 x 650 = 3900, so a receipt that shows 4800 proves that the line's own
    // amount was used.
    ProductoModel p(406, QStringLiteral("Empanada de pino"), 800);
    p.escalasMayoreo.append(ProductoEscalaMayoreoModel{.desde = 6, .hasta = std::nullopt, .precio = 650});
    return linea(347, 4800, 6, true, p);
}

// Six at 800 each, of a product now on offer at 500.
DetalleComandaModel enOferta() {
    // Priced again at today's offer, this line would come to 6 x 500 = 3000; the order says 4800.
    ProductoModel p(407, QStringLiteral("Empanada de queso"), 800);
    auto promo = std::make_shared<ProductoPromocionModel>();
    promo->precioFinal = 500;
    p.promocion = promo;
    return linea(348, 4800, 6, true, p);
}

// The usual order of these tests: 9000 + 6000 = 15000. With the form's default 10 % tip the charge
// is 15000 + 1500 = 16500, the figure that many checks below expect.
ComandaModel servida() {
    return comanda(15000, 15000, {linea(1, 9000, 3), linea(2, 6000, 1)});
}

// The server's plan: one zone with this table.
Json planCon(const MesaModel& m) {
    // The table goes out through its own `toJson`, so a plan made from a table without an order
    // describes that table with none. The list of tables outside a zone is present but empty.
    return {
        {"success", true},
        {"data",
         {{"zonas", Json::array({{{"id", 1}, {"nombre", "Terraza"}, {"mesas", Json::array({m.toJson()})}}})},
          {"mesas_sin_zona", Json::array()}}}};
}

// Reads each entry with the model's own parser and keeps the order of the array. An empty array
// gives an empty list, the case of a branch without gateways.
QList<PaymentGatewayInfo> lista(const Json& j) {
    QList<PaymentGatewayInfo> out;
    for (const Json& e : j)
        out.append(PaymentGatewayInfo::fromJson(e));
    return out;
}

// An approved terminal answer. It has no `cobroTraceId`; tests that expect a cancel set one,
// because the cancel request's path ends in that id. The authorisation code is the text that the
// leave and lock messages must quote.
PaymentStatusResult aprobado(const char* code = "A77812") {
    PaymentStatusResult r;
    r.success = true;
    r.isApproved = true;
    r.estado = QStringLiteral("aprobado");
    r.codigoAutorizacion = QString::fromLatin1(code);
    r.numeroOperacion = QStringLiteral("OP-55");
    r.ultimosDigitos = QStringLiteral("4242");
    r.medioPago = QStringLiteral("DEBITO");
    return r;
}

// A recorded sale without an official PDF: the link is null and the print mode asks for the local
// ticket.
Json ventaOk() {
    return Json{{"success", true},
                {"venta", {{"Id", 7001}, {"folio_dte", "5501"}, {"dte_link_pdf", nullptr}}},
                {"modo_impresion_dte", "ticket_local"}};
}

// A receipt printer on the network whose official PDF printing fails, so the local ticket is printed.
struct ReceiptPrinter {
    // Members are built in the order written and destroyed in reverse. `storage` takes its path
    // from `dir`, and `service` takes `storage` and `pdf`, so `service` has to stay last.
    TempStorage dir;
    StorageService storage{dir.path()};
    TcpPrinterFake printer;
    std::shared_ptr<FakePdfPrinter> pdf = std::make_shared<FakePdfPrinter>();
    PrinterService service{&storage, std::make_shared<FakeUsbPort>(), pdf, nullptr};

    ReceiptPrinter() {
        // The fake listens before its port is read into the printer settings below.
        printer.start();
        // A failed official PDF is what leads the service to the local ticket. The BCI test
        // replaces this answer with a printed one, so that no local ticket comes out.
        pdf->answer = {.outcome = OfficialPdfPrinter::Outcome::Failed, .detail = QStringLiteral("sin PDF")};
        orvia::test::waitFor(service.loadSettings());
        PrinterConfig pc;
        pc.connectionType = QStringLiteral("network");
        pc.ip = TcpPrinterFake::host();
        pc.port = printer.port();
        pc.usbDeviceId = QStringLiteral("Caja POS");
        orvia::test::waitFor(service.saveSettings(pc));
        // The connect and download limits are a minute, longer than the 20 seconds the tests wait
        // for a print job, so a test's own wait runs out before the service gives up. The short
        // settle time keeps each job quick.
        service.setTimings({.connectTimeoutMs = 60000, .settleMs = 5, .downloadTimeoutMs = 60000});
    }
};

// The sheet's stand-in: it answers the charge's questions as scripted and records what it was asked
// and told.
struct SheetStandIn : CobroMesaView {
    // Each message is stored with its colour, since the colour is what tells a refusal from a
    // success in the checks.
    QList<QPair<QString, QColor>> snacks;
    QList<TerminalRequest> calls;
    // What the terminal dialog returns, read when the dialog is asked. A test that expects a
    // charge on the terminal sets it first; left as it is, the dialog returns nullopt.
    std::optional<PaymentStatusResult> answer;
    std::function<void()> duringCharge = [] {}; // what happens while the terminal dialog is open
    // Runs on the modal's state just before it is confirmed and plays the cashier's choices. The
    // default touches nothing, so the form's preset values are confirmed.
    std::function<void(CobroMesaModalState&)> script = [](CobroMesaModalState&) {};
    bool cancelModal = false;
    // Counts the modals opened. A retry of a kept charge must leave it unchanged, because the
    // choices were already fixed by the first one.
    int modals = 0;
    QStringList chipsShown;
    // Counters for the controller's signals. `ended` is the one `Harness::run` waits on; `closed`
    // tells a charge that finished from one that left the sheet open.
    int closed = 0, refreshed = 0, ended = 0;
    // The whole sequence of busy changes, so that a test can check the first value, the last
    // value, or that there was none.
    QList<bool> busy;
    // The answer to every question put through `preguntar`, both the one asked on leaving and the
    // one asked when the order's total changed. True agrees to leave or to cancel; false goes
    // back.
    bool leaveAnswer = true;
    int asked = 0;
    QStringList titles, texts;

    void attach(CobroMesaController& c) {
        c.setView(this);
        QObject::connect(&c, &CobroMesaController::snackRequested,
                         [this](const QString& t, const QColor& col) {
                             snacks.append({t, col});
                         });
        QObject::connect(&c, &CobroMesaController::busyChanged, [this](bool on) { busy.append(on); });
        QObject::connect(&c, &CobroMesaController::closeRequested, [this] { ++closed; });
        QObject::connect(&c, &CobroMesaController::refreshRequested, [this] { ++refreshed; });
        QObject::connect(&c, &CobroMesaController::terminado, [this] { ++ended; });
    }
    bool screenShown() const override { return true; }
    // Has no `co_await`, so the modal is opened, filled in and confirmed in one go without a turn
    // of the event loop. The result is whatever `confirmar` gives for the scripted choices, and
    // that is nullopt while a typed tip is refused.
    QCoro::Task<std::optional<Confirmacion>> abrirModal(CobroMesaModalState* s) override {
        ++modals;
        for (const auto& chip : s->chipsMedio())
            chipsShown << chip.label + (chip.selected ? QStringLiteral("*") : QString());
        if (cancelModal)
            co_return std::nullopt;
        // The choices have to be made before `confirmar` reads them in the next statement.
        script(*s);
        co_return s->confirmar();
    }
    // Records the request, then lets the test act, then answers. That order puts `duringCharge`
    // after the amount was sent to the terminal and before the controller learns of the approval,
    // the moment at which another device may change the order.
    QCoro::Task<std::optional<PaymentStatusResult>> abrirTerminal(TerminalRequest r) override {
        calls.append(r);
        duringCharge();
        co_return answer;
    }
    // Keeps the title and the text for the checks and answers at once. The titles tell which of
    // the two questions was asked.
    QCoro::Task<bool> preguntar(QString title, QString text, QString) override {
        ++asked;
        titles << title;
        texts << text;
        co_return leaveAnswer;
    }
};

// The charge over the terminal's shared objects, answered by the sheet's stand-in.
struct Harness : SheetStandIn {
    // The fixture belongs to the test and is only referred to here. Each test opens it before
    // building a harness, since the controller is wired to the shell's view models in the
    // constructor.
    CheckoutFixture& f;
    // Held by value, so the charge ends with the harness. A test that needs it to end earlier
    // builds its own controller on the heap.
    CobroMesaController c;

    // Uses the shell's printer unless a test brings its own. It also scripts the plan's answer
    // with the given table, so a test that wants the server to differ must set its plan after
    // building the harness, or this one replaces it.
    Harness(CheckoutFixture& fx, MesaModel m, PrinterService* printer = nullptr)
        : f(fx), c({.mesas = fx.shell().mesasViewModel(),
                    .auth = fx.shell().authViewModel(),
                    .turno = fx.shell().turnoViewModel(),
                    .pos = fx.pos(),
                    .payments = &fx.shell().payments(),
                    .printer = printer ? *printer : fx.shell().printer()},
                   m) {
        // The server has the table as the sheet opened it.
        f.office.onJson("POST", kMapa, planCon(m));
        attach(c);
    }
    // Runs the gate and waits for the charge handler it started.
    bool run() {
        // `ended` is never reset and a harness is run several times, so the wait is for one more
        // than the count at the start. Waiting for a nonzero count would let a second run return
        // at once.
        const int before = ended;
        // Awaiting `cobrarMesa` covers the gate only; the charge goes on in a handler of its own.
        // The result is false when that handler has not ended within ten seconds, which is why
        // callers wrap the call in QVERIFY.
        orvia::test::waitFor(c.cobrarMesa());
        return QTest::qWaitFor([&] { return ended > before; }, 10000);
    }
};

} // namespace

// Qt Test runs the private slots as tests and takes the rows for a test from the slot with the
// same name plus `_data`. A test that talks to the server builds its own fixture as a local, so no
// scripted answer or request count carries over to the next test or row.
class TestCobroMesa : public QObject {
    Q_OBJECT
private slots:
    void meansChips_data();
    void meansChips();
    void tipAndTotals_data();
    void tipAndTotals();
    void courtesyThenCashKeepsZeros();
    void typedTipRefusals_data();
    void typedTipRefusals();
    void receiptLines();
    void saleAnswer_data();
    void saleAnswer();
    void gate_data();
    void gate();
    void requestBodies_data();
    void requestBodies();
    void refusedChargeReadsTheOrderAgain();
    void terminalStep_data();
    void terminalStep();
    void terminalChargesTheReceiptsWholePesos_data();
    void terminalChargesTheReceiptsWholePesos();
    void approvalSurvivesFailedPost();
    void leavingCancelsTheApproval();
    void approvalBoundToItsAmount();
    void approvalCheckedAgainstTheServer_data();
    void approvalCheckedAgainstTheServer();
    void unansweredPostGoesAgainWithItsKey_data();
    void unansweredPostGoesAgainWithItsKey();
    void chargeTakenUpAfterARestart_data();
    void chargeTakenUpAfterARestart();
    void refusedCancelKeepsTheApproval_data();
    void refusedCancelKeepsTheApproval();
    void lateAnswerAfterASessionChange();
    void printsTheLocalTicket();
    void receiptAfterTheSheetClosed();
    void bciVoucherAsAtTheCounter_data();
    void bciVoucherAsAtTheCounter();
    void throughTheModal();
};

void TestCobroMesa::meansChips_data() {
    QTest::addColumn<QByteArray>("pasarelas");
    QTest::addColumn<QStringList>("chips"); // "*" marks the selected one
    // Without gateways the card chip is still offered, under its plain name.
    QTest::newRow("none") << QByteArray("[]")
                          << QStringList{"Efectivo*", "Tarjeta", "Transfer.", "Cheque", "Cortesía"};
    // A single card gateway does not get a chip of its own; its name is added to the card chip.
    QTest::newRow("transbank only") << QByteArray(R"([{"gateway":"transbank_c2c"}])")
                                    << QStringList{"Efectivo*", "Tarjeta / Transbank", "Transfer.", "Cheque",
                                                   "Cortesía"};
    // With several card gateways each one has its chip and the general card chip goes away.
    QTest::newRow("three card gateways")
        << QByteArray(
               R"([{"gateway":"bancoestado_pos"},{"gateway":"transbank_c2c"},{"gateway":"mercadopago"}])")
        << QStringList{"Efectivo*", "BancoEstado", "Transbank", "Mercado Pago",
                       "Transfer.", "Cheque",      "Cortesía"};
    // A cash machine adds a chip, and as the default it takes the selection from plain cash, which
    // is renamed so that the two can be told apart.
    QTest::newRow("cash machine by default")
        << QByteArray(R"([{"gateway":"transbank_c2c"},{"gateway":"prosegur_cash","es_default":true}])")
        << QStringList{"Efectivo (Caja)", "Máquina Prosegur*", "Tarjeta / Transbank", "Transfer.",
                       "Cheque",          "Cortesía"};
    // Even as the default, this gateway changes neither the chips nor the selection.
    QTest::newRow("bci adds no chip")
        << QByteArray(R"([{"gateway":"bci_pagos","es_default":true}])")
        << QStringList{"Efectivo*", "Tarjeta", "Transfer.", "Cheque", "Cortesía"};
}

void TestCobroMesa::meansChips() {
    QFETCH(QByteArray, pasarelas);
    QFETCH(QStringList, chips);
    // Built straight from the parsed list, with no server or controller. Nothing is chosen before
    // the chips are read, so the mark shows the preset means of payment.
    CobroMesaModalState s(mesa(servida()), servida(), lista(Json::parse(pasarelas.toStdString())), true);
    QStringList got;
    for (const auto& c : s.chipsMedio())
        got << c.label + (c.selected ? QStringLiteral("*") : QString());
    QCOMPARE(got, chips);

    // The only gateway card chip is the chosen one when card is chosen without a gateway.
    s.elegirMedio(MedioPago::Tarjeta, std::nullopt);
    int selected = 0;
    for (const auto& c : s.chipsMedio())
        selected += c.selected && c.valor == MedioPago::Tarjeta ? 1 : 0;
    // Derives the number of card chips from the expected labels. The prefix test covers both
    // "Tarjeta" and "Tarjeta / Transbank"; the others are compared whole, which works because the
    // rows put the "*" only on cash chips.
    const int cardChips = int(std::count_if(chips.begin(), chips.end(), [](const QString& l) {
        return l.startsWith(QLatin1String("Tarjeta")) || l == QLatin1String("BancoEstado") ||
               l == QLatin1String("Transbank") || l == QLatin1String("Mercado Pago");
    }));
    // With three gateways `cardChips` is 3 and no chip may be selected, because the choice would
    // be ambiguous. With one card chip, that chip must be the selected one.
    QCOMPARE(selected, cardChips == 1 ? 1 : 0);
}

void TestCobroMesa::tipAndTotals_data() {
    QTest::addColumn<double>("subtotal");
    QTest::addColumn<double>("total");
    QTest::addColumn<int>("porcentaje");
    QTest::addColumn<double>("propina");
    QTest::addColumn<QString>("totalTexto");
    QTest::addColumn<QString>("detalle");
    // 10 % of 15000 is 1500, and 15000 + 1500 = 16500.
    QTest::newRow("default 10%") << 15000.0 << 15000.0 << 10 << 1500.0 << QStringLiteral("$ 16.500")
                                 << QStringLiteral("Consumo $ 15.000 + Propina $ 1.500");
    // 15 % of 10010 is 1501.5, which becomes 1502, so the total is 11512. Rounding down would give
    // 11511.
    QTest::newRow("15% rounds halves up") << 10010.0 << 10010.0 << 15 << 1502.0 << QStringLiteral("$ 11.512")
                                          << QStringLiteral("Consumo $ 10.010 + Propina $ 1.502");
    // Without a tip there is nothing to break down, so the detail line is absent; the test reads
    // the absent value as an empty string.
    QTest::newRow("no tip") << 15000.0 << 15000.0 << 0 << 0.0 << QStringLiteral("$ 15.000") << QString();
    // One base: the order's total, also where the server's subtotal differs.
    QTest::newRow("total below subtotal") << 10000.0 << 9000.0 << 20 << 1800.0 << QStringLiteral("$ 10.800")
                                          << QStringLiteral("Consumo $ 9.000 + Propina $ 1.800");
}

// Checks the texts and the money of the modal for one tip percentage. The row whose total is below
// the subtotal settles the base: 20 % of 9000 is 1800, where the subtotal of 10000 would give
// 2000.
void TestCobroMesa::tipAndTotals() {
    QFETCH(double, subtotal);
    QFETCH(double, total);
    QFETCH(int, porcentaje);
    QFETCH(double, propina);
    QFETCH(QString, totalTexto);
    QFETCH(QString, detalle);
    const ComandaModel c = comanda(subtotal, total, {linea(1, total, 1)});
    // The last argument sets the document the form starts with: false gives the plain ticket
    // checked next, true gives the boleta, as the courtesy test shows.
    CobroMesaModalState s(mesa(c), c, {}, false);
    QCOMPARE(s.tipoDte(), TipoDte::Ticket);
    QCOMPARE(s.titulo(), QStringLiteral("COBRO Y LIQUIDACIÓN - TERRAZA 2"));
    s.elegirPropina(porcentaje);
    QCOMPARE(s.montoPropina(), propina);
    QCOMPARE(s.montoTotalTexto(), totalTexto);
    QCOMPARE(s.detalleTotal().value_or(QString()), detalle);
    // The badge is there only when there is a tip to show.
    QCOMPARE(s.badgePropina().has_value(), propina > 0);
    QCOMPARE(s.etiquetaTotal(), QStringLiteral("TOTAL FINAL A COBRAR:"));
    QCOMPARE(s.colorTotal(), cobro_mesa::kAzul);
    QCOMPARE(s.etiquetaConfirmar(), QStringLiteral("CONFIRMAR COBRO"));
    // The amount shown as consumed is the order's total, also where the subtotal is higher.
    QCOMPARE(s.consumoTexto(), AppFormatters::formatCurrency(total));
    // The confirmed result must carry the same tip as the one on the screen. It can be
    // dereferenced because a percentage chip leaves no tip error that would hold the confirmation
    // back.
    QCOMPARE(s.confirmar()->propina, propina);
}

// Choosing courtesy sets the tip to 0 and the document to the ticket. Going back to cash does not
// restore the 10 % and the boleta that the form started with; the cashier has to choose them
// again.
void TestCobroMesa::courtesyThenCashKeepsZeros() {
    CobroMesaModalState s(mesa(servida()), servida(), {}, true);
    // The two starting values are checked first, so that the zeros found later are known to come
    // from the courtesy.
    QCOMPARE(s.tipoDte(), TipoDte::Boleta);
    QCOMPARE(s.porcentajePropina(), 10);
    s.elegirMedio(MedioPago::Cortesia, std::nullopt);
    QCOMPARE(s.etiquetaTotal(), QStringLiteral("TOTAL CONSUMO CORTESÍA:"));
    QCOMPARE(s.detalleTotal(), std::optional(QStringLiteral("100% Bonificado ($0 al cliente)")));
    QCOMPARE(s.montoTotalTexto(), QStringLiteral("$ 0"));
    QCOMPARE(s.colorTotal(), cobro_mesa::kVerdeCortesia);
    QCOMPARE(s.etiquetaConfirmar(), QStringLiteral("REGISTRAR CORTESÍA ($0)"));
    // A courtesy has neither a tip nor a choice of document, so those two sections give way to the
    // one for the reason.
    QVERIFY(!s.muestraPropina() && !s.muestraDte() && s.muestraCortesia());
    s.elegirMedio(MedioPago::Efectivo, std::nullopt);
    QCOMPARE(s.porcentajePropina(), 0);
    QCOMPARE(s.tipoDte(), TipoDte::Ticket);
    // The chips have to agree with the values: the first tip chip stands for no tip and the last
    // document chip for the ticket.
    QVERIFY(s.chipsPropina().first().selected);
    QVERIFY(s.chipsDte().last().selected);
    s.elegirMedio(MedioPago::Cheque, std::nullopt);
    QCOMPARE(s.etiquetaConfirmar(), QStringLiteral("REGISTRAR CHEQUE"));
    QCOMPARE(s.colorConfirmar(), cobro_mesa::kTeal);
}

void TestCobroMesa::typedTipRefusals_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("propina");
    QTest::addColumn<QString>("error");
    // A dot groups thousands, so "2.500" is two thousand five hundred and not two and a half.
    QTest::newRow("thousands dot") << QStringLiteral("2.500") << 2500.0 << QString();
    QTest::newRow("dollar and blanks") << QStringLiteral(" $3.000 ") << 3000.0 << QString();
    // A comma is not read as a decimal mark. The text counts as a tip of 0 without an error, and
    // the charge can still be confirmed.
    QTest::newRow("unreadable reads 0") << QStringLiteral("2,5") << 0.0 << QString();
    // A refused entry also counts as 0, but unlike an unreadable one it carries an error, and that
    // blocks the confirmation.
    QTest::newRow("negative") << QStringLiteral("-500") << 0.0 << payments::kPropinaNegativa;
    // The exponent is beyond the range of a double, so the entry is not a finite number.
    QTest::newRow("not finite") << QStringLiteral("1e999") << 0.0 << payments::kPropinaInvalida;
}

void TestCobroMesa::typedTipRefusals() {
    QFETCH(QString, typed);
    QFETCH(double, propina);
    QFETCH(QString, error);
    // Chosen so that the preset tip has a half: 10 % of 15555 is 1555.5.
    const ComandaModel c = comanda(15555, 15555, {linea(1, 15555, 1)});
    CobroMesaModalState s(mesa(c), c, {}, false);
    QString field;
    QObject scope; // ends the connection before the locals it writes
    QObject::connect(&s, &CobroMesaModalState::propinaTextoReescrito, &scope,
                     [&](const QString& t) { field = t; });
    // A value of -1 switches to a typed tip. The field starts with the amount of the preset
    // percentage instead of empty, and the state announces that text through its signal.
    s.elegirPropina(-1);
    QCOMPARE(s.propinaManual(), 1556.0); // 10 % preset, halves up
    QCOMPARE(field, QStringLiteral("1556"));
    s.setPropinaTexto(typed);
    QCOMPARE(s.montoPropina(), propina);
    QCOMPARE(s.errorPropina().value_or(QString()), error);
    // The modal can be confirmed exactly when the tip has no error, which includes the unreadable
    // text that counts as 0.
    QCOMPARE(s.confirmar().has_value(), error.isEmpty());
    if (error.isEmpty()) {
        // A chip adds to what was typed: 2500 + 1000 = 3500. The field is written again as plain
        // digits without a thousands dot.
        s.sumarPropina(1000);
        QCOMPARE(s.montoPropina(), propina + 1000);
        QCOMPARE(field, QString::number(qint64(propina + 1000)));
    } else {
        // A chip after a refused entry starts again from nothing.
        s.sumarPropina(1000);
        QCOMPARE(s.montoPropina(), 1000.0);
        QVERIFY(!s.errorPropina());
    }
}

// Turns order lines into receipt lines. The unit price is the line's amount divided by its
// quantity and never comes from the catalogue, so the receipt adds up to what was charged whatever
// the product costs today.
void TestCobroMesa::receiptLines() {
    ProductoModel pizza(405, QStringLiteral("Pizza familiar"), 8990);
    DetalleComandaModel conProducto = linea(20, 15980, 2, true, pizza); // a variant at 7990
    Json cambio = Json::object();
    cambio["nombre"] = "Sin cebolla";
    // A single object where the receipt expects a list; it has to come out as a list with that one
    // object.
    conProducto.cambios = cambio;
    // A bare string is wrapped in a list in the same way.
    conProducto.adicionales = Json("Mediana");
    DetalleComandaModel sinProducto = linea(345, 9000, 3);
    // With a quantity of 0 there is nothing to divide by, so the line's amount of 500 is taken as
    // the unit price.
    DetalleComandaModel cero = linea(346, 500, 0);
    // An empty string means no extras and gives an empty list, not a list with an empty entry.
    cero.adicionales = Json("");
    const QList<CartItemModel> l =
        cobro_mesa::lineasRecibo(comanda(0, 0, {conProducto, sinProducto, cero, empanadas(), enOferta()}));
    // No line is dropped or merged, not even the one with quantity 0, so the indexes below follow
    // the order of the input.
    QCOMPARE(l.size(), 5);
    // 15980 / 2 = 7990, while the catalogue price of this product is 8990.
    QCOMPARE(l[0].precioUnitario(), 7990.0);
    QCOMPARE(l[0].nombre(), QStringLiteral("Pizza familiar"));
    QVERIFY(l[0].cambios() == Json::array({cambio}));
    QVERIFY(l[0].adicionales() == Json::array({"Mediana"}));
    // The key joins the product id and the line id, here 12 and 345, so two lines of the same
    // product keep separate keys.
    QCOMPARE(l[1].lineKey(), QStringLiteral("12_345"));
    // The name used when the line has no catalogue product.
    QCOMPARE(l[1].nombre(), QStringLiteral("Plato"));
    QCOMPARE(l[1].precioUnitario(), 3000.0);
    QCOMPARE(l[1].cantidad(), 3.0);
    QCOMPARE(l[2].precioUnitario(), 500.0);
    QVERIFY(l[2].adicionales() == Json::array());
    // As the server priced them, whatever tier or offer the catalogue product has now.
    for (int i : {3, 4}) {
        QCOMPARE(l[i].precioUnitarioEfectivo(), 800.0);
        QCOMPARE(l[i].total(), 4800.0);
        QVERIFY(!l[i].esMayoreo());
    }
}

// Rows for reading the sale in the server's answer, from a complete one to one that is no object
// at all. None of them may fail: a sale that was recorded must not turn into an error because its
// answer is odd.
void TestCobroMesa::saleAnswer_data() {
    QTest::addColumn<QByteArray>("venta");
    QTest::addColumn<QByteArray>("modo"); // empty: absent
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("folio");
    QTest::addColumn<qint64>("id"); // 0: none
    QTest::addColumn<QString>("modoLeido");
    // The preferred keys are all present and are taken as they are.
    QTest::newRow("tax document") << QByteArray(
                                         R"({"Id":7001,"folio_dte":"5501","dte_link_pdf":"http://x/a.pdf"})")
                                  << QByteArray(R"("pdf_dtemite")") << QStringLiteral("http://x/a.pdf")
                                  << QStringLiteral("5501") << qint64(7001) << QStringLiteral("pdf_dtemite");
    // A null folio and an empty link do not count as values, so the second key of each is read.
    // The folio arrives as a number and the id as text; both are converted. With the print mode
    // absent, the local ticket is assumed.
    QTest::newRow("fallback keys, numbers as text")
        << QByteArray(
               R"({"Id":"12","folio_dte":null,"folio":88,"dte_link_pdf":"","link_pdf":"http://x/b.pdf"})")
        << QByteArray() << QStringLiteral("http://x/b.pdf") << QStringLiteral("88") << qint64(12)
        << QStringLiteral("ticket_local");
    // An array has no fields to read, so folio, link and id are missing. A JSON null as print mode
    // counts as absent.
    QTest::newRow("not an object") << QByteArray(R"([1,2])") << QByteArray("null") << QString() << QString()
                                   << qint64(0) << QStringLiteral("ticket_local");
    // Text that is no number gives no id, and a print mode made of blanks falls back to the local
    // ticket as well.
    QTest::newRow("unreadable id") << QByteArray(R"({"Id":"abc"})") << QByteArray(R"("  ")") << QString()
                                   << QString() << qint64(0) << QStringLiteral("ticket_local");
}

void TestCobroMesa::saleAnswer() {
    QFETCH(QByteArray, venta);
    QFETCH(QByteArray, modo);
    QFETCH(QString, link);
    QFETCH(QString, folio);
    QFETCH(qint64, id);
    QFETCH(QString, modoLeido);
    // No bytes stand for a key that is absent, which is not the same input as the JSON null of
    // another row, so the parser is called only when there is something to parse.
    const std::optional<Json> m =
        modo.isEmpty() ? std::nullopt : std::optional(Json::parse(modo.toStdString()));
    const VentaMesaModel v = VentaMesaModel::fromAnswer(Json::parse(venta.toStdString()), m);
    // Missing values are compared as an empty string or as 0, as the columns describe them.
    QCOMPARE(v.linkPdf.value_or(QString()), link);
    QCOMPARE(v.folio.value_or(QString()), folio);
    QCOMPARE(v.id.value_or(0), id);
    QCOMPARE(v.modoImpresion, modoLeido);
}

// The reasons for which a charge is refused before any modal opens. The number selects the setup
// made in the test.
void TestCobroMesa::gate_data() {
    QTest::addColumn<int>("caso");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<QColor>("color");
    QTest::newRow("empty order") << 0 << cobro_mesa::kSinProductos << cobro_mesa::kNaranja;
    // The count in the message is of lines and not of units: two of the three lines of this case
    // were not sent to the kitchen.
    QTest::newRow("lines not sent") << 1
                                    << QStringLiteral(
                                           "⚠️ No se puede cobrar: Hay 2 plato(s) sin enviar a "
                                           "la cocina. Envíelos a cocina primero.")
                                    << cobro_mesa::kAmbarOscuro;
    QTest::newRow("no open shift") << 2 << cobro_mesa::kSinCaja << cobro_mesa::kAmbar;
    // Without an order there is nothing to say: the press ends without a message, so text and
    // colour stay empty.
    QTest::newRow("no order") << 3 << QString() << QColor();
}

void TestCobroMesa::gate() {
    QFETCH(int, caso);
    QFETCH(QString, mensaje);
    QFETCH(QColor, color);
    CheckoutFixture f;
    QVERIFY(f.open());
    // Starts from an order that would pass, and each case spoils one thing only, so a refusal can
    // come from nothing else.
    std::optional<ComandaModel> c = servida();
    if (caso == 0)
        c = comanda(0, 0, {});
    if (caso == 1)
        c = comanda(3000, 3000, {linea(1, 1000, 1, false), linea(2, 1000, 1), linea(3, 1000, 1, false)});
    if (caso == 2) {
        // The fixture opens with a shift. The server now answers that there is none, and the view
        // model has to ask again to learn of it, which must happen before the charge is tried.
        f.office.onJson("POST", QStringLiteral("/api/caja/turno-activo"), Json{{"turno", nullptr}});
        orvia::test::waitFor(f.shell().turnoViewModel().verificarTurnoActivo(10));
        QVERIFY(!f.shell().turnoViewModel().hasTurnoActivo());
    }
    if (caso == 3)
        c.reset();
    Harness h(f, mesa(c));
    // Awaits the gate itself instead of using `run`, since no charge handler is expected to start
    // here.
    orvia::test::waitFor(h.c.cobrarMesa());
    QCOMPARE(h.modals, 0);
    // A refusal at the gate never turns the sheet busy, so there is no busy state to undo either.
    QVERIFY(h.busy.isEmpty());
    QCOMPARE(h.snacks.size(), mensaje.isEmpty() ? 0 : 1);
    if (!mensaje.isEmpty()) {
        QCOMPARE(h.snacks.first().first, mensaje);
        QCOMPARE(h.snacks.first().second, color);
    }
    QCOMPARE(f.office.countTo(kCobrar), 0);
}

// The body posted for each means of payment. The amount is always total plus tip, 15000 + 1500 =
// 16500, except for a courtesy, where both are 0.
void TestCobroMesa::requestBodies_data() {
    QTest::addColumn<int>("medio");
    QTest::addColumn<int>("dte");
    QTest::addColumn<QString>("campo"); // typed into the mean's field
    QTest::addColumn<QByteArray>("pago");
    QTest::addColumn<int>("tipoDte");
    QTest::newRow("cash with the default tip")
        << 1 << 39 << QString() << QByteArray(R"({"medio":1,"propina":1500.0,"monto":16500.0,"idTurno":12})")
        << 39;
    // The invoice goes out with its type alone; no receiver is asked for or sent.
    QTest::newRow("invoice without receiver")
        << 3 << 33 << QString() << QByteArray(R"({"medio":3,"propina":1500.0,"monto":16500.0,"idTurno":12})")
        << 33;
    // Without a gateway a card is only recorded: no terminal is asked and the body has no terminal
    // data.
    QTest::newRow("card without gateways")
        << 2 << 0 << QString() << QByteArray(R"({"medio":2,"propina":1500.0,"monto":16500.0,"idTurno":12})")
        << 0;
    // Number and bank of the cheque are sent even when empty, instead of being left out.
    QTest::newRow("cheque with empty fields")
        << 5 << 39 << QString()
        << QByteArray(
               R"({"medio":5,"propina":1500.0,"monto":16500.0,"idTurno":12,"cheque_numero":"","cheque_banco":""})")
        << 39;
    // Blanks do not count as a reason, so the standard text is sent. The document chosen was 39,
    // yet 0 is posted, since a courtesy always goes as a plain ticket.
    QTest::newRow("courtesy without reason")
        << 6 << 39 << QStringLiteral("   ")
        << QByteArray(
               R"({"medio":6,"propina":0.0,"monto":0.0,"idTurno":12,"motivo_cortesia":"Atención de la Casa"})")
        << 0;
    // The reason is trimmed before it is sent.
    QTest::newRow("courtesy with reason")
        << 6 << 39 << QStringLiteral(" Cumpleaños ")
        << QByteArray(R"({"medio":6,"propina":0.0,"monto":0.0,"idTurno":12,"motivo_cortesia":"Cumpleaños"})")
        << 0;
}

void TestCobroMesa::requestBodies() {
    QFETCH(int, medio);
    QFETCH(int, dte);
    QFETCH(QString, campo);
    QFETCH(QByteArray, pago);
    QFETCH(int, tipoDte);
    CheckoutFixture f;
    f.office.onJson("POST", kCobrar, ventaOk());
    QVERIFY(f.open());
    Harness h(f, mesa(servida()));
    // The document is chosen after the means of payment, because choosing courtesy changes it. The
    // courtesy rows thus show that even a document chosen afterwards is not posted.
    h.script = [&](CobroMesaModalState& s) {
        s.elegirMedio(medioPagoDeCodigo(medio), std::nullopt);
        s.elegirDte(tipoDteDeCodigo(dte));
        s.setMotivoCortesia(campo);
    };
    QVERIFY(h.run());
    QCOMPARE(h.calls.size(), 0);
    QCOMPARE(f.office.countTo(kCobrar), 1);
    const Json body = f.office.requestsTo(kCobrar).first().json();
    QCOMPARE(body["comanda_id"].get<qint64>(), 880);
    // The expected text is parsed and written out again, so spacing does not matter. The whole
    // object is compared, which means that an extra key, such as a courtesy reason in a cash
    // payment, fails as well.
    QCOMPARE(QString::fromStdString(body["pago"].dump()),
             QString::fromStdString(Json::parse(pago.toStdString()).dump()));
    QCOMPARE(QString::fromStdString(body["dte"].dump()), QStringLiteral("{\"tipo_dte\":%1}").arg(tipoDte));
    // Exactly one request to close the sheet and one to refresh the plan; the sheet must not be
    // told twice.
    QCOMPARE(h.closed, 1);
    QCOMPARE(h.refreshed, 1);
    QCOMPARE(h.snacks.last().first, cobro_mesa::kExito);
    QCOMPARE(h.snacks.last().second, cobro_mesa::kVerde);
    // Busy from the gate to the end.
    QCOMPARE(h.busy.first(), true);
    QCOMPARE(h.busy.last(), false);
}

// A charge refused for a total the server no longer has (another device added a dish): the order is
// read again before the charge ends, so the cashier's next try shows and posts the server's total.
void TestCobroMesa::refusedChargeReadsTheOrderAgain() {
    CheckoutFixture f;
    QVERIFY(f.open());
    Harness h(f, mesa(servida()));
    // The server's version of the order: 9000 + 6000 + 2000 = 17000, against the 15000 that the
    // sheet was opened with.
    const ComandaModel masUno =
        comanda(17000, 17000, {linea(1, 9000, 3), linea(2, 6000, 1), linea(3, 2000, 1)});
    f.office.onJson("POST", kMapa, planCon(mesa(masUno)));
    // A queued answer is used once, before the standing one scripted after it. The first post is
    // thus refused and the second one accepted.
    f.office.enqueue("POST", kCobrar,
                     Reply::json(Json{{"success", false},
                                      {"message", "El monto cobrado ($ 15.000) no corresponde al total de la "
                                                  "comanda con propina ($ 17.000)."}},
                                 422));
    f.office.onJson("POST", kCobrar, ventaOk());
    QList<double> bases;
    h.script = [&](CobroMesaModalState& s) {
        // Notes the amount each modal was opened with, which is what the cashier sees.
        bases << s.base();
        s.elegirMedio(MedioPago::Efectivo, std::nullopt);
    };
    // Counted after the harness is built, so that only reads made by the charge itself are
    // compared.
    const int planReads = f.office.countTo(kMapa);
    QVERIFY(h.run());
    QCOMPARE(h.snacks.last().second, cobro_mesa::kRojo);
    QVERIFY(h.snacks.last().first.contains(QStringLiteral("no corresponde")));
    QVERIFY(f.office.countTo(kMapa) > planReads);
    // The new total has to be in place by the time the first run has ended, without the test
    // loading the plan.
    QCOMPARE(h.c.comandaActual()->total, 17000.0);
    QCOMPARE(h.busy.last(), false);

    QVERIFY(h.run());
    // The first modal shows the old total and the second one the server's.
    QCOMPARE(bases, (QList<double>{15000, 17000}));
    // The server's 17 000 with the form's 10 % tip.
    QCOMPARE(f.office.requestsTo(kCobrar).last().json()["pago"]["monto"].get<double>(), 18700.0);
    QCOMPARE(h.snacks.last().first, cobro_mesa::kExito);
}

// Rows for the choice of terminal: which gateways are configured, what the cashier picked, and
// which kind of terminal must then be asked, if any. A row with a refusal text expects that
// nothing is posted.
void TestCobroMesa::terminalStep_data() {
    QTest::addColumn<QByteArray>("pasarelas");
    QTest::addColumn<int>("medio");
    QTest::addColumn<QString>("gateway"); // the chip's; empty for none
    QTest::addColumn<bool>("aprueba");
    QTest::addColumn<int>("kind"); // -1: no terminal
    QTest::addColumn<QString>("usado");
    QTest::addColumn<QString>("rechazo");
    const QByteArray tb = R"([{"gateway":"transbank_c2c","terminal_id":"T-1"}])";
    // The port has blanks around it and the speed is text, as a settings form may deliver them.
    // The request must carry "COM5" and the number 9600.
    const QByteArray be = R"([{"gateway":"bancoestado_pos","puerto_com":" COM5 ","baud_rate":"9600"}])";
    const QByteArray bci = R"([{"gateway":"bci_pagos","es_default":true,"terminal_id":"B-2"}])";
    const QByteArray noGw = R"([{"terminal_id":"X-9"}])";
    const QByteArray maquina =
        R"([{"gateway":"prosegur_cash","es_default":true,"middleware_ip":"127.0.0.1","usuario":"u","password":"p"}])";
    // The machine is the default but has no user and no password, so it cannot be asked.
    const QByteArray incompleta =
        R"([{"gateway":"prosegur_cash","es_default":true,"middleware_ip":"127.0.0.1"}])";
    // Kept as int because the column also needs -1 for no terminal, which the enumeration has no
    // value for.
    const int nube = int(TerminalRequest::Kind::Nube), serial = int(TerminalRequest::Kind::Serial),
              caja = int(TerminalRequest::Kind::Maquina);
    QTest::newRow("transbank approves") << tb << 2 << QStringLiteral("transbank_c2c") << true << nube
                                        << QStringLiteral("transbank_c2c") << QString();
    QTest::newRow("transbank declines")
        << tb << 2 << QStringLiteral("transbank_c2c") << false << nube << QStringLiteral("transbank_c2c")
        << cobro_mesa::textoRechazoPos(QStringLiteral("Transbank"));
    QTest::newRow("bancoestado serial") << be << 2 << QStringLiteral("bancoestado_pos") << true << serial
                                        << QStringLiteral("bancoestado_pos") << QString();
    QTest::newRow("bancoestado declines") << be << 2 << QStringLiteral("bancoestado_pos") << false << serial
                                          << QStringLiteral("bancoestado_pos")
                                          << cobro_mesa::textoRechazoPos(QStringLiteral("BancoEstado POS"));
    QTest::newRow("bci by default declines")
        << bci << 2 << QStringLiteral("bci_pagos") << false << nube << QStringLiteral("bci_pagos")
        << cobro_mesa::textoRechazoPos(QStringLiteral("BCI Pagos"));
    // An entry that does not name its gateway is used as a cloud terminal of Transbank.
    QTest::newRow("entry without gateway is transbank")
        << noGw << 2 << QStringLiteral("") << true << nube << QStringLiteral("transbank_c2c") << QString();
    QTest::newRow("cash machine") << maquina << 1 << QStringLiteral("prosegur_cash") << true << caja
                                  << QStringLiteral("prosegur_cash") << QString();
    // A machine has its own refusal text, since cash that was not taken in is not a declined card.
    QTest::newRow("cash machine cancelled")
        << maquina << 1 << QStringLiteral("prosegur_cash") << false << caja << QStringLiteral("prosegur_cash")
        << cobro_mesa::kMaquinaCancelada;
    QTest::newRow("cash machine incomplete") << incompleta << 1 << QStringLiteral("prosegur_cash") << true
                                             << -1 << QStringLiteral("") << cobro_mesa::kMaquinaIncompleta;
    // Picking plain cash passes over the machine even though that is marked as the default.
    QTest::newRow("plain cash beside a machine")
        << maquina << 1 << QStringLiteral("") << true << -1 << QStringLiteral("") << QString();
    // A transfer uses no terminal, whatever gateways there are.
    QTest::newRow("transfer never") << tb << 3 << QStringLiteral("") << true << -1 << QStringLiteral("")
                                    << QString();
    // Only card gateways charge a card, as at the counter: a cash machine marked default is no card
    // terminal.
    const QByteArray maquinaYTarjeta =
        R"([{"gateway":"prosegur_cash","es_default":true,"middleware_ip":"127.0.0.1","usuario":"u","password":"p"},)"
        R"({"gateway":"transbank_c2c","terminal_id":"T-1"}])";
    QTest::newRow("card beside a default cash machine")
        << maquinaYTarjeta << 2 << QStringLiteral("") << true << nube << QStringLiteral("transbank_c2c")
        << QString();
    // The machine does not count as a card gateway, so this is the same as having none: the card
    // payment is posted without a terminal.
    QTest::newRow("card with only a cash machine: no terminal")
        << maquina << 2 << QStringLiteral("") << true << -1 << QStringLiteral("") << QString();
}

void TestCobroMesa::terminalStep() {
    QFETCH(QByteArray, pasarelas);
    QFETCH(int, medio);
    QFETCH(QString, gateway);
    QFETCH(bool, aprueba);
    QFETCH(int, kind);
    QFETCH(QString, usado);
    QFETCH(QString, rechazo);
    CheckoutFixture f;
    // The gateways are scripted before the till opens, which is when it would first read them.
    f.pasarelas(Json::parse(pasarelas.toStdString()));
    f.office.onJson("POST", kCobrar, ventaOk());
    QVERIFY(f.open());
    // Subtotal and total differ: the terminal is asked for total + tip.
    Harness h(f, mesa(comanda(20000, 18000, {linea(1, 18000, 2)})));
    // The refusal carries no text of its own, so the message checked below has to be the one
    // chosen by the controller.
    h.answer = aprueba ? std::optional(aprobado()) : std::optional(PaymentStatusResult::failure(QString()));
    h.script = [&](CobroMesaModalState& s) {
        s.elegirMedio(medioPagoDeCodigo(medio), gateway.isEmpty() ? std::nullopt : std::optional(gateway));
    };
    QVERIFY(h.run());
    QCOMPARE(h.calls.size(), kind < 0 ? 0 : 1);
    if (kind >= 0) {
        const TerminalRequest& r = h.calls.first();
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.gateway, usado);
        // 18000 plus its 10 % is 19800. Working from the subtotal of 20000 would ask the terminal
        // for 22000.
        QCOMPARE(r.monto, 18000.0 + 1800.0);
        QCOMPARE(r.sucursalId, 10);
        // A record the terminal's dialog leaves behind names the table.
        QCOMPARE(r.origen, QStringLiteral("Terraza 2"));
        if (r.kind == TerminalRequest::Kind::Serial) {
            QCOMPARE(r.puerto, QStringLiteral("COM5"));
            QCOMPARE(r.baudRate, 9600);
        }
    }
    const bool posted = rechazo.isEmpty();
    // Money first, then the post: without an approval the server hears nothing of the charge.
    QCOMPARE(f.office.countTo(kCobrar), posted ? 1 : 0);
    if (posted) // what the terminal charged, or the order with its tip without one
        QCOMPARE(f.office.requestsTo(kCobrar).first().json()["pago"]["monto"].get<double>(),
                 18000.0 + 1800.0);
    if (!posted) {
        QCOMPARE(h.snacks.last().first, rechazo);
        QCOMPARE(h.snacks.last().second, cobro_mesa::kRojoAcento);
        // After a refusal the sheet stays open and no approval is kept, so the cashier can choose
        // again from the start.
        QCOMPARE(h.closed, 0);
        QVERIFY(!h.c.pagoAprobado());
    } else {
        QCOMPARE(h.closed, 1);
    }
}

// An order with a fraction of a peso: every terminal kind is asked for the total with tip in whole
// pesos, halves up, as the receipt prints it; the charge posted keeps its tip as it is.
void TestCobroMesa::terminalChargesTheReceiptsWholePesos_data() {
    QTest::addColumn<QByteArray>("pasarelas");
    QTest::addColumn<int>("medio");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("total");
    QTest::addColumn<int>("porcentaje");
    QTest::addColumn<double>("monto");
    const QByteArray tb = R"([{"gateway":"transbank_c2c","terminal_id":"T-1"}])";
    const QByteArray be = R"([{"gateway":"bancoestado_pos","puerto_com":"COM5","baud_rate":"9600"}])";
    const QByteArray maquina =
        R"([{"gateway":"prosegur_cash","es_default":true,"middleware_ip":"127.0.0.1","usuario":"u","password":"p"}])";
    const int nube = int(TerminalRequest::Kind::Nube), serial = int(TerminalRequest::Kind::Serial),
              caja = int(TerminalRequest::Kind::Maquina);
    // The tip is rounded first: 10 % of 3737.5 is 373.75, which gives 374. The sum of 4111.5 is
    // then rounded to 4112.
    QTest::newRow("cloud: 3.737,5 + 374 = 4.111,5, half up") << tb << 2 << nube << 3737.5 << 10 << 4112.0;
    // The tip is again 374, and 3737.25 + 374 = 4111.25 goes down to 4111.
    QTest::newRow("cloud: 4.111,25, a quarter down") << tb << 2 << nube << 3737.25 << 10 << 4111.0;
    QTest::newRow("cloud: 4.111,75, three quarters up") << tb << 2 << nube << 3737.75 << 10 << 4112.0;
    // Without a tip the order's own fraction is rounded: 3737.5 becomes 3738.
    QTest::newRow("cloud: no tip, half up") << tb << 2 << nube << 3737.5 << 0 << 3738.0;
    QTest::newRow("serial: half up") << be << 2 << serial << 3737.5 << 10 << 4112.0;
    QTest::newRow("serial: a quarter down") << be << 2 << serial << 3737.25 << 10 << 4111.0;
    QTest::newRow("cash machine: half up") << maquina << 1 << caja << 3737.5 << 10 << 4112.0;
    QTest::newRow("cash machine: a quarter down") << maquina << 1 << caja << 3737.25 << 10 << 4111.0;
}

void TestCobroMesa::terminalChargesTheReceiptsWholePesos() {
    QFETCH(QByteArray, pasarelas);
    QFETCH(int, medio);
    QFETCH(int, kind);
    QFETCH(double, total);
    QFETCH(int, porcentaje);
    QFETCH(double, monto);
    CheckoutFixture f;
    f.pasarelas(Json::parse(pasarelas.toStdString()));
    f.office.onJson("POST", kCobrar, ventaOk());
    QVERIFY(f.open());
    Harness h(f, mesa(comanda(total, total, {linea(1, total, 1)})));
    h.answer = aprobado();
    // No tip can be -1, so the comparison at the end fails if the script never ran.
    double propina = -1;
    h.script = [&](CobroMesaModalState& s) {
        // The machine has to be named, since plain cash would ask no terminal at all. For a card,
        // no gateway is given and the single card gateway configured is used.
        const bool maquina = kind == int(TerminalRequest::Kind::Maquina);
        s.elegirMedio(medioPagoDeCodigo(medio),
                      maquina ? std::optional(gateway::kProsegurCash) : std::nullopt);
        s.elegirPropina(porcentaje);
        propina = s.montoPropina();
    };
    QVERIFY(h.run());
    QCOMPARE(h.calls.size(), 1);
    QCOMPARE(int(h.calls.first().kind), kind);
    QCOMPARE(h.calls.first().monto, monto);
    QCOMPARE(f.office.countTo(kCobrar), 1);
    // The tip posted is the modal's 374. It does not take up the rounding, which would have made
    // it 4112 - 3737.5 = 374.5.
    QCOMPARE(f.office.requestsTo(kCobrar).first().json()["pago"]["propina"].get<double>(), propina);
}

// The card was charged and the server did not store the charge: the approval is kept, the cashier is
// told, and the next press posts it again without a second charge.
void TestCobroMesa::approvalSurvivesFailedPost() {
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    // Only the first post is refused; the retry gets the standing answer scripted next.
    f.office.enqueue("POST", kCobrar,
                     Reply::json(Json{{"success", false}, {"message", "Servidor ocupado"}}, 422));
    f.office.onJson("POST", kCobrar, ventaOk());
    QVERIFY(f.open());
    Harness h(f, mesa(servida()));
    h.answer = aprobado();
    h.script = [](CobroMesaModalState& s) {
        s.elegirMedio(MedioPago::Tarjeta, gateway::kTransbankC2c);
        // 20 % of 15000 is 3000, so the card is charged 18000. A tip other than the preset one
        // shows that the retry keeps the cashier's choice.
        s.elegirPropina(20);
    };
    QVERIFY(h.run());
    QCOMPARE(h.calls.size(), 1);
    QCOMPARE(h.snacks.last().first, QStringLiteral("Servidor ocupado"));
    QCOMPARE(h.snacks.last().second, cobro_mesa::kRojo);
    QCOMPARE(h.closed, 0);
    QVERIFY(h.c.pagoAprobado());
    // Before leaving, the cashier is told the amount charged and the authorisation code, which is
    // what is needed to find the charge on the terminal.
    QVERIFY(h.c.textoConfirmarSalida().contains(QStringLiteral("$ 18.000")));
    QVERIFY(h.c.textoConfirmarSalida().contains(QStringLiteral("A77812")));
    QCOMPARE(h.busy.last(), false);

    // Changed choices cannot change what is posted: the charge stands as approved.
    h.script = [](CobroMesaModalState& s) { s.elegirMedio(MedioPago::Efectivo, std::nullopt); };
    QVERIFY(h.run());
    // The kept approval goes straight to the post: no modal, and so no use of the new script, and
    // no second request to the terminal.
    QCOMPARE(h.modals, 1);
    QCOMPARE(h.calls.size(), 1);
    QCOMPARE(f.office.countTo(kCobrar), 2);
    const Json pago = f.office.requestsTo(kCobrar).last().json()["pago"];
    // Still the card, although the script now asks for cash.
    QCOMPARE(pago["medio"].get<int>(), 2);
    QCOMPARE(pago["propina"].get<double>(), 3000.0);
    QCOMPARE(pago["monto"].get<double>(), 18000.0);
    // The retry is the same charge: it carries the first post's key.
    const QList<Request> posts = f.office.requestsTo(kCobrar);
    // Checked on its own, because two missing keys would also be equal in the next comparison.
    QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
    QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
    QVERIFY(!h.c.pagoAprobado());
    QCOMPARE(h.closed, 1);
    QCOMPARE(h.snacks.last().first, cobro_mesa::kExito);
}

void TestCobroMesa::leavingCancelsTheApproval() {
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "getnet_c2c"}, {"es_default", true}, {"terminal_id", "G-7"}}}));
    // The path ends in the trace id that the terminal's answer is given below; a cancel for any
    // other charge would not be counted.
    const QString cancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-9001");
    f.office.onJson("POST", cancelar, Json{{"success", true}});
    f.office.onJson("POST", kCobrar, Json{{"success", false}, {"error", "Caja bloqueada"}});
    QVERIFY(f.open());
    Harness h(f, mesa(servida()));
    PaymentStatusResult r = aprobado("ZX9");
    r.cobroTraceId = QStringLiteral("TR-9001");
    h.answer = r;
    // No gateway is named, so the one marked as default has to be used.
    h.script = [](CobroMesaModalState& s) { s.elegirMedio(MedioPago::Tarjeta, std::nullopt); };
    QVERIFY(h.run());
    QCOMPARE(h.calls.first().gateway, gateway::kGetnetC2c);
    QVERIFY(h.c.pagoAprobado());

    // The cashier goes back: nothing is cancelled and the sheet stays.
    h.leaveAnswer = false;
    // The result tells the sheet whether it may close. False here means that the cashier chose to
    // stay.
    QVERIFY(!orvia::test::waitFor(h.c.confirmLeave()));
    QCOMPARE(f.office.countTo(cancelar), 0);
    QVERIFY(h.c.pagoAprobado());

    h.leaveAnswer = true;
    QVERIFY(orvia::test::waitFor(h.c.confirmLeave()));
    QCOMPARE(h.asked, 2);
    QCOMPARE(f.office.countTo(cancelar), 1);
    const Json sent = f.office.requestsTo(cancelar).first().json();
    // The cancel goes to the gateway and the terminal that took the charge, as they stand in the
    // configuration.
    QCOMPARE(sent["gateway"].get<std::string>(), std::string("getnet_c2c"));
    QCOMPARE(sent["terminal_id"].get<std::string>(), std::string("G-7"));
    QVERIFY(!h.c.pagoAprobado());
    // Without a kept approval leaving asks nothing.
    QVERIFY(orvia::test::waitFor(h.c.confirmLeave()));
    QCOMPARE(h.asked, 2);
}

// The order changed after the terminal approved its amount (a dish added from another till): posting
// would record another amount than the one charged, so the retry asks to cancel and charge again.
void TestCobroMesa::approvalBoundToItsAmount() {
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    const QString cancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-4410");
    f.office.onJson("POST", cancelar, Json{{"success", true}});
    // The refusal is what leaves an approval without a recorded sale, the starting point of this
    // test.
    f.office.enqueue("POST", kCobrar,
                     Reply::json(Json{{"success", false}, {"error", "Caja bloqueada"}}, 422));
    f.office.onJson("POST", kCobrar, ventaOk());
    QVERIFY(f.open());
    Harness h(f, mesa(servida()));
    PaymentStatusResult r = aprobado();
    r.cobroTraceId = QStringLiteral("TR-4410");
    h.answer = r;
    h.script = [](CobroMesaModalState& s) { s.elegirMedio(MedioPago::Tarjeta, gateway::kTransbankC2c); };
    QVERIFY(h.run());
    QVERIFY(h.c.pagoAprobado());
    // 15000 + 1500, the amount the terminal approved. Every later post of this approval is
    // measured against it.
    QCOMPARE(h.c.pagoAprobado()->pago.total, 16500.0);
    QVERIFY(h.c.textoBloqueo().contains(QStringLiteral("$ 16.500")));
    QVERIFY(h.c.textoBloqueo().contains(QStringLiteral("A77812")));

    // The plan now has a 5 000 dish more on the order.
    Json lineas = Json::array();
    // The lines now add up to 9000 + 6000 + 5000 = 20000. The order's JSON is written by hand here
    // instead of through the model.
    for (const DetalleComandaModel& d : {linea(1, 9000, 3), linea(2, 6000, 1), linea(3, 5000, 1)})
        lineas.push_back({{"id", d.id},
                          {"idProducto", d.idProducto},
                          {"cantidad", d.cantidad},
                          {"monto", d.monto},
                          {"impreso_cocina", true}});
    const Json orden = {{"id", 880}, {"subtotal", 20000}, {"total", 20000}, {"detalles", lineas}};
    const Json plan = {{"success", true},
                       {"data",
                        {{"zonas", Json::array({{{"id", 1},
                                                 {"nombre", "Terraza"},
                                                 {"mesas", Json::array({{{"id", 7},
                                                                         {"numero", "Terraza 2"},
                                                                         {"estado", "ocupada"},
                                                                         {"comanda_activa", orden}}})}}})},
                         {"mesas_sin_zona", Json::array()}}}};
    f.office.onJson("POST", QStringLiteral("/api/mesas/mapa"), plan);
    // Here the till loads the new plan itself, so its own copy of the order already differs before
    // the retry. The next test covers a change that only the server knows of.
    orvia::test::waitFor(f.shell().mesasViewModel().loadMapa(10));
    QCOMPARE(h.c.comandaActual()->total, 20000.0);
    // The approval covered 15000 and its tip. With 20000 on the order it no longer does.
    QVERIFY(!h.c.cubreAprobado(*h.c.comandaActual()));

    // The cashier goes back: nothing posted, nothing cancelled, the approval stays.
    h.leaveAnswer = false;
    QVERIFY(h.run());
    QCOMPARE(h.titles, QStringList{QStringLiteral("El total de la mesa cambió")});
    // The one post is still the refused one from the start.
    QCOMPARE(f.office.countTo(kCobrar), 1);
    QCOMPARE(f.office.countTo(cancelar), 0);
    QVERIFY(h.c.pagoAprobado());

    // Cancelling lets the approval go on the terminal; the table is charged again from scratch.
    h.leaveAnswer = true;
    // Agreeing only cancels. The run ends there without opening a modal, so that the cashier
    // starts the new charge with a press of its own.
    QVERIFY(h.run());
    QCOMPARE(h.asked, 2);
    QCOMPARE(f.office.countTo(kCobrar), 1);
    QCOMPARE(f.office.countTo(cancelar), 1);
    QVERIFY(!h.c.pagoAprobado());
    QCOMPARE(h.snacks.last().first, cobro_mesa::kAnuladoCobrarDeNuevo);
    QCOMPARE(h.closed, 0);
    QCOMPARE(h.modals, 1);
    QCOMPARE(h.busy.last(), false);

    QVERIFY(h.run());
    QCOMPARE(h.modals, 2);
    QCOMPARE(h.calls.size(), 2);
    // A new charge with the form's preset tip: 20000 + 2000 = 22000.
    QCOMPARE(h.calls.last().monto, 22000.0);
    QCOMPARE(f.office.countTo(kCobrar), 2);
    QCOMPARE(h.closed, 1);
}

// The till's copy of the order may be seconds old: before an approval is posted, on the first post
// and on a retry, the order is read from the server. When it no longer adds up to the approved amount
// nothing is posted and the cashier is asked to cancel; when it cannot be read nothing is posted yet.
void TestCobroMesa::approvalCheckedAgainstTheServer_data() {
    QTest::addColumn<bool>("enReintento"); // the server changes before the retry, not during the charge
    QTest::addColumn<int>("servidor");     // 0: a dish more, 1: the order closed, 2: the plan unreadable
    QTest::addColumn<QString>("pregunta"); // in the question; empty: nothing asked
    // The new total is set against the tip already approved: 20000 + 1500 = 21500, not a new 10 %.
    const QString mas = QStringLiteral("no corresponde al total actual de la mesa con propina ($ 21.500)");
    const QString cerrada = QStringLiteral("no corresponde a ninguna comanda abierta de la mesa");
    QTest::newRow("dish added during the card charge") << false << 0 << mas;
    QTest::newRow("dish added before the retry") << true << 0 << mas;
    QTest::newRow("order closed during the card charge") << false << 1 << cerrada;
    QTest::newRow("plan unreadable after the card charge") << false << 2 << QString();
}

void TestCobroMesa::approvalCheckedAgainstTheServer() {
    QFETCH(bool, enReintento);
    QFETCH(int, servidor);
    QFETCH(QString, pregunta);
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    const QString cancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-4411");
    f.office.onJson("POST", cancelar, Json{{"success", true}});
    // A retry needs a post that failed first. In the other rows the approval is checked before its
    // first post, so no refusal is queued.
    if (enReintento)
        f.office.enqueue("POST", kCobrar,
                         Reply::json(Json{{"success", false}, {"error", "Caja bloqueada"}}, 422));
    f.office.onJson("POST", kCobrar, ventaOk());
    QVERIFY(f.open());
    Harness h(f, mesa(servida()));
    // What another device does to the order on the server; the till's plan is not reloaded.
    auto cambiar = [&] {
        // Each case changes only the plan's answer: another dish, a table without an order, or a
        // 503. It has to run after the harness was built, since that scripts the unchanged plan.
        if (servidor == 0)
            f.office.onJson("POST", kMapa,
                            planCon(mesa(comanda(
                                20000, 20000, {linea(1, 9000, 3), linea(2, 6000, 1), linea(3, 5000, 1)}))));
        else if (servidor == 1)
            f.office.onJson("POST", kMapa, planCon(mesa(std::nullopt)));
        else
            f.office.onJson("POST", kMapa, Json{{"success", false}, {"message", "Servicio no disponible"}},
                            503);
    };
    h.answer = aprobado();
    h.answer->cobroTraceId = QStringLiteral("TR-4411");
    // Runs while the terminal dialog is open, so the order changes after its amount was sent and
    // before the approval comes back.
    h.duringCharge = [&] {
        if (!enReintento)
            cambiar();
    };
    h.script = [](CobroMesaModalState& s) { s.elegirMedio(MedioPago::Tarjeta, gateway::kTransbankC2c); };
    QVERIFY(h.run());
    // Posts made before the check under test: the refused one in the retry row, none in the
    // others. The check itself must add none.
    const int antes = enReintento ? 1 : 0;
    if (enReintento) {
        QCOMPARE(f.office.countTo(kCobrar), 1);
        QVERIFY(h.c.pagoAprobado());
        cambiar();
        QVERIFY(h.run());
    }
    QCOMPARE(h.calls.size(), 1);
    // The till's copy still says 15000, so only a read from the server can have found the
    // difference.
    QCOMPARE(h.c.comandaActual()->total, 15000.0);
    QCOMPARE(f.office.countTo(kCobrar), antes);
    QCOMPARE(h.closed, 0);
    if (pregunta.isEmpty()) {
        // An unreadable plan proves nothing about the order, so there is nothing to ask and
        // nothing to cancel. The approval is kept until a later press can check it.
        QCOMPARE(h.asked, 0);
        QCOMPARE(h.snacks.last().first, cobro_mesa::kTotalNoVerificado);
        QVERIFY(h.c.pagoAprobado());
        QCOMPARE(f.office.countTo(cancelar), 0);
        // Readable again and unchanged: the kept approval is posted.
        f.office.onJson("POST", kMapa, planCon(mesa(servida())));
        QVERIFY(h.run());
        QCOMPARE(f.office.countTo(kCobrar), 1);
        QCOMPARE(h.closed, 1);
        return;
    }
    QCOMPARE(h.titles, QStringList{QStringLiteral("El total de la mesa cambió")});
    QVERIFY2(h.texts.first().contains(pregunta), qPrintable(h.texts.first()));
    // The question states both sides, the current state of the table and the 16500 that the card
    // was charged.
    QVERIFY2(h.texts.first().contains(QStringLiteral("$ 16.500")), qPrintable(h.texts.first()));
    QCOMPARE(f.office.countTo(cancelar), 1);
    QVERIFY(!h.c.pagoAprobado());
    QCOMPARE(h.snacks.last().first, cobro_mesa::kAnuladoCobrarDeNuevo);
    // The busy state has to end on this path as well, or the sheet would stay locked after the
    // cancel.
    QCOMPARE(h.busy.last(), false);
}

// The post went out and its answer never came: the server may have recorded it. It goes again at
// once with the same key; when that answer is lost too the cashier is told the outcome is being
// checked, the next press posts it again with its key, and leaving cancels nothing.
void TestCobroMesa::unansweredPostGoesAgainWithItsKey_data() {
    QTest::addColumn<int>("perdidas");  // answers lost on the way
    QTest::addColumn<bool>("sale");     // then the cashier leaves instead of pressing again
    QTest::addColumn<int>("reintento"); // the retry's answer when it says nothing of the charge; 0: answered
    // One lost answer: the repeat made at once gets through, and the cashier sees an ordinary
    // success.
    QTest::newRow("answered at once") << 1 << false << 0;
    // Two lost answers use up the first press, so the third post comes from the cashier.
    QTest::newRow("settled by the cashier's retry") << 2 << false << 0;
    QTest::newRow("left before it was settled") << 2 << true << 0;
    // This row and the next two answer the third post with something that does not settle the
    // first one, so the outcome stays unknown.
    QTest::newRow("retry answered without a login") << 2 << false << 401;
    QTest::newRow("retry answered 503") << 2 << false << 503;
    // A 422 would normally be a refusal that allows a cancel. After lost answers it may only mean
    // that the order was already closed by the first post, so it must not be read as proof that
    // nothing was recorded.
    QTest::newRow("retry refused by a server that forgot the key") << 2 << false << 422;
}

void TestCobroMesa::unansweredPostGoesAgainWithItsKey() {
    QFETCH(int, perdidas);
    QFETCH(bool, sale);
    QFETCH(int, reintento);
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    const QString cancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-4412");
    f.office.onJson("POST", cancelar, Json{{"success", true}});
    QVERIFY(f.open());
    int llegados = 0;
    f.office.onHandler("POST", kCobrar, [&](const Request&) {
        // The counter rises before the comparison: with `perdidas` at 2, posts one and two are
        // lost and the third is answered.
        if (++llegados > perdidas)
            return reintento
                       ? Reply::json(Json{{"success", false}, {"message", "La comanda no está abierta."}},
                                     reintento)
                       : Reply::json(ventaOk());
        // Taken, and its answer lost with the connection.
        Reply lost;
        lost.dropConnection = true;
        return lost;
    });
    Harness h(f, mesa(servida()));
    PaymentStatusResult r = aprobado();
    r.cobroTraceId = QStringLiteral("TR-4412");
    h.answer = r;
    h.script = [](CobroMesaModalState& s) { s.elegirMedio(MedioPago::Tarjeta, gateway::kTransbankC2c); };
    QVERIFY(h.run());
    // Two posts in every row: the original and the repeat made without the cashier, whether or not
    // that repeat is answered.
    QCOMPARE(f.office.countTo(kCobrar), 2);
    if (perdidas > 1) {
        QCOMPARE(h.snacks.last().first, cobro_mesa::kCobroPorConfirmar);
        QCOMPARE(h.closed, 0);
        QVERIFY(h.c.pagoAprobado());
        const QString salida = h.c.textoConfirmarSalida();
        // The texts must not claim that the charge was not recorded. A cashier who believed that
        // might charge the customer again.
        QVERIFY2(salida.contains(QStringLiteral("se está verificando")), qPrintable(salida));
        QVERIFY2(!salida.contains(QStringLiteral("no quedó registrado")), qPrintable(salida));
        const QString banner = h.c.textoBloqueo();
        QVERIFY2(banner.contains(QStringLiteral("se está verificando")), qPrintable(banner));
        QVERIFY2(!banner.contains(QStringLiteral("sin registrar")), qPrintable(banner));
        if (sale) {
            QVERIFY(orvia::test::waitFor(h.c.confirmLeave()));
            // A title of its own: the question is about leaving with an open outcome, not about
            // cancelling.
            QCOMPARE(h.titles, QStringList{QStringLiteral("¿Salir sin confirmar el cobro?")});
            // The sheet goes as it closes: the order keeps its charge and its record, so the banner can
            // neither post it nor let its charge be cancelled behind the order's back.
            h.c.abandonar();
            QVERIFY(h.c.pagoAprobado());
            QVERIFY(f.shell().payments().pendientes().enTramite(
                f.shell().payments().pendientes().lista().first().id));
            QCOMPARE(f.office.countTo(cancelar), 0);
            const QList<PagoPendienteModel> pendientes = f.shell().payments().pendientes().lista();
            QCOMPARE(pendientes.size(), 1);
            // The record is marked as doubtful, which is what keeps it from being treated as a
            // charge that may be cancelled.
            QCOMPARE(int(pendientes.first().estado), int(PagoPendienteModel::Estado::Dudoso));
            QCOMPARE(pendientes.first().monto, 16500.0);
            QVERIFY(pendientes.first().acciones.last().contains(CobroTerminal::kVerifiqueEnHistorial));
            // The post, to be sent again with its key after the next login.
            QVERIFY(pendientes.first().venta);
            // The stored post needs both the key and the body of the first one. With another key
            // the server could not tell the repeat from a second sale.
            QCOMPARE(pendientes.first().venta->clave,
                     f.office.requestsTo(kCobrar).first().header("Idempotency-Key"));
            QVERIFY(pendientes.first().venta->body == f.office.requestsTo(kCobrar).first().json());
            return;
        }
        // The server changed the plan meanwhile; the retry is the same post, not a new check.
        f.office.onJson("POST", kMapa, planCon(mesa(std::nullopt)));
        // Had the controller read the order again here, it would have found none and asked to
        // cancel. A closed order may well be the result of the first post, so the check is left
        // out for a repeat.
        QVERIFY(h.run());
        QCOMPARE(f.office.countTo(kCobrar), 3);
        QCOMPARE(h.modals, 1);
        if (reintento) {
            QCOMPARE(h.snacks.last().first, cobro_mesa::kCobroPorConfirmar);
            QVERIFY(h.c.pagoAprobado());
            QVERIFY(h.c.textoConfirmarSalida().contains(QStringLiteral("se está verificando")));
            // Even with an answer from the server no cancel is sent, and the charge stays open for
            // the next press.
            QCOMPARE(f.office.countTo(cancelar), 0);
            return;
        }
    }
    const QList<Request> posts = f.office.requestsTo(kCobrar);
    for (const Request& p : posts) {
        // Every post is compared with the first one, in key and body, the automatic repeat as well
        // as the cashier's.
        QCOMPARE(p.header("Idempotency-Key"), posts.first().header("Idempotency-Key"));
        QVERIFY(p.json() == posts.first().json());
    }
    QVERIFY(!posts.first().header("Idempotency-Key").isEmpty());
    // However many posts there were, the terminal was asked once.
    QCOMPARE(h.calls.size(), 1);
    QCOMPARE(f.office.countTo(cancelar), 0);
    QVERIFY(!h.c.pagoAprobado());
    QCOMPARE(h.closed, 1);
    QCOMPARE(h.snacks.last().first, cobro_mesa::kExito);
}

// A charge whose outcome is unknown, left behind by a till that then restarted (its repost at the
// login answered 503): the table's sheet takes it up from its record, and COBRAR posts it again as it
// went, with its key, charging no terminal and opening no modal.
void TestCobroMesa::chargeTakenUpAfterARestart_data() {
    QTest::addColumn<bool>("tarjeta");
    QTest::newRow("cloud card") << true;
    QTest::newRow("cash") << false;
}

void TestCobroMesa::chargeTakenUpAfterARestart() {
    QFETCH(bool, tarjeta);
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    const QString cancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-4412");
    f.office.onJson("POST", cancelar, Json{{"success", true}});
    QVERIFY(f.open());
    // The post and its repost at once: both answers lost with their connection.
    f.office.onHandler("POST", kCobrar, [](const Request&) {
        Reply lost;
        lost.dropConnection = true;
        return lost;
    });
    {
        // The harness lives in a block of its own because its controller refers to the shell's
        // view models; it has to be gone before the app is reset below.
        Harness h(f, mesa(servida()));
        PaymentStatusResult r = aprobado();
        r.cobroTraceId = QStringLiteral("TR-4412");
        h.answer = r;
        // In the cash row the default script is kept, and the preset cash payment is confirmed
        // without a terminal.
        if (tarjeta)
            h.script = [](CobroMesaModalState& s) {
                s.elegirMedio(MedioPago::Tarjeta, gateway::kTransbankC2c);
            };
        QVERIFY(h.run());
        QCOMPARE(f.office.countTo(kCobrar), 2);
        QCOMPARE(h.calls.size(), tarjeta ? 1 : 0);
        // Leaving is allowed, and what remains of the charge is its written record.
        QVERIFY(orvia::test::waitFor(h.c.confirmLeave()));
    }
    // A copy of the first request. The fake server lives on through the restart, so its requests
    // of both sessions are counted together.
    const Request primero = f.office.requestsTo(kCobrar).first();

    // The till goes off; the login's repost of the record finds the server busy.
    f.app.reset();
    // Scripted before the till opens again, since the login posts the record by itself.
    f.office.onHandler("POST", kCobrar, [](const Request&) {
        return Reply::json(Json{{"success", false}, {"message", "Servidor ocupado"}}, 503);
    });
    QVERIFY(f.open());
    PagosPendientes& store = f.shell().payments().pendientes();
    QVERIFY(QTest::qWaitFor([&] { return f.office.countTo(kCobrar) == 3; }, AppFixture::kSlowPeerMs));
    // The count rises when the request arrives, but the record stays taken until its answer was
    // handled. A sheet opened before that would find it in use.
    QVERIFY(QTest::qWaitFor(
        [&] { return !store.lista().isEmpty() && !store.enTramite(store.lista().first().id); },
        AppFixture::kSlowPeerMs));
    QCOMPARE(store.lista().size(), 1);
    // The 503 settles nothing: the record is neither dropped nor marked as recorded.
    QCOMPARE(int(store.lista().first().estado), int(PagoPendienteModel::Estado::Dudoso));

    f.office.onHandler("POST", kCobrar, [](const Request&) { return Reply::json(ventaOk()); });
    // Building the controller is enough to take up the record; nothing has been pressed yet.
    Harness h(f, mesa(servida()));
    // The sheet knows the charge again: frozen, verifying, the approval its own.
    QCOMPARE(bool(h.c.pagoAprobado()), tarjeta);
    // The order is frozen for the whole till and not only in this sheet, so no dish can be added
    // to it while the outcome is open.
    QCOMPARE(f.shell().mesasViewModel().motivoCongelada(880), VentaEnCurso::kCongeladaDudosa);
    // The sheet now holds the record, which keeps the rest of the till from posting or cancelling
    // it at the same time.
    QVERIFY(store.enTramite(store.lista().first().id));
    QVERIFY(h.run());
    QCOMPARE(h.modals, 0);
    QVERIFY(h.calls.isEmpty());
    const QList<Request> posts = f.office.requestsTo(kCobrar);
    // Two lost posts, the one of the login and the one of this press.
    QCOMPARE(posts.size(), 4);
    QCOMPARE(posts.last().header("Idempotency-Key"), primero.header("Idempotency-Key"));
    QVERIFY(posts.last().json() == primero.json());
    QCOMPARE(h.closed, 1);
    QCOMPARE(h.snacks.last().first, cobro_mesa::kExito);
    QCOMPARE(f.office.countTo(cancelar), 0);
    QVERIFY(!h.c.pagoAprobado());
    QVERIFY(f.shell().mesasViewModel().motivoCongelada(880).isEmpty());
    // The record may stay in the list, but then only as recorded.
    for (const PagoPendienteModel& p : store.lista())
        QVERIFY2(p.estado == PagoPendienteModel::Estado::Registrado, qPrintable(p.queHacer()));
}

// A cancel the peer refuses ("El cobro ya fue liquidado") never lets the approval go: the order stays
// frozen, the next COBRAR charges no terminal again, and the approval stays written down.
void TestCobroMesa::refusedCancelKeepsTheApproval_data() {
    QTest::addColumn<bool>("totalCambio"); // the cancel is asked because the order's total changed
    QTest::newRow("leaving the sheet") << false;
    QTest::newRow("the order's total changed") << true;
}

void TestCobroMesa::refusedCancelKeepsTheApproval() {
    QFETCH(bool, totalCambio);
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    const QString cancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-4413");
    f.office.onJson("POST", cancelar, Json{{"success", false}, {"message", "El cobro ya fue liquidado"}});
    // Asked for its state, the gateway still reports the charge as approved, which agrees with the
    // refused cancel.
    f.office.onJson("GET", QStringLiteral("/api/v1/pagos/estado/TR-4413"),
                    Json{{"success", true}, {"estado", "APROBADO"}});
    f.office.enqueue("POST", kCobrar,
                     Reply::json(Json{{"success", false}, {"error", "Caja bloqueada"}}, 422));
    f.office.onJson("POST", kCobrar, ventaOk());
    QVERIFY(f.open());
    Harness h(f, mesa(servida()));
    h.answer = aprobado();
    h.answer->cobroTraceId = QStringLiteral("TR-4413");
    h.script = [](CobroMesaModalState& s) { s.elegirMedio(MedioPago::Tarjeta, gateway::kTransbankC2c); };
    QVERIFY(h.run());
    QVERIFY(h.c.pagoAprobado());

    if (totalCambio) {
        // Only the server's order changes. The retry finds out when it reads the order before
        // posting, and asks to cancel.
        f.office.onJson(
            "POST", kMapa,
            planCon(mesa(comanda(20000, 20000, {linea(1, 9000, 3), linea(2, 6000, 1), linea(3, 5000, 1)}))));
        QVERIFY(h.run());
        QCOMPARE(h.titles.last(), QStringLiteral("El total de la mesa cambió"));
    } else {
        // Leaving is still allowed although the cancel failed; what must not be lost is the
        // approval.
        QVERIFY(orvia::test::waitFor(h.c.confirmLeave()));
    }
    QCOMPARE(f.office.countTo(cancelar), 1);
    QVERIFY(h.c.pagoAprobado());
    QVERIFY(!h.c.textoBloqueo().isEmpty());
    MesasViewModel& mesas = f.shell().mesasViewModel();
    // The plan is loaded again first, to show that the freeze does not vanish when the tables are
    // replaced by the server's.
    orvia::test::waitFor(mesas.loadMapa(10));
    QVERIFY(!mesas.motivoCongelada(880).isEmpty());
    // The change is refused in the till, and the error shown is the reason for the freeze.
    QVERIFY(!orvia::test::waitFor(mesas.agregarItemsAComanda(880, Json::array(), 10)));
    QCOMPARE(mesas.error(), std::optional(mesas.motivoCongelada(880)));
    // Moving tables would take the order away from its charge, so that is refused too, and no
    // request leaves the till.
    QVERIFY(!orvia::test::waitFor(mesas.cambiarMesa(8, 7, 10)));
    QCOMPARE(f.office.countTo(QStringLiteral("/api/mesas/cambiar-mesa")), 0);
    const QList<PagoPendienteModel> pendientes = f.shell().payments().pendientes().lista();
    QCOMPARE(pendientes.size(), 1);
    QCOMPARE(pendientes.first().origen, QStringLiteral("Terraza 2"));
    // The record names the trace id, by which the charge can still be found once the sheet is
    // gone.
    QCOMPARE(pendientes.first().traceId, std::optional(QStringLiteral("TR-4413")));

    // A sheet opened again on the table goes on with the charge: no second charge on the terminal.
    f.office.onJson("POST", kMapa, planCon(mesa(servida())));
    // A second sheet on the same table while the first one still exists. It finds the approval on
    // its own and is not handed anything by the test.
    Harness again(f, mesa(servida()));
    QVERIFY(again.c.pagoAprobado());
    QVERIFY(again.run());
    QCOMPARE(h.calls.size() + again.calls.size(), 1);
    QCOMPARE(again.closed, 1);
    QCOMPARE(f.office.requestsTo(kCobrar).last().json()["pago"]["monto"].get<double>(), 16500.0);
    // With the sale recorded the approval is settled, and its record goes.
    QVERIFY(f.shell().payments().pendientes().lista().isEmpty());
}

// A charge answered after the branch or the user changed brings nothing of the old session back: the
// new session's plan is not reloaded with the old branch's tables.
void TestCobroMesa::lateAnswerAfterASessionChange() {
    CheckoutFixture f;
    std::function<void()> release;
    Reply held = Reply::json(ventaOk());
    // The fake server hands over the function that sends the answer instead of calling it. The
    // test decides when the answer leaves.
    held.hold = [&release](std::function<void()> send) { release = std::move(send); };
    f.office.enqueue("POST", kCobrar, held);
    QVERIFY(f.open());
    Harness h(f, mesa(servida()));
    MesasViewModel& mesas = f.shell().mesasViewModel();
    // The task is kept and not awaited through `run`, since the charge cannot end before the
    // answer is let go below.
    auto run = h.c.cobrarMesa();
    // Once `release` is set, the post has reached the server, so the session changes with the
    // charge truly under way.
    QTRY_VERIFY(release);
    mesas.resetForSession();
    // Counted after the reset, so that a plan read by the reset itself would not be mistaken for
    // one made by the late answer.
    const int planes = f.office.countTo(kMapa);
    release();
    // The handler still has to end, or the sheet would wait forever. What it must not do is reload
    // the plan.
    QTRY_COMPARE(h.ended, 1);
    QCOMPARE(f.office.countTo(kMapa), planes);
    QVERIFY(mesas.allMesas().isEmpty());
}

void TestCobroMesa::printsTheLocalTicket() {
    CheckoutFixture f;
    f.office.onJson("POST", kCobrar,
                    Json{{"success", true},
                         {"venta", {{"Id", 7001}, {"folio", 5502}, {"link_pdf", "http://127.0.0.1:9/x.pdf"}}},
                         {"modo_impresion_dte", "pdf_dtemite"}});
    f.pasarelas(Json::array({{{"gateway", "bancoestado_pos"}}}));
    QVERIFY(f.open());
    ReceiptPrinter paper;
    TcpPrinterFake& printer = paper.printer;
    PrinterService& service = paper.service;

    // 9000 + 18000 + 4800 = 31800. The three lines have no product, a price that differs from the
    // catalogue, and a quantity that reaches a cheaper tier.
    ComandaModel c =
        comanda(31800, 31800,
                {linea(345, 9000, 3),
                 linea(346, 18000, 2, true, ProductoModel(405, QStringLiteral("Pizza familiar"), 8990)),
                 empanadas()});
    Harness h(f, mesa(c), &service);
    PaymentStatusResult r = aprobado();
    r.voucher = QStringLiteral("COMPROBANTE TERMINAL\nAPROBADO");
    h.answer = r;
    h.script = [](CobroMesaModalState& s) {
        s.elegirMedio(MedioPago::Tarjeta, std::nullopt);
        s.elegirPropina(0);
        s.elegirDte(TipoDte::Ticket);
    };
    QVERIFY(h.run());
    // No gateway was named, so the only card gateway configured took the charge.
    QCOMPARE(h.calls.size(), 1);
    // The official PDF failed to print: the local ticket, then the terminal's voucher.
    QVERIFY(printer.waitForJobs(2, 20000));
    const QString ticket = EscPosReader::read(printer.jobs().at(0)).nonEmptyTexts().join(u'\n');
    QVERIFY2(ticket.contains(QStringLiteral("Plato")), qPrintable(ticket));
    // The unit price of the line without a product: 9000 / 3.
    QVERIFY2(ticket.contains(QStringLiteral("3.000")), qPrintable(ticket));
    QVERIFY2(ticket.contains(QStringLiteral("9.000")), qPrintable(ticket)); // the pizza at 18 000 / 2
    // The catalogue price of the pizza must not appear anywhere on the ticket.
    QVERIFY2(!ticket.contains(QStringLiteral("8.990")), qPrintable(ticket));
    QVERIFY2(ticket.contains(QStringLiteral("4.800")), qPrintable(ticket)); // not 6 x 650
    QVERIFY2(!ticket.contains(QStringLiteral("3.900")), qPrintable(ticket));
    // The folio comes from the second key, since the answer above has only that one.
    QVERIFY2(ticket.contains(QStringLiteral("5502")), qPrintable(ticket));
    QVERIFY(EscPosReader::read(printer.jobs().at(1))
                .nonEmptyTexts()
                .join(u'\n')
                .contains(QStringLiteral("COMPROBANTE TERMINAL")));
    QCOMPARE(h.closed, 1);
}

// The sheet, and its charge with it, went while the official PDF was downloading (a forced logout):
// the recorded sale still gets its receipt.
void TestCobroMesa::receiptAfterTheSheetClosed() {
    CheckoutFixture f;
    const QString pdfPath = QStringLiteral("/dte/7001.pdf");
    f.office.onJson(
        "POST", kCobrar,
        Json{{"success", true},
             {"venta",
              {{"Id", 7001}, {"folio", 5503}, {"link_pdf", (f.office.baseUrl() + pdfPath).toStdString()}}},
             {"modo_impresion_dte", "pdf_dtemite"}});
    std::function<void()> release;
    Reply pdf = Reply::text("%PDF-1.4 oficial", 200, "application/pdf");
    // Holds back the PDF and not the sale, so the sale is already recorded when the sheet goes.
    pdf.hold = [&](std::function<void()> send) { release = std::move(send); };
    f.office.on("GET", pdfPath, pdf);
    QVERIFY(f.open());
    ReceiptPrinter paper;
    TcpPrinterFake& printer = paper.printer;

    // On the heap, because the test deletes it in the middle of its work.
    auto* c = new CobroMesaController({.mesas = f.shell().mesasViewModel(),
                                       .auth = f.shell().authViewModel(),
                                       .turno = f.shell().turnoViewModel(),
                                       .pos = f.pos(),
                                       .payments = &f.shell().payments(),
                                       .printer = paper.service},
                                      mesa(servida()));
    QPointer<CobroMesaController> alive(c);
    SheetStandIn sheet;
    // Without a tip the receipt's total is the order's 15000.
    sheet.script = [](CobroMesaModalState& s) { s.elegirPropina(0); };
    sheet.attach(*c);
    orvia::test::waitFor(c->cobrarMesa());
    QVERIFY(f.office.waitForRequests(pdfPath));
    // The deletion only tests something if the download is still open at that moment.
    QTRY_VERIFY(release);
    // Ends the controller while its receipt is waiting. What is left of the printing may use only
    // data of its own from here on.
    delete c;
    QVERIFY(!alive);
    release();
    QVERIFY(printer.waitForJobs(1, 20000));
    const QString ticket = EscPosReader::read(printer.jobs().at(0)).nonEmptyTexts().join(u'\n');
    QVERIFY2(ticket.contains(QStringLiteral("5503")), qPrintable(ticket));
    QVERIFY2(ticket.contains(QStringLiteral("15.000")), qPrintable(ticket));
    // The official PDF was tried once. Its failure leads to the local ticket, also with the
    // controller gone.
    QCOMPARE(paper.pdf->calls.size(), 1);
}

// The documents after a card sale on BCI with the official PDF printed: the table charge prints what
// the counter's success dialog prints for the same sale and terminal answer.
void TestCobroMesa::bciVoucherAsAtTheCounter_data() {
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("operacion");
    QTest::addColumn<QString>("voucher");
    QTest::addColumn<QStringList>("impreso"); // after the official PDF
    // The amount on the voucher is what the card paid, 15000 + 1500.
    QTest::newRow("codes") << "A77812"
                           << "OP-55"
                           << "" << QStringList{"BCI $ 16.500"};
    // One of the two codes is enough for the BCI voucher. The terminal's own text is a further
    // document, printed after it.
    QTest::newRow("codes and the terminal's text")
        << "A77812"
        << ""
        << "COMPROBANTE TERMINAL" << QStringList{"BCI $ 16.500", "COMPROBANTE TERMINAL"};
    // A code made of blanks counts as none, and without any code there is no BCI voucher.
    QTest::newRow("blank codes: no BCI voucher") << " "
                                                 << ""
                                                 << "" << QStringList{};
}

void TestCobroMesa::bciVoucherAsAtTheCounter() {
    QFETCH(QString, codigo);
    QFETCH(QString, operacion);
    QFETCH(QString, voucher);
    QFETCH(QStringList, impreso);
    CheckoutFixture f;
    const QString pdfPath = QStringLiteral("/dte/7001.pdf");
    const QString link = f.office.baseUrl() + pdfPath;
    f.office.on("GET", pdfPath, Reply::text("%PDF-1.4 oficial", 200, "application/pdf"));
    f.office.onJson(
        "POST", kCobrar,
        Json{{"success", true},
             {"venta", {{"Id", 7001}, {"folio_dte", "5501"}, {"dte_link_pdf", link.toStdString()}}},
             {"modo_impresion_dte", "pdf_dtemite"}});
    f.pasarelas(Json::array({{{"gateway", "bci_pagos"}, {"es_default", true}, {"terminal_id", "B-2"}}}));
    QVERIFY(f.open());
    PaymentStatusResult r = aprobado();
    r.codigoAutorizacion = codigo;
    r.numeroOperacion = operacion;
    if (!voucher.isEmpty())
        r.voucher = voucher;

    // Reduces each print job to one short entry, so the two printers can be compared without
    // depending on the layout. The entries keep the order of printing.
    auto resumen = [](TcpPrinterFake& printer) {
        QStringList out;
        for (const QByteArray& job : printer.jobs()) {
            const QStringList lines = EscPosReader::read(job).nonEmptyTexts();
            const QString text = lines.join(u'\n');
            if (text.contains(QStringLiteral("BCI PAGOS"))) {
                // Takes the amount from the currency sign on, without the label and the padding
                // before it.
                for (const QString& l : lines)
                    if (l.contains(QStringLiteral("MONTO PAGADO")))
                        out << QStringLiteral("BCI ") + l.mid(l.indexOf(u'$')).trimmed();
            } else if (text.contains(QStringLiteral("COMPROBANTE TERMINAL"))) {
                out << QStringLiteral("COMPROBANTE TERMINAL");
            } else {
                // A job of another kind is kept with its full text, so a local ticket printed by
                // mistake fails the comparison and shows what it was.
                out << text;
            }
        }
        return out;
    };

    ReceiptPrinter mesaPaper;
    // The official PDF succeeds here, so only the vouchers may reach the network printer.
    mesaPaper.pdf->answer = {.outcome = OfficialPdfPrinter::Outcome::Printed, .detail = {}};
    Harness h(f, mesa(servida()), &mesaPaper.service);
    h.answer = r;
    h.script = [](CobroMesaModalState& s) { s.elegirMedio(MedioPago::Tarjeta, std::nullopt); };
    QVERIFY(h.run());
    QCOMPARE(h.calls.size(), 1);
    QCOMPARE(mesaPaper.pdf->calls.size(), 1);

    ReceiptPrinter counterPaper;
    counterPaper.pdf->answer = {.outcome = OfficialPdfPrinter::Outcome::Printed, .detail = {}};
    // The same sale and the same terminal answer, handed to the counter's dialog by hand. These
    // values have to follow the server's answer and the order above, or the two outputs would
    // differ for that reason alone.
    TicketSuccessArgs a;
    a.venta.success = true;
    a.venta.ventaId = 7001;
    a.venta.tipoDte = TipoDte::Boleta;
    a.venta.folioDte = QStringLiteral("5501");
    a.venta.modoImpresionDte = QStringLiteral("pdf_dtemite");
    a.venta.linkPdf = link;
    a.medio = MedioPago::Tarjeta;
    a.subtotal = 15000;
    a.propina = 1500;
    a.gateway = gateway::kBciPagos;
    a.numeroOperacion = r.numeroOperacion;
    a.codigoAutorizacion = r.codigoAutorizacion;
    a.ultimosDigitos = r.ultimosDigitos;
    a.tarjetaTipo = r.medioPago;
    a.voucher = r.voucher;
    TicketSuccessController counter(a, &counterPaper.service, [] { return TicketIssuer{}; });
    QCOMPARE(orvia::test::waitFor(counter.imprimirTicket()), std::optional(true));
    QCOMPARE(counterPaper.pdf->calls.size(), 1);

    if (!impreso.isEmpty()) {
        // Waits only when something is expected; the row without vouchers has no job to wait for.
        QVERIFY(mesaPaper.printer.waitForJobs(int(impreso.size()), 20000));
        QVERIFY(counterPaper.printer.waitForJobs(int(impreso.size()), 20000));
    }
    // Leaves time for a job too many to arrive. Without it, the row that expects nothing would
    // pass before an unwanted voucher was printed.
    QTest::qWait(100);
    // Both are compared with the expected list and not just with each other, since two printers
    // that both stay silent would agree too.
    QCOMPARE(resumen(counterPaper.printer), impreso);
    QCOMPARE(resumen(mesaPaper.printer), impreso);
}

// Through the widgets: the sheet is a plain widget, the modal is the real one.
void TestCobroMesa::throughTheModal() {
    CheckoutFixture f;
    f.office.onJson("POST", kCobrar, ventaOk());
    f.office.onJson(
        "POST", QStringLiteral("/api/mesas/mapa"),
        Json{{"success", true}, {"data", {{"zonas", Json::array()}, {"mesas_sin_zona", Json::array()}}}});
    QVERIFY(f.open());
    // Parented to the navigator, which deletes it, so the test keeps a plain pointer.
    auto* sheet = new QWidget(f.nav());
    sheet->setObjectName(QStringLiteral("hojaDePrueba"));
    // This counter and the list are declared before the flow, because its signals write to them
    // until it is destroyed.
    int closed = 0;
    QList<bool> busy;
    CobroMesaFlow flow(f.shell(), mesa(servida()), sheet);
    QObject::connect(&flow.controller(), &CobroMesaController::busyChanged,
                     [&](bool on) { busy.append(on); });
    QObject::connect(&flow.controller(), &CobroMesaController::closeRequested, [&] { ++closed; });

    // A second press while the first one runs opens no second modal.
    auto first = flow.cobrarMesa();
    // Started before the event loop has run again, as a double click would do.
    auto second = flow.cobrarMesa();
    // Guarded, so it turns null when the modal is deleted and can be checked before each use.
    QPointer<CobroMesaModal> modal = nullptr;
    QTRY_VERIFY((modal = f.modals()->findDialog<CobroMesaModal>()) != nullptr);
    QCOMPARE(f.modals()->count(), 1);
    // The second press ended by itself at once, while the first one still waits for the modal.
    QVERIFY(second.isReady());
    // One change to busy and no more: the refused press must not clear the state of the one that
    // is running.
    QCOMPARE(busy, QList<bool>{true});

    auto* transfer = modal->findChild<QPushButton*>(QStringLiteral("cobroMedioTransferencia"));
    QVERIFY(transfer);
    transfer->click();
    QVERIFY2(modal, "held widget modal closed while the test waited");
    // The button is looked up again after the click, so the check does not depend on the old
    // widget still being there.
    QTRY_VERIFY(modal->findChild<QPushButton*>(QStringLiteral("cobroMedioTransferencia"))->isChecked());
    modal->findChild<QPushButton*>(QStringLiteral("cobroPropina0"))->click();
    // The label follows the tip chip: without the preset 1500 the total is the order's 15000.
    QTRY_COMPARE(modal->findChild<QLabel*>(QStringLiteral("cobroMontoTotal"))->text(),
                 QStringLiteral("$ 15.000"));
    QCOMPARE(modal->findChild<QPushButton*>(QStringLiteral("cobroConfirmar"))->text(),
             QStringLiteral("CONFIRMAR COBRO"));
    saveScreenshot(f.nav(), QStringLiteral("cobro_mesa_modal"));
    modal->findChild<QPushButton*>(QStringLiteral("cobroConfirmar"))->click();
    // The first task stays open for as long as the modal does, and ends once it is confirmed.
    QTRY_VERIFY(first.isReady());
    QTRY_COMPARE(closed, 1);
    const Json pago = f.office.requestsTo(kCobrar).first().json()["pago"];
    // The means clicked in the modal reaches the server, here 3, together with the tip of 0.
    QCOMPARE(pago["medio"].get<int>(), 3);
    QCOMPARE(pago["propina"].get<double>(), 0.0);
    QTRY_COMPARE(busy.last(), false);
    QVERIFY(!flow.hasPendingApproval());
    // Nothing is pending after a recorded sale, so leaving is allowed without a question.
    QVERIFY(orvia::test::waitFor(flow.confirmLeave()));

    // Cancelling the modal charges nothing.
    auto again = flow.cobrarMesa();
    QTRY_VERIFY((modal = f.modals()->findDialog<CobroMesaModal>()) != nullptr);
    modal->findChild<QPushButton*>(QStringLiteral("cobroCancelar"))->click();
    QTRY_VERIFY(again.isReady());
    // Still the one post from the first charge.
    QCOMPARE(f.office.countTo(kCobrar), 1);
    // Cancelling has to release the sheet in the same way as a finished charge does.
    QCOMPARE(busy.last(), false);
}

// Provides `main` with an application object, which the widgets and the event loop of these tests
// need. The include after it brings in the meta-object code of the class, required because
// Q_OBJECT is used in a source file and not in a header.
QTEST_MAIN(TestCobroMesa)
#include "test_cobro_mesa.moc"
