/*
 * Picks a printer from the installed list by fragments of its lower-cased name and by its port.
 * List order decides between several matches, and a list without a match gives no value.
 */
#include "data/services/spooler_printer_choice.h"

#include <initializer_list>

namespace orvia {

namespace {

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.contains(QLatin1String(w)))
            return true;
    return false;
}

bool onUsbPort(const WindowsPrinterInfo& p) {
    return p.portName.toLower().startsWith(QLatin1String("usb"));
}

} // namespace

std::optional<WindowsPrinterInfo> SpoolerPrinterChoice::forRawJob(const QList<WindowsPrinterInfo>& printers) {
    for (const WindowsPrinterInfo& p : printers) {
        const QString name = p.name.toLower();
        const bool byName = containsAny(name, {"pos", "receipt", "thermal", "ticket", "tm-", "epson tm",
                                               "xprinter", "zj-", "58mm", "80mm"});
        // Name and port rank equally: the first entry passing either test wins. An "EPSON L3110"
        // on USB001 fails both, so only the second loop can take it.
        const bool byPort = onUsbPort(p) && !name.contains(QLatin1String("l3110")) &&
                            !p.driverName.toLower().contains(QLatin1String("esc/p"));
        if (byName || byPort)
            return p;
    }
    for (const WindowsPrinterInfo& p : printers)
        if (onUsbPort(p))
            return p;
    return std::nullopt;
}

std::optional<WindowsPrinterInfo> SpoolerPrinterChoice::forPdf(const QList<WindowsPrinterInfo>& printers) {
    // No "tm-" fragment here: a printer known by that alone is found only through its USB port.
    for (const WindowsPrinterInfo& p : printers)
        if (containsAny(p.name.toLower(),
                        {"pos", "receipt", "thermal", "ticket", "xprinter", "zj-", "58mm", "80mm"}) ||
            onUsbPort(p))
            return p;
    return std::nullopt;
}

} // namespace orvia
