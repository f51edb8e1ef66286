// Money checked by a model at the tables: seeded random sequences of what a cashier, the network and
// the server do to a table's charge (COBRAR with a cloud card or cash, answers lost before or after
// recording, cut short or dropped, refusals, 5xx, cancels taken, refused or lost, leaving and reopening
// the sheet, moving the table, changing the order, logging out and in, the server restarting) run
// against the real charge, floor plan, repositories and pending-payment store, over the model server
// in its three ways of keeping keys. After every sequence the money must add up, per order.

#include "checkout/checkout_fixture.h"
#include "data/services/pagos_pendientes.h"
#include "payments/modelo_caja.h"
#include "viewmodels/tables/cobro_mesa_controller.h"
#include "viewmodels/tables/mesas_view_model.h"
#include "wait_for.h"

#include <QPointer>
#include <QTest>

using namespace orvia;
using namespace orvia::test;
using namespace orvia::test::modelo;

namespace {

const QString kCobrar = QStringLiteral("/api/mesas/comanda/cobrar");
const QString kMapa = QStringLiteral("/api/mesas/mapa");
const QString kCambiar = QStringLiteral("/api/mesas/cambiar-mesa");
const QString kAgregar = QStringLiteral("/api/mesas/comanda/agregar-items");
constexpr qint64 kMesas[] = {7, 8};

// The dining room as the server has it: one open order at a time, on one of two tables. An order is
// known by its id, the model's "pedido".
struct Salon {
    Servidor& srv;
    int pedido = 0; // 0: no order open
    qint64 mesa = 7;
    int lineas = 2;

    // The branch's plan: the order is the first branch's, the other has its tables free.
    Json plan(qint64 sucursal = kSucursales[0]) const {
        Json mesas = Json::array();
        for (const qint64 id : kMesas) {
            MesaModel m;
            m.id = id;
            m.numero = QStringLiteral("Mesa %1").arg(id - 6);
            m.estado = QStringLiteral("disponible");
            if (pedido && id == mesa && sucursal == kSucursales[0]) {
                m.estado = QStringLiteral("ocupada");
                ComandaModel c;
                c.id = pedido;
                for (int i = 0; i < lineas; ++i) {
                    DetalleComandaModel d;
                    d.id = 100 * pedido + i;
                    d.idProducto = 12;
                    d.cantidad = 1;
                    d.monto = 5000;
                    d.impresoCocina = true;
                    c.detalles.append(d);
                }
                c.subtotal = c.total = 5000.0 * lineas;
                m.comandaActiva = std::make_shared<const ComandaModel>(c);
            }
            mesas.push_back(m.toJson());
        }
        return {{"success", true},
                {"data",
                 {{"zonas", Json::array({{{"id", 1}, {"nombre", "Salón"}, {"mesas", mesas}}})},
                  {"mesas_sin_zona", Json::array()}}}};
    }

    Reply cobro(const Request& r) {
        const Json body = r.json();
        const int id = int(body.value("comanda_id", 0));
        const int medio = body.contains("pago") ? int(body["pago"].value("medio", 0)) : 0;
        const Reply reply = srv.venta(r, id, medio, [](qint64 ventaId) {
            return Json{{"success", true},
                        {"venta", {{"Id", ventaId}, {"folio_dte", "5501"}, {"dte_link_pdf", nullptr}}},
                        {"modo_impresion_dte", "ticket_local"}};
        });
        // A recorded charge closes the order and frees the table.
        if (srv.tieneVenta(id) && id == pedido)
            pedido = 0;
        return reply;
    }

    // An order holding a charge no recorded sale holds does not change.
    Reply cambio(const char* que) {
        if (!pedido)
            return Reply::json(Json{{"success", false}, {"error", "La comanda no está abierta."}}, 422);
        if (srv.cobroAbierto(pedido))
            srv.faltas << QStringLiteral("%1 de la comanda %2 con un cobro sin registrar")
                              .arg(QString::fromLatin1(que))
                              .arg(pedido);
        return Reply::json(Json{{"success", true}, {"data", {{"id", pedido}}}});
    }

