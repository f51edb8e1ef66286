/*
 * Checks how PrinterService downloads an official PDF and hands it to a printer, with a local web
 * server, a scripted list of installed printers and a PDF printer that records its calls in place
 * of the real ones. Before each row init() builds these anew and notes which PDF files are in the
 * temporary folder. A test then saves a printer configuration, serves the document and awaits
 * imprimirPdfDtemite(). It judges the result by the returned flag, the log, the recorded calls and
 * the files left in the folder.
 */
#include "data/services/printer_service.h"
#include "fake_back_office.h"
#include "fake_platform.h"
#include "test_env.h"
#include "trickling_server.h"
#include "wait_for.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace orvia;
using namespace orvia::test;
using Outcome = OfficialPdfPrinter::Outcome;

namespace {

// Served as the download and later compared byte for byte with the file the printer was given.
const QByteArray kPdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";

// The pattern has to match the names the service gives its temporary files, or a forgotten file
// would go unseen; printerChoiceAndOutcome() checks the "dte_" prefix for that reason. QDir sorts
// by name by default, so two listings can be compared directly.
QStringList leftoverFiles() {
    return QDir(QDir::tempPath()).entryList({QStringLiteral("dte_*.pdf")}, QDir::Files);
}

// Name and port are what the rows vary; the driver is the same for all, so no choice can depend on
// it.
WindowsPrinterInfo printer(const char* name, const char* port) {
    return {.name = QString::fromUtf8(name),
            .portName = QString::fromUtf8(port),
            .driverName = QStringLiteral("Generic")};
}

} // namespace

class TestPdfPrinting : public QObject {
    Q_OBJECT
private slots:
    // A private temporary folder, so the files other test programs leave there never count.
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        // On Unix QDir::tempPath() follows TMPDIR, so this has to come before the first listing in
        // init().
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        // Stops the run if the variable had no effect. The canonical path is compared because the
        // temporary folder may be reached through a link.
        QCOMPARE(QDir::tempPath(), QDir(m_tmp.path()).canonicalPath());
    }

    void init();
    void cleanup();
    void disabledDownloadsNothing();
    void downloadFailures_data();
    void downloadFailures();
    void printerChoiceAndOutcome_data();
    void printerChoiceAndOutcome();

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<TempStorage> m_storage;
    std::unique_ptr<StorageService> m_store;
    std::unique_ptr<FakeBackOffice> m_server;
    // Shared with the service, so a test can set the installed printers and the scripted answer,
    // and read the calls, after the service has been built.
    std::shared_ptr<FakeSpooler> m_spooler;
    std::shared_ptr<FakePdfPrinter> m_pdf;
    std::unique_ptr<PrinterService> m_service;
    QStringList m_before;

    // Needs the server from init(), whose base URL is part of the link. The path must stay equal
    // to the one the tests register with on().
    QString link() const { return m_server->baseUrl() + QStringLiteral("/dte/39/1234.pdf"); }
};

// The order follows the dependencies: the store needs the folder, and the service needs the store
// and the fakes.
void TestPdfPrinting::init() {
    m_storage = std::make_unique<TempStorage>();
    m_server = std::make_unique<FakeBackOffice>();
    m_spooler = std::make_shared<FakeSpooler>();
    m_pdf = std::make_shared<FakePdfPrinter>();
    m_store = std::make_unique<StorageService>(m_storage->path());
    m_service =
        std::make_unique<PrinterService>(m_store.get(), std::make_shared<FakeUsbPort>(), m_pdf, m_spooler);
    // Bounds no busy machine reaches; the rows about the download bound shorten it.
    m_service->setTimings({.downloadTimeoutMs = 60000, .pdfFileKeepMs = 1000});
    // Taken before the test acts, so files that an earlier row left behind are not blamed on this
    // one.
    m_before = leftoverFiles();
}

// The service goes first because it was given a plain pointer to the store, and the store goes
// before the folder it works in.
void TestPdfPrinting::cleanup() {
    m_service.reset();
    m_server.reset();
    m_store.reset();
    m_storage.reset();
}

