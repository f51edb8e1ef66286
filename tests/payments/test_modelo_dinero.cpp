// Money checked by a model: seeded random sequences of what a cashier, the network and the server do
// (answers lost before or after recording, cut short or dropped, refusals, 5xx, cancels refused or
// lost, closing, "Cerrar sin anular", reopening, syncing, changing the cart, logging out, the till and
// the server restarting) run against the real checkout, cart, repositories and pending-payment store
// over a fake back office that keeps sales by key in one of three ways. After every sequence the money
// must add up. A failing sequence prints its seed and steps.

#include "checkout/checkout_fixture.h"
#include "data/services/pagos_pendientes.h"
#include "payments/modelo_caja.h"
#include "viewmodels/payments/venta_en_curso.h"
#include "wait_for.h"

#include <QTest>

using namespace orvia;
using namespace orvia::test;

namespace {

using namespace orvia::test::modelo;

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
    qint64 sucursal = 10;

    Caja(CheckoutFixture& fx, Servidor& s, quint32 seed, int primerCarrito)
        : f(fx), srv(s), azar(seed), siguienteCarrito(primerCarrito) {}

    void nuevoCarrito() {
        carrito = siguienteCarrito++;
        f.add(QStringLiteral("Jugo natural"), carrito);
    }

    // The cart the counter shows: one taken up again is known by its first line, else a new one.
    void carritoDelMostrador() {
        const QList<CartItemModel>& cart = f.pos().cart();
        if (cart.isEmpty()) {
            nuevoCarrito();
            return;
        }
        carrito = int(cart.first().cantidad());
        pasos << QStringLiteral("(carrito %1 retomado)").arg(carrito);
    }

    CheckoutController& controlador() {
        if (!c) {
            c = f.controller();
            orvia::test::waitFor(c->cargarPasarelas());
            if (!c->ventaSinConfirmar() && !c->pagoAprobado() && azar.bounded(2))
                c->seleccionarMedio(MedioPago::Tarjeta, gateway::kTransbankC2c);
        }
        return *c;
    }

    void revisarTexto(const QString& texto) { srv.revisarTexto(carrito, texto); }

    void confirmar() {
        CheckoutController& ctl = controlador();
        const QString trace = QStringLiteral("TR-%1").arg(++cobrosHechos);
        f.view.answer = aprobadoNube(trace);
        const int llamadas = int(f.view.calls.size());
        pasos << QStringLiteral("confirmar (%1)").arg(srv.sortearDestinos(azar));
        const int antes = carrito;
        const CheckoutController::Outcome o = orvia::test::waitFor(ctl.completarVenta());
        srv.destinos.clear();
        if (f.view.calls.size() > llamadas)
            srv.cobros.insert(trace, antes);
        revisarTexto(o.message);
        revisarTexto(ctl.textoConfirmarCierre());
        if (f.pageName() == QLatin1String("loginScreen")) {
            reingresar();
            return;
        }
        if (o.kind == CheckoutController::Outcome::Kind::Completed) {
            c.reset();
            if (f.pos().cart().isEmpty())
                nuevoCarrito();
        }
    }

    // The server ended the session (a 401): the checkout went with it, and the cashier logs in again
    // at the branch the login offers.
    void reingresar() {
        pasos << QStringLiteral("sesión expirada");
        soltarCheckout();
        if (!volverAEntrar(f, srv))
            return;
        sucursal = kSucursales[0];
        esperarMostrador();
        carritoDelMostrador();
    }

    // The cashier changes the branch in the settings, which the checkout closed first lets them
    // reach; the counter loads the other branch, and a sale left frozen there comes back with its cart.
    void cambiarSucursal() {
        const qint64 otra = otraSucursal(sucursal);
        pasos << QStringLiteral("cambiar a la sucursal %1").arg(otra);
        if (c) {
            f.view.cierre = true;
            if (!orvia::test::waitFor(c->salir()).sale) {
                pasos << QStringLiteral("(el checkout no se cierra)");
                return;
            }
            soltarCheckout();
        }
        if (!elegirSucursal(f, srv, otra))
            return;
        sucursal = otra;
        esperarMostrador();
        carritoDelMostrador();
    }

