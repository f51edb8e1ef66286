/*
 * Sends print jobs over real local sockets to a fake printer that can read, stall, close early,
 * refuse, stay silent or flood back, and checks what the sender reports against what arrived. The
 * fake has to be started first, because its port goes into the configuration that
 * useNetworkPrinter() saves. Most tests then go through PrinterService, so the saved settings, the
 * timeouts and the log are covered too; the flood test calls TcpRawSender directly for its
 * detailed result. Storage, store and service are rebuilt for each row.
 */
#include "data/services/printer_service.h"
#include "data/services/receipt_builder.h"
#include "data/services/tcp_raw_sender.h"
#include "escpos_reader.h"
#include "tcp_printer_fake.h"
#include "test_env.h"
#include "wait_for.h"

#include <QCoroTask>
#include <QTest>

using namespace orvia;
using orvia::test::LogCapture;
using orvia::test::TcpPrinterFake;
using Mode = TcpPrinterFake::Mode;

namespace {

// A short but real ticket, from initialisation to paper cut, used where the size of the job does
// not matter.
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
// A ticket with a logo and a QR picture is about this size: more than the smallest receive buffer.
constexpr int kTicketWithPictures = 64 * 1024;
// Where the printer keeps reading the job only has to end; where it stops, the limit is what ends it.
constexpr int kGenerousMs = 60000;
// Used where the printer stops reading: those rows have to wait out the whole limit, so it is kept
// short.
constexpr int kShortMs = 400;

} // namespace

class TestPrinterNetwork : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sendOutcomes_data();
    void sendOutcomes();
    void printerThatFloodsBackCannotFillMemory();
    void disabledSendsNothing();
    void drawerPulse();

private:
    std::unique_ptr<test::TempStorage> m_storage;
    std::unique_ptr<StorageService> m_store;
    std::unique_ptr<PrinterService> m_service;

    // Call it after the fake has started, with the port it returned. The settle time of 150 ms is
    // the pause before the sender closes; the rows that close after 30 ms rely on falling inside
    // it. The 1000 ms for connecting appears literally in an expected log message, so the two must
    // change together.
    void useNetworkPrinter(quint16 port, int writeTimeoutMs = kGenerousMs) {
        PrinterConfig c;
        c.connectionType = QStringLiteral("network");
        c.ip = TcpPrinterFake::host();
        c.port = port;
        QVERIFY(orvia::test::waitFor(m_service->saveSettings(c)));
        m_service->setTimings({.connectTimeoutMs = 1000, .writeTimeoutMs = writeTimeoutMs, .settleMs = 150});
    }
};

void TestPrinterNetwork::init() {
    m_storage = std::make_unique<test::TempStorage>();
    m_store = std::make_unique<StorageService>(m_storage->path());
    // The null arguments are the USB port, PDF printer and spooler, none of which a network job
    // needs.
    m_service = std::make_unique<PrinterService>(m_store.get(), nullptr, nullptr, nullptr);
}

void TestPrinterNetwork::cleanup() {
    // Reverse of init(): the service holds a plain pointer to the store, and the store works in
    // the temporary folder.
    m_service.reset();
    m_store.reset();
    m_storage.reset();
}

void TestPrinterNetwork::sendOutcomes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("size");         // 0: a small ticket
    QTest::addColumn<int>("closeAfter");   // CloseEarly: bytes read before closing; -1: the whole job
    QTest::addColumn<int>("closeDelayMs"); // CloseEarly: pause between the last byte read and the close
    QTest::addColumn<int>("writeLimitMs");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("logged");
    const QString sent = QStringLiteral("Impresión de red enviada exitosamente.");
    // A prefix; rows add the reason where the service words it itself. The refused row checks the
    // prefix alone.
    const QString failed = QStringLiteral("Error al enviar bytes a impresora térmica de red: ");
    QTest::newRow("printer reads everything")
        << int(Mode::Accept) << 0 << 0 << 0 << kGenerousMs << true << sent;
    QTest::newRow("big job read whole") << int(Mode::Accept) << kBig << 0 << 0 << kGenerousMs << true << sent;
    // Closing within the pause before our own close, after the last byte: the paper is out.
    QTest::newRow("closes 30 ms after the last byte")
        << int(Mode::CloseEarly) << 0 << -1 << 30 << kGenerousMs << true << sent;
    QTest::newRow("closes 30 ms after the last byte of a ticket with pictures")
        << int(Mode::CloseEarly) << kTicketWithPictures << -1 << 30 << kGenerousMs << true << sent;
    // No pause at all between the last byte and the close: a job that was read whole is a success
    // however soon the printer hangs up.
    QTest::newRow("closes right after the last byte")
        << int(Mode::CloseEarly) << kTicketWithPictures << -1 << 0 << kGenerousMs << true << sent;
    QTest::newRow("refused") << int(Mode::Refuse) << 0 << 0 << 0 << kGenerousMs << false << failed;
    QTest::newRow("accepts and stops reading")
        << int(Mode::Stall) << kBig << 0 << 0 << kShortMs << false << failed + "la impresora no recibió";
    // A job of 64 KiB may fit largely into the system's send buffer, so this fails only if handing
    // the bytes to the system does not count as delivery.
    QTest::newRow("ticket-sized job into a stalled printer")
        << int(Mode::Stall) << kTicketWithPictures << 0 << 0 << kShortMs << false
        << failed + "la impresora no recibió";
    QTest::newRow("closes halfway") << int(Mode::CloseEarly) << kBig << 1000 << 0 << kGenerousMs << false
                                    << failed + "la impresora cerró";
    // The same 30 ms as in the successful rows, but just 1000 of 65536 bytes were read. The close
    // alone therefore decides nothing; what the printer took does.
    QTest::newRow("closes halfway, 30 ms after its last read")
        << int(Mode::CloseEarly) << kTicketWithPictures << 1000 << 30 << kGenerousMs << false
        << failed + "la impresora cerró";
    QTest::newRow("closes at once") << int(Mode::CloseEarly) << kTicketWithPictures << 0 << 0 << kGenerousMs
                                    << false << failed + "la impresora cerró";
    // Nothing accepts the connection, so the connect limit ends the attempt and the generous write
    // limit never comes into play.
    QTest::newRow("never answers the connection") << int(Mode::Unanswered) << 0 << 0 << 0 << kGenerousMs
                                                  << false << failed + "tiempo de conexión agotado (1000 ms)";
}

