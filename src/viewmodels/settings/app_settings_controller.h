#pragma once

// The terminal's settings panel without its widgets: one state per tab (settings_tab_states.h), the
// load at opening and the save composed of theirs, and the kitchen printer tests, which use several
// tabs; each answering what the panel shows as data. Every operation checks after each wait that the
// panel is still shown before it changes anything or answers a message.

#include "data/services/kitchen_printer_service.h"
#include "viewmodels/settings/settings_tab_states.h"

#include <QList>
#include <QSet>
#include <functional>

namespace orvia {

// One row of the kitchen printer box.
struct KitchenRow {
    Json entry;
    QString nombre;
    QString direccion; // trimmed; empty when the entry has none
    int puerto = 9100;
};

class AppSettingsController : public QObject, public ScreenPresence {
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

    // The panel left the screen, and its tabs with it: late answers change nothing from now on.
    void screenGone();

    // ---- The tabs
    DispositivoSettings& dispositivo() { return *m_dispositivo; }
    const DispositivoSettings& dispositivo() const { return *m_dispositivo; }
    ImpresoraSettings& impresora() { return *m_impresora; }
    const ImpresoraSettings& impresora() const { return *m_impresora; }
    GrillaSettings& grilla() { return *m_grilla; }
    const GrillaSettings& grilla() const { return *m_grilla; }
    SucursalSettings& sucursal() { return *m_sucursal; }
    const SucursalSettings& sucursal() const { return *m_sucursal; }
    ServidorSettings& servidor() { return *m_servidor; }
    const ServidorSettings& servidor() const { return *m_servidor; }

    // ---- Kitchen printers (on the "Impresora / POS" tab)
    bool isTestingAllKitchens() const { return m_isTestingAllKitchens; }
    bool isTestingKitchen(const QString& direccion) const { return m_testingKitchenIps.contains(direccion); }

    // The branch's kitchen printers as listed now (entries that are not objects are left out).
    QList<KitchenRow> kitchenRows() const;
    static KitchenRow kitchenRowOf(const Json& entry);

    bool isSaving() const { return m_saving; }
    const std::optional<QString>& saveError() const { return m_saveError; }

    // ---- Operations
    // The tabs' loads, then the USB scan and the branch reload, not waited for.
    QCoro::Task<> loadInitialData();
    // Every tab's check, then the parts in order: name and its registration, printer, grid, server,
    // branch; then the opener's refresh.
    QCoro::Task<SaveOutcome> guardarTodo();
    QCoro::Task<std::optional<SettingsNotice>> probarImpresoraCocinaIndividual(Json entry);
    QCoro::Task<std::optional<SettingsNotice>> probarTodasImpresorasCocina();

    // Only an administrator may close the terminal's full-screen program from here.
    bool puedeCerrarAplicacion() const;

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
    KitchenPrinterService::PruebaCocinaArgs pruebaArgs(const KitchenRow& row) const;
    QList<SettingsTabState*> tabs() const;

    Services m_s;
    std::function<void()> m_onRefresh;

    // Children of the controller, built in this order (the name's registration reads the branch).
    SucursalSettings* m_sucursal;
    DispositivoSettings* m_dispositivo;
    ImpresoraSettings* m_impresora;
    GrillaSettings* m_grilla;
    ServidorSettings* m_servidor;

    bool m_isTestingAllKitchens = false;
    QSet<QString> m_testingKitchenIps;

    bool m_saving = false;
    std::optional<QString> m_saveError;
};

} // namespace orvia