    Reply mover(const Request& r) {
        const Json body = r.json();
        const Reply reply = cambio("cambio de mesa");
        if (reply.status == 200 && body.value("mesa_origen_id", 0) == mesa)
            mesa = body.value("mesa_destino_id", mesa);
        return reply;
    }

    Reply agregar() {
        const Reply reply = cambio("cambio");
        if (reply.status == 200)
            ++lineas;
        return reply;
    }
};

// What a cashier, the network or the server does at a step; for COBRAR, the mean chosen (when the
// modal opens), how the questions are answered and the fates of its posts.
enum class Evento {
    Cobrar,
    Salir,
    Reabrir,
    Mover,
    Cambiar,
    ReinicioServidor,
    CerrarSesion,
    RecargarPlano,
    ReinicioCaja,
    CambioSucursal,
};
struct Paso {
    Paso(Evento e = Evento::Cobrar, bool t = false, QList<Destino> d = {}, bool a = true)
        : evento(e), tarjeta(t), acepta(a), destinos(std::move(d)) {}
    Evento evento;
    bool tarjeta;
    bool acepta;
    QList<Destino> destinos;
};
using Pasos = QList<Paso>;

QString texto(const Paso& p) {
    switch (p.evento) {
    case Evento::Cobrar: {
        QStringList d;
        for (const Destino x : p.destinos)
            d << QString::fromUtf8(nombre(x));
        return QStringLiteral("COBRAR %1 (%2)%3")
            .arg(p.tarjeta ? QStringLiteral("tarjeta") : QStringLiteral("efectivo"))
            .arg(d.join(QStringLiteral(", ")))
            .arg(p.acepta ? QString() : QStringLiteral(" sin aceptar"));
    }
    case Evento::Salir:
        return p.acepta ? QStringLiteral("salir de la hoja") : QStringLiteral("salir de la hoja, no");
    case Evento::Reabrir:
        return QStringLiteral("reabrir la hoja");
    case Evento::Mover:
        return QStringLiteral("mover la mesa");
    case Evento::Cambiar:
        return QStringLiteral("cambiar la comanda");
    case Evento::ReinicioServidor:
        return QStringLiteral("reinicio del servidor");
    case Evento::CerrarSesion:
        return QStringLiteral("cerrar sesión");
    case Evento::RecargarPlano:
        return QStringLiteral("recargar el plano");
    case Evento::ReinicioCaja:
        return QStringLiteral("reinicio de la caja");
    case Evento::CambioSucursal:
        return QStringLiteral("cambiar de sucursal");
    }
    return QString();
}

// The sheet over the table: it answers the charge's questions as the sequence says and records what
// it was told.
struct Hoja : CobroMesaView {
    std::optional<PaymentStatusResult> answer;
    MedioPago medio = MedioPago::Efectivo;
    bool acepta = true;
    int llamadas = 0, cerrada = 0, terminados = 0;
    QStringList textos;
    CobroMesaController* c = nullptr;

    Hoja(CheckoutFixture& f, const MesaModel& m) {
        c = new CobroMesaController({.mesas = f.shell().mesasViewModel(),
                                     .auth = f.shell().authViewModel(),
                                     .turno = f.shell().turnoViewModel(),
                                     .pos = f.pos(),
                                     .payments = &f.shell().payments(),
                                     .printer = f.shell().printer()},
                                    m);
        c->setView(this);
        QObject::connect(c, &CobroMesaController::snackRequested,
                         [this](const QString& t, const QColor&) { textos << t; });
        QObject::connect(c, &CobroMesaController::closeRequested, [this] { ++cerrada; });
        QObject::connect(c, &CobroMesaController::terminado, [this] { ++terminados; });
    }
    ~Hoja() override { delete c; }
    Hoja(const Hoja&) = delete;
    Hoja& operator=(const Hoja&) = delete;

