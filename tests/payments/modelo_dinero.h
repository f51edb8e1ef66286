#pragma once

// The model server the money models run against, at the counter and at the tables: a sale endpoint
// that keeps answers by key in one of three ways, cloud cancels taken, refused or lost, and the
// money's invariants checked against what the till left in its pending-payment store.

#include "data/models/pago_pendiente_model.h"
#include "data/models/sucursal_model.h"
#include "data/services/api_service.h"
#include "data/services/payment_service.h"
#include "support/fake_back_office.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <deque>

namespace orvia::test::modelo {

enum class Modo { RecuerdaTodo, RecuerdaExitos, OlvidaAlReiniciar };

// What becomes of the next post the server has not answered for its key.
enum class Destino {
    Responde,
    Rechaza,
    Error5xx,
    PerdidaTrasRegistrar,
    PerdidaSinRegistrar,
    CortadaTrasRegistrar,         // the answer stops short of its announced length
    ConexionCortadaTrasRegistrar, // recorded, then the connection dropped with no answer
    NoAutorizado,                 // 401 without looking at the sale: the session is over
};

inline const char* nombre(Destino d) {
    switch (d) {
    case Destino::Responde:
        return "responde";
    case Destino::Rechaza:
        return "rechaza";
    case Destino::Error5xx:
        return "503";
    case Destino::PerdidaTrasRegistrar:
        return "perdida tras registrar";
    case Destino::PerdidaSinRegistrar:
        return "perdida sin registrar";
    case Destino::CortadaTrasRegistrar:
        return "cortada tras registrar";
    case Destino::ConexionCortadaTrasRegistrar:
        return "conexión cortada tras registrar";
    case Destino::NoAutorizado:
        return "401";
    }
    return "";
}

// The card mean's code in a sale body.
constexpr int kMedioTarjeta = 2;
// Trace ids a sequence may charge: TR-1 .. TR-kTrazas.
constexpr int kTrazas = 60;

// The back office's sale endpoint and cloud cancels as the model sees them. Each cart or order is a
// number of its own, the "pedido".
struct Servidor {
    Modo modo = Modo::RecuerdaTodo;
    // A recorded order is closed: a post for it under a key the server no longer knows is refused
    // (a table's order), instead of recorded again (a counter's cart, which the server cannot tell).
    bool cierraPedido = false;
    QHash<QByteArray, Reply> porClave;
    QHash<int, QList<int>> registradas; // pedido -> means of each sale recorded for it
    std::deque<Destino> destinos;
    // The fates of the next cancels (0 refused, 1 lost, 2 taken); drawn by `azar` when none is left.
    std::deque<int> anulaciones;
    bool reiniciado = false;          // keys forgotten since the last sale was recorded
    QSet<int> duplicadasTrasReinicio; // carts recorded twice because the server forgot the key
    QHash<QString, int> cobros;       // trace id -> pedido it was charged for
    QSet<QString> anulados;           // cancels taken
    QStringList faltas;               // invariants broken while running
    QRandomGenerator* azar = nullptr;
    qint64 nextId = 501;
    // While the till waits as long as usual (PlazoNormal), a lost cancel answer would cost that
    // whole wait: the connection drops instead, which leaves the cancel just as unknown.
    bool esperaCorta = true;

    bool tieneVenta(int pedido) const { return registradas.contains(pedido); }

    // A charge on a terminal neither cancelled nor held by a recorded card sale.
    bool cobroAbierto(int pedido) const {
        for (auto it = cobros.cbegin(); it != cobros.cend(); ++it)
            if (it.value() == pedido && !anulados.contains(it.key()) &&
                !registradas.value(pedido).contains(kMedioTarjeta))
                return true;
        return false;
    }

