#pragma once

// The terminal's settings panel without its widgets: what each tab edits, the load at opening, the
// immediate actions (re-registration, USB scan, printer, drawer and kitchen tests) and the save,
// each answering what the panel shows as data. Every operation checks after each wait that the
// panel is still shown before it changes anything or answers a message.

#include "data/models/sucursal_model.h"
#include "data/services/kitchen_printer_service.h"
#include "data/services/printer_service.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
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

// One row of the kitchen printer box.
struct KitchenRow {
    Json entry;
    QString nombre;
    QString direccion; // trimmed; empty when the entry has none
    int puerto = 9100;
};

class AppSettingsController : public QObject {
    Q_OBJECT
public:
    enum Tab { TabDispositivo = 0, TabImpresora = 1, TabGrilla = 2, TabSucursal = 3, TabServidor = 4 };

    struct Services {
        StorageService* storage = nullptr;
        DeviceService* device = nullptr;
        PrinterService* printer = nullptr;
        AuthViewModel* auth = nullptr;
        PosViewModel* pos = nullptr;
        // Both outlive the panel, so a running printer test may too.
        KitchenPrinterService* kitchen = nullptr;
        AppConfig* serverAddress = nullptr;
    };

    struct SaveOutcome {
        enum class Kind {
            Ignored,   // a save is already running
            Refused,   // a field does not pass its check: nothing was written
            Failed,    // a step failed (the branch change, a local write): the panel stays with the error
            Saved,     // everything is in place: the panel closes with the notice
            Abandoned, // the panel was closed while saving
        };
        Kind kind = Kind::Ignored;
        QString message;
        int tab = -1; // the tab that holds what failed
        std::optional<SettingsNotice> notice;
    };

    // onRefresh: the opener's refresh, run without waiting after a successful save.
    AppSettingsController(Services services, std::function<void()> onRefresh, QObject* parent = nullptr);

    // The panel left the screen: late answers change nothing from now on.
    void markClosed();
    bool isShown() const { return m_shown; }

    // ---- Dispositivo / Caja
    QString deviceNombre; // the name field
    const QString& savedDeviceNombre() const { return m_savedDeviceNombre; }
    const QString& deviceUuid() const { return m_deviceUuid; }
    std::optional<qint64> deviceId() const { return m_deviceId; }
    bool isRegistering() const { return m_isRegistering; }

    // ---- Grilla
    int gridColumns() const { return m_gridColumns; }
    void setGridColumns(int columns);

    // ---- Sucursal
    const std::optional<SucursalModel>& selectedSucursal() const { return m_selectedSucursal; }
    void setSelectedSucursal(const SucursalModel& sucursal);
    const QList<SucursalModel>& sucursales() const;
    bool isLoadingSucursales() const { return m_isLoadingSucursales; }

    // ---- Servidor
    QString baseUrl; // the URL field

    // ---- Impresora / POS
    bool printerEnabled() const { return m_printerEnabled; }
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
    bool isTestingAllKitchens() const { return m_isTestingAllKitchens; }
    bool isTestingKitchen(const QString& direccion) const { return m_testingKitchenIps.contains(direccion); }

    // The branch's kitchen printers as listed now (entries that are not objects are left out).
    QList<KitchenRow> kitchenRows() const;
    static KitchenRow kitchenRowOf(const Json& entry);

    bool isSaving() const { return m_saving; }
    const std::optional<QString>& saveError() const { return m_saveError; }

    // ---- Operations
    QCoro::Task<> loadInitialData();
    QCoro::Task<> fetchSucursales();
    QCoro::Task<std::optional<SettingsNotice>> actualizarRegistroDispositivo();
    QCoro::Task<SaveOutcome> guardarTodo();
    QCoro::Task<> scanUsbPrinters();
    QCoro::Task<std::optional<SettingsNotice>> probarImpresion();
    QCoro::Task<std::optional<SettingsNotice>> probarGaveta();
    QCoro::Task<std::optional<SettingsNotice>> probarImpresoraCocinaIndividual(Json entry);
    QCoro::Task<std::optional<SettingsNotice>> probarTodasImpresorasCocina();

