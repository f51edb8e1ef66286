/*
 * Submits jobs to CUPS queues and compares what reaches a printer fake's socket with what was
 * sent. Set-up starts both fakes first, because the queue URIs carry their ports, then adds the
 * queues with lpadmin and checks that the scheduler lists the live one. Raw bytes, the receipt
 * service and the PDF printer take different routes into that same queue. Its fake keeps jobs from
 * one test to the next, so each test waits for one job more than were there when it began.
 */
#include "data/services/printer_service.h"
#include "data/services/receipt_builder.h"
#include "data/services/storage_service.h"
#include "data/services/windows_printer_service.h"
#include "escpos_reader.h"
#include "support/missing_tool.h"
#include "tcp_printer_fake.h"
#include "test_env.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

// Runs against the private CUPS scheduler that scripts/test-services.sh starts (CUPS_SERVER). The
// test adds two raw queues of its own to it: one printing to a printer fake it started, one to a fake
// that never answers, each on a port the fake holds for the whole run.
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
    quint16 m_port = 0;
    TcpPrinterFake m_printer;
    TcpPrinterFake m_dead{TcpPrinterFake::Mode::Unanswered};
    std::unique_ptr<TempStorage> m_storage;
    WindowsPrinterService m_system{PrintSpooler::createSystem()};
    // Jobs the live fake already held when the current test began; waitForJob waits for this count
    // plus one.
    int m_jobsBefore = 0;

    // With waiteof=false the CUPS socket backend does not wait for the printer to close the
    // connection before it ends the job. listsQueueWithDeviceUri expects the scheduler to report
    // this exact string back.
    static QString deviceUri(quint16 port) {
        return QStringLiteral("socket://127.0.0.1:%1/?waiteof=false").arg(port);
    }
    // Runs lpadmin against the private scheduler; the reason when it fails.
    static QString lpadmin(const QStringList& arguments) {
        QProcess p;
        // readAll below reads standard output, so merging the channels puts lpadmin's error text
        // into the returned reason.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("lpadmin"), arguments);
        // waitForFinished is also false when the program cannot start. The exit status comes
        // before the exit code, which means nothing after a crash. The text returned here is never
        // empty, even if lpadmin printed nothing, so callers can test it with isEmpty.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QStringLiteral("lpadmin %1: %2")
                .arg(arguments.join(u' '), QString::fromLocal8Bit(p.readAll()));
        return {};
    }
    // The job the queue's printer received since the test began.
    bool waitForJob(int timeoutMs) { return m_printer.waitForJobs(m_jobsBefore + 1, timeoutMs); }

    // Ends in a zero byte and two bytes that are not valid UTF-8: a path that treats the job as a
    // C string or as text would shorten or alter it, and the comparison would show it.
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
    // CUPS_SERVER alone could name a scheduler in real use, and lpadmin would then add queues
    // there; the flag must also be set to 1.
    if (qEnvironmentVariable("ORVIA_CUPS_TEST_SCHEDULER") != QLatin1String("1") ||
        qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        ORVIA_MISSING_TOOL(
            "No hay planificador CUPS de prueba (ORVIA_CUPS_TEST_SCHEDULER sin definir): ejecute "
            "scripts/test.sh, que lo arranca con scripts/test-services.sh.");
    if (QStandardPaths::findExecutable(QStringLiteral("lpadmin")).isEmpty())
        ORVIA_MISSING_TOOL("lpadmin no está instalado.");
    m_port = m_printer.start();
    QVERIFY(m_port != 0);
    QVERIFY(m_dead.start() != 0);
    // The process id keeps runs that share a scheduler apart: process 4321 gets orvia-test-4321
    // and orvia-dead-4321.
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    m_queue = QStringLiteral("orvia-test-") + suffix;
    m_deadQueue = QStringLiteral("orvia-dead-") + suffix;
    for (const auto& [queue, port] : {std::pair{m_queue, m_port}, std::pair{m_deadQueue, m_dead.port()}}) {
        // -E must follow -p: there it enables the queue and lets it accept jobs, while before -p
        // it asks for an encrypted connection.
        const QString failed = lpadmin(
            {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri(port)});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
    const QList<WindowsPrinterInfo> printers = m_system.getInstalledPrinters();
    const bool found = std::any_of(printers.cbegin(), printers.cend(),
                                   [&](const WindowsPrinterInfo& p) { return p.name == m_queue; });
    QVERIFY2(found, qPrintable(QStringLiteral("El planificador CUPS (%1) no lista la cola %2.")
                                   .arg(qEnvironmentVariable("CUPS_SERVER"), m_queue)));
}

void TestCupsSpooler::cleanupTestCase() {
    // A name is still empty if set-up stopped before choosing it. The result of the removal is
    // ignored, so a queue that was never added does not fail the run.
    for (const QString& queue : {m_queue, m_deadQueue})
        if (!queue.isEmpty())
            lpadmin({QStringLiteral("-x"), queue});
}

void TestCupsSpooler::init() {
    m_storage = std::make_unique<TempStorage>();
    // If earlier tests left 2 jobs in the fake, waitForJob waits for the third.
    m_jobsBefore = int(m_printer.jobs().size());
}

void TestCupsSpooler::cleanup() {
    m_storage.reset();
}

void TestCupsSpooler::listsQueueWithDeviceUri() {
    const QList<WindowsPrinterInfo> printers = m_system.getInstalledPrinters();
    const auto it = std::find_if(printers.cbegin(), printers.cend(),
                                 [&](const WindowsPrinterInfo& p) { return p.name == m_queue; });
    QVERIFY(it != printers.cend());
    QCOMPARE(it->portName, deviceUri(m_port));
    QVERIFY(it->toString().startsWith(m_queue + QStringLiteral(" (socket://")));
}

void TestCupsSpooler::rawJobArrivesUnchanged() {
    const QByteArray bytes = ticket();
    LogCapture log;
    // Success here means the spooler took the job; delivery to the printer comes later, hence the
    // separate wait. Both %1 markers take the same size, so the log must report every byte as
    // sent.
    QVERIFY(m_system.sendRawBytes(m_queue, bytes));
    QVERIFY(log.contains(QStringLiteral("CUPS: enviados %1/%1 bytes (exito=true)").arg(bytes.size())));
    QVERIFY(waitForJob(20000));
    // Compared as hex so that a mismatch prints readably.
    QCOMPARE(m_printer.lastJob().toHex(' '), bytes.toHex(' '));
    const EscPosReader::Document doc = EscPosReader::read(m_printer.lastJob());
    QCOMPARE(doc.qrCodes, QStringList{QStringLiteral("https://example.cl/doc?folio=1")});
}

void TestCupsSpooler::receiptPrinterThroughTheQueue() {
    StorageService storage(m_storage->path());
    PrinterService service(&storage, nullptr, nullptr, PrintSpooler::createSystem());
    PrinterConfig c;
    // The "usb" connection type takes the queue name as its device id, which leads the service to
    // the spooler instead of a network socket.
    c.connectionType = QStringLiteral("usb");
    c.usbDeviceId = m_queue;
    QVERIFY(orvia::test::waitFor(service.saveSettings(c)));
    LogCapture log;
    QVERIFY(orvia::test::waitFor(service.abrirGavetaDinero()));
    QVERIFY(log.contains(
        QStringLiteral("Impresión enviada exitosamente a \"%1\" vía Windows Spooler.").arg(m_queue)));
    QVERIFY(waitForJob(20000));
    // The whole job must equal the pulse, so any byte added before or after it fails.
    QCOMPARE(m_printer.lastJob(), PrinterService::kDrawerPulse);
}

void TestCupsSpooler::unknownQueueFails() {
    LogCapture log;
    // Two separate failures: a name the scheduler does not know, then an empty name, which is the
    // one that must log the message checked below.
    QVERIFY(!m_system.sendRawBytes(m_queue + QStringLiteral("-no-existe"), ticket()));
    QVERIFY(!m_system.sendRawBytes(QString(), ticket()));
    QVERIFY(
        log.contains(QStringLiteral("WindowsPrinterService: No se especificó el nombre de la impresora.")));
}

void TestCupsSpooler::pdfJobOnTheQueue() {
    QTemporaryFile pdf(QDir::tempPath() + QStringLiteral("/orvia_cups_XXXXXX.pdf"));
    QVERIFY(pdf.open());
    const QByteArray body = "%PDF-1.4\n% documento de prueba\n%%EOF\n";
    pdf.write(body);
    // Closing flushes the content to disk before printing reads it by name. The file is deleted
    // when pdf goes out of scope, so it has to outlive the printPdf call.
    pdf.close();
    auto printer = OfficialPdfPrinter::createSystem();
    const OfficialPdfPrinter::Result r =
        orvia::test::waitFor(printer->printPdf(pdf.fileName(), m_queue, 20000));
    QCOMPARE(int(r.outcome), int(OfficialPdfPrinter::Outcome::Printed));
    QVERIFY(waitForJob(20000));
    QCOMPARE(m_printer.lastJob(), body); // a raw queue passes the document through
}

void TestCupsSpooler::pdfJobCancelledAtItsBound() {
    QTemporaryFile pdf(QDir::tempPath() + QStringLiteral("/orvia_cups_XXXXXX.pdf"));
    QVERIFY(pdf.open());
    pdf.write("%PDF-1.4\n%%EOF\n");
    pdf.close();
    auto printer = OfficialPdfPrinter::createSystem();
    // The dead queue's fake never answers, so the job cannot finish and the 500 ms bound must end
    // the wait, with a detail saying the job was cancelled.
    const OfficialPdfPrinter::Result r =
        orvia::test::waitFor(printer->printPdf(pdf.fileName(), m_deadQueue, 500));
    QCOMPARE(int(r.outcome), int(OfficialPdfPrinter::Outcome::TimedOut));
    QVERIFY(r.detail.contains(QStringLiteral("cancelado")));
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCupsSpooler)
#include "test_cups_spooler.moc"
