#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace orvia {

// What a USB device says about itself.
struct UsbDeviceDescriptor {
    QString identifier; // the bus address in decimal
    int vendorId = 0;
    int productId = 0;
    int configurationCount = 0;
    std::optional<QString> manufacturer; // ASCII string descriptors, when the device has them
    std::optional<QString> product;
};

// USB access for the receipt printer (libusb). Calls are synchronous; writes are bounded by their
// time-out. Failures come back as false with the reason in *error.
class UsbPort {
public:
    virtual ~UsbPort() = default;

    virtual bool init(QString* error) = 0;
    // Every attached device; on a failure part-way, what was listed and the reason.
    virtual QList<UsbDeviceDescriptor> listDevices(QString* error) = 0;
    // Opens the device by vendor and product id and closes it again: is it reachable?
    virtual bool open(int vendorId, int productId, QString* error) = 0;
    // Bulk OUT to the device's printer-class interface (a kernel driver bound to it is detached for
    // the write and given back after); true only when every byte was written within timeoutMs.
    virtual bool write(int vendorId, int productId, const QByteArray& bytes, int timeoutMs,
                       QString* error) = 0;

    static std::shared_ptr<UsbPort> createSystem();
};

} // namespace orvia