// A printer is selected and the document is available, so the refusal can come from the disabled
// flag alone. No request may reach the server, not just no print.
void TestPdfPrinting::disabledDownloadsNothing() {
    PrinterConfig c;
    c.enabled = false;
    c.usbDeviceId = QStringLiteral("POS-80");
    QVERIFY(orvia::test::waitFor(m_service->saveSettings(c)));
    m_server->on("GET", QStringLiteral("/dte/39/1234.pdf"), Reply::text(kPdf, 200, "application/pdf"));
    QVERIFY(!orvia::test::waitFor(m_service->imprimirPdfDtemite(link())));
    QCOMPARE(m_server->countTo(QStringLiteral("/dte/39/1234.pdf")), 0);
    QVERIFY(m_pdf->calls.isEmpty());
}

void TestPdfPrinting::downloadFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("trickle"); // the body comes a byte at a time, never pausing long
    QTest::newRow("not found") << 404 << QByteArray("no existe") << 0
                               << "[Feature Flag] Error al descargar PDF DTEmite: HTTP 404" << false;
    // An empty body counts as a failure even with a success status, which is why the expected
    // message reports HTTP 200.
    QTest::newRow("empty body") << 200 << QByteArray() << 0
                                << "[Feature Flag] Error al descargar PDF DTEmite: HTTP 200" << false;
    QTest::newRow("slower than the download bound")
        << 200 << kPdf << 2000 << "[Feature Flag] Excepción al imprimir PDF DTEmite: tiempo de espera agotado"
        << false;
    // Data keeps arriving here, so a timeout that restarted with each byte would let the download
    // finish. The row passes only if the bound covers the whole transfer.
    QTest::newRow("trickling past the download bound")
        << 200 << kPdf << 0 << "[Feature Flag] Excepción al imprimir PDF DTEmite: tiempo de espera agotado"
        << true;
}

void TestPdfPrinting::downloadFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delayMs);
    QFETCH(QString, logged);
    QFETCH(bool, trickle);
    PrinterConfig c;
    c.usbDeviceId = QStringLiteral("POS-80");
    QVERIFY(orvia::test::waitFor(m_service->saveSettings(c)));
    // Only the two rows about time get the short bound: the delayed reply waits 2000 ms against
    // 300. The others keep the minute from init(), so a slow machine cannot turn an HTTP failure
    // into a timeout. Changing a copy of the timings leaves the other values as they were.
    if (delayMs > 0 || trickle) {
        PrinterService::Timings t = m_service->timings();
        t.downloadTimeoutMs = 300;
        m_service->setTimings(t);
    }
    Reply r = Reply::text(body, status, "application/pdf");
    r.delayMs = delayMs;
    m_server->on("GET", QStringLiteral("/dte/39/1234.pdf"), r);
    // Built for each row, but its address is used only by the trickling one.
    TricklingServer slow(body, "application/pdf", 20);
    const QString url = trickle ? slow.baseUrl() + QStringLiteral("/dte.pdf") : link();
    // Starts after the settings are saved, so the log covers just the print attempt.
    LogCapture log;
    QVERIFY(!orvia::test::waitFor(m_service->imprimirPdfDtemite(url)));
    QVERIFY(log.contains(QStringLiteral("[Feature Flag] Descargando PDF oficial de DTEmite: ") + url));
    QVERIFY2(log.contains(logged), qPrintable(log.lines().join(QLatin1Char('\n'))));
    QVERIFY(m_pdf->calls.isEmpty());
    // A failed download must leave no partial file in the folder.
    QCOMPARE(leftoverFiles(), m_before);
}

