/*
 * Registers the terminal with the server, then polls it on a timer and hands the print jobs of
 * each answer to an installed handler. Registration and polling identify the terminal by one UUID,
 * read from storage or created there. A registration notes the branch, sends the terminal's data,
 * stores what the server confirms and restarts the timer, even after a failure. Each tick posts
 * the stored identity, replaces the printer list and then runs the jobs. Coroutines here can
 * resume after the service is gone, hence the QPointer tests before its members are used again.
 */
#include "data/services/device_service.h"

#include "core/config/app_config.h"
#include "core/utils/signal_wait.h"
#include "core/utils/worker.h"
#include "data/services/api_service.h"
#include "data/services/storage_service.h"
#include "data/services/streamed_answer.h"

#include <QDebug>
#include <QHostInfo>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>
#include <exception>
#include <stdexcept>

namespace orvia {

// The storage and API objects are not deleted here; both must outlive the work that uses them.
DeviceService::DeviceService(StorageService* storage, ApiService* api, QObject* parent)
    : QObject(parent), hostNameProvider([] { return QHostInfo::localHostName(); }), m_storage(storage),
      m_api(api) {}

DeviceService::~DeviceService() = default;

// The new list is in place before the signal goes out, so a slot that reads latestImpresoras gets
// it. The signal is sent even when the content is the same.
void DeviceService::setLatestImpresoras(KitchenPrinterList impresoras) {
    // The list it replaces may be large: it goes on a worker, unless another holder keeps it.
    releaseOnWorker(std::exchange(m_latestImpresoras, std::move(impresoras)));
    emit latestImpresorasChanged();
}

QString DeviceService::_generateUuidV4() {
    // The system generator draws from the operating system's cryptographic source.
    quint8 b[16];
    for (quint8& byte : b)
        byte = quint8(QRandomGenerator::system()->bounded(256));
    // The high half of this byte is the UUID's version, 4, and the low half stays random: 0xAB
    // becomes 0x4B.
    b[6] = quint8((b[6] & 0x0F) | 0x40);
    // The top two bits mark the standard variant, 10, so the first digit of the fourth group is 8,
    // 9, a or b: 0xFF becomes 0xBF.
    b[8] = quint8((b[8] & 0x3F) | 0x80);
    QString hex;
    hex.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in
        // all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            hex += u'-';
        // Padded to two digits: 7 must give "07", or the text would come out short.
        hex += QStringLiteral("%1").arg(uint(b[i]), 2, 16, QLatin1Char('0'));
    }
    return hex;
}

// The first caller does the work; those that arrive meanwhile wait for uuidSettled and get the
// same UUID or an exception with the same error text.
QCoro::Task<QString> DeviceService::getOrCreateUuid() {
    const OwnedWork::Hold hold = m_work.hold();
    if (m_uuidInFlight) {
        const auto [uuid, error] = co_await waitForSignal(this, &DeviceService::uuidSettled);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        co_return uuid;
    }
    // Set with no co_await since the test above, so a second call on this thread cannot slip in
    // between and start another creation.
    m_uuidInFlight = true;
    QPointer<DeviceService> self(this);
    QString uuid;
    try {
        uuid = co_await createOrReadUuid();
    } catch (const std::exception& e) {
        // Waiters take an empty error for success, so a failure without text must be given one, or
        // they would return an empty UUID.
        const QString error = QString::fromUtf8(e.what());
        if (self) {
            // Cleared before the signal: a slot that asks again then starts anew instead of
            // waiting for a signal already sent.
            m_uuidInFlight = false;
            emit uuidSettled(QString(), error.isEmpty() ? QStringLiteral("error desconocido") : error);
        }
        throw;
    }
    if (self) {
        m_uuidInFlight = false;
        emit uuidSettled(uuid, QString());
    }
    co_return uuid;
}

// An empty stored text counts as none. A new UUID is returned only after it was saved, so a failed
// save yields an exception and not an identity that the next start would lose.
QCoro::Task<QString> DeviceService::createOrReadUuid() {
    auto stored = co_await m_storage->getDeviceUuid();
    if (stored && !stored->isEmpty())
        co_return *stored;
    const QString uuid = _generateUuidV4();
    co_await m_storage->saveDeviceUuid(uuid);
    qDebug().noquote() << QStringLiteral("[DeviceService] Nuevo Device UUID generado y guardado: ") + uuid;
    co_return uuid;
}

// A host called "caja1" gives "POS (caja1)"; a host name that tells terminals apart in no way
// gives the default.
QString DeviceService::defaultTerminalName(const QString& hostName) {
    if (hostName.isEmpty() || hostName == QLatin1String("localhost"))
        return kNombrePorDefecto;
    return QStringLiteral("POS (") + hostName + u')';
}

