/*
 * Keeps the terminal's session, device identity, settings and pending payments on disk. The token,
 * its origin and the device UUID go to the secure store; the rest of the session and the settings
 * go to an INI file, written through put() and read through textValue(), intValue() and
 * boolValue(), which sync first. Pending payments are a separate JSON file in the secure store's
 * folder, replaced whole on each save and renamed out of the way when its content is refused. The
 * coroutine bodies contain no co_await, and a failed preference write reaches the caller as an
 * exception.
 */
#include "data/services/storage_service.h"

#include "platform/secure_store.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

namespace orvia {

namespace {
QString preferencesFile(const QString& directory) {
    const QString base =
        directory.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) : directory;
    return base + QStringLiteral("/preferences.ini");
}

// With no directory given, this is the data location while the preferences use the configuration
// location, so the two stores may lie in different folders.
QString secureDir(const QString& directory) {
    return directory.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                               : directory;
}

// These names are the on-disk format: renaming one makes the value already stored under it
// unreachable. kUuid names an entry in both stores.
const QString kToken = QStringLiteral("auth_token");
const QString kTokenOrigin = QStringLiteral("auth_token_origin");
const QString kUser = QStringLiteral("user_data");
const QString kSucursales = QStringLiteral("sucursales_list");
const QString kSucursalId = QStringLiteral("sucursal_id");
const QString kSucursalNombre = QStringLiteral("sucursal_nombre");
const QString kUuid = QStringLiteral("device_uuid");
const QString kDeviceId = QStringLiteral("device_id");
const QString kDeviceNombre = QStringLiteral("device_nombre");
const QString kDeviceTipo = QStringLiteral("device_tipo");
const QString kPosTerminalId = QStringLiteral("pos_terminal_id");
const QString kGridColumns = QStringLiteral("grid_columns");
const QString kCustomBaseUrl = QStringLiteral("custom_base_url");
const QString kProsegurCaFile = QStringLiteral("prosegur_ca_file");
const QString kPrinterType = QStringLiteral("printer_connection_type");
const QString kPrinterIp = QStringLiteral("printer_ip");
const QString kPrinterPort = QStringLiteral("printer_port");
const QString kPrinterUsbId = QStringLiteral("printer_usb_device_id");
const QString kPrinterUsbName = QStringLiteral("printer_usb_device_name");
const QString kPrinterPaper = QStringLiteral("printer_paper_width");
const QString kPrinterDrawer = QStringLiteral("printer_auto_drawer");
const QString kPrinterAutoPrint = QStringLiteral("printer_auto_print");
const QString kPrinterEnabled = QStringLiteral("printer_enabled");

std::optional<QString> textValue(QSettings& s, const QString& key) {
    // Syncing before the read picks up what another QSettings object has written to the same file.
    s.sync();
    const QVariant v = s.value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

std::optional<qint64> intValue(QSettings& s, const QString& key) {
    s.sync();
    const QVariant v = s.value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // Text that is no whole number counts as absent, so callers fall back to their default instead
    // of getting 0.
    if (!ok)
        return std::nullopt;
    return n;
}

// Stored as true/false by the settings; 1 and 0 are read too.
std::optional<bool> boolValue(QSettings& s, const QString& key) {
    const std::optional<QString> t = textValue(s, key);
    if (!t)
        return std::nullopt;
    // " TRUE " reads as true, while "yes" matches neither pair and gives no value, which leaves
    // the default to the caller.
    const QString v = t->trimmed().toLower();
    if (v == QLatin1String("true") || v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("false") || v == QLatin1String("0"))
        return false;
    return std::nullopt;
}

void put(QSettings& s, const QString& key, const QVariant& value) {
    s.setValue(key, value);
    // setValue alone only changes memory; the sync forces the write, so that status() can report a
    // failure to reach the file.
    s.sync();
    if (s.status() != QSettings::NoError)
        throw std::runtime_error("No se pudo guardar la preferencia " + key.toStdString());
}

// The preferences hold the user, the role and permissions, the branches and the terminal's identity:
// readable by the user alone, like the secure store. The file is created owner-only before anything
// is written to it (the settings keep the mode of the file they replace), and an older file's mode is
// mended.
QString ownerOnlyPreferencesFile(const QString& directory) {
    const QString path = preferencesFile(directory);
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFile::exists(path)) {
        // Opening a file does not create its folder, so the path has to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile created(path);
        // NewOnly makes the open fail if the file has appeared since the check, so content written
        // by someone else is never truncated.
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            created.close();
    }
    if (QFile::exists(path))
        QFile::setPermissions(path, ownerOnly);
    return path;
}
} // namespace