// The outcome travels as an int and is cast back in the test. A row with fileRemovedAtOnce false
// must also name a printer, because the test then reads the path from the first recorded call.
void TestPdfPrinting::printerChoiceAndOutcome_data() {
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QList<WindowsPrinterInfo>>("installed");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("printedOn"); // empty: the PDF printer is never asked
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("fileRemovedAtOnce");

    // Neither of these may be picked automatically: one prints to a file and the other sits on a
    // port that is not named like USB001. They also lack the stored names used below, which shows
    // that a stored printer is used without being looked up in this list.
    const QList<WindowsPrinterInfo> officeOnly{printer("Microsoft Print to PDF", "PORTPROMPT:"),
                                               printer("EPSON TM-T20III", "ESDPRT001:")};
    QTest::newRow("stored device id, whatever the connection type")
        << "Caja POS"
        << ""
        << "network" << officeOnly << int(Outcome::Printed) << "Caja POS" << true << false;
    QTest::newRow("stored device name when no id")
        << ""
        << "Termica"
        << "usb" << officeOnly << int(Outcome::Printed) << "Termica" << true << false;
    // The scripted outcome is Printed but plays no part, since no printer is found to ask.
    QTest::newRow("no stored device and no suitable printer")
        << ""
        << ""
        << "usb" << officeOnly << int(Outcome::Printed) << "" << false << true;
    QTest::newRow("POS on a USB port is taken")
        << ""
        << ""
        << "usb" << (officeOnly + QList<WindowsPrinterInfo>{printer("POS-80", "USB001")})
        << int(Outcome::Printed) << "POS-80" << true << false;
    QTest::newRow("an inkjet on a USB port is taken")
        << ""
        << ""
        << "usb" << QList<WindowsPrinterInfo>{printer("EPSON L3110 Series", "USB001")}
        << int(Outcome::Printed) << "EPSON L3110 Series" << true << false;
    // A failed print leaves the file for the keep time, just as a successful one does. The two
    // rows below, where the program is absent or was stopped, expect it gone as soon as the call
    // returns.
    QTest::newRow("print fails") << "POS-80"
                                 << ""
                                 << "usb" << officeOnly << int(Outcome::Failed) << "POS-80" << false << false;
    QTest::newRow("no PDF printer program")
        << "POS-80"
        << ""
        << "usb" << officeOnly << int(Outcome::Unavailable) << "POS-80" << false << true;
    // Stopped before the caller prints its own ticket, and nothing left behind.
    QTest::newRow("print runs past its bound")
        << "POS-80"
        << ""
        << "usb" << officeOnly << int(Outcome::TimedOut) << "POS-80" << false << true;
}

void TestPdfPrinting::printerChoiceAndOutcome() {
    QFETCH(QString, deviceId);
    QFETCH(QString, deviceName);
    QFETCH(QString, connection);
    QFETCH(QList<WindowsPrinterInfo>, installed);
    QFETCH(int, outcome);
    QFETCH(QString, printedOn);
    QFETCH(bool, expected);
    QFETCH(bool, fileRemovedAtOnce);
    // List and answer must be in place before the print call, which reads both on its way.
    m_spooler->installed = installed;
    m_pdf->answer = {.outcome = static_cast<Outcome>(outcome), .detail = QStringLiteral("detalle")};
    PrinterConfig c;
    c.connectionType = connection;
    c.usbDeviceId = deviceId;
    c.usbDeviceName = deviceName;
    QVERIFY(orvia::test::waitFor(m_service->saveSettings(c)));
    m_server->on("GET", QStringLiteral("/dte/39/1234.pdf"), Reply::text(kPdf, 200, "application/pdf"));

    QCOMPARE(orvia::test::waitFor(m_service->imprimirPdfDtemite(link())), expected);
    if (printedOn.isEmpty()) {
        QVERIFY(m_pdf->calls.isEmpty());
    } else {
        // One attempt and no retry, also when the answer is a failure.
        QCOMPARE(m_pdf->calls.size(), 1);
        const FakePdfPrinter::Call& call = m_pdf->calls.first();
        QCOMPARE(call.printer, printedOn);
        // Recorded by the fake during the call, because in some rows the file is already deleted
        // by now.
        QVERIFY(call.fileExisted);
        QCOMPARE(call.contents, kPdf);
        // init() sets no bound for the print itself, so this is the value the service uses by
        // default.
        QCOMPARE(call.timeoutMs, 6000);
        QCOMPARE(QFileInfo(call.filePath).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(QFileInfo(call.filePath).fileName().startsWith(QStringLiteral("dte_")));
        // Private to this user.
        QCOMPARE(QFileInfo(call.filePath).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }
    if (fileRemovedAtOnce) {
        QCOMPARE(leftoverFiles(), m_before);
    } else {
        // The keep time is 1000 ms, so the file is still there right after the answer. The wait
        // then polls until it disappears, with a limit far above the keep time for slow machines.
        QVERIFY(QFile::exists(m_pdf->calls.first().filePath));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(m_pdf->calls.first().filePath), 60000);
        QCOMPARE(leftoverFiles(), m_before);
    }
}

QTEST_GUILESS_MAIN(TestPdfPrinting)
#include "test_pdf_printing.moc"
