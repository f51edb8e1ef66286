#pragma once

#include <QString>

namespace orvia {

// The receipt printer's settings. The values given here are the defaults that hold while nothing is
// stored; StorageService keeps each one under its own "printer_" key.
// Every member has an initializer, so that a designated initializer may leave any of them out.
struct PrinterConfig {
    QString connectionType = QStringLiteral("usb"); // "usb", anything else is a network printer
    QString ip = QStringLiteral("192.168.1.100");
    int port = 9100;
    QString usbDeviceId{};   // a spooler printer's name, or a USB device's bus address in decimal
    QString usbDeviceName{}; // shown to people
    int paperWidth = 80;     // 58 or 80 mm
    bool autoDrawer = true;
    bool autoPrint = true;
    bool enabled = true;

    bool isUsb() const { return connectionType == QLatin1String("usb"); }
    bool narrowPaper() const { return paperWidth == 58; }
    // Characters per line of customer documents.
    int columns() const { return narrowPaper() ? 32 : 42; }
    // Dots across the printable width of the paper.
    int printableDots() const { return narrowPaper() ? 384 : 576; }
    bool operator==(const PrinterConfig&) const = default;
};

} // namespace orvia