    bool screenShown() const override { return true; }
    QCoro::Task<std::optional<cobro_mesa::Confirmacion>> abrirModal(CobroMesaModalState* s) override {
        s->elegirMedio(medio,
                       medio == MedioPago::Tarjeta ? std::optional(gateway::kTransbankC2c) : std::nullopt);
        co_return s->confirmar();
    }
    QCoro::Task<std::optional<PaymentStatusResult>> abrirTerminal(TerminalRequest) override {
        ++llamadas;
        co_return answer;
    }
    QCoro::Task<bool> preguntar(QString, QString texto, QString) override {
        textos << texto;
        co_return acepta;
    }
};

// One run of the till's tables against the model server.
struct Mesas {
    CheckoutFixture& f;
    Servidor& srv;
    Salon& salon;
    QRandomGenerator azar;
    QStringList pasos;
    std::unique_ptr<Hoja> hoja;
    int siguientePedido;
    int cobrosHechos = 0;
    qint64 sucursal = kSucursales[0];

    Mesas(CheckoutFixture& fx, Servidor& s, Salon& sl, quint32 seed, int primerPedido)
        : f(fx), srv(s), salon(sl), azar(seed), siguientePedido(primerPedido) {}

    MesasViewModel& mesas() { return f.shell().mesasViewModel(); }

    void cargarPlano() {
        PlazoNormal plazo(*f.app->api(), srv);
        orvia::test::waitFor(mesas().loadMapa(sucursal));
    }

    // A waiter opens the next order on another device once the last one is charged.
    void abrirPedido() {
        salon.pedido = siguientePedido++;
        salon.mesa = kMesas[azar.bounded(2)];
        salon.lineas = 1 + azar.bounded(3);
        cargarPlano();
    }

    // The table holding the order, as the till's plan shows it.
    std::optional<MesaModel> mesaDelPedido() {
        for (const MesaModel& m : mesas().allMesas())
            if (m.comandaActiva)
                return m;
        return std::nullopt;
    }

    Hoja* abrirHoja() {
        if (hoja)
            return hoja.get();
        if (!salon.pedido)
            abrirPedido();
        std::optional<MesaModel> m = mesaDelPedido();
        if (!m) {
            cargarPlano();
            m = mesaDelPedido();
        }
        if (!m)
            return nullptr;
        hoja = std::make_unique<Hoja>(f, *m);
        return hoja.get();
    }

    void revisar(int pedido) {
        if (!hoja)
            return;
        for (const QString& t : std::as_const(hoja->textos))
            srv.revisarTexto(pedido, t);
        hoja->textos.clear();
        srv.revisarTexto(pedido, hoja->c->textoConfirmarSalida());
        srv.revisarTexto(pedido, hoja->c->textoBloqueo());
    }

    int pedidoDeLaHoja() const {
        const std::optional<ComandaModel> c = hoja ? hoja->c->comandaActual() : std::nullopt;
        return c ? int(c->id) : 0;
    }

    void confirmar(const Paso& p) {
        Hoja* h = abrirHoja();
        if (!h)
            return;
        const int pedido = pedidoDeLaHoja();
        h->medio = p.tarjeta ? MedioPago::Tarjeta : MedioPago::Efectivo;
        h->acepta = p.acepta;
        const QString trace = QStringLiteral("TR-%1").arg(++cobrosHechos);
        h->answer = aprobadoNube(trace);
        const int llamadas = h->llamadas;
        srv.destinos.assign(p.destinos.cbegin(), p.destinos.cend());
        const int antes = h->terminados;
        orvia::test::waitFor(h->c->cobrarMesa());
        // A gate that refuses (no shift yet, say) ends it at once, with no charge under way.
        if (!QTest::qWaitFor([&] { return h->terminados > antes || !h->c->enCurso(); },
                             AppFixture::kSlowPeerMs))
            srv.faltas << QStringLiteral("el cobro de la comanda %1 no terminó").arg(pedido);
        srv.destinos.clear();
        if (h->llamadas > llamadas)
            srv.cobros.insert(trace, pedido);
        revisar(pedido);
        if (h->cerrada)
            hoja.reset();
        if (f.pageName() == QLatin1String("loginScreen"))
            reingresar();
    }

