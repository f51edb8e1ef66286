/*
 * Finds a USB printer by vendor and product id and pushes bytes to it through libusb, or lists
 * what is attached. The entry points first make sure a libusb context exists, creating it on first
 * use and keeping it until the object is destroyed. Device handles are never kept: a call that
 * opens one closes it before returning, on its failure paths too. A write picks the interface and
 * endpoint from the device's descriptors, takes the interface over from the kernel if needed,
 * sends in chunks under one deadline and then undoes those steps in reverse.
 */
#include "platform/usb_port.h"

#include <QElapsedTimer>
#include <libusb.h>

namespace orvia {

namespace {

// Gives libusb's symbolic name for the code, such as LIBUSB_ERROR_ACCESS, not a sentence for the
// user.
QString usbError(int code) {
    return QString::fromUtf8(libusb_error_name(code));
}

// Index 0 is how a USB descriptor says it has no such string, so it is not requested. A failed
// read (negative) and an empty string (0) both come back as nothing.
std::optional<QString> stringDescriptor(libusb_device_handle* handle, uint8_t index) {
    if (!handle || index == 0)
        return std::nullopt;
    unsigned char text[256];
    const int n = libusb_get_string_descriptor_ascii(handle, index, text, sizeof text);
    if (n <= 0)
        return std::nullopt;
    return QString::fromLatin1(reinterpret_cast<const char*>(text), n);
}

// The printer-class interface of the active configuration with its bulk OUT endpoint.
struct PrinterEndpoint {
    // -1 means no usable endpoint was found; it cannot be 0, because 0 is a valid interface
    // number.
    int interface = -1;
    int altSetting = 0;
    unsigned char endpoint = 0;
};

// Reads the active configuration, or the first one when the device has none active. If neither can
// be read, the result keeps interface -1, which write() turns into an error.
PrinterEndpoint findPrinterEndpoint(libusb_device* device) {
    PrinterEndpoint found;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0)
        return found;
    PrinterEndpoint fallback;
    // The break further down leaves only the endpoint loop; the tests on found.interface in the
    // two outer loops are what end the whole search at the first printer-class match.
    for (int i = 0; i < config->bNumInterfaces && found.interface < 0; ++i) {
        const libusb_interface& iface = config->interface[i];
        for (int a = 0; a < iface.num_altsetting && found.interface < 0; ++a) {
            const libusb_interface_descriptor& alt = iface.altsetting[a];
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                // The top bit of the address gives the direction: a bulk endpoint at 0x02 is OUT
                // and passes, one at 0x82 is IN and is skipped.
                const bool bulkOut =
                    (ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK &&
                    (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_OUT;
                if (!bulkOut)
                    continue;
                // Takes the numbers the descriptor declares, not the loop positions i and a,
                // because libusb claims an interface by its declared number and the two can
                // differ.
                const PrinterEndpoint candidate{alt.bInterfaceNumber, alt.bAlternateSetting,
                                                ep.bEndpointAddress};
                if (alt.bInterfaceClass == LIBUSB_CLASS_PRINTER) {
                    found = candidate;
                    break;
                }
                // Some receipt printers announce a vendor-specific class; take their first bulk OUT.
                if (fallback.interface < 0 && alt.bInterfaceClass == LIBUSB_CLASS_VENDOR_SPEC)
                    fallback = candidate;
            }
        }
    }
    // The candidates hold copied numbers, so nothing points into the descriptor once it is freed.
    libusb_free_config_descriptor(config);
    return found.interface >= 0 ? found : fallback;
}

class LibusbPort : public UsbPort {
public:
    ~LibusbPort() override {
        if (m_ctx)
            libusb_exit(m_ctx);
    }

    bool init(QString* error) override {
        // Makes repeated calls harmless, which lets the other methods call init() unconditionally.
        if (m_ctx)
            return true;
        const int rc = libusb_init(&m_ctx);
        if (rc != 0) {
            // Keeps the pointer null after a failure, so the next call tries again and the
            // destructor does not exit a context that never started.
            m_ctx = nullptr;
            *error = usbError(rc);
            return false;
        }
        return true;
    }

    QList<UsbDeviceDescriptor> listDevices(QString* error) override {
        QList<UsbDeviceDescriptor> out;
        if (!init(error))
            return out;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(m_ctx, &list);
        if (count < 0) {
            *error = usbError(int(count));
            return out;
        }
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device* dev = list[i];
            libusb_device_descriptor desc{};
            const int rc = libusb_get_device_descriptor(dev, &desc);
            // Leaves the loop instead of returning, so the list is still freed below and the
            // devices gathered so far go back together with the error.
            if (rc != 0) {
                *error = usbError(rc);
                break;
            }
            UsbDeviceDescriptor d;
            d.identifier = QString::number(libusb_get_device_address(dev));
            d.vendorId = desc.idVendor;
            d.productId = desc.idProduct;
            d.configurationCount = desc.bNumConfigurations;
            libusb_device_handle* handle = nullptr;
            // Opening may be refused, for example for lack of permission. The device is then still
            // listed, only without its text fields, and *error is not touched.
            if (libusb_open(dev, &handle) == 0) {
                d.manufacturer = stringDescriptor(handle, desc.iManufacturer);
                d.product = stringDescriptor(handle, desc.iProduct);
                libusb_close(handle);
            }
            out << d;
        }
        // The 1 also drops the list's reference on each device; the handles opened in the loop are
        // already closed by then.
        libusb_free_device_list(list, 1);
        return out;
    }

