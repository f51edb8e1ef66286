#include "demo_server.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orvia::demo {

static QString keyOf(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method) + u' ' + path;
}

DemoServer::DemoServer() {
    m_http.setHandler([this](const Request& r) { return dispatch(r); });
    m_saveTimer.setSingleShot(true);
    QObject::connect(&m_saveTimer, &QTimer::timeout, &m_saveTimer, [this] { startWrite(); });
}

DemoServer::~DemoServer() {
    flush();
}

void DemoServer::route(const QByteArray& method, const QString& path, Handler h) {
    m_routes.insert(keyOf(method, path), std::move(h));
}

void DemoServer::routePrefix(const QByteArray& method, const QString& prefix, Handler h) {
    m_prefixRoutes.append({keyOf(method, prefix), std::move(h)});
}

qint64 DemoServer::nextId(const char* counter) {
    auto& c = state["counters"][counter];
    if (!c.is_number_integer())
        c = 1000;
    c = c.get<qint64>() + 1;
    return c.get<qint64>();
}

namespace {

// The parts of the state a restart keeps, by area and member ("" for the whole area). The
// catalogue, the users and the staff come from the code at every start.
const std::pair<const char*, const char*> kKept[] = {
    {"auth", "tokens"}, {"auth", "devices"}, {"ventas", ""}, {"turnos", ""}, {"cuentas", ""},
    {"counters", ""},   {"printing", ""},    {"pagos", ""},  {"mesas", ""},
};

// Written whole under a temporary name and then renamed, so a stop at any moment leaves the previous
// file or the new one; readable by its owner only, as it holds login tokens.
void writeWhole(const QString& path, const Json& kept) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const std::string text = kept.dump(1);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !file.commit())
        qWarning().noquote() << "No se pudo guardar el estado de la demostración en" << path << ":"
                             << file.errorString();
}

} // namespace

Json DemoServer::keptState() const {
    Json kept = Json::object();
    for (const auto& [area, member] : kKept) {
        const auto a = state.find(area);
        if (a == state.end())
            continue;
        if (!*member) {
            kept[area] = *a;
        } else if (a->is_object()) {
            const auto m = a->find(member);
            if (m != a->end())
                kept[area][member] = *m;
        }
    }
    return kept;
}

void DemoServer::keepStateIn(const QString& path, bool reset) {
    m_statePath = path;
    QFile file(path);
    if (!reset && file.exists()) {
        Json saved;
        if (file.open(QIODevice::ReadOnly))
            saved = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!saved.is_object()) {
            qWarning().noquote() << "No se pudo leer el estado guardado en" << path
                                 << "; el back office de demostración empieza de cero.";
        } else {
            for (const auto& [area, member] : kKept) {
                const auto a = saved.find(area);
                if (a == saved.end())
                    continue;
                if (!*member)
                    state[area] = *a;
                else if (a->is_object() && a->contains(member))
                    state[area][member] = (*a)[member];
            }
            qInfo().noquote() << "Estado de la demostración recuperado de" << path;
        }
    }
    writeWhole(m_statePath, keptState());
}

void DemoServer::startWrite() {
    if (m_write.valid()) // one write at a time, in order; the one running re-arms the wait
        return;
    m_unsaved = false;
    m_write = std::async(std::launch::async, [this, path = m_statePath, kept = keptState()] {
        writeWhole(path, kept);
        QMetaObject::invokeMethod(
            &m_saveTimer, [this] { writeDone(); }, Qt::QueuedConnection);
    });
}

void DemoServer::writeDone() {
    if (m_write.valid())
        m_write.get();
    if (m_unsaved && !m_saveTimer.isActive())
        m_saveTimer.start(saveIntervalMs);
}

void DemoServer::flush() {
    m_saveTimer.stop();
    if (m_write.valid())
        m_write.get();
    if (!m_statePath.isEmpty() && m_unsaved) {
        m_unsaved = false;
        writeWhole(m_statePath, keptState());
    }
}

void DemoServer::keepAnswer(const QString& key, const Reply& reply) {
    if (m_answered.contains(key))
        return;
    while (m_answeredOrder.size() >= kKeptAnswers)
        m_answered.remove(m_answeredOrder.takeFirst());
    m_answered.insert(key, reply);
    m_answeredOrder.append(key);
}

Reply DemoServer::dispatch(const Request& req) {
    qInfo().noquote() << req.method << req.path;
    // A request repeated with its key (its first answer was lost on the way) gets the first answer
    // again and changes nothing: a sale posted twice is recorded once.
    const QByteArray idempotencyKey = req.header("Idempotency-Key");
    const QString answeredKey =
        idempotencyKey.isEmpty() ? QString()
                                 : keyOf(req.method, req.path) + u' ' + QString::fromLatin1(idempotencyKey);
    if (const auto kept = m_answered.constFind(answeredKey);
        !answeredKey.isEmpty() && kept != m_answered.cend()) {
        qInfo().noquote() << "Solicitud repetida con la misma clave: se responde la primera respuesta.";
        Reply again = *kept;
        if (beforeSending)
            beforeSending(req, again);
        return again;
    }
    // A fault in one route answers 500 instead of ending the whole demo.
    Reply reply = [&] {
        try {
            return routeRequest(req);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Error en" << req.path << ":" << e.what();
            return Reply::json(
                Json{{"message", std::string("Error interno del back office de demostración: ") + e.what()}},
                500);
        }
    }();
    // Only a request that took effect is answered from memory; a refused one may be sent again.
    if (!answeredKey.isEmpty() && reply.status >= 200 && reply.status <= 299)
        keepAnswer(answeredKey, reply);
    // The first request after a write starts the wait; later ones ride on it.
    if (!m_statePath.isEmpty()) {
        m_unsaved = true;
        if (!m_saveTimer.isActive() && !m_write.valid())
            m_saveTimer.start(saveIntervalMs);
    }
    if (beforeSending)
        beforeSending(req, reply);
    return reply;
}

Reply DemoServer::routeRequest(const Request& req) {
    const QString key = keyOf(req.method, req.path);
    auto it = m_routes.find(key);
    if (it != m_routes.end())
        return (*it)(req);
    for (const auto& [prefix, h] : m_prefixRoutes)
        if (key.startsWith(prefix))
            return h(req);
    return Reply::json(Json{{"message", "Ruta no disponible en el back office de demostración"}}, 404);
}

} // namespace orvia::demo