    // The server ended the session (a 401): the sheet went with the pages, and the cashier logs in
    // again at the branch the login offers.
    void reingresar() {
        pasos << QStringLiteral("sesión expirada");
        abandonarHoja();
        if (!volverAEntrar(f, srv))
            return;
        sucursal = kSucursales[0];
        esperarTurno();
        orvia::test::waitFor(f.shell().payments().pendientes().reanudar());
        orvia::test::waitFor(mesas().loadMapa(sucursal));
    }

    // The till goes off with the sheet open and starts again over the same data folder: what the
    // store holds is all that is left of the charge.
    void reiniciarCaja() {
        hoja.reset();
        srv.esperaCorta = false;
        if (!abrirDeNuevo(f))
            srv.faltas << QStringLiteral("la caja no volvió a abrir");
        sucursal = kSucursales[0];
        esperarTurno();
        nuevaSesion();
    }

    // The cashier leaves the sheet and changes the branch in the settings; the other branch's plan
    // has no order of this one's.
    void cambiarSucursal() {
        if (!salir(true)) {
            pasos << QStringLiteral("(la hoja no se cierra)");
            return;
        }
        const qint64 otra = otraSucursal(sucursal);
        if (!elegirSucursal(f, srv, otra))
            return;
        sucursal = otra;
        esperarTurno();
        orvia::test::waitFor(mesas().loadMapa(sucursal));
    }

    // A new branch or session asks its shift afresh; the cashier charges once the counter has it.
    void esperarTurno() {
        if (!QTest::qWaitFor([this] { return f.shell().turnoViewModel().hasTurnoActivo(); },
                             AppFixture::kSlowPeerMs))
            srv.faltas << QStringLiteral("la caja no tiene turno abierto en la sucursal %1").arg(sucursal);
    }

    // Leaving the sheet: the question answered as the sequence says; the sheet goes when it may.
    bool salir(bool acepta) {
        if (!hoja)
            return true;
        const int pedido = pedidoDeLaHoja();
        hoja->acepta = acepta;
        const bool sale = orvia::test::waitFor(hoja->c->confirmLeave());
        revisar(pedido);
        // The sheet goes as it closes, and lets its charge go as it does.
        if (sale)
            abandonarHoja();
        return sale;
    }

    Paso sortear() {
        static constexpr Evento kEventos[] = {
            Evento::Cobrar,       Evento::Cobrar,        Evento::Cobrar,       Evento::Salir,
            Evento::Reabrir,      Evento::Mover,         Evento::Cambiar,      Evento::ReinicioServidor,
            Evento::CerrarSesion, Evento::RecargarPlano, Evento::ReinicioCaja, Evento::CambioSucursal};
        Paso p{kEventos[azar.bounded(int(std::size(kEventos)))]};
        if (p.evento == Evento::Cobrar) {
            p.tarjeta = azar.bounded(2);
            p.acepta = azar.bounded(2);
            p.destinos = Servidor::sorteo(azar);
        } else if (p.evento == Evento::Salir) {
            p.acepta = azar.bounded(2);
        }
        return p;
    }

    void paso(const Paso& p) {
        pasos << texto(p);
        switch (p.evento) {
        case Evento::Cobrar:
            confirmar(p);
            break;
        case Evento::Salir:
            salir(p.acepta);
            break;
        case Evento::Reabrir:
            if (salir(true))
                abrirHoja();
            break;
        case Evento::Mover:
            if (const std::optional<MesaModel> m = mesaDelPedido()) {
                PlazoNormal plazo(*f.app->api(), srv);
                orvia::test::waitFor(mesas().cambiarMesa(m->id == 7 ? 8 : 7, m->id, sucursal));
            }
            break;
        case Evento::Cambiar:
            if (const std::optional<MesaModel> m = mesaDelPedido()) {
                PlazoNormal plazo(*f.app->api(), srv);
                orvia::test::waitFor(mesas().agregarItemsAComanda(
                    m->comandaActiva->id, Json::array({{{"producto_id", 12}, {"cantidad", 1}}}), sucursal));
            }
            break;
        case Evento::ReinicioServidor:
            srv.reiniciar();
            break;
        case Evento::CerrarSesion:
            abandonarHoja();
            nuevaSesion();
            break;
        case Evento::RecargarPlano:
            cargarPlano();
            break;
        case Evento::ReinicioCaja:
            reiniciarCaja();
            break;
        case Evento::CambioSucursal:
            cambiarSucursal();
            break;
        }
    }

