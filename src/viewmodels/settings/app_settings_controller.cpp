/*
 * Drives the settings panel: it creates the tab states as its children, merges their change
 * signals into one, and answers each operation with data the panel can show. Opening runs
 * loadInitialData(), which fills the tabs in sequence and then starts two background reloads.
 * Saving goes through guardarTodo(), which checks fields, copies what it needs from the tabs, and
 * then writes step by step through services. Kitchen tests combine a printer row with the branch
 * and terminal name held by other tabs. Coroutines hold a QPointer to the controller and look at
 * it and screenShown() after waiting, before touching members.
 */
#include "viewmodels/settings/app_settings_controller.h"

#include "core/config/app_config.h"
#include "data/services/device_service.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/counter/pos_view_model.h"

#include <QPointer>

#include <utility>

namespace orvia {

// The branch tab is created before the terminal tab because the latter receives its pointer.
// Passing this as parent ties the lifetime of every tab to the controller.
AppSettingsController::AppSettingsController(Services services, std::function<void()> onRefresh,
                                             QObject* parent)
    : QObject(parent), m_s(services), m_onRefresh(std::move(onRefresh)),
      m_sucursal(new SucursalSettings(m_s.auth, this)),
      m_dispositivo(new DispositivoSettings(m_s.storage, m_s.device, m_s.auth, m_sucursal, this)),
      m_impresora(new ImpresoraSettings(m_s.printer, m_s.pos, this)),
      m_grilla(new GrillaSettings(m_s.storage, this)),
      m_servidor(new ServidorSettings(m_s.serverAddress, this)) {
    // A view needs to listen only to the controller: a change in any tab is repeated as its own
    // changed().
    for (SettingsTabState* tab : tabs())
        connect(tab, &SettingsTabState::changed, this, &AppSettingsController::changed);
    connect(m_dispositivo, &DispositivoSettings::nombreLoaded, this,
            &AppSettingsController::deviceNombreLoaded);
    // The branch list follows the view model; the kitchen box follows the counter and the heartbeat.
    connect(m_s.auth, &AuthViewModel::changed, this, &AppSettingsController::changed);
    connect(m_s.pos, &PosViewModel::changed, this, &AppSettingsController::changed);
    connect(m_s.device, &DeviceService::latestImpresorasChanged, this, &AppSettingsController::changed);
}

QList<SettingsTabState*> AppSettingsController::tabs() const {
    return {m_sucursal, m_dispositivo, m_impresora, m_grilla, m_servidor};
}

// The tabs are told as well because their coroutines test their own screenShown(), not the
// controller's. A scan still running in the printer tab would otherwise go on to alter its list.
void AppSettingsController::screenGone() {
    ScreenPresence::screenGone();
    for (SettingsTabState* tab : tabs())
        tab->screenGone();
}

// The name is chosen in order: a non-empty kitchen name, then the id, then plain "Cocina". An
// entry without a name but with id_cocina 7 becomes "Cocina #7"; a null id, or one whose text is
// empty, falls through to "Cocina".
KitchenRow AppSettingsController::kitchenRowOf(const Json& entry) {
    const KitchenPrinterInfo info(entry);
    KitchenRow row;
    row.entry = entry;
    row.direccion = info.direccionIp();
    row.puerto = info.puerto();
    if (const std::optional<QString> nombre = info.nombreCocina(); nombre && !nombre->isEmpty())
        row.nombre = *nombre;
    else if (const Json* id = json::find(entry, "id_cocina");
             id && !id->is_null() && !json::toText(*id).isEmpty())
        row.nombre = QStringLiteral("Cocina #") + json::toText(*id);
    else
        row.nombre = QStringLiteral("Cocina");
    return row;
}

QList<KitchenRow> AppSettingsController::kitchenRows() const {
    QList<KitchenRow> rows;
    // The local keeps the list alive while the loop walks the entries it holds.
    const KitchenPrinterList list = m_s.pos->impresoras();
    for (const Json& entry : list.json())
        if (entry.is_object())
            rows << kitchenRowOf(entry);
    return rows;
}

// The awaited loads run one after the other, and closing the panel between them stops the rest.
QCoro::Task<> AppSettingsController::loadInitialData() {
    QPointer self(this);
    GrillaSettings* grilla = m_grilla;
    DispositivoSettings* dispositivo = m_dispositivo;
    co_await grilla->load();
    if (!self || !screenShown())
        co_return;
    co_await dispositivo->load();
    if (!self || !screenShown())
        co_return;
    // QCoro tasks start when called and go on after the task object is dropped, so both run in the
    // background and report through changed(). Neither result is waited for here.
    auto scan = m_impresora->scanUsbPrinters();
    Q_UNUSED(scan);
    auto branches = m_sucursal->fetchSucursales();
    Q_UNUSED(branches);
}

QCoro::Task<AppSettingsController::SaveOutcome> AppSettingsController::guardarTodo() {
    using Kind = SaveOutcome::Kind;
    // A second call during a save returns the default outcome, whose kind is Ignored, and changes
    // nothing.
    if (m_saving)
        co_return SaveOutcome{};

    // Every check comes before the first write, so a refused field leaves everything as it was.
    for (const auto& [error, tab] : {std::pair{m_impresora->validate(), int(TabImpresora)},
                                     std::pair{m_servidor->validate(), int(TabServidor)}}) {
        // Both checks have already run when the loop starts. The first error in list order wins,
        // so with a bad port and a bad URL the printer tab is the one reported.
        if (!error)
            continue;
        m_saveError = *error;
        emit changed();
        co_return SaveOutcome{Kind::Refused, *error, tab, std::nullopt};
    }

    // What the save needs, taken now: steps after the name go on if the panel closes meanwhile.
    QPointer self(this);
    const Services s = m_s;
    const std::function<void()> onRefresh = m_onRefresh;
    DispositivoSettings* dispositivo = m_dispositivo;
    const std::optional<QString> nombre = m_dispositivo->changedNombre();
    // The optional surely holds a value: validate() has just accepted the same fields and nothing
    // has suspended since.
    const PrinterConfig printerConfig = *m_impresora->printerConfigFromFields();
    const int columns = m_grilla->gridColumns();
    const std::optional<QString> url = m_servidor->changedUrl();
    const std::optional<SucursalModel> elegida = m_sucursal->selectedSucursal();
    // Set before the first wait, so that a call arriving while this one is suspended meets the
    // guard at the top.
    m_saving = true;
    m_saveError.reset();
    emit changed();

    // Turns a failed step into an outcome. The null test on self must come first, since
    // screenShown() belongs to the controller. With the panel still shown it also ends the saving
    // state and keeps the message for saveError().
    auto fail = [&](const QString& message, int tab) {
        if (!self || !screenShown())
            return SaveOutcome{Kind::Abandoned, message, tab, std::nullopt};
        m_saving = false;
        m_saveError = message;
        emit changed();
        return SaveOutcome{Kind::Failed, message, tab, std::nullopt};
    };

    try {
        // 1. The terminal's name, registered again with it.
        if (nombre && !co_await dispositivo->save(*nombre, elegida)) {
            if (self)
                m_saving = false;
            co_return SaveOutcome{Kind::Abandoned, QString(), -1, std::nullopt};
        }

        // 2. The receipt printer.
        if (const std::optional<QString> error = co_await ImpresoraSettings::save(s.printer, printerConfig))
            co_return fail(*error, TabImpresora);

        // 3. The grid.
        co_await GrillaSettings::save(s.storage, columns);

        // 4. The server.
        if (url)
            co_await ServidorSettings::save(s.serverAddress, s.storage, *url);

        // 5. The branch.
        if (const std::optional<QString> error = co_await SucursalSettings::save(s.auth, elegida))
            co_return fail(*error, TabSucursal);
    } catch (const std::exception& e) {
        // A step that throws ends the save here. Steps already completed stay written, and tab is
        // -1 because the exception does not tell which one failed.
        co_return fail(QStringLiteral("Error: ") + QString::fromUtf8(e.what()), -1);
    }

    // 6. The opener's refresh.
    if (onRefresh)
        onRefresh();

    // 7.
    if (!self || !screenShown())
        co_return SaveOutcome{Kind::Abandoned, QString(), -1, std::nullopt};
    m_saving = false;
    emit changed();
    co_return SaveOutcome{Kind::Saved, QString(), -1, SettingsNotice{kGuardado, Palette::Green}};
}

// Reads the branch and terminal name at the time of the call, including edits not saved yet. A
// blank terminal name is replaced by kCajaPos.
KitchenPrinterService::PruebaCocinaArgs AppSettingsController::pruebaArgs(const KitchenRow& row) const {
    KitchenPrinterService::PruebaCocinaArgs a;
    a.direccionIp = row.direccion;
    a.estacion = row.nombre;
    const std::optional<SucursalModel>& sucursal = m_sucursal->selectedSucursal();
    a.sucursal = sucursal ? std::optional<QString>(sucursal->nombre) : std::nullopt;
    const QString origen = m_dispositivo->deviceNombre.trimmed();
    a.origen = origen.isEmpty() ? kCajaPos : origen;
    a.puerto = row.puerto;
    return a;
}

namespace {
QString printerText(const KitchenRow& row) {
    return row.nombre + QStringLiteral(" (") + row.direccion + u':' + QString::number(row.puerto) + u')';
}
} // namespace

QCoro::Task<std::optional<SettingsNotice>>
AppSettingsController::probarImpresoraCocinaIndividual(Json entry) {
    const KitchenRow row = kitchenRowOf(entry);
    // Tests are tracked by address alone, so two entries with the same address and different ports
    // cannot be tested individually at the same time.
    if (row.direccion.isEmpty() || m_testingKitchenIps.contains(row.direccion))
        co_return std::nullopt;
    QPointer self(this);
    KitchenPrinterService* const kitchen = m_s.kitchen;
    const KitchenPrinterService::PruebaCocinaArgs args = pruebaArgs(row);
    m_testingKitchenIps.insert(row.direccion);
    emit changed();
    const bool ok = co_await kitchen->imprimirPruebaCocina(args);
    if (!self || !screenShown())
        co_return std::nullopt;
    m_testingKitchenIps.remove(row.direccion);
    emit changed();
    co_return ok
        ? SettingsNotice{QStringLiteral("✅ Ticket de prueba impreso en ") + printerText(row), Palette::Green}
        : SettingsNotice{QStringLiteral("❌ Error al conectar con ") + printerText(row), Palette::Red};
}

QCoro::Task<std::optional<SettingsNotice>> AppSettingsController::probarTodasImpresorasCocina() {
    // The loop works on this copy, so changes to the printer list during the waits do not affect
    // the run.
    const QList<KitchenRow> rows = kitchenRows();
    if (rows.isEmpty() || m_isTestingAllKitchens)
        co_return std::nullopt;
    QPointer self(this);
    KitchenPrinterService* const kitchen = m_s.kitchen;
    m_isTestingAllKitchens = true;
    emit changed();
    int exitosas = 0;
    int fallidas = 0;
    for (const KitchenRow& row : rows) {
        // Rows without an address count neither as success nor as failure.
        if (row.direccion.isEmpty())
            continue;
        // Branch and terminal name as on screen now; an entry is not retried.
        KitchenPrinterService::PruebaCocinaArgs args;
        // The run continues to the remaining printers even if the controller is destroyed. The
        // arguments are then built from the row alone, without a branch.
        if (self)
            args = pruebaArgs(row);
        else
            args = KitchenPrinterService::PruebaCocinaArgs{row.direccion, row.nombre, std::nullopt, kCajaPos,
                                                           row.puerto};
        if (co_await kitchen->imprimirPruebaCocina(args))
            ++exitosas;
        else
            ++fallidas;
    }
    if (!self || !screenShown())
        co_return std::nullopt;
    m_isTestingAllKitchens = false;
    emit changed();
    // Green needs zero failures; a mix gives orange, and failures without a success give red. With
    // 2 printed and 1 failed the notice is orange.
    const QColor color = fallidas == 0 ? Palette::Green : exitosas > 0 ? Palette::Orange : Palette::Red;
    co_return SettingsNotice{
        QStringLiteral("Resultado prueba cocinas: %1 exitosas, %2 fallidas.").arg(exitosas).arg(fallidas),
        color};
}

// Without a view model or a signed-in user the answer is no.
bool AppSettingsController::puedeCerrarAplicacion() const {
    return m_s.auth && m_s.auth->user() && m_s.auth->user()->isAdmin();
}

} // namespace orvia
