#include "data/services/printer_service.h"
#include "data/services/receipt_builder.h"
#include "data/services/windows_printer_service.h"
#include "escpos_reader.h"
#include "tcp_printer_fake.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryFile>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

// Runs against the private CUPS scheduler that scripts/test-services.sh starts (CUPS_SERVER), whose
// raw queue prints to a printer fake on ORVIA_CUPS_TEST_PORT.
class TestCupsSpooler : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listsQueueWithDeviceUri();
    void rawJobArrivesUnchanged();
    void receiptPrinterThroughTheQueue();
    void unknownQueueFails();
    void pdfJobOnTheQueue();
    void pdfJobCancelledAtItsBound();

private:
    QString m_queue;
    QString m_deadQueue;
    quint16 m_port = 0;
    std::unique_ptr<TcpPrinterFake> m_printer;
    std::unique_ptr<TempStorage> m_storage;

    static QByteArray ticket() {
        ReceiptBuilder b(42);
        b.init();
        b.textCenter(QStringLiteral("PRUEBA CUPS"), true);
        b.productRow(2, QStringLiteral("Café"), 1500, 3000);
        b.qrCode(QStringLiteral("https://example.cl/doc?folio=1"), 5);
        b.cut();
        b.addRawBytes(QByteArray::fromHex("00ff80"));
        return b.bytes;
    }
};

void TestCupsSpooler::initTestCase() {
    m_queue = qEnvironmentVariable("ORVIA_CUPS_TEST_QUEUE");
    m_deadQueue = qEnvironmentVariable("ORVIA_CUPS_TEST_DEAD_QUEUE");
    m_port = quint16(qEnvironmentVariableIntValue("ORVIA_CUPS_TEST_PORT"));
    if (m_queue.isEmpty() || m_port == 0)
        QSKIP(
            "No hay planificador CUPS de prueba (ORVIA_CUPS_TEST_QUEUE / ORVIA_CUPS_TEST_PORT sin definir): "
            "ejecute scripts/test.sh, que lo arranca con scripts/test-services.sh.");
    const QList<WindowsPrinterInfo> printers = WindowsPrinterService::getInstalledPrinters();
    const bool found = std::any_of(printers.cbegin(), printers.cend(),
                                   [&](const WindowsPrinterInfo& p) { return p.name == m_queue; });
    if (!found)
        QSKIP(qPrintable(QStringLiteral("El planificador CUPS (%1) no responde o no tiene la cola %2.")
                             .arg(qEnvironmentVariable("CUPS_SERVER"), m_queue)));
}

void TestCupsSpooler::init() {
    m_storage = std::make_unique<TempStorage>();
    m_printer = std::make_unique<TcpPrinterFake>();
    QCOMPARE(m_printer->start(m_port), m_port);
}

void TestCupsSpooler::cleanup() {
    m_printer.reset();
    m_storage.reset();
}

void TestCupsSpooler::listsQueueWithDeviceUri() {
    const QList<WindowsPrinterInfo> printers = WindowsPrinterService::getInstalledPrinters();
    const auto it = std::find_if(printers.cbegin(), printers.cend(),
                                 [&](const WindowsPrinterInfo& p) { return p.name == m_queue; });
    QVERIFY(it != printers.cend());
    QCOMPARE(it->portName, QStringLiteral("socket://127.0.0.1:%1/?waiteof=false").arg(m_port));
    QVERIFY(it->toString().startsWith(m_queue + QStringLiteral(" (socket://")));
}

void TestCupsSpooler::rawJobArrivesUnchanged() {
    const QByteArray bytes = ticket();
    LogCapture log;
    QVERIFY(WindowsPrinterService::sendRawBytes(m_queue, bytes));
    QVERIFY(log.contains(QStringLiteral("CUPS: enviados %1/%1 bytes (exito=true)").arg(bytes.size())));
    QVERIFY(m_printer->waitForJobs(1, 20000));
    QCOMPARE(m_printer->lastJob().toHex(' '), bytes.toHex(' '));
    const EscPosReader::Document doc = EscPosReader::read(m_printer->lastJob());
    QCOMPARE(doc.qrCodes, QStringList{QStringLiteral("https://example.cl/doc?folio=1")});
}

void TestCupsSpooler::receiptPrinterThroughTheQueue() {
    PrinterService service(nullptr, nullptr);
    PrinterConfig c;
    c.connectionType = QStringLiteral("usb");
    c.usbDeviceId = m_queue;
    QVERIFY(QCoro::waitFor(service.saveSettings(c)));
    LogCapture log;
    QVERIFY(QCoro::waitFor(service.abrirGavetaDinero()));
    QVERIFY(log.contains(
        QStringLiteral("Impresión enviada exitosamente a \"%1\" vía Windows Spooler.").arg(m_queue)));
    QVERIFY(m_printer->waitForJobs(1, 20000));
    QCOMPARE(m_printer->lastJob(), PrinterService::kDrawerPulse);
}

void TestCupsSpooler::unknownQueueFails() {
    LogCapture log;
    QVERIFY(!WindowsPrinterService::sendRawBytes(QStringLiteral("no-existe-%1").arg(m_port), ticket()));
    QVERIFY(!WindowsPrinterService::sendRawBytes(QString(), ticket()));
    QVERIFY(
        log.contains(QStringLiteral("WindowsPrinterService: No se especificó el nombre de la impresora.")));
}

void TestCupsSpooler::pdfJobOnTheQueue() {
    QTemporaryFile pdf(QDir::tempPath() + QStringLiteral("/orvia_cups_XXXXXX.pdf"));
    QVERIFY(pdf.open());
    const QByteArray body = "%PDF-1.4\n% documento de prueba\n%%EOF\n";
    pdf.write(body);
    pdf.close();
    auto printer = OfficialPdfPrinter::createSystem();
    const OfficialPdfPrinter::Result r = QCoro::waitFor(printer->printPdf(pdf.fileName(), m_queue, 20000));
    QCOMPARE(int(r.outcome), int(OfficialPdfPrinter::Outcome::Printed));
    QVERIFY(m_printer->waitForJobs(1, 5000));
    QCOMPARE(m_printer->lastJob(), body); // a raw queue passes the document through
}

void TestCupsSpooler::pdfJobCancelledAtItsBound() {
    if (m_deadQueue.isEmpty())
        QSKIP("Sin cola ORVIA_CUPS_TEST_DEAD_QUEUE.");
    QTemporaryFile pdf(QDir::tempPath() + QStringLiteral("/orvia_cups_XXXXXX.pdf"));
    QVERIFY(pdf.open());
    pdf.write("%PDF-1.4\n%%EOF\n");
    pdf.close();
    auto printer = OfficialPdfPrinter::createSystem();
    const OfficialPdfPrinter::Result r = QCoro::waitFor(printer->printPdf(pdf.fileName(), m_deadQueue, 500));
    QCOMPARE(int(r.outcome), int(OfficialPdfPrinter::Outcome::TimedOut));
    QVERIFY(r.detail.contains(QStringLiteral("cancelado")));
}

QTEST_GUILESS_MAIN(TestCupsSpooler)
#include "test_cups_spooler.moc"