// m_secure is built from m_secureDir, so the header must keep declaring m_secureDir before it:
// members are initialised in declaration order, not in the order of this list.
StorageService::StorageService(const QString& directory)
    : m_directory(directory), m_secureDir(secureDir(directory)),
      m_prefs(std::make_unique<QSettings>(ownerOnlyPreferencesFile(directory), QSettings::IniFormat)),
      m_secure(std::make_unique<SecureStore>(m_secureDir)) {}

// Defined here because unique_ptr needs the complete SecureStore and QSettings types to delete
// them, and the header only declares both.
StorageService::~StorageService() = default;

// The reference stays owned by this service and must not outlive it.
QSettings& StorageService::preferences() const {
    m_prefs->sync();
    return *m_prefs;
}

QCoro::Task<> StorageService::saveToken(QString token, QString origin) {
    m_secure->write(kToken, token);
    // A token saved without an origin must not inherit the previous token's, so the old entry is
    // removed rather than left.
    if (origin.isEmpty())
        m_secure->remove(kTokenOrigin);
    else
        m_secure->write(kTokenOrigin, origin);
    co_return;
}

QCoro::Task<std::optional<QString>> StorageService::getTokenOrigin() {
    co_return m_secure->read(kTokenOrigin);
}

// Leaves the token itself untouched, so an origin can be added to one that was saved without it.
QCoro::Task<> StorageService::saveTokenOrigin(QString origin) {
    m_secure->write(kTokenOrigin, origin);
    co_return;
}

QCoro::Task<std::optional<QString>> StorageService::getToken() {
    co_return m_secure->read(kToken);
}

QCoro::Task<> StorageService::saveCurrentUser(UserModel user) {
    put(*m_prefs, kUser, QString::fromUtf8(json::dump(user.toJson())));
    co_return;
}

QCoro::Task<std::optional<UserModel>> StorageService::getCurrentUser() {
    auto text = textValue(*m_prefs, kUser);
    if (!text || text->isEmpty())
        co_return std::nullopt;
    // Text that does not parse, or parses to something other than an object, reads as no user,
    // just like a missing entry.
    auto parsed = json::parse(text->toUtf8());
    if (!parsed || !parsed->is_object())
        co_return std::nullopt;
    co_return UserModel::fromJson(*parsed);
}

QCoro::Task<> StorageService::saveSucursales(QList<SucursalModel> sucursales) {
    Json arr = Json::array();
    for (const auto& s : sucursales)
        arr.push_back(s.toJson());
    put(*m_prefs, kSucursales, QString::fromUtf8(json::dump(arr)));
    co_return;
}

// An empty result may mean that nothing was stored, that an empty list was, or that the text was
// unreadable; callers cannot tell these apart.
QCoro::Task<QList<SucursalModel>> StorageService::getSucursales() {
    QList<SucursalModel> out;
    auto text = textValue(*m_prefs, kSucursales);
    if (!text || text->isEmpty())
        co_return out;
    auto parsed = json::parse(text->toUtf8());
    if (!parsed || !parsed->is_array())
        co_return out;
    for (const auto& e : *parsed) {
        // One bad element discards the whole list: two objects followed by a number give no
        // branches, not two.
        if (!e.is_object())
            co_return QList<SucursalModel>{};
        out.append(SucursalModel::fromJson(e));
    }
    co_return out;
}

QCoro::Task<> StorageService::saveSelectedSucursal(qint64 id, QString nombre) {
    put(*m_prefs, kSucursalId, id);
    put(*m_prefs, kSucursalNombre, nombre);
    co_return;
}

QCoro::Task<std::optional<qint64>> StorageService::getSelectedSucursalId() {
    co_return intValue(*m_prefs, kSucursalId);
}

QCoro::Task<std::optional<QString>> StorageService::getSelectedSucursalNombre() {
    co_return textValue(*m_prefs, kSucursalNombre);
}

// The UUID is kept twice, so that getDeviceUuid() can still find it in the preferences when the
// secure store has lost it. Forgetting the session removes neither copy.
QCoro::Task<> StorageService::saveDeviceUuid(QString uuid) {
    m_secure->write(kUuid, uuid);
    put(*m_prefs, kUuid, uuid);
    co_return;
}

QCoro::Task<std::optional<QString>> StorageService::getDeviceUuid() {
    auto secure = m_secure->read(kUuid);
    if (secure && !secure->isEmpty())
        co_return secure;
    auto copy = textValue(*m_prefs, kUuid);
    if (copy && !copy->isEmpty()) {
        // The secure entry was missing or empty, so it is restored from the copy and the next read
        // succeeds at the first step.
        m_secure->write(kUuid, *copy);
        co_return copy;
    }
    co_return std::nullopt;
}