    // The sheet goes from outside (the session ended): a charge holding money lets itself go when it
    // has settled what it can.
    void abandonarHoja() {
        if (!hoja)
            return;
        CobroMesaController* c = std::exchange(hoja->c, nullptr);
        hoja.reset();
        QPointer<CobroMesaController> guard(c);
        c->abandonar();
        if (!c->abandonado())
            delete c;
        if (!QTest::qWaitFor([&] { return guard.isNull(); }, AppFixture::kSlowPeerMs))
            srv.faltas << QStringLiteral("el cobro abandonado no terminó");
    }

    void nuevaSesion() {
        PlazoNormal plazo(*f.app->api(), srv);
        mesas().resetForSession();
        orvia::test::waitFor(f.shell().payments().pendientes().reanudar());
        orvia::test::waitFor(mesas().loadMapa(sucursal));
    }

    bool congelada() {
        if (hoja && hoja->c->pagoAprobado())
            return true;
        const std::optional<MesaModel> m = mesaDelPedido();
        return m && !mesas().motivoCongelada(m->comandaActiva->id).isEmpty();
    }

    // The network is good again: the cashier settles what is left, then the money must add up.
    void cerrarCaja() {
        if (sucursal != kSucursales[0]) {
            abandonarHoja();
            cambiarSucursal();
        }
        for (int i = 0; i < 3 && congelada(); ++i)
            confirmar(Paso{Evento::Cobrar});
        if (!salir(true))
            abandonarHoja();
        nuevaSesion();
    }
};

// The till at its tables over the model server, for one server mode.
struct Salones {
    CheckoutFixture f;
    Servidor srv;
    Salon salon{srv};

    bool abrir() {
        f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
        if (!f.open())
            return false;
        f.office.onHandler("POST", kCobrar, [this](const Request& r) { return salon.cobro(r); });
        f.office.onHandler("POST", kMapa, [this](const Request& r) {
            return Reply::json(salon.plan(r.json().value("idSucursal", kSucursales[0])));
        });
        f.office.onHandler("POST", kCambiar, [this](const Request& r) { return salon.mover(r); });
        f.office.onHandler("POST", kAgregar, [this](const Request&) { return salon.agregar(); });
        rutasDeCaja(f.office, srv);
        f.app->api()->timings.postTimeoutMs = kPlazoPerdidaMs;
        return true;
    }

    // One sequence from a fresh server: the steps given, or else `pasosAlAzar` drawn from the seed.
    // Returns what broke, with the seed and the steps; empty when the money adds up.
    QString correr(Modo modo, quint32 seed, int primerPedido, const Pasos& dados, int pasosAlAzar = 0,
                   const QList<int>& anulaciones = {}) {
        Servidor fresco;
        srv = fresco;
        srv.modo = modo;
        srv.cierraPedido = true;
        srv.anulaciones.assign(anulaciones.cbegin(), anulaciones.cend());
        salon.pedido = 0;
        QRandomGenerator cancelAzar(seed ^ 0x5a5a5a5au);
        srv.azar = &cancelAzar;
        Mesas sala(f, srv, salon, seed, primerPedido);
        for (const Paso& p : dados)
            sala.paso(p);
        for (int p = 0; p < pasosAlAzar; ++p)
            sala.paso(sala.sortear());
        sala.cerrarCaja();

        const QList<PagoPendienteModel> pendientes = f.shell().payments().pendientes().lista();
        const QStringList faltas = srv.balance(pendientes);
        // The next sequence starts with nothing left over, at the first branch.
        for (const PagoPendienteModel& p : pendientes)
            f.shell().payments().pendientes().reconocer(p.id);
        if ((!f.auth()->selectedSucursal() || f.auth()->selectedSucursal()->id != kSucursales[0]) &&
            !abrirDeNuevo(f))
            return QStringLiteral("la caja no volvió a abrir");
        return faltas.isEmpty() ? QString() : informe(seed, sala.pasos, faltas);
    }
};

const char* const kModos[] = {"server remembers every answer by key", "server remembers only its successes",
                              "server forgets its keys on restart"};

} // namespace