void TestPrinterNetwork::sendOutcomes() {
    QFETCH(int, mode);
    QFETCH(int, size);
    QFETCH(int, closeAfter);
    QFETCH(int, closeDelayMs);
    QFETCH(int, writeLimitMs);
    QFETCH(bool, expected);
    QFETCH(QString, logged);
    // Size 0 stands for the small ticket; otherwise the content is filler, as only the length
    // matters to the socket.
    const QByteArray job = size > 0 ? QByteArray(size, 'x') : smallTicket();
    TcpPrinterFake printer{static_cast<Mode>(mode)};
    // -1 becomes the length of this job, so the printer closes exactly after its last byte.
    printer.setCloseAfterBytes(closeAfter < 0 ? job.size() : closeAfter);
    printer.setCloseDelayMs(closeDelayMs);
    const quint16 port = printer.start();
    QVERIFY(port != 0);
    useNetworkPrinter(port, writeLimitMs);

    LogCapture log;
    const bool sent = orvia::test::waitFor(m_service->sendRawBytes(job));
    QCOMPARE(sent, expected);
    QVERIFY2(log.contains(logged), qPrintable(log.lines().join(QLatin1Char('\n'))));
    QVERIFY(log.contains(QStringLiteral("Conectando a impresora térmica de red 127.0.0.1:%1...").arg(port)));
    // In the failing rows the printer may hold part of the job or nothing, so its contents are
    // compared only after a success.
    if (expected) {
        // The sender can finish before the fake has filed the job, so wait for it before reading.
        // The size is compared first, which gives two readable numbers if bytes are missing.
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(printer.jobs().size(), 1);
        QCOMPARE(printer.lastJob().size(), job.size());
        QVERIFY(printer.lastJob() == job);
    }
}

// A printer that sends a flood back while the job waits for it: the job still goes out whole, and
// what came back was dropped as it arrived instead of piling up.
void TestPrinterNetwork::printerThatFloodsBackCannotFillMemory() {
    constexpr qint64 kFlood = 64 * 1024 * 1024;
    // 4 x 64 KiB = 262144 bytes.
    const QByteArray job(4 * kTicketWithPictures, 'j'); // more than the printer takes before the flood ends
    TcpPrinterFake printer{Mode::Flood};
    printer.setFloodBytes(kFlood);
    const quint16 port = printer.start();
    QVERIFY(port != 0);
    // Called without the service because largestHeldBack is part of this result, while
    // sendRawBytes() gives just a bool.
    const TcpRawSender::Result r = orvia::test::waitFor(
        TcpRawSender::send(TcpPrinterFake::host(), port, job,
                           {.connectTimeoutMs = 1000, .writeTimeoutMs = kGenerousMs, .settleMs = 150}));
    QVERIFY2(r.ok, qPrintable(r.error));
    // The full 64 MiB went out, so the sender kept reading throughout; otherwise the limit on held
    // data below would prove little.
    QCOMPARE(printer.floodSent(), kFlood);
    QVERIFY2(r.largestHeldBack <= TcpRawSender::kReadBufferBytes,
             qPrintable(QString::number(r.largestHeldBack)));
    QVERIFY(printer.waitForJobs(1));
    QVERIFY(printer.lastJob() == job);
}

// The printer is reachable and configured first, and then only the flag is changed, so nothing
// else can explain the silence. The cash drawer obeys the same flag as tickets.
void TestPrinterNetwork::disabledSendsNothing() {
    TcpPrinterFake printer;
    const quint16 port = printer.start();
    useNetworkPrinter(port);
    PrinterConfig c = m_service->config();
    c.enabled = false;
    QVERIFY(orvia::test::waitFor(m_service->saveSettings(c)));
    LogCapture log;
    QVERIFY(!orvia::test::waitFor(m_service->sendRawBytes(smallTicket())));
    QVERIFY(!orvia::test::waitFor(m_service->abrirGavetaDinero()));
    QVERIFY(log.contains(QStringLiteral("Impresora deshabilitada en la configuración")));
    // Leaves time for a late connection to show up before counting; an immediate count could miss
    // it.
    QTest::qWait(50);
    QCOMPARE(printer.connectionCount(), 0);
}

void TestPrinterNetwork::drawerPulse() {
    TcpPrinterFake printer;
    useNetworkPrinter(printer.start());
    QVERIFY(orvia::test::waitFor(m_service->abrirGavetaDinero()));
    QVERIFY(printer.waitForJobs(1));
    // Two ESC p commands, one for each drawer connector: selector 00 is pin 2 and 01 is pin 5, as
    // the decoded pins confirm. Nothing else may be in the job, no initialisation and no paper
    // cut.
    QCOMPARE(printer.lastJob().toHex(' '), QByteArray("1b 70 00 32 32 1b 70 01 32 32"));
    const EscPosReader::Document doc = EscPosReader::read(printer.lastJob());
    QCOMPARE(doc.drawerPins, (QList<int>{2, 5}));
}

QTEST_GUILESS_MAIN(TestPrinterNetwork)
#include "test_printer_network.moc"
