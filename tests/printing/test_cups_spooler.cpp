#include "data/services/printer_service.h"
#include "data/services/receipt_builder.h"
#include "data/services/windows_printer_service.h"
#include "escpos_reader.h"
#include "tcp_printer_fake.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDir>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

// Runs against the private CUPS scheduler that scripts/test-services.sh starts (ORVIA_CUPS_TEST_SERVER).
// Every test makes its own raw queue printing to a printer fake on a port the fake took itself; the
// "dead" queue prints to a port held by a socket that never listens, so its jobs stay unprinted.
class TestCupsSpooler : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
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
    std::unique_ptr<TcpPrinterFake> m_printer;
    std::unique_ptr<TcpPrinterFake> m_deadPrinter;
    std::unique_ptr<TempStorage> m_storage;

    static QString deviceUri(quint16 port) {
        return QStringLiteral("socket://127.0.0.1:%1/?waiteof=false").arg(port);
    }
    // Runs lpadmin against the private scheduler; its output on failure.
    static QString lpadmin(const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("lpadmin"), args);
        if (!p.waitForFinished(120000))
            return QStringLiteral("lpadmin no terminó");
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QStringLiteral("lpadmin %1: %2")
                .arg(args.join(QLatin1Char(' ')), QString::fromUtf8(p.readAll()));
        return {};
    }
    static QString addQueue(const QString& name, quint16 port) {
        return lpadmin(
            {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri(port)});
    }
    static QString uniqueName(const char* what) {
        return QStringLiteral("orvia-%1-%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(what));
    }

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
    const QString server = qEnvironmentVariable("ORVIA_CUPS_TEST_SERVER");
    if (server.isEmpty())
        QSKIP("No hay planificador CUPS de prueba (ORVIA_CUPS_TEST_SERVER sin definir): ejecute "
              "scripts/test.sh, que lo arranca con scripts/test-services.sh.");
    // Queues are made and removed here: only ever on the private scheduler.
    qputenv("CUPS_SERVER", server.toLocal8Bit());
    m_deadPrinter = std::make_unique<TcpPrinterFake>(TcpPrinterFake::Mode::Refuse);
    const quint16 deadPort = m_deadPrinter->start();
    QVERIFY(deadPort != 0);
    m_deadQueue = uniqueName("dead");
    const QString failed = addQueue(m_deadQueue, deadPort);
    if (!failed.isEmpty())
        QSKIP(
            qPrintable(QStringLiteral("El planificador CUPS (%1) no acepta colas: %2").arg(server, failed)));
}

void TestCupsSpooler::cleanupTestCase() {
    if (!m_deadQueue.isEmpty())
        lpadmin({QStringLiteral("-x"), m_deadQueue});
    m_deadPrinter.reset();
}

void TestCupsSpooler::init() {
    m_storage = std::make_unique<TempStorage>();
    m_printer = std::make_unique<TcpPrinterFake>();
    const quint16 port = m_printer->start();
    QVERIFY(port != 0);
    m_queue = uniqueName(QTest::currentTestFunction());
    const QString failed = addQueue(m_queue, port);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void TestCupsSpooler::cleanup() {
    if (!m_queue.isEmpty())
        lpadmin({QStringLiteral("-x"), m_queue});
    m_queue.clear();
    m_printer.reset();
    m_storage.reset();
}

void TestCupsSpooler::listsQueueWithDeviceUri() {
    const QList<WindowsPrinterInfo> printers = WindowsPrinterService::getInstalledPrinters();
    const auto it = std::find_if(printers.cbegin(), printers.cend(),
                                 [&](const WindowsPrinterInfo& p) { return p.name == m_queue; });
    QVERIFY(it != printers.cend());
    QCOMPARE(it->portName, deviceUri(m_printer->port()));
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
    QVERIFY(!WindowsPrinterService::sendRawBytes(uniqueName("no-existe"), ticket()));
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
