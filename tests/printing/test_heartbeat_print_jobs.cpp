#include "data/services/heartbeat_print_jobs.h"
#include "data/services/kitchen_printer_service.h"
#include "escpos_reader.h"
#include "support/tcp_printer_fake.h"
#include "support/terminal_fixture.h"
#include "support/test_env.h"
#include "wait_for.h"

#include <QCoroTask>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

Q_DECLARE_METATYPE(orvia::Json)

namespace {

const char* kHeartbeat = "/api/dispositivos/heartbeat";
const char* kResult = "/api/dispositivos/printer-test-result";

// A terminal whose heartbeat runs the print jobs on a kitchen service with short waits.
struct PrintingTerminal {
    TerminalFixture f{40};
    KitchenPrinterService kitchen;
    QString uuid;

    PrintingTerminal() {
        // The unreachable printer refuses at once; a reachable one must never meet these bounds.
        kitchen.timings.connectTimeoutMs = 60000;
        kitchen.timings.testConnectTimeoutMs = 60000;
        kitchen.timings.settleMs = 5;
        HeartbeatPrintJobs::install(f.device.get(), f.api.get(), &kitchen);
        uuid = orvia::test::waitFor(f.device->getOrCreateUuid());
        orvia::test::waitFor(f.storage->saveDeviceNombre(QStringLiteral("Caja Ñuble")));
        f.answerHeartbeat(Json{{"success", true}});
    }
    // The next heartbeat gets this answer once; the later ones an empty answer.
    void nextAnswer(const Json& answer) { f.office.enqueue("POST", kHeartbeat, Reply::json(answer)); }
    void start() { f.device->startHeartbeat(); }
    // Jobs still printing end before the kitchen service they print on goes.
    ~PrintingTerminal() {
        kitchen.stopWork();
        if (f.device) {
            f.device->stopWork();
            expectQuiet({&kitchen.work(), &f.device->work()}, __FILE__, __LINE__);
        } else {
            expectQuiet({&kitchen.work()}, __FILE__, __LINE__);
        }
    }
};

Json printerEntry(quint16 port) {
    return Json{{"id_cocina", 1},
                {"direccion_ip", "127.0.0.1"},
                {"puerto", port},
                {"id_sucursal", 1},
                {"cocina", Json{{"nombre", "Cocina Caliente"}, {"sucursal_id", 1}}}};
}

Json webOrder(Json servirLlevar) {
    Json o{
        {"venta_id", 321},
        {"comprador", "Pedro"},
        {"items", Json::array({Json{{"nombre", "Completo italiano"}, {"cantidad", 2}, {"cocina_id", 1}}})}};
    if (!servirLlevar.is_null())
        o["servir_llevar"] = servirLlevar;
    return o;
}

} // namespace

class TestHeartbeatPrintJobs : public QObject {
    Q_OBJECT
private slots:
    void remotePrinterTest_data();
    void remotePrinterTest();
    void incompleteTestJobsAreIgnored();
    void jobsStopWhenTheDeviceServiceGoes();
    void kitchenPrintOrders_data();
    void kitchenPrintOrders();
    void jobsOfAnAnswerAreBounded();
    void longOrdersPrintWholeInTurn();
    void closingEndsTheCycleInFlight();
};

void TestHeartbeatPrintJobs::remotePrinterTest_data() {
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("portAsText");
    QTest::newRow("printed, port as number") << true << false;
    QTest::newRow("printed, port as text") << true << true;
    QTest::newRow("printer unreachable") << false << false;
}

