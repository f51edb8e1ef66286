// Money checked by a model: seeded random sequences of what a cashier, the network and the server do
// (answers lost before or after recording, refusals, 5xx, cancels refused or lost, closing, reopening,
// syncing, changing the cart, logging out, the server restarting) run against the real checkout, cart,
// repositories and pending-payment store over a fake back office that keeps sales by key in one of
// three ways. After every sequence the money must add up. A failing sequence prints its seed and steps.

#include "checkout/checkout_fixture.h"
#include "data/services/pagos_pendientes.h"
#include "viewmodels/payments/venta_en_curso.h"

#include <QRandomGenerator>
#include <QTest>
#include <deque>

using namespace orvia;
using namespace orvia::test;

namespace {

enum class Modo { RecuerdaTodo, RecuerdaExitos, OlvidaAlReiniciar };

// What becomes of the next post the server has not answered for its key.
enum class Destino { Responde, Rechaza, Error5xx, PerdidaTrasRegistrar, PerdidaSinRegistrar };

// The back office's sale endpoint and cloud cancels as the model sees them. A cart is known by the
// quantity of its first line, unique per cart.
struct Servidor {
    Modo modo = Modo::RecuerdaTodo;
    QHash<QByteArray, Reply> porClave;
    QHash<int, QList<int>> registradas; // cart -> means of each sale recorded for it
    std::deque<Destino> destinos;
    bool reiniciado = false;          // keys forgotten since the last sale was recorded
    QSet<int> duplicadasTrasReinicio; // carts recorded twice because the server forgot the key
    QHash<QString, int> cobros;       // trace id -> cart it was charged for
    QSet<QString> anulados;           // cancels taken
    QStringList faltas;               // invariants broken while running
    QRandomGenerator* azar = nullptr;
    qint64 nextId = 501;

    static int carritoDe(const Json& body) {
        const Json& d = body["detalle"];
        return d.is_array() && !d.empty() ? int(d[0].value("cantidad", 0.0)) : 0;
    }

