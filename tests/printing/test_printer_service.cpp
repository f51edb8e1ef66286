/*
 * Runs a PrinterService against fake spooler, USB and PDF back ends and checks how it loads and
 * saves settings, which installed printer it picks, and whether a job ends up in the spooler or on
 * USB. Fixture members hold the fakes and a temporary settings store, renewed before each test
 * function and each data row. A test fills the fakes and preferences first, then builds the
 * service, awaits its coroutine and reads back the return value, the fakes' records and the stored
 * keys. The two printer choice tests skip the service and call the static choosers directly.
 */
#include "data/services/printer_service.h"
#include "data/services/spooler_printer_choice.h"
#include "fake_platform.h"
#include "test_env.h"
#include "wait_for.h"

#include <QCoroTask>
#include <QSettings>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

namespace {

// The driver falls back to "Generic", so a row that leaves it out can be decided by name and port
// alone.
WindowsPrinterInfo printer(const char* name, const char* port, const char* driver = "Generic") {
    return {.name = QString::fromUtf8(name),
            .portName = QString::fromUtf8(port),
            .driverName = QString::fromUtf8(driver)};
}

const WindowsPrinterInfo kPdf = printer("Microsoft Print to PDF", "PORTPROMPT:", "Microsoft Print To PDF");
// Shares port USB001 with kInkjet, so a choice between the two has to come from name or driver,
// not from the port.
const WindowsPrinterInfo kPos = printer("POS-80C", "USB001", "POS-80C Printer");
const WindowsPrinterInfo kInkjet = printer("EPSON L3110 Series", "USB001", "EPSON L3110 Series");
// Its port does not mention USB, so the raw choice has to recognise it by name or driver.
const WindowsPrinterInfo kTm = printer("EPSON TM-T20III", "ESDPRT001:", "EPSON TM-T20III Receipt");
// The name says nothing about the kind of printer; the driver text and the USB port are the hints.
const WindowsPrinterInfo kEscP = printer("Oficina", "USB002", "EPSON ESC/P 2 Driver");

// Leaving out maker and product keeps them as nullopt, which stands for a device that reports no
// strings. That differs from an empty string, and the scan test relies on the difference.
UsbDeviceDescriptor usbDevice(const char* id, int vid, int pid, std::optional<QString> maker = {},
                              std::optional<QString> product = {}) {
    return {.identifier = QString::fromLatin1(id),
            .vendorId = vid,
            .productId = pid,
            .configurationCount = 1,
            .manufacturer = maker,
            .product = product};
}

using PrinterList = QList<WindowsPrinterInfo>;

} // namespace

// Lets QTest keep PrinterList values in its data table. The macro specialises a Qt template, so it
// has to stay outside the anonymous namespace.
Q_DECLARE_METATYPE(WindowsPrinterInfo)

class TestPrinterService : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void defaultsWithNothingStored();
    void storedValuesLoad_data();
    void storedValuesLoad();
    void saveThenReload();
    void rawPrinterChoice_data();
    void rawPrinterChoice();
    void pdfPrinterChoice_data();
    void pdfPrinterChoice();
    void usbRoute_data();
    void usbRoute();
    void scanListsPrintersFirst();
    void scanKeepsPrintersWhenUsbFails();
    void connectDevice_data();
    void connectDevice();

private:
    std::unique_ptr<TempStorage> m_storage;
    // Shared with the service, so a test can set up printers before a call and inspect the
    // recorded jobs afterwards.
    std::shared_ptr<FakeSpooler> m_spooler;
    std::shared_ptr<FakeUsbPort> m_usb;

    // Each call builds a new service over the same fakes and preferences, so a second call within
    // one test behaves like a program restart. The preferences go in as a raw pointer, so the
    // service has to be gone before cleanup() runs; the tests ensure this by holding it in a local
    // variable.
    std::unique_ptr<PrinterService> service() {
        return std::make_unique<PrinterService>(m_prefsOwner.get(), m_usb, std::make_shared<FakePdfPrinter>(),
                                                m_spooler);
    }
    std::unique_ptr<StorageService> m_prefsOwner;
    // Reaches the same StorageService that service() hands out, so tests can plant values before
    // loading and check them after saving.
    QSettings& prefs() { return m_prefsOwner->preferences(); }
};