void TestHeartbeatPrintJobs::remotePrinterTest() {
    QFETCH(bool, reachable);
    QFETCH(bool, portAsText);
    TcpPrinterFake printer(reachable ? TcpPrinterFake::Mode::Accept : TcpPrinterFake::Mode::Refuse);
    QVERIFY(printer.start());
    const quint16 port = printer.port();
    PrintingTerminal t;
    t.kitchen.timings.testConnectTimeoutMs = 600000; // a refusal fails the test at once, whatever the bound
    t.nextAnswer(Json{
        {"printer_tests",
         Json::array({"not an object", Json{{"job_id", 77},
                                            {"direccion_ip", "127.0.0.1"},
                                            {"puerto", portAsText ? Json(std::to_string(port)) : Json(port)},
                                            {"estacion", "Barra"},
                                            {"sucursal_nombre", "Casa Matriz"}}})}});
    LogCapture log;
    t.start();
    QVERIFY(t.f.office.waitForRequests(kResult, 1, 5000));

    const QString where = QStringLiteral("Barra (127.0.0.1:%1)").arg(port);
    const QString message =
        reachable ? "¡Ticket de prueba impreso con éxito en " + where + " a través de Caja Ñuble!"
                  : "No se pudo conectar con la impresora " + where + " desde Caja Ñuble en la red local.";
    const Request report = t.f.office.requestsTo(kResult).first();
    COMPARE_JSON(report.json(), (Json{{"job_id", "77"},
                                      {"success", reachable},
                                      {"device_uuid", t.uuid.toStdString()},
                                      {"device_nombre", "Caja Ñuble"},
                                      {"message", message.toStdString()}}));
    QVERIFY(report.header("Authorization").isEmpty());
    QVERIFY(log.contains("[DeviceService] Ejecutando prueba remota de impresora: " + where));
    if (reachable) {
        QVERIFY(printer.waitForJobs(1));
        const QStringList lines = EscPosReader::read(printer.lastJob()).nonEmptyTexts();
        QVERIFY(lines.contains("ESTACION: BARRA"));
        QVERIFY(lines.contains("SUCURSAL : CASA MATRIZ"));
        QVERIFY(lines.contains("ORIGEN   : WEB via Caja Nuble"));
        QVERIFY(lines.contains(QStringLiteral("IP RED   : 127.0.0.1:%1").arg(port)));
    }
    // Reported once: the job went out in one answer only.
    QVERIFY(t.f.office.waitForRequests(kHeartbeat, 4));
    QCOMPARE(t.f.office.countTo(kResult), 1);
}

void TestHeartbeatPrintJobs::incompleteTestJobsAreIgnored() {
    TcpPrinterFake printer, witness;
    QVERIFY(printer.start());
    QVERIFY(witness.start());
    PrintingTerminal t;
    t.nextAnswer(Json{
        {"printer_tests",
         Json::array({Json{{"direccion_ip", "127.0.0.1"}, {"puerto", printer.port()}},
                      Json{{"job_id", "a1"}, {"puerto", printer.port()}},
                      Json{{"job_id", "a2"}, {"direccion_ip", ""}},
                      Json{{"job_id", "ok"}, {"direccion_ip", "127.0.0.1"}, {"puerto", witness.port()}}})}});
    t.start();
    QVERIFY(t.f.office.waitForRequests(kResult, 1, 5000));
    const auto reports = t.f.office.requestsTo(kResult);
    QCOMPARE(reports.size(), 1);
    COMPARE_JSON(reports.first().json()["job_id"], Json("ok"));
    QVERIFY(witness.waitForJobs(1));
    // Without a station the test names the default one.
    QVERIFY(EscPosReader::read(witness.lastJob()).nonEmptyTexts().contains("ESTACION: COCINA"));
    QCOMPARE(printer.connectionCount(), 0);
}

