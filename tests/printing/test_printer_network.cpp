#include "data/services/printer_service.h"
#include "data/services/receipt_builder.h"
#include "escpos_reader.h"
#include "tcp_printer_fake.h"
#include "test_env.h"

#include <QCoroTask>
#include <QTest>

using namespace orvia;
using orvia::test::LogCapture;
using orvia::test::TcpPrinterFake;
using Mode = TcpPrinterFake::Mode;

namespace {

QByteArray smallTicket() {
    ReceiptBuilder b(42);
    b.init();
    b.textCenter(QStringLiteral("PRUEBA DE RED"), true);
    b.row2Cols(QStringLiteral("TOTAL:"), QStringLiteral("$ 1.990"));
    b.cut();
    return b.bytes;
}

// Larger than any socket buffers between the terminal and a printer that has stopped reading.
constexpr int kBig = 24 * 1024 * 1024;

} // namespace

class TestPrinterNetwork : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sendOutcomes_data();
    void sendOutcomes();
    void disabledSendsNothing();
    void drawerPulse();

private:
    std::unique_ptr<test::TempStorage> m_storage;
    std::unique_ptr<PrinterService> m_service;

    void useNetworkPrinter(quint16 port) {
        PrinterConfig c;
        c.connectionType = QStringLiteral("network");
        c.ip = TcpPrinterFake::host();
        c.port = port;
        QVERIFY(QCoro::waitFor(m_service->saveSettings(c)));
        m_service->timings.connectTimeoutMs = 1000;
        m_service->timings.writeTimeoutMs = 400;
        m_service->timings.settleMs = 150;
    }
};

void TestPrinterNetwork::init() {
    m_storage = std::make_unique<test::TempStorage>();
    m_service = std::make_unique<PrinterService>(nullptr, nullptr);
}

void TestPrinterNetwork::cleanup() {
    m_service.reset();
    m_storage.reset();
}

// Rows where the printer keeps reading get a write limit no busy machine reaches; only the rows where
// the limit itself ends the job keep a short one.
constexpr int kGenerousWriteMs = 120000;
constexpr int kShortWriteMs = 400;

void TestPrinterNetwork::sendOutcomes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("size"); // 0: a small ticket
    QTest::addColumn<int>("writeLimitMs");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("logged");
    QTest::newRow("printer reads everything")
        << int(Mode::Accept) << 0 << kGenerousWriteMs << true << "Impresión de red enviada exitosamente.";
    QTest::newRow("big job read whole")
        << int(Mode::Accept) << kBig << kGenerousWriteMs << true << "Impresión de red enviada exitosamente.";
    // Refused at once, not after the connect time-out.
    QTest::newRow("refused") << int(Mode::Refuse) << 0 << kGenerousWriteMs << false
                             << "Error al enviar bytes a impresora térmica de red: Connection refused";
    QTest::newRow("accepts and stops reading")
        << int(Mode::Stall) << kBig << kShortWriteMs << false
        << "Error al enviar bytes a impresora térmica de red: la impresora no recibió";
    // A ticket with a logo and a QR picture is about this size.
    QTest::newRow("ticket-sized job into a stalled printer")
        << int(Mode::Stall) << 64 * 1024 << kShortWriteMs << false
        << "Error al enviar bytes a impresora térmica de red: la impresora no recibió";
    QTest::newRow("closes before the end")
        << int(Mode::CloseEarly) << kBig << kGenerousWriteMs << false
        << "Error al enviar bytes a impresora térmica de red: la impresora cerró";
    QTest::newRow("never answers the connection")
        << int(Mode::Unanswered) << 0 << kGenerousWriteMs << false
        << "Error al enviar bytes a impresora térmica de red: tiempo de conexión agotado (1000 ms)";
    QTest::newRow("closes at once") << int(Mode::CloseEarly) << 0 << kGenerousWriteMs << false
                                    << "Error al enviar bytes a impresora térmica de red: la impresora cerró";
}

void TestPrinterNetwork::sendOutcomes() {
    QFETCH(int, mode);
    QFETCH(int, size);
    QFETCH(int, writeLimitMs);
    QFETCH(bool, expected);
    QFETCH(QString, logged);
    TcpPrinterFake printer{static_cast<Mode>(mode)};
    if (static_cast<Mode>(mode) == Mode::CloseEarly && size > 0)
        printer.setCloseAfterBytes(1000);
    const quint16 port = printer.start();
    QVERIFY(port != 0);
    useNetworkPrinter(port);
    m_service->timings.writeTimeoutMs = writeLimitMs;
    const QByteArray job = size > 0 ? QByteArray(size, 'x') : smallTicket();

    LogCapture log;
    const bool sent = QCoro::waitFor(m_service->sendRawBytes(job));
    QCOMPARE(sent, expected);
    QVERIFY2(log.contains(logged), qPrintable(log.lines().join(QLatin1Char('\n'))));
    QVERIFY(log.contains(QStringLiteral("Conectando a impresora térmica de red 127.0.0.1:%1...").arg(port)));
    if (expected) {
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(printer.jobs().size(), 1);
        QCOMPARE(printer.lastJob().size(), job.size());
        QVERIFY(printer.lastJob() == job);
    }
}

void TestPrinterNetwork::disabledSendsNothing() {
    TcpPrinterFake printer;
    const quint16 port = printer.start();
    useNetworkPrinter(port);
    PrinterConfig c = m_service->config;
    c.enabled = false;
    QVERIFY(QCoro::waitFor(m_service->saveSettings(c)));
    LogCapture log;
    QVERIFY(!QCoro::waitFor(m_service->sendRawBytes(smallTicket())));
    QVERIFY(!QCoro::waitFor(m_service->abrirGavetaDinero()));
    QVERIFY(log.contains(QStringLiteral("Impresora deshabilitada en la configuración")));
    QTest::qWait(50);
    QCOMPARE(printer.connectionCount(), 0);
}

void TestPrinterNetwork::drawerPulse() {
    TcpPrinterFake printer;
    useNetworkPrinter(printer.start());
    QVERIFY(QCoro::waitFor(m_service->abrirGavetaDinero()));
    QVERIFY(printer.waitForJobs(1));
    QCOMPARE(printer.lastJob().toHex(' '), QByteArray("1b 70 00 32 32 1b 70 01 32 32"));
    const EscPosReader::Document doc = EscPosReader::read(printer.lastJob());
    QCOMPARE(doc.drawerPins, (QList<int>{2, 5}));
}

QTEST_GUILESS_MAIN(TestPrinterNetwork)
#include "test_printer_network.moc"