    Reply venta(const Request& req) {
        const QByteArray key = req.header("Idempotency-Key");
        const Json body = req.json();
        const int carrito = carritoDe(body);
        const Destino destino = destinos.empty() ? Destino::Responde : destinos.front();
        if (!destinos.empty())
            destinos.pop_front();
        Reply reply;
        // An overloaded server answers 503 whether or not it knows the key.
        if (destino == Destino::Error5xx)
            return Reply::json(Json{{"success", false}, {"error", "Servidor ocupado"}}, 503);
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
            case Destino::Responde:
            case Destino::PerdidaTrasRegistrar:
            case Destino::Error5xx:
                break;
            }
            if (registradas.contains(carrito)) {
                if (reiniciado && modo == Modo::OlvidaAlReiniciar)
                    duplicadasTrasReinicio.insert(carrito);
                else
                    faltas << QStringLiteral("carrito %1 registrado dos veces").arg(carrito);
            }
            registradas[carrito].append(body.value("medio", 0));
            reply = Reply::json(Json{{"success", true}, {"venta_id", nextId++}});
            porClave.insert(key, reply);
        }
        if (destino == Destino::PerdidaTrasRegistrar || destino == Destino::PerdidaSinRegistrar)
            reply.hold = [](std::function<void()>) {};
        return reply;
    }

    Reply anulacion(const Request& req) {
        const QString trace = req.path.section(u'/', -1);
        const int carrito = cobros.value(trace, -1);
        if (registradas.contains(carrito) && registradas.value(carrito).contains(2))
            faltas
                << QStringLiteral("anulación enviada del cobro %1, cuya venta el servidor tiene").arg(trace);
        switch (azar->bounded(4)) {
        case 0:
            return Reply::json(Json{{"success", false}, {"message", "El cobro ya fue liquidado"}});
        case 1: {
            Reply lost = Reply::json(Json{{"success", true}});
            lost.hold = [](std::function<void()>) {};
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
};

constexpr int kTrazas = 60;

const char* nombre(Destino d) {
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
    }
    return "";
}

PaymentStatusResult aprobadoNube(const QString& trace) {
    PaymentStatusResult r;
    r.success = true;
    r.isApproved = true;
    r.estado = QStringLiteral("APROBADO");
    r.codigoAutorizacion = QStringLiteral("A-") + trace;
    r.cobroTraceId = trace;
    return r;
}

// A lost sale or cancel answer costs a short wait. The catalogue is a post too, but a slow one under
// load is not what the model explores: it keeps the usual wait while the counter reloads.
class PlazoNormal {
public:
    explicit PlazoNormal(ApiService& api) : m_api(api), m_antes(api.timings.postTimeoutMs) {
        m_api.timings.postTimeoutMs = ApiService::Timings{}.postTimeoutMs;
    }
    ~PlazoNormal() { m_api.timings.postTimeoutMs = m_antes; }
    PlazoNormal(const PlazoNormal&) = delete;
    PlazoNormal& operator=(const PlazoNormal&) = delete;

private:
    ApiService& m_api;
    int m_antes;
};

// One run of the till against the model server.
struct Caja {
    CheckoutFixture& f;
    Servidor& srv;
    QRandomGenerator azar;
    QStringList pasos;
    std::unique_ptr<CheckoutController> c;
    int carrito = 0;
    int siguienteCarrito;
    int cobrosHechos = 0;

    Caja(CheckoutFixture& fx, Servidor& s, quint32 seed, int primerCarrito)
        : f(fx), srv(s), azar(seed), siguienteCarrito(primerCarrito) {}

    void nuevoCarrito() {
        carrito = siguienteCarrito++;
        f.add(QStringLiteral("Jugo natural"), carrito);
    }

    CheckoutController& controlador() {
        if (!c) {
            c = f.controller();
            QCoro::waitFor(c->cargarPasarelas());
            if (!c->ventaSinConfirmar() && !c->pagoAprobado() && azar.bounded(2))
                c->seleccionarMedio(MedioPago::Tarjeta, gateway::kTransbankC2c);
        }
        return *c;
    }

    // "No quedó registrada" never shows while the server has the sale.
    void revisarTexto(const QString& texto) {
        if (srv.registradas.contains(carrito) && texto.contains(QStringLiteral("no quedó registrada")))
            srv.faltas << QStringLiteral(
                              "\"no quedó registrada\" con la venta del carrito %1 en el servidor: %2")
                              .arg(carrito)
                              .arg(texto);
    }

    void confirmar() {
        CheckoutController& ctl = controlador();
        const QString trace = QStringLiteral("TR-%1").arg(++cobrosHechos);
        f.view.answer = aprobadoNube(trace);
        const int llamadas = int(f.view.calls.size());
        // Lost answers are what the money paths get wrong: they come up most.
        const int posts = azar.bounded(3);
        for (int i = 0; i < posts; ++i) {
            const int d = azar.bounded(7);
            srv.destinos.push_back(d >= 5 ? Destino::PerdidaTrasRegistrar : Destino(d));
        }
        QStringList d;
        for (const Destino x : srv.destinos)
            d << QString::fromLatin1(nombre(x));
        pasos << QStringLiteral("confirmar (%1)").arg(d.join(QStringLiteral(", ")));
        const int antes = carrito;
        const CheckoutController::Outcome o = QCoro::waitFor(ctl.completarVenta());
        srv.destinos.clear();
        if (f.view.calls.size() > llamadas)
            srv.cobros.insert(trace, antes);
        revisarTexto(o.message);
        revisarTexto(ctl.textoConfirmarCierre());
        if (o.kind == CheckoutController::Outcome::Kind::Completed) {
            c.reset();
            if (f.pos().cart().isEmpty())
                nuevoCarrito();
        }
    }

    void paso() {
        switch (azar.bounded(10)) {
        case 0:
        case 1:
        case 2:
            confirmar();
            break;
        case 3: // "Cancelar" / "Cerrar": the close question, answered yes, then the checkout goes
            pasos << QStringLiteral("cerrar");
            if (c) {
                revisarTexto(c->textoConfirmarCierre());
                f.view.cierre = true;
                if (QCoro::waitFor(c->salir()).sale)
                    c.reset();
            }
            break;
        case 4:
            pasos << QStringLiteral("reabrir");
            c.reset();
            break;
        case 5:
            pasos << QStringLiteral("cambiar el carrito");
            f.pos().addToCart(f.producto(QStringLiteral("Café americano")));
            break;
        case 6: {
            pasos << QStringLiteral("quitar una línea");
            PosViewModel& pos = f.pos();
            pos.removeFromCart(pos.lineIdAt(int(pos.cart().size()) - 1));
            if (pos.cart().isEmpty())
                nuevoCarrito();
            break;
        }
        case 7: {
            pasos << QStringLiteral("sincronizar");
            PlazoNormal plazo(*f.app->api());
            QCoro::waitFor(f.pos().loadCatalog(10));
            break;
        }
        case 8:
            pasos << QStringLiteral("reinicio del servidor");
            srv.reiniciar();
            break;
        case 9:
            cerrarSesion();
            break;
        }
    }

    // The session ends under the checkout, and the next login settles what the store holds.
    void cerrarSesion() {
        pasos << QStringLiteral("cerrar sesión");
        if (c) {
            f.view.shown = false;
            CheckoutController* ctl = c.release();
            QPointer<CheckoutController> guard(ctl);
            ctl->abandonar();
            if (!ctl->abandonado())
                delete ctl;
            if (!QTest::qWaitFor([&] { return guard.isNull(); }, 20000))
                srv.faltas << QStringLiteral("el checkout abandonado no terminó");
            f.view.shown = true;
        }
        nuevaSesion();
        nuevoCarrito();
    }

    // The counter reloads the branch by itself after a session change; the next login settles the
    // store.
    void nuevaSesion() {
        PlazoNormal plazo(*f.app->api());
        f.pos().resetForSession();
        QCoro::waitFor(f.shell().payments().pendientes().reanudar());
        if (!QTest::qWaitFor([this] { return !f.pos().categorias().isEmpty() && !f.screen()->initRunning(); },
                             AppFixture::kSlowPeerMs))
            srv.faltas << QStringLiteral("el mostrador no volvió a cargar el catálogo");
    }

    // The network is good again: the cashier settles what is left, then the money must add up.
    void cerrarCaja() {
        for (int i = 0; i < 3 && f.pos().carritoCongelado(); ++i)
            confirmar();
        c.reset();
        nuevaSesion();
    }
};

} // namespace

