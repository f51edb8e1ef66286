#pragma once

// What each tab of the settings panel edits, one object per tab: its fields, its load at opening,
// the check its fields must pass before the save writes anything, and its part of the save. A part
// of the save takes what it writes as values, so it goes on if the panel closes meanwhile.
// AppSettingsController composes them. Every wait is followed by a check that the panel is still
// shown before anything changes.

#include "data/models/sucursal_model.h"
#include "data/services/printer_service.h"
#include "viewmodels/common/screen_presence.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace orvia {

class AppConfig;
class AuthViewModel;
class DeviceService;
class PosViewModel;
class StorageService;

// A short notice for the cashier.
struct SettingsNotice {
    QString text;
    QColor background;
    int durationMs = 4000;
};

// One entry of the USB drop-down: a scanned device or printer, or the stored device that the last
// scan did not find (kept so that saving does not silently point the receipt printer elsewhere).
struct UsbChoice {
    UsbDeviceInfo device;
    bool conectado = true;

    QString label() const;
};

// What the tabs share: whether the panel is still shown, and the notice of a change.
class SettingsTabState : public QObject, public ScreenPresence {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

// "Sucursal": the branches from the server and the one chosen as the working one.
class SucursalSettings : public SettingsTabState {
    Q_OBJECT
public:
    SucursalSettings(AuthViewModel* auth, QObject* parent);

    const std::optional<SucursalModel>& selectedSucursal() const { return m_selected; }
    void setSelectedSucursal(const SucursalModel& sucursal);
    const QList<SucursalModel>& sucursales() const;
    bool isLoadingSucursales() const { return m_isLoading; }
    // Reloads the list; the first branch is chosen when none is.
    QCoro::Task<> fetchSucursales();

    // Changes to the chosen branch, if it is another one. Answers the text to show when the change
    // was refused.
    static QCoro::Task<std::optional<QString>> save(AuthViewModel* auth,
                                                    std::optional<SucursalModel> elegida);

private:
    AuthViewModel* m_auth;
    std::optional<SucursalModel> m_selected;
    bool m_isLoading = false;
};

// "Dispositivo / Caja": the terminal's UUID, its name and its registration with the chosen branch.
class DispositivoSettings : public SettingsTabState {
    Q_OBJECT
public:
    DispositivoSettings(StorageService* storage, DeviceService* device, AuthViewModel* auth,
                        const SucursalSettings* sucursal, QObject* parent);

    QString deviceNombre; // the name field
    const QString& savedDeviceNombre() const { return m_savedNombre; }
    const QString& deviceUuid() const { return m_uuid; }
    std::optional<qint64> deviceId() const { return m_deviceId; }
    bool isRegistering() const { return m_isRegistering; }

    // The stored identity, a UUID made when there is none, and a proposed name when none is stored.
    QCoro::Task<> load();
    QCoro::Task<std::optional<SettingsNotice>> actualizarRegistroDispositivo();

    // The name the save would store; nothing when it is blank or unchanged.
    std::optional<QString> changedNombre() const;
    // Stores the name and registers the terminal again with the chosen branch (else the working one).
    // False when the panel went away while the name was stored; the registration after it goes on
    // without the panel.
    QCoro::Task<bool> save(QString nombre, std::optional<SucursalModel> elegida);

signals:
    // The stored name or the proposed one was put into the name field.
    void nombreLoaded();

private:
    StorageService* m_storage;
    DeviceService* m_device;
    AuthViewModel* m_auth;
    const SucursalSettings* m_sucursal;
    QString m_savedNombre;
    QString m_uuid;
    std::optional<qint64> m_deviceId;
    bool m_isRegistering = false;
};

// "Impresora / POS": the receipt printer's switch, connection, paper and tests.
class ImpresoraSettings : public SettingsTabState {
    Q_OBJECT
public:
    // The fields start from the printer's settings in use.
    ImpresoraSettings(PrinterService* printer, PosViewModel* pos, QObject* parent);

    bool printerEnabled() const { return m_enabled; }
    void setPrinterEnabled(bool on);
    const QString& connectionType() const { return m_connectionType; }
    void setConnectionType(const QString& type); // "usb" or "network"
    QString printerIp;                           // the address field
    QString printerPort;                         // the port field
    int paperWidth() const { return m_paperWidth; }
    void setPaperWidth(int mm); // 80 or 58
    bool autoDrawer() const { return m_autoDrawer; }
    void setAutoDrawer(bool on);
    bool autoPrint() const { return m_autoPrint; }
    void setAutoPrint(bool on);

    const QList<UsbChoice>& usbChoices() const { return m_usbChoices; }
    const QString& usbDeviceId() const { return m_usbDeviceId; }
    const QString& usbDeviceName() const { return m_usbDeviceName; }
    // The entry the drop-down shows: the chosen one, else the first.
    int usbChoiceIndex() const;
    void chooseUsbDevice(int index);
    bool isScanningUsb() const { return m_isScanningUsb; }
    bool isPrintingTest() const { return m_isPrintingTest; }

    QCoro::Task<> scanUsbPrinters();
    QCoro::Task<std::optional<SettingsNotice>> probarImpresion();
    QCoro::Task<std::optional<SettingsNotice>> probarGaveta();

    // The printer settings the save would store now; nothing when the port is refused.
    std::optional<PrinterConfig> printerConfigFromFields() const;
    // The text that refuses the save, when a field does not pass.
    std::optional<QString> validate() const;
    // Makes config the printer's and stores it; the text to show when it could not be stored.
    static QCoro::Task<std::optional<QString>> save(PrinterService* printer, PrinterConfig config);

private:
    static QString choiceName(const UsbDeviceInfo& device, const QString& fallback);

    PrinterService* m_printer;
    PosViewModel* m_pos;
    bool m_enabled = true;
    QString m_connectionType;
    QString m_usbDeviceId;
    QString m_usbDeviceName;
    int m_paperWidth = 80;
    bool m_autoDrawer = true;
    bool m_autoPrint = true;
    QList<UsbChoice> m_usbChoices;
    bool m_isScanningUsb = false;
    bool m_isPrintingTest = false;
};

// "Grilla Catálogo": how many columns the counter's grid shows.
class GrillaSettings : public SettingsTabState {
    Q_OBJECT
public:
    GrillaSettings(StorageService* storage, QObject* parent);

    int gridColumns() const { return m_columns; }
    void setGridColumns(int columns); // 3 to 5
    QCoro::Task<> load();
    static QCoro::Task<> save(StorageService* storage, int columns);

private:
    StorageService* m_storage;
    int m_columns = 4;
};

// "Servidor": the back office's address.
class ServidorSettings : public SettingsTabState {
    Q_OBJECT
public:
    ServidorSettings(AppConfig* address, QObject* parent);

    QString baseUrl; // the URL field

    // The address the save would put in place; nothing when the field is blank or unchanged.
    std::optional<QString> changedUrl() const;
    std::optional<QString> validate() const;
    // Used by the very next request, and stored for the next start.
    static QCoro::Task<> save(AppConfig* address, StorageService* storage, QString url);

private:
    AppConfig* m_address;
};

} // namespace orvia