QCoro::Task<> StorageService::saveDeviceId(qint64 id) {
    put(*m_prefs, kDeviceId, id);
    co_return;
}

QCoro::Task<std::optional<qint64>> StorageService::getDeviceId() {
    co_return intValue(*m_prefs, kDeviceId);
}

QCoro::Task<> StorageService::saveDeviceNombre(QString nombre) {
    put(*m_prefs, kDeviceNombre, nombre);
    co_return;
}

QCoro::Task<std::optional<QString>> StorageService::getDeviceNombre() {
    co_return textValue(*m_prefs, kDeviceNombre);
}

QCoro::Task<> StorageService::saveDeviceTipo() {
    put(*m_prefs, kDeviceTipo, QStringLiteral("pos"));
    co_return;
}

QCoro::Task<> StorageService::savePosTerminalId(QString id) {
    put(*m_prefs, kPosTerminalId, id);
    co_return;
}

QCoro::Task<std::optional<QString>> StorageService::getPosTerminalId() {
    co_return textValue(*m_prefs, kPosTerminalId);
}

QCoro::Task<> StorageService::saveGridColumns(int columns) {
    put(*m_prefs, kGridColumns, columns);
    co_return;
}

QCoro::Task<int> StorageService::getGridColumns() {
    auto v = intValue(*m_prefs, kGridColumns);
    // Only an absent or non-numeric value gives 4; a stored 0 comes back as 0.
    co_return v ? int(*v) : 4;
}

QCoro::Task<> StorageService::saveCustomBaseUrl(QString url) {
    put(*m_prefs, kCustomBaseUrl, url);
    co_return;
}

QCoro::Task<> StorageService::saveProsegurCaFile(QString path) {
    put(*m_prefs, kProsegurCaFile, path);
    co_return;
}

QCoro::Task<std::optional<QString>> StorageService::getProsegurCaFile() {
    co_return textValue(*m_prefs, kProsegurCaFile);
}

// Each value is read on its own, so one unreadable entry falls back without affecting the others.
QCoro::Task<PrinterConfig> StorageService::getPrinterConfig() {
    const PrinterConfig d;
    PrinterConfig c;
    c.connectionType = textValue(*m_prefs, kPrinterType).value_or(d.connectionType);
    c.ip = textValue(*m_prefs, kPrinterIp).value_or(d.ip);
    // The clamp has to come before the narrowing to int: 4294976396 would otherwise wrap to 9100,
    // a valid port, whereas clamped it becomes 65536. Likewise -5 becomes -1.
    const std::optional<qint64> port = intValue(*m_prefs, kPrinterPort);
    // A stored port out of range stays out of range, so the transport refuses it.
    c.port = port ? int(std::clamp<qint64>(*port, -1, 65536)) : d.port;
    c.usbDeviceId = textValue(*m_prefs, kPrinterUsbId).value_or(d.usbDeviceId);
    c.usbDeviceName = textValue(*m_prefs, kPrinterUsbName).value_or(d.usbDeviceName);
    // An absent width is an empty optional, which never equals 58, so it gives 80 without
    // consulting d.
    c.paperWidth = intValue(*m_prefs, kPrinterPaper) == 58 ? 58 : 80;
    c.autoDrawer = boolValue(*m_prefs, kPrinterDrawer).value_or(d.autoDrawer);
    c.autoPrint = boolValue(*m_prefs, kPrinterAutoPrint).value_or(d.autoPrint);
    c.enabled = boolValue(*m_prefs, kPrinterEnabled).value_or(d.enabled);
    co_return c;
}

// Each put() syncs and may throw. A failure at the fifth value leaves the first four already
// stored and the remaining ones as they were.
QCoro::Task<> StorageService::savePrinterConfig(PrinterConfig c) {
    put(*m_prefs, kPrinterType, c.connectionType);
    put(*m_prefs, kPrinterIp, c.ip);
    put(*m_prefs, kPrinterPort, c.port);
    put(*m_prefs, kPrinterUsbId, c.usbDeviceId);
    put(*m_prefs, kPrinterUsbName, c.usbDeviceName);
    put(*m_prefs, kPrinterPaper, c.paperWidth);
    put(*m_prefs, kPrinterDrawer, c.autoDrawer);
    put(*m_prefs, kPrinterAutoPrint, c.autoPrint);
    put(*m_prefs, kPrinterEnabled, c.enabled);
    co_return;
}

QCoro::Task<> StorageService::clearSession() {
    forgetSession();
    co_return;
}

