#include "data/services/printer_service.h"

#include "data/services/windows_printer_service.h"

#include <QDebug>
#include <QDir>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

namespace orvia {

namespace {

const QString kType = QStringLiteral("printer_connection_type");
const QString kIp = QStringLiteral("printer_ip");
const QString kPort = QStringLiteral("printer_port");
const QString kUsbId = QStringLiteral("printer_usb_device_id");
const QString kUsbName = QStringLiteral("printer_usb_device_name");
const QString kPaper = QStringLiteral("printer_paper_width");
const QString kDrawer = QStringLiteral("printer_auto_drawer");
const QString kAutoPrint = QStringLiteral("printer_auto_print");
const QString kEnabled = QStringLiteral("printer_enabled");

void log(const QString& line) {
    qDebug().noquote() << line;
}

QString readText(const QSettings& s, const QString& key, const QString& fallback) {
    const QVariant v = s.value(key);
    return v.isValid() && !v.isNull() ? v.toString() : fallback;
}

int readInt(const QSettings& s, const QString& key, int fallback) {
    bool ok = false;
    const int n = s.value(key).toInt(&ok);
    return ok ? n : fallback;
}

bool readBool(const QSettings& s, const QString& key, bool fallback) {
    const QVariant v = s.value(key);
    if (!v.isValid() || v.isNull())
        return fallback;
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    return fallback;
}

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.contains(QLatin1String(w)))
            return true;
    return false;
}

const char* boolText(bool b) {
    return b ? "true" : "false";
}

} // namespace

PrinterService::PrinterService(QObject* parent)
    : PrinterService(UsbPort::createSystem(), OfficialPdfPrinter::createSystem(), parent) {}

PrinterService::PrinterService(std::shared_ptr<UsbPort> usb, std::shared_ptr<OfficialPdfPrinter> pdf,
                               QObject* parent)
    : QObject(parent), m_usb(std::move(usb)), m_pdf(std::move(pdf)), m_nam(new QNetworkAccessManager(this)) {
    // The defaults hold until the stored values are read.
    loadSettings();
}

PrinterService::~PrinterService() = default;

QCoro::Task<> PrinterService::loadSettings() {
    const QSettings& s = m_storage.preferences();
    const PrinterConfig d;
    PrinterConfig c;
    c.connectionType = readText(s, kType, d.connectionType);
    c.ip = readText(s, kIp, d.ip);
    c.port = readInt(s, kPort, d.port);
    c.usbDeviceId = readText(s, kUsbId, d.usbDeviceId);
    c.usbDeviceName = readText(s, kUsbName, d.usbDeviceName);
    c.paperWidth = readInt(s, kPaper, d.paperWidth) == 58 ? 58 : 80;
    c.autoDrawer = readBool(s, kDrawer, d.autoDrawer);
    c.autoPrint = readBool(s, kAutoPrint, d.autoPrint);
    c.enabled = readBool(s, kEnabled, d.enabled);
    config = c;
    emit configChanged();
    co_return;
}

QCoro::Task<bool> PrinterService::saveSettings(PrinterConfig newConfig) {
    config = newConfig;
    emit configChanged();
    QSettings& s = m_storage.preferences();
    s.setValue(kType, newConfig.connectionType);
    s.setValue(kIp, newConfig.ip);
    s.setValue(kPort, newConfig.port);
    s.setValue(kUsbId, newConfig.usbDeviceId);
    s.setValue(kUsbName, newConfig.usbDeviceName);
    s.setValue(kPaper, newConfig.paperWidth);
    s.setValue(kDrawer, newConfig.autoDrawer);
    s.setValue(kAutoPrint, newConfig.autoPrint);
    s.setValue(kEnabled, newConfig.enabled);
    s.sync();
    co_return s.status() == QSettings::NoError;
}

TcpRawSender::Timings PrinterService::tcpTimings() const {
    return TcpRawSender::Timings{timings.connectTimeoutMs, timings.writeTimeoutMs, timings.settleMs};
}

QCoro::Task<bool> PrinterService::sendRawBytes(QByteArray bytes) {
    const PrinterConfig c = config;
    if (!c.enabled) {
        log(QStringLiteral("Impresora deshabilitada en la configuración"));
        co_return false;
    }
    if (c.connectionType == QLatin1String("usb")) {
        if (c.usbDeviceId.isEmpty())
            co_await _imprimirEnImin();
        co_return co_await _sendUsb(bytes);
    }
    co_return co_await _sendNetwork(bytes);
}

QCoro::Task<bool> PrinterService::_sendNetwork(QByteArray bytes) {
    const PrinterConfig c = config;
    log(QStringLiteral("Conectando a impresora térmica de red %1:%2...").arg(c.ip).arg(c.port));
    if (c.port < 1 || c.port > 65535) {
        log(QStringLiteral("Error al enviar bytes a impresora térmica de red: puerto inválido %1")
                .arg(c.port));
        co_return false;
    }
    const TcpRawSender::Result r = co_await TcpRawSender::send(c.ip, quint16(c.port), bytes, tcpTimings());
    if (!r.ok) {
        log(QStringLiteral("Error al enviar bytes a impresora térmica de red: ") + r.error);
        co_return false;
    }
    log(QStringLiteral("Impresión de red enviada exitosamente."));
    co_return true;
}