class TestModeloDinero : public QObject {
    Q_OBJECT
private slots:
    void counter_data();
    void counter();
};

void TestModeloDinero::counter_data() {
    QTest::addColumn<int>("modo");
    QTest::newRow("server remembers every answer by key") << int(Modo::RecuerdaTodo);
    QTest::newRow("server remembers only its successes") << int(Modo::RecuerdaExitos);
    QTest::newRow("server forgets its keys on restart") << int(Modo::OlvidaAlReiniciar);
}

void TestModeloDinero::counter() {
    QFETCH(int, modo);
    CheckoutFixture f;
    f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
    Servidor srv;
    QVERIFY(f.open());
    f.office.onHandler("POST", kStoreVenta, [&srv](const Request& r) { return srv.venta(r); });
    // Every trace id a sequence charges.
    for (int t = 1; t <= kTrazas; ++t)
        f.office.onHandler("POST", QStringLiteral("/api/v1/pagos/cancelar/TR-%1").arg(t),
                           [&srv](const Request& r) { return srv.anulacion(r); });
    // A lost answer costs a short wait; a sale answer slower than it on a busy machine is one more
    // lost answer, which the till must survive as well.
    f.app->api()->timings.postTimeoutMs = 250;

    constexpr int kSecuencias = 12;
    constexpr int kPasos = 10;
    for (int s = 0; s < kSecuencias; ++s) {
        const quint32 seed = 7919u * quint32(s + 1) + quint32(modo);
        Servidor fresco;
        srv = fresco;
        srv.modo = Modo(modo);
        QRandomGenerator cancelAzar(seed ^ 0x5a5a5a5au);
        srv.azar = &cancelAzar;
        Caja caja(f, srv, seed, 1 + s * 40);
        caja.nuevoCarrito();
        for (int p = 0; p < kPasos; ++p)
            caja.paso();
        caja.cerrarCaja();

        // The money adds up.
        const QList<PagoPendienteModel> pendientes = f.shell().payments().pendientes().lista();
        QStringList faltas = srv.faltas;
        QHash<int, int> netos;
        for (auto it = srv.cobros.cbegin(); it != srv.cobros.cend(); ++it) {
            if (srv.anulados.contains(it.key()))
                continue;
            ++netos[it.value()];
            const bool conVenta = srv.registradas.value(it.value()).contains(2);
            bool anotado = false;
            for (const PagoPendienteModel& p : pendientes)
                anotado = anotado || p.traceId == it.key();
            if (!conVenta && !anotado)
                faltas << QStringLiteral("cobro %1 sin venta, sin anular y sin registro pendiente")
                              .arg(it.key());
        }
        for (auto it = netos.cbegin(); it != netos.cend(); ++it)
            if (it.value() > 1)
                faltas << QStringLiteral("carrito %1 cobrado %2 veces en el terminal")
                              .arg(it.key())
                              .arg(it.value());
        for (auto it = srv.registradas.cbegin(); it != srv.registradas.cend(); ++it)
            if (it.value().contains(2) && netos.value(it.key()) == 0 &&
                !srv.duplicadasTrasReinicio.contains(it.key()))
                faltas << QStringLiteral("carrito %1 registrado con tarjeta sin cobro en el terminal")
                              .arg(it.key());
        if (!faltas.isEmpty())
            QFAIL(qPrintable(QStringLiteral("semilla %1, pasos: %2\n%3")
                                 .arg(seed)
                                 .arg(caja.pasos.join(QStringLiteral(" → ")))
                                 .arg(faltas.join(u'\n'))));
        // The next sequence starts with nothing left over.
        for (const PagoPendienteModel& p : pendientes)
            f.shell().payments().pendientes().reconocer(p.id);
    }
}

QTEST_MAIN(TestModeloDinero)
#include "test_modelo_dinero.moc"
