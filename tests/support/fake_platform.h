/*
 * Tests script the outcome through public fields and read the recorded calls back from public
 * lists. The spooler and the USB port record only what succeeded, so a refused job, open or write
 * leaves its list as it was, while the PDF printer records each call whatever its answer. No call
 * here checks the order in which the others were made.
 */
#pragma once

// Stand-ins for what the operating system gives the receipt printer and that a test machine does
// not have: an installed-printer list with its spooler, USB devices, and the PDF printer. Each
// records what it was asked to do.

#include "platform/official_pdf_printer.h"
#include "platform/print_spooler.h"
#include "platform/usb_port.h"

#include <QFile>
#include <QList>
#include <QSet>

namespace orvia::test {

class FakeSpooler : public PrintSpooler {
public:
    QList<WindowsPrinterInfo> installed;
    QSet<QString> failing; // printers whose jobs fail
    struct Job {
        QString printer;
        QByteArray bytes;
    };
    QList<Job> jobs;

    QList<WindowsPrinterInfo> printers() override { return installed; }
    bool sendRaw(const QString& printerName, const QByteArray& bytes) override {
        const bool known = std::any_of(installed.cbegin(), installed.cend(),
                                       [&](const WindowsPrinterInfo& p) { return p.name == printerName; });
        // A printer missing from `installed` fails just like one listed in `failing`, so a test
        // has to install a printer before a job to it can succeed.
        if (!known || failing.contains(printerName))
            return false;
        jobs << Job{.printer = printerName, .bytes = bytes};
        return true;
    }
};

class FakeUsbPort : public UsbPort {
public:
    QList<UsbDeviceDescriptor> devices;
    bool initFails = false;
    QString listError;        // reported after listing the devices
    QSet<QString> unopenable; // "vid:pid"
    QSet<QString> unwritable; // "vid:pid"
    struct Write {
        int vendorId;
        int productId;
        QByteArray bytes;
    };
    QList<Write> writes;
    QList<QString> opened;

    // Both ids are written in decimal, so entries of the unopenable and unwritable sets must be
    // too: key(0x10, 0x2) gives "16:2".
    static QString key(int vid, int pid) { return QStringLiteral("%1:%2").arg(vid).arg(pid); }

    bool init(QString* error) override {
        // `error` is written without a null check here and in the calls below, so the caller has
        // to pass a valid pointer.
        if (initFails)
            *error = QStringLiteral("LIBUSB_ERROR_NOT_SUPPORTED");
        return !initFails;
    }
    QList<UsbDeviceDescriptor> listDevices(QString* error) override {
        // The error does not empty the list: a caller can get devices and an error from the same
        // call.
        if (!listError.isEmpty())
            *error = listError;
        return devices;
    }
    bool present(int vid, int pid) const {
        return std::any_of(devices.cbegin(), devices.cend(), [&](const UsbDeviceDescriptor& d) {
            return d.vendorId == vid && d.productId == pid;
        });
    }
    bool open(int vid, int pid, QString* error) override {
        // An absent device and one marked unopenable give the same error, so the caller cannot
        // tell them apart.
        if (!present(vid, pid) || unopenable.contains(key(vid, pid))) {
            *error = QStringLiteral("LIBUSB_ERROR_ACCESS");
            return false;
        }
        opened << key(vid, pid);
        return true;
    }
    // Needs no earlier open(): `opened` and `writes` are separate records. The unnamed int plays
    // no part in the outcome.
    bool write(int vid, int pid, const QByteArray& bytes, int, QString* error) override {
        if (!present(vid, pid) || unwritable.contains(key(vid, pid))) {
            *error = QStringLiteral("LIBUSB_ERROR_PIPE");
            return false;
        }
        writes << Write{.vendorId = vid, .productId = pid, .bytes = bytes};
        return true;
    }
};

class FakePdfPrinter : public OfficialPdfPrinter {
public:
    Result answer{.outcome = Outcome::Printed, .detail = {}};
    struct Call {
        QString filePath;
        QString printer;
        QByteArray contents; // the file as it was when the print ran
        bool fileExisted = false;
        int timeoutMs = 0;
    };
    QList<Call> calls;

    // Nothing is awaited in the body and a QCoro task starts at once, so the call is already
    // recorded when printPdf returns its task.
    QCoro::Task<Result> printPdf(QString filePath, QString printerName, int timeoutMs) override {
        QFile f(filePath);
        Call c{.filePath = filePath,
               .printer = printerName,
               .contents = {},
               .fileExisted = f.exists(),
               .timeoutMs = timeoutMs};
        // The contents are read during the call because the caller may delete the file afterwards.
        // They stay empty for a missing file as for an empty one; fileExisted tells the two apart.
        if (f.open(QIODevice::ReadOnly))
            c.contents = f.readAll();
        calls << c;
        co_return answer;
    }
};

} // namespace orvia::test