    // `exito` is the success answer for a new sale id.
    Reply venta(const Request& req, int pedido, int medio, const std::function<Json(qint64)>& exito) {
        const QByteArray key = req.header("Idempotency-Key");
        const Destino destino = destinos.empty() ? Destino::Responde : destinos.front();
        if (!destinos.empty())
            destinos.pop_front();
        Reply reply;
        // An overloaded server answers 503 whether or not it knows the key.
        if (destino == Destino::Error5xx)
            return Reply::json(Json{{"success", false}, {"error", "Servidor ocupado"}}, 503);
        if (destino == Destino::NoAutorizado)
            return Reply::json(Json{{"message", "Unauthenticated."}}, 401);
        if (porClave.contains(key)) {
            reply = porClave.value(key);
        } else {
            switch (destino) {
            case Destino::Rechaza:
                reply = Reply::json(Json{{"success", false}, {"error", "Caja bloqueada"}}, 422);
                if (modo == Modo::RecuerdaTodo)
                    porClave.insert(key, reply);
                return reply;
            case Destino::PerdidaSinRegistrar:
                reply = Reply::json(Json{{"success", true}});
                reply.hold = [](std::function<void()>) {};
                return reply;
            default:
                break;
            }
            if (registradas.contains(pedido)) {
                if (cierraPedido) {
                    reply = Reply::json(Json{{"success", false}, {"message", "La comanda no está abierta."}},
                                        422);
                    if (modo == Modo::RecuerdaTodo)
                        porClave.insert(key, reply);
                    return reply;
                }
                if (reiniciado && modo == Modo::OlvidaAlReiniciar)
                    duplicadasTrasReinicio.insert(pedido);
                else
                    faltas << QStringLiteral("pedido %1 registrado dos veces").arg(pedido);
            }
            registradas[pedido].append(medio);
            reply = Reply::json(exito(nextId++));
            porClave.insert(key, reply);
        }
        switch (destino) {
        case Destino::PerdidaTrasRegistrar:
            reply.hold = [](std::function<void()>) {};
            break;
        case Destino::CortadaTrasRegistrar:
            reply.announcedBytes = reply.body.size() + 64;
            reply.body.chop(reply.body.size() / 2);
            break;
        case Destino::ConexionCortadaTrasRegistrar:
            reply.dropConnection = true;
            break;
        default:
            break;
        }
        return reply;
    }

    Reply anulacion(const Request& req) {
        const QString trace = req.path.section(u'/', -1);
        const int pedido = cobros.value(trace, -1);
        if (registradas.value(pedido).contains(kMedioTarjeta))
            faltas
                << QStringLiteral("anulación enviada del cobro %1, cuya venta el servidor tiene").arg(trace);
        int fate = azar->bounded(4);
        if (!anulaciones.empty()) {
            fate = anulaciones.front();
            anulaciones.pop_front();
        }
        switch (fate) {
        case 0:
            return Reply::json(Json{{"success", false}, {"message", "El cobro ya fue liquidado"}});
        case 1: {
            Reply lost = Reply::json(Json{{"success", true}});
            if (esperaCorta)
                lost.hold = [](std::function<void()>) {};
            else
                lost.dropConnection = true;
            return lost;
        }
        default:
            anulados.insert(trace);
            return Reply::json(Json{{"success", true}});
        }
    }

    void reiniciar() {
        if (modo == Modo::OlvidaAlReiniciar) {
            porClave.clear();
            reiniciado = true;
        }
    }

    // The fates of the posts of one confirmation, chosen by `azar`; lost answers are what the money
    // paths get wrong, so they come up most.
    static QList<Destino> sorteo(QRandomGenerator& azar) {
        static constexpr Destino kSorteo[] = {
            Destino::Responde,
            Destino::Rechaza,
            Destino::Error5xx,
            Destino::PerdidaTrasRegistrar,
            Destino::PerdidaSinRegistrar,
            Destino::PerdidaTrasRegistrar,
            Destino::PerdidaTrasRegistrar,
            Destino::CortadaTrasRegistrar,
            Destino::ConexionCortadaTrasRegistrar,
            Destino::NoAutorizado,
        };
        QList<Destino> out;
        const int posts = azar.bounded(3);
        for (int i = 0; i < posts; ++i)
            out << kSorteo[azar.bounded(int(std::size(kSorteo)))];
        return out;
    }

    // Draws the fates of the next confirmation's posts; returns them as a step's text.
    QString sortearDestinos(QRandomGenerator& azar) {
        QStringList d;
        for (const Destino x : sorteo(azar)) {
            destinos.push_back(x);
            d << QString::fromUtf8(nombre(x));
        }
        return d.join(QStringLiteral(", "));
    }

    // "No quedó registrada" (or "sin registrar") never shows while the server has the sale.
    void revisarTexto(int pedido, const QString& texto) {
        if (tieneVenta(pedido) && (texto.contains(QStringLiteral("no quedó registrad")) ||
                                   texto.contains(QStringLiteral("sin registrar"))))
            faltas << QStringLiteral("\"no quedó registrada\" con la venta del pedido %1 en el servidor: %2")
                          .arg(pedido)
                          .arg(texto);
    }