    // Only opens and closes a handle. No interface is looked up or claimed, so a true here does
    // not promise that write() will succeed. The error text shows the ids in decimal: 0x1234 reads
    // as 4660.
    bool open(int vendorId, int productId, QString* error) override {
        if (!init(error))
            return false;
        libusb_device_handle* handle =
            libusb_open_device_with_vid_pid(m_ctx, uint16_t(vendorId), uint16_t(productId));
        if (!handle) {
            *error = QStringLiteral("no se pudo abrir el dispositivo %1:%2").arg(vendorId).arg(productId);
            return false;
        }
        libusb_close(handle);
        return true;
    }

    bool write(int vendorId, int productId, const QByteArray& bytes, int timeoutMs, QString* error) override {
        if (!init(error))
            return false;
        libusb_device_handle* handle =
            libusb_open_device_with_vid_pid(m_ctx, uint16_t(vendorId), uint16_t(productId));
        if (!handle) {
            *error = QStringLiteral("no se pudo abrir el dispositivo %1:%2").arg(vendorId).arg(productId);
            return false;
        }
        const PrinterEndpoint target = findPrinterEndpoint(libusb_get_device(handle));
        if (target.interface < 0) {
            libusb_close(handle);
            *error = QStringLiteral("el dispositivo no tiene una interfaz de impresora con salida bulk");
            return false;
        }
        bool reattach = false;
        // Only 1 means a driver is bound. 0, or a negative code where the platform cannot tell,
        // goes straight on to the claim, which then decides.
        if (libusb_kernel_driver_active(handle, target.interface) == 1) {
            const int rc = libusb_detach_kernel_driver(handle, target.interface);
            if (rc != 0) {
                libusb_close(handle);
                *error = QStringLiteral("no se pudo liberar el controlador del sistema: ") + usbError(rc);
                return false;
            }
            reattach = true;
        }
        bool ok = false;
        int rc = libusb_claim_interface(handle, target.interface);
        if (rc == 0) {
            // Setting 0 is the default one, so only another needs selecting. This has to follow
            // the claim, since libusb changes the setting only on a claimed interface.
            if (target.altSetting != 0)
                libusb_set_interface_alt_setting(handle, target.interface, target.altSetting);
            ok = bulkWrite(handle, target.endpoint, bytes, timeoutMs, error);
            libusb_release_interface(handle, target.interface);
        } else {
            *error = QStringLiteral("no se pudo reclamar la interfaz: ") + usbError(rc);
        }
        // Runs after the release because a driver cannot be attached to an interface that is still
        // claimed. It also runs when the claim failed, so the system gets its driver back either
        // way.
        if (reattach)
            libusb_attach_kernel_driver(handle, target.interface);
        libusb_close(handle);
        return ok;
    }

private:
    // Sends everything under a single deadline shared by the chunks, not a fresh time-out for
    // each. Empty input returns true without any transfer.
    static bool bulkWrite(libusb_device_handle* handle, unsigned char endpoint, const QByteArray& bytes,
                          int timeoutMs, QString* error) {
        QElapsedTimer clock;
        clock.start();
        // Upper limit per transfer: 40000 bytes go out as 16384, 16384 and 7232.
        constexpr qsizetype chunk = 16 * 1024;
        qsizetype done = 0;
        while (done < bytes.size()) {
            // The check also keeps 0 from reaching libusb, where a time-out of 0 means wait
            // without limit.
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0) {
                *error = QStringLiteral("tiempo de espera agotado tras %1 de %2 bytes")
                             .arg(done)
                             .arg(bytes.size());
                return false;
            }
            const int n = int(std::min(chunk, bytes.size() - done));
            int transferred = 0;
            // libusb uses one non-const buffer type for both directions; an OUT transfer only
            // reads it, so the cast does not alter the caller's bytes.
            auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData() + done));
            const int rc = libusb_bulk_transfer(handle, endpoint, data, n, &transferred, unsigned(left));
            done += transferred;
            // A time-out that still moved data is not an error yet. If 5000 of 16384 bytes went
            // out, done advances by 5000 and the loop resumes from there, or stops at the deadline
            // check with the right count in its message.
            if (rc != 0 && !(rc == LIBUSB_ERROR_TIMEOUT && transferred > 0)) {
                *error = usbError(rc) + QStringLiteral(" tras %1 de %2 bytes").arg(done).arg(bytes.size());
                return false;
            }
        }
        return true;
    }

    libusb_context* m_ctx = nullptr;
};

} // namespace

// Does not touch USB yet: the context is created by the first call that needs it, so a libusb
// failure shows up there.
std::shared_ptr<UsbPort> UsbPort::createSystem() {
    return std::make_shared<LibusbPort>();
}

} // namespace orvia