// The terminal closing mid-job: what is under way ends, nothing further is printed or reported.
void TestHeartbeatPrintJobs::jobsStopWhenTheDeviceServiceGoes() {
    TcpPrinterFake silent(TcpPrinterFake::Mode::Unanswered);
    TcpPrinterFake witness;
    QVERIFY(silent.start());
    QVERIFY(witness.start());
    PrintingTerminal t;
    t.kitchen.timings.testConnectTimeoutMs = 200; // the first job ends at this bound
    auto testOf = [](const char* id, quint16 port) {
        return Json{{"job_id", id}, {"direccion_ip", "127.0.0.1"}, {"puerto", port}};
    };
    t.nextAnswer(
        Json{{"impresoras", Json::array({printerEntry(witness.port())})},
             {"printer_tests", Json::array({testOf("a", silent.port()), testOf("b", witness.port())})},
             {"kitchen_prints", Json::array({webOrder(Json())})}});
    LogCapture log;
    t.start();
    QTRY_VERIFY(log.contains(
        QStringLiteral("Ejecutando prueba remota de impresora: Cocina (127.0.0.1:%1)").arg(silent.port())));
    t.f.device.reset();
    QTRY_VERIFY(log.contains(
        QStringLiteral("Error al conectar con impresora de cocina (127.0.0.1:%1)").arg(silent.port())));
    QCoreApplication::processEvents();
    QCOMPARE(witness.connectionCount(), 0);
    QCOMPARE(t.f.office.countTo(kResult), 0);
}

void TestHeartbeatPrintJobs::kitchenPrintOrders_data() {
    QTest::addColumn<Json>("answer");     // PORT in "puerto" is replaced by the kitchen printer's port
    QTest::addColumn<bool>("listBefore"); // a printer list already held from an earlier answer
    QTest::addColumn<QString>("orderKind");

    QTest::newRow("takeaway, number")
        << Json{{"kitchen_prints", Json::array({webOrder(1)})}, {"impresoras", "LIST"}} << false
        << "PARA LLEVAR";
    QTest::newRow("takeaway, text 2")
        << Json{{"kitchen_prints", Json::array({webOrder("2")})}, {"impresoras", "LIST"}} << false
        << "PARA LLEVAR";
    QTest::newRow("eat in, 0") << Json{{"kitchen_prints", Json::array({webOrder(0)})}, {"impresoras", "LIST"}}
                               << false << "PARA SERVIR";
    QTest::newRow("eat in, not a number")
        << Json{{"kitchen_prints", Json::array({webOrder("x")})}, {"impresoras", "LIST"}} << false
        << "PARA SERVIR";
    QTest::newRow("eat in, key missing, list from earlier answer")
        << Json{{"kitchen_prints", Json::array({webOrder(nullptr)})}} << true << "PARA SERVIR";
    QTest::newRow("answer empties the list: dropped")
        << Json{{"kitchen_prints", Json::array({webOrder(1)})}, {"impresoras", Json::array()}} << true
        << QString();
    QTest::newRow("no list at all: dropped")
        << Json{{"kitchen_prints", Json::array({webOrder(1)})}} << false << QString();
    QTest::newRow("order without items")
        << Json{{"kitchen_prints", Json::array({Json{{"venta_id", 1}}})}, {"impresoras", "LIST"}} << false
        << QString();
}

void TestHeartbeatPrintJobs::kitchenPrintOrders() {
    QFETCH(Json, answer);
    QFETCH(bool, listBefore);
    QFETCH(QString, orderKind);
    TcpPrinterFake kitchen, witness;
    QVERIFY(kitchen.start());
    QVERIFY(witness.start());
    PrintingTerminal t;
    const Json list = Json::array({printerEntry(kitchen.port())});
    if (listBefore)
        t.f.device->setLatestImpresoras(list);
    if (answer.contains("impresoras") && answer["impresoras"] == Json("LIST"))
        answer["impresoras"] = list;
    // A remote test to another printer runs first in the same answer; its report marks that the
    // answer's jobs have been reached.
    answer["printer_tests"] =
        Json::array({Json{{"job_id", "w"}, {"direccion_ip", "127.0.0.1"}, {"puerto", witness.port()}}});
    t.nextAnswer(answer);
    LogCapture log;
    t.start();
    QVERIFY(t.f.office.waitForRequests(kResult, 1, 5000));

    if (orderKind.isEmpty()) {
        QVERIFY(t.f.office.waitForRequests(kHeartbeat, 4));
        QTest::qWait(100);
        QCOMPARE(kitchen.connectionCount(), 0);
        // Not even tried: a dispatch over an empty list would report the station without printer.
        QVERIFY(!log.contains(QStringLiteral("No hay impresora de red configurada")));
        QVERIFY(!log.contains(QStringLiteral("Ningún producto de la venta tiene cocina asignada")));
        return;
    }
    QVERIFY(kitchen.waitForJobs(1));
    const QStringList lines = EscPosReader::read(kitchen.lastJob()).nonEmptyTexts();
    const QString ticketRow = lines.value(lines.indexOf("*** COMANDA DE COCINA ***") + 3);
    QVERIFY2(ticketRow.startsWith("TICKET: #321") && ticketRow.endsWith(orderKind), qPrintable(ticketRow));
    QVERIFY(lines.contains("CLIENTE: PEDRO"));
    QVERIFY(lines.contains("[ 2 ] Completo italiano"));
    const QString cashierRow = lines.value(lines.indexOf(ticketRow) + 1);
    QVERIFY2(cashierRow.endsWith("CAJA: Caja Web"), qPrintable(cashierRow));
    // Not acknowledged, and not printed again by later answers that do not carry it.
    QVERIFY(t.f.office.waitForRequests(kHeartbeat, 4));
    QCOMPARE(kitchen.jobs().size(), 1);
}

