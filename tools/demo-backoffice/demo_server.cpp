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
    {"counters", ""},   {"printing", ""},    {"pagos", ""},  {"mesas", ""},  {"claves", ""},
};

// The routes whose recorded answer the drop switch loses.
bool isSaleOrTableCharge(const Request& req) {
    return req.method == "POST" && (req.path == QLatin1String("/api/storeVenta2") ||
                                    req.path == QLatin1String("/api/mesas/comanda/cobrar"));
}

// What a route said: a 2xx whose "success" is not false.
bool tookEffect(const Reply& reply) {
    if (reply.status < 200 || reply.status > 299)
        return false;
    const Json body = Json::parse(reply.body.constBegin(), reply.body.constEnd(), nullptr, false);
    return !(body.is_object() && body.contains("success") && body["success"] == false);
}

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

std::optional<Reply> DemoServer::keptAnswer(const std::string& key) const {
    const auto claves = state.find("claves");
    if (claves == state.end() || !claves->is_object())
        return std::nullopt;
    const auto kept = claves->find(key);
    if (kept == claves->end() || !kept->is_object())
        return std::nullopt;
    Reply r;
    r.status = kept->value("status", 200);
    r.contentType = QByteArray::fromStdString(kept->value("tipo", std::string("application/json")));
    const auto body = kept->find("cuerpo");
    if (body != kept->end())
        r.body = QByteArray::fromStdString(body->dump());
    else
        r.body = QByteArray::fromBase64(QByteArray::fromStdString(kept->value("cuerpo64", std::string())));
    return r;
}

void DemoServer::keepAnswer(const std::string& key, const Reply& reply) {
    Json& claves = state["claves"];
    if (!claves.is_object())
        claves = Json::object();
    if (claves.contains(key))
        return;
    while (claves.size() >= size_t(kKeptAnswers))
        claves.erase(claves.begin());
    Json kept = {{"status", reply.status}, {"tipo", reply.contentType.toStdString()}};
    // A JSON answer is kept as it reads; any other as its bytes.
    const Json body = Json::parse(reply.body.constBegin(), reply.body.constEnd(), nullptr, false);
    if (!body.is_discarded())
        kept["cuerpo"] = body;
    else
        kept["cuerpo64"] = reply.body.toBase64().toStdString();
    claves[key] = std::move(kept);
}

Reply DemoServer::dispatch(const Request& req) {
    qInfo().noquote() << req.method << req.path;
    // A request repeated with its key (its first answer was lost on the way) gets the first answer
    // again, a refusal as well, and changes nothing: a sale posted twice is recorded once.
    const QByteArray idempotencyKey = req.header("Idempotency-Key");
    const std::string answeredKey =
        idempotencyKey.isEmpty()
            ? std::string()
            : (keyOf(req.method, req.path) + u' ' + QString::fromLatin1(idempotencyKey)).toStdString();
    if (!answeredKey.empty()) {
        if (std::optional<Reply> again = keptAnswer(answeredKey)) {
            qInfo().noquote() << "Solicitud repetida con la misma clave: se responde la primera respuesta.";
            if (dropSaleAnswers > 0 && answeredKey == m_droppedKey) {
                --dropSaleAnswers;
                qInfo().noquote() << "Se corta también esta respuesta (ORVIA_DEMO_DROP_NEXT_SALE).";
                again->dropConnection = true;
            }
            if (beforeSending)
                beforeSending(req, *again);
            return *again;
        }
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
    if (!answeredKey.empty())
        keepAnswer(answeredKey, reply);
    // The first request after a write starts the wait; later ones ride on it.
    if (!m_statePath.isEmpty()) {
        m_unsaved = true;
        if (!m_saveTimer.isActive() && !m_write.valid())
            m_saveTimer.start(saveIntervalMs);
    }
    if (dropSaleAnswers > 0 && m_droppedKey.empty() && isSaleOrTableCharge(req) && tookEffect(reply)) {
        --dropSaleAnswers;
        m_droppedKey = answeredKey.empty() ? std::string(" ") : answeredKey;
        qInfo().noquote()
            << "Venta registrada; se corta la conexión sin responder (ORVIA_DEMO_DROP_NEXT_SALE).";
        reply.dropConnection = true;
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