std::optional<WindowsPrinterInfo>
PrinterService::chooseRawPrinter(const QList<WindowsPrinterInfo>& printers) {
    for (const WindowsPrinterInfo& p : printers) {
        const QString name = p.name.toLower();
        const bool byName = containsAny(name, {"pos", "receipt", "thermal", "ticket", "tm-", "epson tm",
                                               "xprinter", "zj-", "58mm", "80mm"});
        const bool byPort = p.portName.toLower().startsWith(QLatin1String("usb")) &&
                            !name.contains(QLatin1String("l3110")) &&
                            !p.driverName.toLower().contains(QLatin1String("esc/p"));
        if (byName || byPort)
            return p;
    }
    for (const WindowsPrinterInfo& p : printers)
        if (p.portName.toLower().startsWith(QLatin1String("usb")))
            return p;
    return std::nullopt;
}

std::optional<WindowsPrinterInfo>
PrinterService::choosePdfPrinter(const QList<WindowsPrinterInfo>& printers) {
    for (const WindowsPrinterInfo& p : printers) {
        const QString name = p.name.toLower();
        if (containsAny(name, {"pos", "receipt", "thermal", "ticket", "xprinter", "zj-", "58mm", "80mm"}) ||
            p.portName.toLower().startsWith(QLatin1String("usb")))
            return p;
    }
    return std::nullopt;
}

QCoro::Task<bool> PrinterService::_sendUsb(QByteArray bytes) {
    const PrinterConfig c = config;
    log(QStringLiteral("Enviando %1 bytes a impresora: %2...")
            .arg(bytes.size())
            .arg(c.usbDeviceName.isEmpty() ? c.usbDeviceId : c.usbDeviceName));

    // 1. The spooler, with the configured printer or one chosen by its name and port.
    QString target = c.usbDeviceId.isEmpty() ? c.usbDeviceName : c.usbDeviceId;
    if (target.isEmpty()) {
        if (const auto chosen = chooseRawPrinter(WindowsPrinterService::getInstalledPrinters()))
            target = chosen->name;
    }
    if (!target.isEmpty() && WindowsPrinterService::sendRawBytes(target, bytes)) {
        log(QStringLiteral("Impresión enviada exitosamente a \"%1\" vía Windows Spooler.").arg(target));
        co_return true;
    }

    // 2. Straight to the USB device.
    QString error;
    if (!m_usb || !m_usb->init(&error)) {
        log(QStringLiteral("Error en envío USB: ") +
            (error.isEmpty() ? QStringLiteral("USB no disponible") : error));
        co_return false;
    }
    if (m_devices.isEmpty())
        co_await scanUsbDevices();
    std::optional<UsbDeviceInfo> device;
    bool firstUse = false;
    if (!c.usbDeviceId.isEmpty()) {
        for (const UsbDeviceInfo& d : std::as_const(m_devices))
            if (d.identifier == c.usbDeviceId) {
                device = d;
                break;
            }
    } else if (!m_devices.isEmpty()) {
        device = m_devices.first();
        firstUse = true;
    }
    bool result = false;
    if (device && !device->isSpoolerPrinter()) {
        result = m_usb->write(device->vendorId, device->productId, bytes, timings.usbWriteTimeoutMs, &error);
        if (!result)
            log(QStringLiteral("Error en envío USB: ") + error);
    }
    // A first-use choice becomes the receipt printer only when the job actually printed on it.
    if (result && firstUse)
        co_await connectUsbDevice(*device);
    log(QStringLiteral("Resultado envío USB: ") + QLatin1String(boolText(result)));
    co_return result;
}

QString PrinterService::displayNameFor(const UsbDeviceInfo& device) {
    if (device.productName && !device.productName->isEmpty())
        return *device.productName;
    if (device.manufacturerName && !device.manufacturerName->isEmpty())
        return *device.manufacturerName;
    if (device.vendorId >= 1)
        return QStringLiteral("USB (VID: %1, PID: %2)").arg(device.vendorId).arg(device.productId);
    return device.identifier;
}

