// The routes to the receipt printer: a network printer over TCP, the spooler and a USB device, and the
// list of devices the settings offer.

#include "data/services/printer_service.h"

#include "data/services/spooler_printer_choice.h"

namespace orvia {

namespace {

// The name connectUsbDevice stores for a device.
QString displayNameFor(const UsbDeviceInfo& device) {
    // Falls from the product name to the manufacturer, then to the ids in decimal, then to the
    // identifier: ids 1208 and 514 without names give "USB (VID: 1208, PID: 514)". An installed
    // printer carries its name as product, so it normally stops at the first step.
    if (device.productName && !device.productName->isEmpty())
        return *device.productName;
    if (device.manufacturerName && !device.manufacturerName->isEmpty())
        return *device.manufacturerName;
    if (device.vendorId >= 1)
        return QStringLiteral("USB (VID: %1, PID: %2)").arg(device.vendorId).arg(device.productId);
    return device.identifier;
}

} // namespace

QCoro::Task<bool> PrinterService::_sendNetwork(QByteArray bytes) {
    const PrinterConfig c = m_config;
    _log(QStringLiteral("Conectando a impresora térmica de red %1:%2...").arg(c.ip).arg(c.port));
    // Checked before the cast to quint16, which would wrap silently: 70000 would become port 4464.
    if (c.port < 1 || c.port > 65535) {
        _log(QStringLiteral("Error al enviar bytes a impresora térmica de red: puerto inválido %1")
                 .arg(c.port));
        co_return false;
    }
    const TcpRawSender::Result r = co_await TcpRawSender::send(c.ip, quint16(c.port), bytes, tcpTimings());
    if (!r.ok) {
        _log(QStringLiteral("Error al enviar bytes a impresora térmica de red: ") + r.error);
        co_return false;
    }
    _log(QStringLiteral("Impresión de red enviada exitosamente."));
    co_return true;
}

// Tries the spooler first and goes on to the USB device when there is no target or the spooler
// does not take the job. True means that one of the two reported success.
QCoro::Task<bool> PrinterService::_sendUsb(QByteArray bytes) {
    const PrinterConfig c = m_config;
    _log(QStringLiteral("Enviando %1 bytes a impresora: %2...")
             .arg(bytes.size())
             .arg(c.usbDeviceName.isEmpty() ? c.usbDeviceId : c.usbDeviceName));

    // 1. The spooler, with the configured printer or one chosen by its name and port.
    QString target = c.usbDeviceId.isEmpty() ? c.usbDeviceName : c.usbDeviceId;
    if (target.isEmpty()) {
        if (const auto chosen = SpoolerPrinterChoice::forRawJob(m_spooler.getInstalledPrinters()))
            target = chosen->name;
    }
    if (!target.isEmpty() && m_spooler.sendRawBytes(target, bytes)) {
        _log(QStringLiteral("Impresión enviada exitosamente a \"%1\" vía Windows Spooler.").arg(target));
        co_return true;
    }

    // 2. Straight to the USB device.
    QString error;
    // A null port leaves error empty, hence the general text in the log.
    if (!m_usb || !m_usb->init(&error)) {
        _log(QStringLiteral("Error en envío USB: ") +
             (error.isEmpty() ? QStringLiteral("USB no disponible") : error));
        co_return false;
    }
    // The last scan is reused as long as it found something; scanUsbDevices fills m_devices before
    // it returns.
    if (m_devices.isEmpty())
        co_await scanUsbDevices();
    std::optional<UsbDeviceInfo> device;
    bool firstUse = false;
    // A configured id must match a scanned device exactly, and no other device stands in for it.
    // Only without an id is the first of the list taken.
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
    // Installed printers have no USB ids to address, so they are left to the spooler step above.
    if (device && !device->isSpoolerPrinter()) {
        result =
            m_usb->write(device->vendorId, device->productId, bytes, m_timings.usbWriteTimeoutMs, &error);
        if (!result)
            _log(QStringLiteral("Error en envío USB: ") + error);
    }
    // A first-use choice becomes the receipt printer only when the job actually printed on it.
    if (result && firstUse)
        co_await connectUsbDevice(*device);
    _log(QStringLiteral("Resultado envío USB: ") +
         (result ? QStringLiteral("true") : QStringLiteral("false")));
    co_return result;
}

// Lists the installed printers first and then the USB devices, so the spooler's entry wins where
// both share an identifier. A failing USB port or an exception costs only the entries not yet
// added: what was gathered is still stored in m_devices and returned.
QCoro::Task<QList<UsbDeviceInfo>> PrinterService::scanUsbDevices() {
    QList<UsbDeviceInfo> list;
    try {
        for (const WindowsPrinterInfo& p : m_spooler.getInstalledPrinters())
            list << UsbDeviceInfo{p.name, 0, 0, 1, QStringLiteral("Puerto: ") + p.portName, p.name};
        QString error;
        if (!m_usb || !m_usb->init(&error)) {
            _log(QStringLiteral("SmartUsb scan warning: ") +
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
                _log(QStringLiteral("SmartUsb scan warning: ") + error);
        }
    } catch (const std::exception& e) {
        _log(QStringLiteral("Error al escanear dispositivos: ") + QString::fromLocal8Bit(e.what()));
    }
    m_devices = list;
    _log(QStringLiteral("Dispositivos / Impresoras encontradas: %1").arg(list.size()));
    co_return list;
}

// Saves the choice first and opens the device afterwards, so false can also mean that the device
// is stored as the receipt printer but did not open. The other settings are kept by starting from
// a copy of m_config.
QCoro::Task<bool> PrinterService::connectUsbDevice(UsbDeviceInfo device) {
    PrinterConfig c = m_config;
    c.usbDeviceId = device.identifier;
    c.usbDeviceName = displayNameFor(device);
    if (!co_await saveSettings(c)) {
        _log(QStringLiteral(
            "Error al conectar dispositivo: no se pudo guardar la configuración de la impresora"));
        co_return false;
    }
    if (device.isSpoolerPrinter())
        co_return true;
    QString error;
    // Each step runs only if the one before it succeeded, so the text logged belongs to the step
    // that failed.
    if (!m_usb || !m_usb->init(&error) || !m_usb->open(device.vendorId, device.productId, &error)) {
        _log(QStringLiteral("Error al conectar dispositivo: ") +
             (error.isEmpty() ? QStringLiteral("USB no disponible") : error));
        co_return false;
    }
    co_return true;
}

} // namespace orvia
