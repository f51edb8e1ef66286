// The state of the "Impresora / POS" tab: the receipt printer's fields, the USB choice and the
// printer's own tests.

#include "viewmodels/common/palette.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/settings/app_settings_controller.h"
#include "viewmodels/settings/settings_tab_states.h"

#include <QPointer>

#include <algorithm>

namespace orvia {

namespace {

const QString kUsb = QStringLiteral("usb");
const QString kNetwork = QStringLiteral("network");

// Treats a missing text and an empty one alike, so calls can be nested to form a chain of
// fallbacks.
QString nonEmptyOr(const std::optional<QString>& text, const QString& fallback) {
    return text && !text->isEmpty() ? *text : fallback;
}

} // namespace

// A disconnected choice shows its name, or its identifier if it has none, plus the suffix. A
// connected one named "X" with vendor 10 and product 20 reads "X [VID: 10, PID: 20]", in decimal;
// without a positive vendor id the manufacturer goes in parentheses instead.
QString UsbChoice::label() const {
    if (!conectado)
        return nonEmptyOr(device.productName, device.identifier) + AppSettingsController::kNoConectado;
    QString label = nonEmptyOr(device.productName,
                               nonEmptyOr(device.manufacturerName, QStringLiteral("Dispositivo USB")));
    if (device.vendorId > 0)
        label += QStringLiteral(" [VID: %1, PID: %2]").arg(device.vendorId).arg(device.productId);
    else
        label += QStringLiteral(" (") + nonEmptyOr(device.manufacturerName, QStringLiteral("Impresora")) +
                 QStringLiteral(")");
    return label;
}

ImpresoraSettings::ImpresoraSettings(PrinterService* printer, PosViewModel* pos, QObject* parent)
    : SettingsTabState(parent), m_printer(printer), m_pos(pos) {
    // The fields start as a copy of the service's configuration. Edits stay in this object until
    // save() hands a new configuration to the service.
    const PrinterConfig c = printer->config();
    m_connectionType = c.connectionType;
    printerIp = c.ip;
    printerPort = QString::number(c.port);
    m_usbDeviceId = c.usbDeviceId;
    m_usbDeviceName = c.usbDeviceName;
    // Only two widths exist here: 58 is kept and every other stored value becomes 80.
    // setPaperWidth() applies the same rule.
    m_paperWidth = c.paperWidth == 58 ? 58 : 80;
    m_autoDrawer = c.autoDrawer;
    m_autoPrint = c.autoPrint;
    m_enabled = c.enabled;
}

void ImpresoraSettings::setPrinterEnabled(bool on) {
    m_enabled = on;
    emit changed();
}

void ImpresoraSettings::setConnectionType(const QString& type) {
    // Any text other than "usb" selects the network, so the field holds one of the two known
    // values after this call.
    m_connectionType = type == kUsb ? kUsb : kNetwork;
    emit changed();
}

void ImpresoraSettings::setPaperWidth(int mm) {
    m_paperWidth = mm == 58 ? 58 : 80;
    emit changed();
}

void ImpresoraSettings::setAutoDrawer(bool on) {
    m_autoDrawer = on;
    emit changed();
}

void ImpresoraSettings::setAutoPrint(bool on) {
    m_autoPrint = on;
    emit changed();
}

// Falls back to 0 when the stored identifier is not listed, and also when the list is empty, so
// the caller must check the list before using the index.
int ImpresoraSettings::usbChoiceIndex() const {
    for (int i = 0; i < m_usbChoices.size(); ++i)
        if (m_usbChoices[i].device.identifier == m_usbDeviceId)
            return i;
    return 0;
}

QString ImpresoraSettings::choiceName(const UsbDeviceInfo& device, const QString& fallback) {
    return nonEmptyOr(device.productName, nonEmptyOr(device.manufacturerName, fallback));
}

void ImpresoraSettings::chooseUsbDevice(int index) {
    // An index outside the current list, such as -1 for no selection, leaves the choice as it was.
    if (index < 0 || index >= m_usbChoices.size())
        return;
    const UsbChoice& choice = m_usbChoices[index];
    m_usbDeviceId = choice.device.identifier;
    // The stored device keeps the name it was stored with.
    if (choice.conectado)
        m_usbDeviceName = choiceName(choice.device, QStringLiteral("Impresora USB"));
    emit changed();
}

// Builds a configuration from the fields without changing them; nullopt means the port was
// refused. Both validate() and the save use it, so they agree on what is acceptable.
std::optional<PrinterConfig> ImpresoraSettings::printerConfigFromFields() const {
    PrinterConfig c;
    c.connectionType = m_connectionType;
    c.ip = printerIp.trimmed();
    // Blank or not a number: the printers' usual port. A port is plain digits within the TCP range;
    // any other number ("9100.5", "1e20", "-1") is refused rather than read as some other port.
    const QString portText = printerPort.trimmed();
    bool isNumber = false;
    // Only the flag matters here: it separates text that is some number from text that is none.
    // "abc" is no number and gives 9100, while "9100.5" is one and is refused below.
    portText.toDouble(&isNumber);
    const bool digitsOnly =
        !portText.isEmpty() &&
        std::all_of(portText.begin(), portText.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
    std::optional<qint64> port;
    if (digitsOnly)
        port = json::parseWholeText(portText);
    // Digits must also parse and fall in range: "65535" passes, while "0", "70000" and a run of
    // digits too long to parse are refused.
    if ((isNumber && !digitsOnly) || (digitsOnly && (!port || *port < 1 || *port > 65535)))
        return std::nullopt;
    c.port = port ? int(*port) : 9100;
    c.usbDeviceId = m_usbDeviceId;
    c.usbDeviceName = m_usbDeviceName;
    c.paperWidth = m_paperWidth;
    c.autoDrawer = m_autoDrawer;
    c.autoPrint = m_autoPrint;
    c.enabled = m_enabled;
    return c;
}

std::optional<QString> ImpresoraSettings::validate() const {
    if (!printerConfigFromFields())
        return AppSettingsController::kPuertoFueraDeRango;
    return std::nullopt;
}

// Works from its arguments alone and touches no field of the tab, so guardarTodo() can run it
// after the panel has closed.
QCoro::Task<std::optional<QString>> ImpresoraSettings::save(PrinterService* printer, PrinterConfig config) {
    if (!co_await printer->saveSettings(config))
        co_return AppSettingsController::kImpresoraNoGuardada;
    co_return std::nullopt;
}

QCoro::Task<> ImpresoraSettings::scanUsbPrinters() {
    // One scan at a time: a second request returns at once and relies on the running scan to fill
    // the list.
    if (m_isScanningUsb)
        co_return;
    QPointer self(this);
    PrinterService* printer = m_printer;
    m_isScanningUsb = true;
    emit changed();
    const QList<UsbDeviceInfo> found = co_await printer->scanUsbDevices();
    if (!self || !screenShown())
        co_return;
    m_isScanningUsb = false;
    m_usbChoices.clear();
    for (const UsbDeviceInfo& d : found)
        m_usbChoices << UsbChoice{d, true};
    // Compares with the identifier held after the wait, so a device chosen during the scan is the
    // one looked for.
    const bool listed = std::any_of(found.cbegin(), found.cend(),
                                    [&](const UsbDeviceInfo& d) { return d.identifier == m_usbDeviceId; });
    if (!m_usbDeviceId.isEmpty() && !listed) {
        // The stored printer is not plugged in now: it stays the choice, shown as such, first.
        UsbDeviceInfo stored;
        stored.identifier = m_usbDeviceId;
        stored.productName =
            m_usbDeviceName.isEmpty() ? std::nullopt : std::optional<QString>(m_usbDeviceName);
        // With "A" stored and only "B" found, the list becomes A (not connected), B, and
        // usbChoiceIndex() gives 0.
        m_usbChoices.prepend(UsbChoice{stored, false});
    } else if (m_usbDeviceId.isEmpty() && !found.isEmpty()) {
        // With nothing stored, the first device found is preselected in the fields. It reaches the
        // printer's configuration only through a save.
        m_usbDeviceId = found.first().identifier;
        m_usbDeviceName = choiceName(found.first(), QStringLiteral("Impresora"));
    }
    emit changed();
}

// Prints with the printer service as it stands; of the fields, only the connection type and the
// chosen USB device play a part, so an unsaved IP or port is not tried.
QCoro::Task<std::optional<SettingsNotice>> ImpresoraSettings::probarImpresion() {
    if (m_isPrintingTest)
        co_return std::nullopt;
    QPointer self(this);
    PrinterService* printer = m_printer;
    m_isPrintingTest = true;
    emit changed();
    if (m_connectionType == kUsb && !m_usbDeviceId.isEmpty()) {
        // The chosen device becomes the receipt printer at once; one not plugged in is left alone.
        for (const UsbChoice& c : std::as_const(m_usbChoices))
            if (c.conectado && c.device.identifier == m_usbDeviceId) {
                // Copied because a scan finishing during the wait would clear the list that c
                // points into. The break then leaves the loop before it touches that list again.
                const UsbDeviceInfo device = c.device;
                co_await printer->connectUsbDevice(device);
                break;
            }
    }
    PrinterService::PruebaArgs args;
    // The connection above may have outlasted the tab. The page is still printed in that case,
    // without logo or company name, since m_pos can no longer be read.
    if (self) {
        args.logoUrl = m_pos->logoUrl();
        args.empresaNombre = m_pos->empresaNombre();
    }
    const bool ok = co_await printer->imprimirPrueba(args);
    if (!self || !screenShown())
        co_return std::nullopt;
    m_isPrintingTest = false;
    emit changed();
    co_return ok ? SettingsNotice{AppSettingsController::kPruebaOk, Palette::Green}
                 : SettingsNotice{AppSettingsController::kPruebaFallo, Palette::Red};
}

// There is no busy flag here, so each call sends its own pulse to the drawer.
QCoro::Task<std::optional<SettingsNotice>> ImpresoraSettings::probarGaveta() {
    QPointer self(this);
    const bool ok = co_await m_printer->abrirGavetaDinero();
    if (!self || !screenShown())
        co_return std::nullopt;
    co_return ok ? SettingsNotice{AppSettingsController::kGavetaOk, Palette::Green}
                 : SettingsNotice{AppSettingsController::kGavetaFallo, Palette::Red};
}

} // namespace orvia