    // After a sequence: the money adds up against what the till wrote down.
    QStringList balance(const QList<PagoPendienteModel>& pendientes) const {
        QStringList out = faltas;
        QHash<int, int> netos;
        for (auto it = cobros.cbegin(); it != cobros.cend(); ++it) {
            if (anulados.contains(it.key()))
                continue;
            ++netos[it.value()];
            const bool conVenta = registradas.value(it.value()).contains(kMedioTarjeta);
            bool anotado = false;
            for (const PagoPendienteModel& p : pendientes)
                anotado = anotado || p.traceId == it.key();
            if (!conVenta && !anotado)
                out << QStringLiteral("cobro %1 sin venta, sin anular y sin registro pendiente")
                           .arg(it.key());
        }
        for (auto it = netos.cbegin(); it != netos.cend(); ++it)
            if (it.value() > 1)
                out << QStringLiteral("pedido %1 cobrado %2 veces en el terminal")
                           .arg(it.key())
                           .arg(it.value());
        for (auto it = registradas.cbegin(); it != registradas.cend(); ++it)
            if (it.value().contains(kMedioTarjeta) && netos.value(it.key()) == 0 &&
                !duplicadasTrasReinicio.contains(it.key()))
                out << QStringLiteral("pedido %1 registrado con tarjeta sin cobro en el terminal")
                           .arg(it.key());
        if (!out.isEmpty()) {
            QStringList hechos;
            for (auto it = cobros.cbegin(); it != cobros.cend(); ++it)
                hechos << QStringLiteral("%1 por el pedido %2%3")
                              .arg(it.key())
                              .arg(it.value())
                              .arg(anulados.contains(it.key()) ? QStringLiteral(" (anulado)") : QString());
            for (auto it = registradas.cbegin(); it != registradas.cend(); ++it) {
                QStringList medios;
                for (const int m : it.value())
                    medios << QString::number(m);
                hechos << QStringLiteral("pedido %1 registrado con medio %2")
                              .arg(it.key())
                              .arg(medios.join(QStringLiteral(", ")));
            }
            out << QStringLiteral("cobros y ventas: ") + hechos.join(QStringLiteral("; "));
        }
        return out;
    }
};

inline PaymentStatusResult aprobadoNube(const QString& trace) {
    PaymentStatusResult r;
    r.success = true;
    r.isApproved = true;
    r.estado = QStringLiteral("APROBADO");
    r.codigoAutorizacion = QStringLiteral("A-") + trace;
    r.cobroTraceId = trace;
    return r;
}

// A lost sale or cancel answer costs a short wait. Other loads are posts too, but a slow one under
// load is not what the models explore: they keep the usual wait while the till reloads.
class PlazoNormal {
public:
    PlazoNormal(ApiService& api, Servidor& srv) : m_api(api), m_srv(srv), m_antes(api.timings.postTimeoutMs) {
        m_api.timings.postTimeoutMs = ApiService::Timings{}.postTimeoutMs;
        m_srv.esperaCorta = false;
    }
    ~PlazoNormal() {
        m_api.timings.postTimeoutMs = m_antes;
        m_srv.esperaCorta = true;
    }
    PlazoNormal(const PlazoNormal&) = delete;
    PlazoNormal& operator=(const PlazoNormal&) = delete;

private:
    ApiService& m_api;
    Servidor& m_srv;
    int m_antes;
};

// The branches a sequence moves between; each has its own open shift.
constexpr qint64 kSucursales[] = {10, 11};

inline Reply turnoDeLaSucursal(const Request& r) {
    const qint64 sucursal = r.json().value("IdSucursal", qint64(10));
    return Reply::json(Json{{"turno",
                             {{"id", 12 + sucursal},
                              {"IdSucursal", sucursal},
                              {"estado", "abierto"},
                              {"monto_apertura", 20000}}}});
}

inline SucursalModel sucursalModelo(qint64 id) {
    SucursalModel s;
    s.id = id;
    s.idCliente = 1;
    s.nombre = id == 10 ? QStringLiteral("Centro") : QStringLiteral("Norte");
    return s;
}

// A failing sequence as the failure shows it: its seed, its steps and what broke.
inline QString informe(quint32 seed, const QStringList& pasos, const QStringList& faltas) {
    return QStringLiteral("semilla %1, pasos: %2\n%3")
        .arg(seed)
        .arg(pasos.join(QStringLiteral(" → ")))
        .arg(faltas.join(u'\n'));
}

// Sequences per server mode: `porDefecto` for CI, or ORVIA_MODELO_SECUENCIAS to explore more seeds.
inline int secuencias(int porDefecto) {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ORVIA_MODELO_SECUENCIAS", &ok);
    return ok && n > 0 ? n : porDefecto;
}

// ORVIA_MODELO_SECUENCIA=n runs only the sequence of that index (as a failure's seed names it).
inline bool correrSecuencia(int secuencia) {
    bool ok = false;
    const int sola = qEnvironmentVariableIntValue("ORVIA_MODELO_SECUENCIA", &ok);
    return !ok || sola == secuencia;
}

// A sequence's seed: the same for the same index and mode, run after run.
inline quint32 semilla(int secuencia, Modo modo) {
    return 7919u * quint32(secuencia + 1) + quint32(modo);
}

} // namespace orvia::test::modelo