// The provider can be replaced, so it may be unset or throw; both cases end in the default name.
QString DeviceService::computeDefaultName() const {
    try {
        return defaultTerminalName(hostNameProvider ? hostNameProvider() : QString());
    } catch (...) {
        return kNombrePorDefecto;
    }
}

// Wraps registrar so that its exceptions become a false result and a text in lastError. The branch
// is noted before the attempt, so the heartbeat reports it even when the server refuses.
QCoro::Task<bool> DeviceService::registrarDispositivo(qint64 sucursalId, std::optional<QString> nombre) {
    const OwnedWork::Hold hold = m_work.hold();
    m_lastError.reset();
    m_heartbeatSucursalId = sucursalId;
    QPointer<DeviceService> self(this);
    bool ok = false;
    QString exceptionText;
    bool raised = false;
    // The handlers only keep the text: members may be touched no sooner than the test of self
    // after them.
    try {
        ok = co_await registrar(sucursalId, std::move(nombre));
    } catch (const std::exception& e) {
        raised = true;
        exceptionText = QString::fromUtf8(e.what());
    } catch (...) {
        raised = true;
        exceptionText = QStringLiteral("error desconocido");
    }
    if (!self)
        co_return false;
    if (raised) {
        qDebug().noquote() << QStringLiteral("[DeviceService] Excepción al registrar dispositivo: ") +
                                  exceptionText;
        m_lastError = QStringLiteral("Excepción al conectar con el servidor: ") + exceptionText;
        ok = false;
    }
    startHeartbeat();
    co_return ok;
}

// Returns false when the server confirms no device id, and throws when its answer has the wrong
// form; registrarDispositivo tells the caller about both.
QCoro::Task<bool> DeviceService::registrar(qint64 sucursalId, std::optional<QString> nombre) {
    QPointer<DeviceService> self(this);
    const QString uuid = co_await getOrCreateUuid();
    if (!self)
        co_return false;
    const QString defaultName = computeDefaultName();
    QString nombreEnviado;
    // The caller's name comes first, then the stored one, then one made from the host name.
    if (nombre) {
        nombreEnviado = *nombre;
    } else {
        auto stored = co_await m_storage->getDeviceNombre();
        nombreEnviado = stored ? *stored : defaultName;
    }
    const auto posTerminalId = co_await m_storage->getPosTerminalId();

    Json body = Json::object();
    body["uuid"] = json::fromQString(uuid);
    body["nombre"] = json::fromQString(nombreEnviado);
    body["tipo"] = "pos";
    body["sucursal_id"] = sucursalId;
    body["pos_terminal_id"] = json::fromOpt(posTerminalId);

    const ApiResponse res = co_await m_api->post(m_api->config().dispositivosRegistrarUrl(), std::move(body));
    if (!self)
        co_return false;

    // Both point into res, which has to stay alive and unchanged until the last value is read from
    // them.
    const Json* device = nullptr;
    const Json* id = nullptr;
    // A 2xx answer of JSON null has no body: no device id, and no reason either.
    if (res.success && res.data && !res.data->is_null()) {
        if (!res.data->is_object())
            throw std::runtime_error("la respuesta del servidor no es un objeto JSON");
        device = json::find(*res.data, "device");
        if (device && device->is_null())
            device = nullptr;
        if (device) {
            if (!device->is_object())
                throw std::runtime_error("\"device\" no es un objeto");
            id = json::find(*device, "id");
            if (id && id->is_null())
                id = nullptr;
        }
    }
    if (!id) {
        m_lastError = res.success ? std::nullopt : res.error;
        qDebug().noquote() << QStringLiteral("[DeviceService] Error al registrar dispositivo: ") +
                                  (m_lastError ? *m_lastError : QStringLiteral("null"));
        co_return false;
    }

    // Check every value before storing any of them.
    if (!id->is_number_integer())
        throw std::runtime_error("\"device\".\"id\" no es un número entero");
    // A missing or null field is accepted; another type, such as "nombre": 7, ends the
    // registration with nothing stored.
    const Json* nombreResp = json::find(*device, "nombre");
    if (nombreResp && !nombreResp->is_null() && !nombreResp->is_string())
        throw std::runtime_error("\"device\".\"nombre\" no es texto");
    const Json* posResp = json::find(*device, "pos_terminal_id");
    if (posResp && !posResp->is_null() && !posResp->is_string())
        throw std::runtime_error("\"device\".\"pos_terminal_id\" no es texto");

    const qint64 deviceId = id->get<qint64>();
    // The server's name, when it sends one, replaces the name sent to it.
    const QString nombreGuardado = (nombreResp && nombreResp->is_string())
                                       ? QString::fromStdString(nombreResp->get<std::string>())
                                       : nombreEnviado;
    co_await m_storage->saveDeviceId(deviceId);
    co_await m_storage->saveDeviceNombre(nombreGuardado);
    co_await m_storage->saveDeviceTipo();
    // Without a terminal id in the answer, the one already stored is left alone.
    if (posResp && posResp->is_string() && !posResp->get<std::string>().empty())
        co_await m_storage->savePosTerminalId(QString::fromStdString(posResp->get<std::string>()));
    qDebug().noquote() << QStringLiteral(
                              "[DeviceService] Dispositivo registrado exitosamente con ID #%1 (%2)")
                              .arg(deviceId)
                              .arg(nombreGuardado);
    co_return true;
}