QCoro::Task<QList<UsbDeviceInfo>> PrinterService::scanUsbDevices() {
    QList<UsbDeviceInfo> list;
    try {
        for (const WindowsPrinterInfo& p : WindowsPrinterService::getInstalledPrinters())
            list << UsbDeviceInfo{p.name, 0, 0, 1, QStringLiteral("Puerto: ") + p.portName, p.name};
        QString error;
        if (!m_usb || !m_usb->init(&error)) {
            log(QStringLiteral("SmartUsb scan warning: ") +
                (error.isEmpty() ? QStringLiteral("USB no disponible") : error));
        } else {
            const QList<UsbDeviceDescriptor> found = m_usb->listDevices(&error);
            for (const UsbDeviceDescriptor& d : found) {
                const bool known = std::any_of(list.cbegin(), list.cend(), [&](const UsbDeviceInfo& e) {
                    return e.identifier == d.identifier;
                });
                if (!known)
                    list << UsbDeviceInfo{d.identifier,         d.vendorId,     d.productId,
                                          d.configurationCount, d.manufacturer, d.product};
            }
            if (!error.isEmpty())
                log(QStringLiteral("SmartUsb scan warning: ") + error);
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("Error al escanear dispositivos: ") + QString::fromLocal8Bit(e.what()));
    }
    m_devices = list;
    log(QStringLiteral("Dispositivos / Impresoras encontradas: %1").arg(list.size()));
    co_return list;
}

QCoro::Task<bool> PrinterService::connectUsbDevice(UsbDeviceInfo device) {
    PrinterConfig c = config;
    c.usbDeviceId = device.identifier;
    c.usbDeviceName = displayNameFor(device);
    if (!co_await saveSettings(c)) {
        log(QStringLiteral(
            "Error al conectar dispositivo: no se pudo guardar la configuración de la impresora"));
        co_return false;
    }
    if (device.isSpoolerPrinter())
        co_return true;
    QString error;
    if (!m_usb || !m_usb->init(&error) || !m_usb->open(device.vendorId, device.productId, &error)) {
        log(QStringLiteral("Error al conectar dispositivo: ") +
            (error.isEmpty() ? QStringLiteral("USB no disponible") : error));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> PrinterService::abrirGavetaDinero() {
    const PrinterConfig c = config;
    if (!c.enabled || (c.isUsb() && c.usbDeviceId.isEmpty()))
        co_await _imprimirEnImin();
    co_return co_await sendRawBytes(kDrawerPulse);
}

QCoro::Task<bool> PrinterService::_imprimirEnImin() {
    co_return false;
}

QCoro::Task<EscPosProfile> PrinterService::_getProfile() {
    if (!m_profile)
        m_profile = EscPosProfile::standard();
    co_return *m_profile;
}

BoundedDownload::Limits PrinterService::downloadLimits() const {
    return BoundedDownload::Limits{timings.downloadTimeoutMs, kMaxDownloadBytes};
}

QCoro::Task<bool> PrinterService::imprimirPdfDtemite(QString linkPdf) {
    if (!config.enabled)
        co_return false;
    const QString failure = QStringLiteral("[Feature Flag] Excepción al imprimir PDF DTEmite: ");
    QPointer<PrinterService> self(this);
    log(QStringLiteral("[Feature Flag] Descargando PDF oficial de DTEmite: ") + linkPdf);
    const BoundedDownload::Result d = co_await BoundedDownload::get(m_nam, QUrl(linkPdf), downloadLimits());
    if (!self)
        co_return false;
    if (d.failed()) {
        log(failure + d.error);
        co_return false;
    }
    if (d.status != 200 || d.bytes.isEmpty()) {
        log(QStringLiteral("[Feature Flag] Error al descargar PDF DTEmite: HTTP %1").arg(d.status));
        co_return false;
    }

    // A private file only this user can read, created exclusively and removed on every path.
    auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/dte_XXXXXX.pdf"));
    if (!file->open() || file->write(d.bytes) != d.bytes.size() || !file->flush()) {
        log(failure + QStringLiteral("no se pudo escribir el archivo temporal: ") + file->errorString());
        co_return false;
    }
    file->close();

    const PrinterConfig c = config;
    QString printer = !c.usbDeviceId.isEmpty() ? c.usbDeviceId : c.usbDeviceName;
    if (printer.isEmpty()) {
        if (const auto chosen = choosePdfPrinter(WindowsPrinterService::getInstalledPrinters()))
            printer = chosen->name;
    }
    if (printer.isEmpty() || !m_pdf)
        co_return false; // the file goes with this frame

    const OfficialPdfPrinter::Result r =
        co_await m_pdf->printPdf(file->fileName(), printer, timings.pdfPrintTimeoutMs);
    if (!self)
        co_return false;
    switch (r.outcome) {
    case OfficialPdfPrinter::Outcome::Printed:
    case OfficialPdfPrinter::Outcome::Failed:
        // The printer may still be reading the file: it goes a little later.
        QTimer::singleShot(timings.pdfFileKeepMs, this, [file] { file->remove(); });
        if (r.outcome == OfficialPdfPrinter::Outcome::Failed && !r.detail.isEmpty())
            log(QStringLiteral("[Feature Flag] PDF DTEmite no impreso: ") + r.detail);
        co_return r.outcome == OfficialPdfPrinter::Outcome::Printed;
    case OfficialPdfPrinter::Outcome::TimedOut:
        log(failure + r.detail);
        co_return false;
    case OfficialPdfPrinter::Outcome::Unavailable:
        co_return false;
    }
    co_return false;
}

} // namespace orvia