// An answer that carries far more jobs than a kitchen has printers: the first ones print, as many
// again are logged one by one (the printer tests among them reported failed), and the rest is only
// counted, in one line: an answer of a million jobs costs no more than one of 64.
void TestHeartbeatPrintJobs::jobsOfAnAnswerAreBounded() {
    constexpr int kTests = 70, kPrints = 70, kLimit = 32;
    TcpPrinterFake tested, kitchen;
    QVERIFY(tested.start());
    QVERIFY(kitchen.start());
    PrintingTerminal t;
    Json tests = Json::array(), prints = Json::array();
    for (int i = 1; i <= kTests; ++i)
        tests.push_back(Json{{"job_id", "t" + std::to_string(i)},
                             {"direccion_ip", "127.0.0.1"},
                             {"puerto", tested.port()},
                             {"estacion", "Barra " + std::to_string(i)}});
    for (int i = 1; i <= kPrints; ++i) {
        Json order = webOrder(0);
        order["venta_id"] = i;
        prints.push_back(order);
    }
    t.nextAnswer(Json{{"impresoras", Json::array({printerEntry(kitchen.port())})},
                      {"printer_tests", tests},
                      {"kitchen_prints", prints}});
    LogCapture log;
    t.start();
    // The orders come after the tests: once the orders left are counted, every job has had its turn.
    QTRY_VERIFY_WITH_TIMEOUT(
        log.contains(QStringLiteral(
            "[DeviceService] 6 órdenes de cocina más no impresas: una respuesta trae a lo más 32.")),
        20000);
    for (int i = kLimit; i <= kPrints; ++i) // from 32: no number below it is a prefix of another
        QCOMPARE(log.contains(QStringLiteral("[DeviceService] Orden de cocina no impresa: la respuesta trae "
                                             "más de 32 órdenes: venta #%1")
                                  .arg(i)),
                 i > kLimit && i <= 2 * kLimit);
    QVERIFY(log.contains(QStringLiteral(
        "[DeviceService] 6 pruebas de impresora más no realizadas: una respuesta trae a lo más 32.")));

    const auto reports = t.f.office.requestsTo(kResult);
    QCOMPARE(reports.size(), 2 * kLimit);
    for (int i = 1; i <= kTests; ++i) {
        const QString where = QStringLiteral("Barra %1 (127.0.0.1:%2)").arg(i).arg(tested.port());
        const QString left =
            QStringLiteral("Prueba no realizada en ") + where +
            QStringLiteral(" desde Caja Ñuble: una respuesta trae a lo más 32 pruebas de impresora.");
        QCOMPARE(log.contains(QStringLiteral("[DeviceService] ") + left), i > kLimit && i <= 2 * kLimit);
        if (i > 2 * kLimit)
            continue;
        const Json report = reports[i - 1].json();
        COMPARE_JSON(report["job_id"], Json("t" + std::to_string(i)));
        COMPARE_JSON(report["success"], Json(i <= kLimit));
        if (i > kLimit)
            COMPARE_JSON(report["message"], Json(left.toStdString()));
    }
    QVERIFY(tested.waitForJobs(kLimit));
    QVERIFY(kitchen.waitForJobs(kLimit));
    QCOMPARE(tested.jobs().size(), kLimit);
    QCOMPARE(kitchen.jobs().size(), kLimit);
}