    void paso() {
        switch (azar.bounded(12)) {
        case 0:
        case 1:
        case 2:
            confirmar();
            break;
        case 3: // "Cancelar" / "Cerrar": the close question, answered yes, then the checkout goes
            if (c && c->ventaSinConfirmar())
                pasos << QStringLiteral("cerrar sin anular");
            else
                pasos << QStringLiteral("cerrar");
            if (c) {
                revisarTexto(c->textoConfirmarCierre());
                f.view.cierre = true;
                // The dialog goes as it closes, and lets its controller go as it does.
                if (orvia::test::waitFor(c->salir()).sale)
                    soltarCheckout();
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
            PlazoNormal plazo(*f.app->api(), srv);
            orvia::test::waitFor(f.pos().loadCatalog(10));
            break;
        }
        case 8:
            pasos << QStringLiteral("reinicio del servidor");
            srv.reiniciar();
            break;
        case 9:
            cerrarSesion();
            break;
        case 10: // a restart of the till costs most of a second: it comes up seldom
            if (azar.bounded(3) == 0)
                reiniciarCaja();
            else
                confirmar();
            break;
        case 11:
            cambiarSucursal();
            break;
        }
    }

    // The till goes off with whatever it held and starts again over the same data folder: what the
    // store holds is all that is left of the sale.
    void reiniciarCaja() {
        pasos << QStringLiteral("reinicio de la caja");
        c.reset();
        // The new till settles the store by itself as it starts, with the usual wait.
        srv.esperaCorta = false;
        if (!abrirDeNuevo(f))
            srv.faltas << QStringLiteral("la caja no volvió a abrir");
        sucursal = kSucursales[0];
        // The counter took up what the store holds of its sale, and the login settles the rest.
        esperarMostrador();
        carritoDelMostrador();
    }

    // The session ends under the checkout, and the next login settles what the store holds.
    void cerrarSesion() {
        pasos << QStringLiteral("cerrar sesión");
        soltarCheckout();
        nuevaSesion();
        nuevoCarrito();
    }

    // The checkout goes from outside: a payment it holds is let go when it has settled what it can.
    void soltarCheckout() {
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
    }

    // The counter reloads the branch by itself after a session change; the next login settles the
    // store.
    void nuevaSesion() {
        f.pos().resetForSession();
        esperarMostrador();
    }

    // The store settled as a login settles it, and the counter loaded again.
    void esperarMostrador() {
        PlazoNormal plazo(*f.app->api(), srv);
        orvia::test::waitFor(f.shell().payments().pendientes().reanudar());
        if (!QTest::qWaitFor(
                [this] {
                    return f.screen() && !f.pos().categorias().isEmpty() && !f.screen()->initRunning() &&
                           f.shell().turnoViewModel().hasTurnoActivo();
                },
                AppFixture::kSlowPeerMs))
            srv.faltas << QStringLiteral("el mostrador no volvió a cargar el catálogo");
    }

    // The network is good again: the cashier settles what is left, then the money must add up.
    void cerrarCaja() {
        // Both branches' frozen carts are settled; the model's last look is at its first branch.
        for (int vuelta = 0; vuelta < 2; ++vuelta) {
            for (int i = 0; i < 3 && f.pos().carritoCongelado(); ++i)
                confirmar();
            if (vuelta == 0 && sucursal != kSucursales[0]) {
                soltarCheckout();
                cambiarSucursal();
            }
        }
        c.reset();
        nuevaSesion();
    }
};

// The counter over the model server, for one server mode at a time.
struct Mostrador {
    CheckoutFixture f;
    Servidor srv;