    // Only an administrator may close the terminal's full-screen program from here.
    bool puedeCerrarAplicacion() const;

    // The printer settings the save would store now; nothing when the port is refused.
    std::optional<PrinterConfig> printerConfigFromFields() const;

    static inline const QString kCajaPos = QStringLiteral("Caja POS");
    static inline const QString kNoConectado = QStringLiteral(" — No conectado");
    static inline const QString kGuardado =
        QStringLiteral("Configuraciones guardadas y aplicadas con éxito.");
    static inline const QString kPuertoFueraDeRango =
        QStringLiteral("El puerto de la impresora debe ser un número entre 1 y 65535.");
    static inline const QString kUrlInvalida =
        QStringLiteral("La URL del servidor debe comenzar con http:// o https:// e indicar el servidor.");
    static inline const QString kSucursalNoCambiada =
        QStringLiteral("No se pudo cambiar la sucursal. Verifique la conexión e intente nuevamente.");
    static inline const QString kImpresoraNoGuardada =
        QStringLiteral("No se pudo guardar la configuración de la impresora.");
    static inline const QString kNombreVacio =
        QStringLiteral("El nombre del dispositivo no puede estar vacío.");
    static inline const QString kSinSucursal =
        QStringLiteral("Selecciona una sucursal para sincronizar el dispositivo.");
    static inline const QString kRegistrado =
        QStringLiteral("✅ Terminal registrado y actualizado en el servidor con éxito.");
    static inline const QString kSoloLocal =
        QStringLiteral("⚠️ Se guardó localmente, pero no se pudo contactar al servidor.");
    static inline const QString kPruebaOk = QStringLiteral("¡Ticket de prueba impreso correctamente!");
    static inline const QString kPruebaFallo =
        QStringLiteral("No se pudo imprimir. Verifique la selección de la impresora USB.");
    static inline const QString kGavetaOk = QStringLiteral("¡Pulso enviado a la gaveta de dinero!");
    static inline const QString kGavetaFallo = QStringLiteral("Error al enviar pulso a la gaveta.");
    static inline const QString kCerrarAplicacion = QStringLiteral("Cerrar aplicación");
    static inline const QString kCerrarAplicacionPregunta = QStringLiteral(
        "El terminal se cerrará en este equipo. La sesión y las ventas guardadas se conservan.");

signals:
    // Anything the panel shows changed.
    void changed();
    // The stored name or the proposed one was put into the name field.
    void deviceNombreLoaded();

private:
    QCoro::Task<bool> guardarNombre(Services s, QString nombre, std::optional<SucursalModel> elegida);
    static QCoro::Task<std::optional<QString>> cambiarSucursal(Services s,
                                                               std::optional<SucursalModel> elegida);
    static SettingsNotice notice(const QString& text, const QColor& background);
    KitchenPrinterService::PruebaCocinaArgs pruebaArgs(const KitchenRow& row) const;
    static QString choiceName(const UsbDeviceInfo& device, const QString& fallback);

    Services m_s;
    std::function<void()> m_onRefresh;
    bool m_shown = true;

    QString m_savedDeviceNombre;
    QString m_deviceUuid;
    std::optional<qint64> m_deviceId;
    bool m_isRegistering = false;
    int m_gridColumns = 4;
    std::optional<SucursalModel> m_selectedSucursal;
    bool m_isLoadingSucursales = false;

    bool m_printerEnabled = true;
    QString m_connectionType;
    QString m_usbDeviceId;
    QString m_usbDeviceName;
    int m_paperWidth = 80;
    bool m_autoDrawer = true;
    bool m_autoPrint = true;
    QList<UsbChoice> m_usbChoices;
    bool m_isScanningUsb = false;
    bool m_isPrintingTest = false;
    bool m_isTestingAllKitchens = false;
    QSet<QString> m_testingKitchenIps;

    bool m_saving = false;
    std::optional<QString> m_saveError;
};

} // namespace orvia