// QTest calls this before every data row too, so no stored key or recorded job leaks from one row
// into the next. The storage comes first because StorageService needs its path.
void TestPrinterService::init() {
    m_storage = std::make_unique<TempStorage>();
    m_prefsOwner = std::make_unique<StorageService>(m_storage->path());
    m_spooler = std::make_shared<FakeSpooler>();
    m_usb = std::make_shared<FakeUsbPort>();
}

// Reverse order of init(): the StorageService works on the path owned by m_storage and is
// therefore released first.
void TestPrinterService::cleanup() {
    m_prefsOwner.reset();
    m_storage.reset();
}

// Nothing is written to the preferences beforehand, so each value here has to come from the
// built-in defaults.
void TestPrinterService::defaultsWithNothingStored() {
    auto s = service();
    const PrinterConfig& c = s->config();
    QCOMPARE(c.connectionType, QStringLiteral("usb"));
    QCOMPARE(c.ip, QStringLiteral("192.168.1.100"));
    QCOMPARE(c.port, 9100);
    QCOMPARE(c.usbDeviceId, QString());
    QCOMPARE(c.usbDeviceName, QString());
    QCOMPARE(c.paperWidth, 80);
    QCOMPARE(c.columns(), 42);
    QVERIFY(c.autoDrawer && c.autoPrint && c.enabled);
}