Q_DECLARE_METATYPE(Pasos)

class TestModeloDineroMesas : public QObject {
    Q_OBJECT
private slots:
    void tables_data();
    void tables();
    void fixedSequences_data();
    void fixedSequences();
};

void TestModeloDineroMesas::tables_data() {
    QTest::addColumn<int>("modo");
    for (int m = 0; m < 3; ++m)
        QTest::newRow(kModos[m]) << m;
}

void TestModeloDineroMesas::tables() {
    QFETCH(int, modo);
    Salones s;
    QVERIFY(s.abrir());
    QStringList fallidas;
    for (int i = 0; i < secuencias(8); ++i) {
        if (!correrSecuencia(i))
            continue;
        // Every failing sequence is told, not only the first.
        const QString falla = s.correr(Modo(modo), semilla(i, Modo(modo)), 1 + i * 40, {}, 12);
        if (!falla.isEmpty())
            fallidas << falla;
    }
    if (!fallidas.isEmpty())
        QFAIL(qPrintable(fallidas.join(QStringLiteral("\n\n"))));
}

// Sequences the model found faults with, in every server mode.
void TestModeloDineroMesas::fixedSequences_data() {
    QTest::addColumn<int>("modo");
    QTest::addColumn<Pasos>("pasos");
    QTest::addColumn<QList<int>>("anulaciones"); // 0 refused, 1 lost, 2 taken
    const Paso efectivo{Evento::Cobrar};
    const Paso tarjeta{Evento::Cobrar, true};
    // The gateways were read from the cache once, and the cache was gone: the card was posted with
    // no charge on the terminal.
    const Pasos tresCobros{efectivo, efectivo, tarjeta};
    // The post refused and the cancel refused, at the session's end and again at the login: the
    // new session had no charge for the order, and the table moved.
    const Pasos trasSesion{Paso(Evento::Cobrar, true, {Destino::Rechaza}), Paso(Evento::CerrarSesion),
                           Paso(Evento::Mover), Paso(Evento::Cambiar)};
    // The same, and COBRAR after the login: the terminal was charged a second time for the order.
    const Pasos cobroTrasSesion{Paso(Evento::Cobrar, true, {Destino::Rechaza}), Paso(Evento::CerrarSesion),
                                Paso(Evento::Cobrar, true)};
    for (int m = 0; m < 3; ++m) {
        QTest::addRow("card after two charges, %s", kModos[m]) << m << tresCobros << QList<int>{};
        QTest::addRow("approval held across a login, %s", kModos[m]) << m << trasSesion << QList<int>{0, 0};
        QTest::addRow("charge again after a login, %s", kModos[m])
            << m << cobroTrasSesion << QList<int>{0, 0};
    }
}

void TestModeloDineroMesas::fixedSequences() {
    QFETCH(int, modo);
    QFETCH(Pasos, pasos);
    QFETCH(QList<int>, anulaciones);
    Salones s;
    QVERIFY(s.abrir());
    const QString falla = s.correr(Modo(modo), 1, 1, pasos, 0, anulaciones);
    QVERIFY2(falla.isEmpty(), qPrintable(falla));
}

QTEST_MAIN(TestModeloDineroMesas)
#include "test_modelo_dinero_mesas.moc"