// Ends the previous timer first, so there is never more than one. The first beat comes a full
// interval later, 5000 ms by default, and a changed interval counts from the next start.
void DeviceService::startHeartbeat() {
    stopHeartbeat();
    if (m_work.stopRequested())
        return;
    m_heartbeat = new QTimer(this);
    m_heartbeat->setInterval(timings.heartbeatIntervalMs);
    connect(m_heartbeat, &QTimer::timeout, this, [this] {
        // One cycle at a time: a beat that finds the previous one still running (its answer's jobs
        // still printing) is skipped, so answers never pile up.
        if (m_cycleRunning)
            return;
        // Nobody awaits the task: the coroutine has already begun and carries on after this object
        // is dropped.
        auto cycle = _ejecutarCicloHeartbeat();
        Q_UNUSED(cycle);
    });
    m_heartbeat->start();
}

// Stops further beats but not a cycle under way; stopWork asks for that too. The timer is deleted
// later because this may run during its own timeout, and the cleared pointer makes a second call
// harmless.
void DeviceService::stopHeartbeat() {
    if (!m_heartbeat)
        return;
    m_heartbeat->stop();
    m_heartbeat->deleteLater();
    m_heartbeat = nullptr;
}

void DeviceService::stopWork() {
    stopHeartbeat();
    m_work.requestStop();
}

bool DeviceService::heartbeatRunning() const {
    return m_heartbeat && m_heartbeat->isActive();
}

// One beat: read the identity, post it, read the answer, run its jobs. After its waits it tests
// both the object and the stop request, so closing ends it at the next step.
QCoro::Task<> DeviceService::_ejecutarCicloHeartbeat() {
    const OwnedWork::Hold hold = m_work.hold();
    QPointer<DeviceService> self(this);
    m_cycleRunning = true;
    // Runs on every way out, early returns and exceptions included. A flag left set would make
    // every later beat be skipped.
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_cycleRunning = false;
    });
    try {
        const auto uuid = co_await m_storage->getDeviceUuid();
        // Without a stored UUID nothing is sent; beats stay silent until one has been created.
        if (!self || hold.stopRequested() || !uuid || uuid->isEmpty())
            co_return;
        const auto nombre = co_await m_storage->getDeviceNombre();
        if (!self || hold.stopRequested())
            co_return;

        Json body = Json::object();
        body["uuid"] = json::fromQString(*uuid);
        if (m_heartbeatSucursalId)
            body["sucursal_id"] = *m_heartbeatSucursalId;
        const QString nombreCiclo = nombre ? *nombre : kNombrePorDefecto;
        body["device_nombre"] = json::fromQString(nombreCiclo);

        UnreadApiResponse res =
            co_await m_api->postUnread(m_api->config().dispositivosHeartbeatUrl(), std::move(body), false);
        if (!self || hold.stopRequested() || !res.response.success)
            co_return;
        // Read as it is parsed, a large answer on a worker: the printer list and each job in a form
        // of its own, never a tree of the whole answer.
        HeartbeatAnswer answer = co_await readUnreadAnswer(
            std::move(res), [](QByteArray text) { return readHeartbeatAnswer(text); });
        if (answer.read == json::ListRead::TooDeep)
            ApiService::logTooDeep(true);
        if (answer.read == json::ListRead::TooLarge)
            qDebug().noquote() << QStringLiteral("[DeviceService] Heartbeat: ") + ApiService::kAnswerTooLarge;
        if (!self || hold.stopRequested() || answer.read != json::ListRead::List) {
            releaseOnWorker(std::move(answer));
            co_return;
        }
        // The jobs read the list from here.
        if (answer.impresoras)
            setLatestImpresoras(*std::exchange(answer.impresoras, std::nullopt));
        // Awaited, so the cycle counts as running until the jobs end: with beats every 5 seconds,
        // jobs that take 12 make the next two be skipped.
        if (m_jobsHandler)
            co_await m_jobsHandler(std::move(answer.jobs), *uuid, nombreCiclo);
        else
            releaseOnWorker(std::move(answer.jobs));
    } catch (...) {
        // A cycle never reports: the next tick runs normally.
    }
}

} // namespace orvia