// The stored width is a QVariant because the settings may hold it as a number or as text; both
// must load alike.
void TestPrinterService::storedValuesLoad_data() {
    QTest::addColumn<QVariant>("storedWidth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("58 mm") << QVariant(58) << 58 << 32;
    QTest::newRow("80 mm") << QVariant(80) << 80 << 42;
    // Only 58 leads to the narrow layout in these rows; another number such as 76 ends at 80 mm
    // and 42 columns.
    QTest::newRow("76 loads as 80") << QVariant(76) << 80 << 42;
    QTest::newRow("58 stored as text") << QVariant(QStringLiteral("58")) << 58 << 32;
    // Text that is not a number must not turn into width 0, which would leave no usable column
    // count.
    QTest::newRow("unreadable gives 80") << QVariant(QStringLiteral("ancho")) << 80 << 42;
}

// The stored values differ from the defaults, for example port 9101 against 9100, so a load that
// silently fell back to defaults would fail. The auto print key is left out on purpose to show
// that one missing key does not disturb the others.
void TestPrinterService::storedValuesLoad() {
    QFETCH(QVariant, storedWidth);
    QFETCH(int, width);
    QFETCH(int, columns);
    prefs().setValue(QStringLiteral("printer_connection_type"), QStringLiteral("network"));
    prefs().setValue(QStringLiteral("printer_ip"), QStringLiteral("10.0.0.7"));
    prefs().setValue(QStringLiteral("printer_port"), 9101);
    prefs().setValue(QStringLiteral("printer_paper_width"), storedWidth);
    prefs().setValue(QStringLiteral("printer_auto_drawer"), false);
    prefs().setValue(QStringLiteral("printer_enabled"), false);
    // Writes pending changes out before the service is built, so the result does not depend on
    // which QSettings object it reads through.
    prefs().sync();
    auto s = service();
    QCOMPARE(s->config().connectionType, QStringLiteral("network"));
    QCOMPARE(s->config().ip, QStringLiteral("10.0.0.7"));
    QCOMPARE(s->config().port, 9101);
    QCOMPARE(s->config().paperWidth, width);
    QCOMPARE(s->config().columns(), columns);
    QVERIFY(!s->config().autoDrawer);
    QVERIFY(s->config().autoPrint); // not stored: default
    QVERIFY(!s->config().enabled);
}

// Apart from enabled, the fields set here differ from the defaults, so a field that is not saved
// shows up in the comparison after reloading. The accented id and name also check that text
// outside ASCII survives the round trip.
void TestPrinterService::saveThenReload() {
    PrinterConfig c;
    c.connectionType = QStringLiteral("network");
    c.ip = QStringLiteral("127.0.0.1");
    c.port = 9105;
    c.usbDeviceId = QStringLiteral("Caja Ñuñoa");
    c.usbDeviceName = QStringLiteral("Térmica de caja");
    c.paperWidth = 58;
    c.autoDrawer = false;
    c.autoPrint = false;
    c.enabled = true;
    {
        // This service ends with the block, so the next one can learn the values only from the
        // preferences.
        auto s = service();
        QVERIFY(orvia::test::waitFor(s->saveSettings(c)));
        QCOMPARE(s->config(), c); // current at once
    }
    auto again = service();
    QCOMPARE(again->config(), c);
    // Pins the key names themselves. Renaming a key in both loading and saving would still pass
    // the round trip above, yet settings stored earlier would no longer be found.
    for (const char* key : {"printer_connection_type", "printer_ip", "printer_port", "printer_usb_device_id",
                            "printer_usb_device_name", "printer_paper_width", "printer_auto_drawer",
                            "printer_auto_print", "printer_enabled"})
        QVERIFY2(prefs().contains(QLatin1String(key)), key);
}

// The rows describe two stages: a printer that looks like a receipt printer wins wherever it
// stands in the list, and a less certain one is taken when no such printer exists. The PDF printer
// is refused in both stages.
void TestPrinterService::rawPrinterChoice_data() {
    QTest::addColumn<PrinterList>("printers");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("receipt printer after a PDF printer") << PrinterList{kPdf, kPos} << kPos.name;
    QTest::newRow("inkjet on USB only by the fallback") << PrinterList{kInkjet} << kInkjet.name;
    // The inkjet comes first and sits on a USB port, so neither list order nor the port may
    // outrank the receipt printer's name.
    QTest::newRow("named receipt printer beats an earlier inkjet") << PrinterList{kInkjet, kTm} << kTm.name;
    QTest::newRow("ESC/P driver only by the fallback") << PrinterList{kEscP, kPdf} << kEscP.name;
    QTest::newRow("nothing suitable") << PrinterList{kPdf} << QString();
    QTest::newRow("no printers") << PrinterList{} << QString();
    // Port and driver give no hint here, which leaves the name as the deciding part.
    QTest::newRow("name words in any case")
        << PrinterList{kPdf, printer("Caja XPrinter XP-58", "NUL:")} << QStringLiteral("Caja XPrinter XP-58");
    // The network printer comes first, so taking the first entry would give "Oficina" and fail.
    QTest::newRow("CUPS usb device uri")
        << PrinterList{printer("Oficina", "ipp://10.0.0.3/ipp"), printer("caja", "usb://Star/TSP100")}
        << QStringLiteral("caja");
}

void TestPrinterService::rawPrinterChoice() {
    QFETCH(PrinterList, printers);
    QFETCH(QString, chosen);
    const auto got = SpoolerPrinterChoice::forRawJob(printers);
    // A missing choice is mapped to an empty string, so rows with and without a result can share
    // one column.
    QCOMPARE(got ? got->name : QString(), chosen);
}

// The PDF rules differ from the raw ones: kTm wins for a raw job but is passed over here, while
// kInkjet and kEscP on USB ports are accepted.
void TestPrinterService::pdfPrinterChoice_data() {
    QTest::addColumn<PrinterList>("printers");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("neither the PDF printer nor a TM by name") << PrinterList{kPdf, kTm} << QString();
    // Both earlier entries are skipped, so the search has to go on to the third.
    QTest::newRow("POS on USB") << PrinterList{kPdf, kTm, printer("POS-80", "USB001")}
                                << QStringLiteral("POS-80");
    QTest::newRow("inkjet on USB is taken") << PrinterList{kInkjet} << kInkjet.name;
    QTest::newRow("ESC/P driver is not excluded") << PrinterList{kPdf, kEscP} << kEscP.name;
}

void TestPrinterService::pdfPrinterChoice() {
    QFETCH(PrinterList, printers);
    QFETCH(QString, chosen);
    const auto got = SpoolerPrinterChoice::forPdf(printers);
    QCOMPARE(got ? got->name : QString(), chosen);
}

// Each row gives the installed printers, the configured id and the state of the USB device, then
// the expected route. At most one of the two routes records a job, and the last column shows
// whether the configured id changed.
void TestPrinterService::usbRoute_data() {
    QTest::addColumn<PrinterList>("printers");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<bool>("usbWriteFails");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("spooledTo"); // empty: nothing went through the spooler
    QTest::addColumn<int>("usbWrites");
    QTest::addColumn<QString>("storedId"); // the device id afterwards

    QTest::newRow("auto choice through the spooler")
        << PrinterList{kPdf, kPos} << QString() << false << true << kPos.name << 0 << QString();
    QTest::newRow("inkjet chosen by the fallback")
        << PrinterList{kInkjet} << QString() << false << true << kInkjet.name << 0 << QString();
    // An explicitly configured name wins over the automatic choice, which would have taken kPos
    // from the same list.
    QTest::newRow("configured printer name")
        << PrinterList{kPdf, kPos} << kPdf.name << false << true << kPdf.name << 0 << kPdf.name;
    // Only a PDF printer: nothing suitable for the spooler and the first listed entry is that printer,
    // which cannot take a direct USB write: the job fails and no printer is stored.
    QTest::newRow("only a PDF printer, no USB device")
        << PrinterList{kPdf} << QString() << false << false << QString() << 0 << QString();
    // "7" matches no installed printer name, so no spooler job is recorded and the bytes go to the
    // USB device with that identifier.
    QTest::newRow("libusb address tried on the spooler, then written over USB")
        << PrinterList{kPdf} << QStringLiteral("7") << false << true << QString() << 1 << QStringLiteral("7");
    // The fake bus holds device "7" alone. The job fails, but the configured id "9" stays, so a
    // device that is merely unplugged is not forgotten.
    QTest::newRow("libusb address of a device that is gone")
        << PrinterList{} << QStringLiteral("9") << false << false << QString() << 0 << QStringLiteral("9");
    // With no printer and no configured id, the device found on the bus is used and its id is kept
    // for later jobs.
    QTest::newRow("first USB device printed on and stored")
        << PrinterList{} << QString() << false << true << QString() << 1 << QStringLiteral("7");
    // The id is stored only after a successful write; otherwise a device that cannot print would
    // become the configured one.
    QTest::newRow("first USB device fails: nothing stored")
        << PrinterList{} << QString() << true << false << QString() << 0 << QString();
}

void TestPrinterService::usbRoute() {
    QFETCH(PrinterList, printers);
    QFETCH(QString, deviceId);
    QFETCH(bool, usbWriteFails);
    QFETCH(bool, expected);
    QFETCH(QString, spooledTo);
    QFETCH(int, usbWrites);
    QFETCH(QString, storedId);
    m_spooler->installed = printers;
    m_usb->devices = {
        usbDevice("7", 1208, 3605, QStringLiteral("STMicroelectronics"), QStringLiteral("POS58"))};
    // The fake marks devices by vendor and product id, so these numbers must match the device
    // created above.
    if (usbWriteFails)
        m_usb->unwritable << FakeUsbPort::key(1208, 3605);
    auto s = service();
    PrinterConfig c;
    c.usbDeviceId = deviceId;
    // Saving through the service brings its current config and the stored preferences to the same
    // state before the job is sent.
    QVERIFY(orvia::test::waitFor(s->saveSettings(c)));

    const QByteArray job = QByteArray::fromHex("1b40") + "Hola\n";
    QCOMPARE(orvia::test::waitFor(s->sendRawBytes(job)), expected);
    // The count is checked before first() is used: a failed QCOMPARE leaves the function, so an
    // empty list is not read.
    QCOMPARE(m_spooler->jobs.size(), spooledTo.isEmpty() ? 0 : 1);
    if (!spooledTo.isEmpty()) {
        QCOMPARE(m_spooler->jobs.first().printer, spooledTo);
        QCOMPARE(m_spooler->jobs.first().bytes, job);
    }
    QCOMPARE(m_usb->writes.size(), usbWrites);
    if (usbWrites)
        QCOMPARE(m_usb->writes.first().bytes, job);
    // Checks the id in memory and in the preferences, since a change made in just one of them
    // would be lost or would reappear after a restart.
    QCOMPARE(s->config().usbDeviceId, storedId);
    QCOMPARE(prefs().value(QStringLiteral("printer_usb_device_id")).toString(), storedId);
}

void TestPrinterService::scanListsPrintersFirst() {
    m_spooler->installed = {kPdf, kPos};
    // The second device carries the same identifier as the installed printer kPos. It must be
    // listed once, so two printers and two devices give three entries.
    m_usb->devices = {usbDevice("5", 1208, 3605), usbDevice("POS-80C", 1, 2)};
    auto s = service();
    LogCapture log;
    const QList<UsbDeviceInfo> list = orvia::test::waitFor(s->scanUsbDevices());
    QCOMPARE(list.size(), 3);
    // An installed printer is presented as a USB entry with both ids 0 and its port in the
    // manufacturer field. The PDF printer is listed too, although the automatic choice refuses it.
    QCOMPARE(list[0], (UsbDeviceInfo{.identifier = kPdf.name,
                                     .vendorId = 0,
                                     .productId = 0,
                                     .configurationCount = 1,
                                     .manufacturerName = QStringLiteral("Puerto: PORTPROMPT:"),
                                     .productName = kPdf.name}));
    QCOMPARE(list[1], (UsbDeviceInfo{.identifier = kPos.name,
                                     .vendorId = 0,
                                     .productId = 0,
                                     .configurationCount = 1,
                                     .manufacturerName = QStringLiteral("Puerto: USB001"),
                                     .productName = kPos.name}));
    QCOMPARE(list[2].identifier, QStringLiteral("5"));
    QCOMPARE(list[2].vendorId, 1208);
    // A product name the device did not report stays unset instead of becoming an empty string.
    QVERIFY(!list[2].productName);
    QVERIFY(log.contains(QStringLiteral("Dispositivos / Impresoras encontradas: 3")));
}

void TestPrinterService::scanKeepsPrintersWhenUsbFails() {
    m_spooler->installed = {kPos};
    // A USB layer that fails to start costs the scan its USB entries, not the whole result: the
    // failure is logged as a warning and the installed printer is still returned.
    m_usb->initFails = true;
    auto s = service();
    LogCapture log;
    const QList<UsbDeviceInfo> list = orvia::test::waitFor(s->scanUsbDevices());
    QCOMPARE(list.size(), 1);
    QVERIFY(log.contains(QStringLiteral("SmartUsb scan warning: ")));
    QVERIFY(log.contains(QStringLiteral("Dispositivos / Impresoras encontradas: 1")));
}

// The stored name follows a fixed preference: product, then manufacturer, then the vendor and
// product ids, and the identifier when nothing else is known. The last column counts USB devices
// actually opened.
void TestPrinterService::connectDevice_data() {
    QTest::addColumn<UsbDeviceInfo>("device");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<int>("opened");
    // Both ids are 0, as the scan reports for installed printers, so connecting succeeds without
    // touching USB even though nothing is reachable.
    QTest::newRow("installed printer: no USB at all")
        << UsbDeviceInfo{.identifier = kPos.name,
                         .vendorId = 0,
                         .productId = 0,
                         .configurationCount = 1,
                         .manufacturerName = QStringLiteral("Puerto: USB001"),
                         .productName = kPos.name}
        << false << true << kPos.name << 0;
    // The numbers in the generated name are decimal. They come before the identifier, which would
    // have given "5".
    QTest::newRow("device without strings")
        << UsbDeviceInfo{.identifier = QStringLiteral("5"),
                         .vendorId = 1208,
                         .productId = 3605,
                         .configurationCount = 1,
                         .manufacturerName = std::nullopt,
                         .productName = std::nullopt}
        << true << true << QStringLiteral("USB (VID: 1208, PID: 3605)") << 1;
    QTest::newRow("product name first") << UsbDeviceInfo{.identifier = QStringLiteral("6"),
                                                         .vendorId = 1,
                                                         .productId = 2,
                                                         .configurationCount = 1,
                                                         .manufacturerName = QStringLiteral("Acme"),
                                                         .productName = QStringLiteral("POS58")}
                                        << true << true << QStringLiteral("POS58") << 1;
    QTest::newRow("manufacturer when no product") << UsbDeviceInfo{.identifier = QStringLiteral("6"),
                                                                   .vendorId = 1,
                                                                   .productId = 2,
                                                                   .configurationCount = 1,
                                                                   .manufacturerName = QStringLiteral("Acme"),
                                                                   .productName = std::nullopt}
                                                  << true << true << QStringLiteral("Acme") << 1;
    QTest::newRow("identifier as last resort") << UsbDeviceInfo{.identifier = QStringLiteral("ID-1"),
                                                                .vendorId = 0,
                                                                .productId = 0,
                                                                .configurationCount = 1,
                                                                .manufacturerName = std::nullopt,
                                                                .productName = std::nullopt}
                                               << false << true << QStringLiteral("ID-1") << 0;
    // The attempt answers false, yet the name is still expected in the settings, so the selection
    // is stored regardless of the outcome.
    QTest::newRow("device that cannot be opened answers false")
        << UsbDeviceInfo{.identifier = QStringLiteral("8"),
                         .vendorId = 1208,
                         .productId = 3605,
                         .configurationCount = 1,
                         .manufacturerName = std::nullopt,
                         .productName = QStringLiteral("POS80")}
        << false << false << QStringLiteral("POS80") << 0;
}

void TestPrinterService::connectDevice() {
    QFETCH(UsbDeviceInfo, device);
    QFETCH(bool, reachable);
    QFETCH(bool, expected);
    QFETCH(QString, storedName);
    QFETCH(int, opened);
    // The fake device is called "x", unlike any identifier in the rows, so a match has to come
    // from vendor and product id.
    if (reachable)
        m_usb->devices = {usbDevice("x", device.vendorId, device.productId)};
    auto s = service();
    PrinterConfig c;
    // A value other than the default "usb", so that a connect call overwriting the connection type
    // would be noticed below.
    c.connectionType = QStringLiteral("network");
    QVERIFY(orvia::test::waitFor(s->saveSettings(c)));
    LogCapture log;
    QCOMPARE(orvia::test::waitFor(s->connectUsbDevice(device)), expected);
    QCOMPARE(s->config().usbDeviceId, device.identifier);
    QCOMPARE(s->config().usbDeviceName, storedName);
    QCOMPARE(s->config().connectionType, QStringLiteral("network")); // unchanged
    QCOMPARE(prefs().value(QStringLiteral("printer_usb_device_name")).toString(), storedName);
    QCOMPARE(m_usb->opened.size(), opened);
    if (!expected)
        QVERIFY(log.contains(QStringLiteral("Error al conectar dispositivo: ")));
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included after it
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPrinterService)
#include "test_printer_service.moc"