// Plain function rather than a coroutine, so both clearSession() and the synchronous startAfresh()
// can use it. Device entries, printer settings and pending payments are not touched.
void StorageService::forgetSession() {
    m_secure->remove(kToken);
    m_secure->remove(kTokenOrigin);
    // The token is removed from the preferences as well, though saveToken() writes it only to the
    // secure store.
    for (const auto& k : {kToken, kUser, kSucursalId, kSucursalNombre, kSucursales})
        m_prefs->remove(k);
    m_prefs->sync();
}

void StorageService::startAfresh() {
    forgetSession();
    // An empty list makes the save delete the file. It runs last, so if it throws the login is
    // already gone.
    savePagosPendientes({});
}

QString StorageService::pagosPendientesFile() const {
    return m_secureDir + QStringLiteral("/pagos_pendientes.json");
}

QList<PagoPendienteModel> StorageService::pagosPendientes() const {
    QFile file(pagosPendientesFile());
    if (!file.exists())
        return {};
    // Checked before opening, so an oversized file is never loaded. The limit is 2 << 20 = 2097152
    // bytes; a file of exactly that size is still read.
    if (file.size() > kMaxPagosPendientesBytes) {
        setPagosPendientesAside(QStringLiteral("supera %1 bytes").arg(kMaxPagosPendientesBytes));
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "[Storage] No se pudo leer el registro de pagos pendientes:"
                             << file.errorString();
        return {};
    }
    // Read no further than the bound, whatever the file has grown to meanwhile.
    const std::optional<Json> doc = json::parse(file.read(kMaxPagosPendientesBytes + 1));
    // The file must be closed before it can be set aside, since Windows does not rename a file
    // that is held open.
    file.close();
    if (!doc || !doc->is_array()) {
        setPagosPendientesAside(QStringLiteral("no es una lista de pagos"));
        return {};
    }
    // A list of 500 is accepted and one of 501 is set aside whole, not cut down to the limit.
    if (qsizetype(doc->size()) > kMaxPagosPendientes) {
        setPagosPendientesAside(QStringLiteral("más de %1 pagos").arg(kMaxPagosPendientes));
        return {};
    }
    return PagoPendienteModel::listFromJson(*doc);
}

// Const because the const reader calls it; that is why m_apartado is mutable.
void StorageService::setPagosPendientesAside(const QString& why) const {
    const QString path = pagosPendientesFile();
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside;
    // The empty name forces the first pass. The first candidate has only the time stamp; if that
    // is taken, "-2" is appended, then "-3", until a name is free. QFile::rename refuses to
    // overwrite, so an existing name would make it fail.
    for (int n = 1; aside.isEmpty() || QFile::exists(aside); ++n)
        aside = info.dir().filePath(QStringLiteral("pagos_pendientes.apartado-%1%2.json")
                                        .arg(stamp, n > 1 ? QStringLiteral("-%1").arg(n) : QString()));
    if (QFile::rename(path, aside)) {
        qWarning().noquote() << "[Storage] El registro de pagos pendientes no se puede leer (" + why +
                                    "); se guardó aparte como " + aside;
        m_apartado = QFileInfo(aside).fileName();
    } else {
        qWarning().noquote() << "[Storage] El registro de pagos pendientes no se puede leer (" + why +
                                    ") ni apartar: " + path;
        // The file is still in its place, so its own name is recorded and
        // pagosPendientesApartados() has something to report either way.
        m_apartado = info.fileName();
    }
}

void StorageService::savePagosPendientes(const QList<PagoPendienteModel>& pagos) {
    const QString path = pagosPendientesFile();
    if (pagos.isEmpty()) {
        // A file that does not exist already means no payments, so only a failed removal is an
        // error.
        if (QFile::exists(path) && !QFile::remove(path))
            throw std::runtime_error("No se pudo borrar el registro de pagos pendientes");
        return;
    }
    Json list = Json::array();
    for (const PagoPendienteModel& p : pagos)
        list.push_back(p.toJson());
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place at commit(). Leaving by an
    // exception before that discards it, and the previous list survives.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("No se pudo guardar el registro de pagos pendientes");
    // Set before the write, so the payments are at no time in a file with wider permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = json::dump(list);
    // After a short write the || skips commit(), so a truncated list cannot replace the old one.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("No se pudo guardar el registro de pagos pendientes");
}

// Reads the entry saveCustomBaseUrl() writes, without a task to await.
std::optional<QString> StorageService::customBaseUrlNow() const {
    return textValue(*m_prefs, kCustomBaseUrl);
}

} // namespace orvia