// Orders of thousands of lines, read a slice at a time: each prints whole, every line in its place,
// the orders in the answer's turn.
void TestHeartbeatPrintJobs::longOrdersPrintWholeInTurn() {
    constexpr int kOrders = 3, kLines = 2000;
    TcpPrinterFake kitchen;
    QVERIFY(kitchen.start());
    PrintingTerminal t;
    Json prints = Json::array();
    for (int o = 1; o <= kOrders; ++o) {
        Json items = Json::array();
        for (int i = 1; i <= kLines; ++i)
            items.push_back(Json{{"nombre", "Plato " + std::to_string(o) + "-" + std::to_string(i)},
                                 {"cantidad", 1},
                                 {"cocina_id", 1}});
        prints.push_back(Json{{"venta_id", o}, {"items", items}});
    }
    t.nextAnswer(
        Json{{"impresoras", Json::array({printerEntry(kitchen.port())})}, {"kitchen_prints", prints}});
    t.start();
    // Long tickets built a slice at a time take a sanitized build on a busy machine well past the usual
    // bound; the wait ends as soon as they are in.
    QVERIFY(kitchen.waitForJobs(kOrders, 300000));
    QCOMPARE(kitchen.jobs().size(), kOrders);
    for (int o = 1; o <= kOrders; ++o) {
        const QStringList lines = EscPosReader::read(kitchen.jobs()[o - 1]).nonEmptyTexts();
        const QString ticketRow = lines.value(lines.indexOf("*** COMANDA DE COCINA ***") + 3);
        QVERIFY2(ticketRow.startsWith(QStringLiteral("TICKET: #%1 ").arg(o)), qPrintable(ticketRow));
        QStringList items;
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("[ 1 ] Plato ")))
                items.append(line);
        QCOMPARE(items.size(), kLines);
        for (int i = 1; i <= kLines; ++i)
            QCOMPARE(items[i - 1], QStringLiteral("[ 1 ] Plato %1-%2").arg(o).arg(i));
    }
}

// The terminal closing while a cycle's kitchen order waits on a printer that never answers: the cycle
// ends at once, the answer's later jobs are left, nothing is reported, and no heartbeat starts again.
void TestHeartbeatPrintJobs::closingEndsTheCycleInFlight() {
    TcpPrinterFake unanswered(TcpPrinterFake::Mode::Unanswered), witness;
    QVERIFY(unanswered.start());
    QVERIFY(witness.start());
    PrintingTerminal t;
    t.kitchen.timings.connectTimeoutMs = 600000;
    Json other = printerEntry(witness.port());
    other["id_cocina"] = 2;
    Json second = webOrder(Json());
    second["items"][0]["cocina_id"] = 2;
    t.nextAnswer(Json{{"impresoras", Json::array({printerEntry(unanswered.port()), other})},
                      {"kitchen_prints", Json::array({webOrder(Json()), second})},
                      {"printer_tests", Json::array()}});
    LogCapture log;
    t.start();
    QTRY_VERIFY(log.contains(
        QStringLiteral("Conectando a impresora de cocina en 127.0.0.1:%1").arg(unanswered.port())));

    t.f.device->stopWork();
    t.kitchen.stopWork();
    QVERIFY(OwnedWork::settle({&t.f.device->work(), &t.kitchen.work()}, kQuietBound));
    QCOMPARE(witness.connectionCount(), 0);
    QCOMPARE(t.f.office.countTo(kResult), 0);
    t.f.device->startHeartbeat();
    QVERIFY(!t.f.device->heartbeatRunning());
}

QTEST_GUILESS_MAIN(TestHeartbeatPrintJobs)
#include "test_heartbeat_print_jobs.moc"