    bool abrir() {
        f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
        if (!f.open())
            return false;
        // A cart is known by the quantity of its first line, unique per cart.
        f.office.onHandler("POST", kStoreVenta, [this](const Request& r) {
            const Json body = r.json();
            const Json& d = body["detalle"];
            const int carrito = d.is_array() && !d.empty() ? int(d[0].value("cantidad", 0.0)) : 0;
            return srv.venta(r, carrito, body.value("medio", 0), [](qint64 id) {
                return Json{{"success", true}, {"venta_id", id}};
            });
        });
        rutasDeCaja(f.office, srv);
        f.app->api()->timings.postTimeoutMs = kPlazoPerdidaMs;
        return true;
    }

    // One sequence of ten steps drawn from `seed`, from a fresh server; what broke, with the seed and
    // the steps, or empty when the money adds up.
    QString correr(Modo modo, quint32 seed, int primerCarrito) {
        Servidor fresco;
        srv = fresco;
        srv.modo = modo;
        QRandomGenerator cancelAzar(seed ^ 0x5a5a5a5au);
        srv.azar = &cancelAzar;
        Caja caja(f, srv, seed, primerCarrito);
        caja.sucursal = f.auth()->selectedSucursal()->id;
        caja.nuevoCarrito();
        for (int p = 0; p < 10; ++p)
            caja.paso();
        caja.cerrarCaja();

        const QList<PagoPendienteModel> pendientes = f.shell().payments().pendientes().lista();
        const QStringList faltas = srv.balance(pendientes);
        // The next sequence starts with nothing left over: a sale the counter took up again, or the
        // other branch, go with a restart once their records are gone.
        for (const PagoPendienteModel& p : pendientes)
            f.shell().payments().pendientes().reconocer(p.id);
        if ((f.pos().ventaEnCurso() || !f.auth()->selectedSucursal() ||
             f.auth()->selectedSucursal()->id != kSucursales[0]) &&
            !abrirDeNuevo(f))
            return QStringLiteral("la caja no volvió a abrir");
        return faltas.isEmpty() ? QString() : informe(seed, caja.pasos, faltas);
    }
};

const char* const kModos[] = {"server remembers every answer by key", "server remembers only its successes",
                              "server forgets its keys on restart"};

} // namespace

class TestModeloDinero : public QObject {
    Q_OBJECT
private slots:
    void counter_data();
    void counter();
    void foundSequences_data();
    void foundSequences();
};

void TestModeloDinero::counter_data() {
    QTest::addColumn<int>("modo");
    for (int m = 0; m < 3; ++m)
        QTest::newRow(kModos[m]) << m;
}

void TestModeloDinero::counter() {
    QFETCH(int, modo);
    Mostrador m;
    QVERIFY(m.abrir());
    QStringList fallidas;
    for (int s = 0; s < secuencias(12); ++s) {
        if (!correrSecuencia(s))
            continue;
        // Every failing sequence is told, not only the first.
        const QString falla = m.correr(Modo(modo), semilla(s, Modo(modo)), 1 + s * 40);
        if (!falla.isEmpty())
            fallidas << falla;
    }
    if (!fallidas.isEmpty())
        QFAIL(qPrintable(fallidas.join(QStringLiteral("\n\n"))));
}

// Sequences the model found faults with, by their seed.
void TestModeloDinero::foundSequences_data() {
    QTest::addColumn<int>("modo");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("primerCarrito");
    // After a 401 and a login the catalogue's load came during the next post: the cart let go of the
    // sale whose outcome then was unknown, and the cart was recorded twice.
    QTest::newRow("catalogue load during the post after a login") << 0 << 142542u << 681;
    // A catalogue load while the terminal charged: the post went under another key with no approval,
    // and the approval's record was left to be cancelled.
    QTest::newRow("catalogue load during the charge after a login") << 2 << 7921u << 1;
    QTest::newRow("the same, after two 401s") << 2 << 237572u << 1161;
}

void TestModeloDinero::foundSequences() {
    QFETCH(int, modo);
    QFETCH(quint32, seed);
    QFETCH(int, primerCarrito);
    Mostrador m;
    QVERIFY(m.abrir());
    const QString falla = m.correr(Modo(modo), seed, primerCarrito);
    QVERIFY2(falla.isEmpty(), qPrintable(falla));
}

QTEST_MAIN(TestModeloDinero)
#include "test_modelo_dinero.moc"
