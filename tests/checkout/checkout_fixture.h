#pragma once

// The terminal logged in at its counter over a FakeBackOffice with a small catalogue, an open shift
// and a sale answer, for the checkout's tests.

#include "data/services/cuenta_corriente_service.h"
#include "data/services/payment_service.h"
#include "support/app_fixture.h"
#include "ui/counter/retail_pos_screen.h"
#include "viewmodels/checkout/checkout_controller.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/shift/turno_view_model.h"

#include <QTest>

namespace orvia::test {

inline const QString kStoreVenta = QStringLiteral("/api/storeVenta2");
inline const QString kPasarelas = QStringLiteral("/api/v1/pagos/disponibles");
inline const QString kCuentas = QStringLiteral("/api/cuentas-corrientes");

struct CheckoutModulos {
    bool dte = true;
    bool credito = true;
    Json impresoras = Json::array();
};

// The two flags go into the configuration as 1 or 0 and the printers go in unchanged. Shifts are
// on and tables off whatever the test asks for.
inline Json checkoutCatalogo(const CheckoutModulos& m) {
    auto producto = [](qint64 id, const char* nombre, double precio, Json extra = Json::object()) {
        // The product code derives from the id: product 2 gets "7802".
        Json p = {{"producto_id", id},          {"producto_nombre", nombre},
                  {"producto_precio", precio},  {"producto_codigo", std::to_string(7800 + id)},
                  {"producto_imagen", nullptr}, {"stock", 50}};
        // Merged last, so an extra key adds to the defaults or replaces one; the coffee gets its
        // "cocina" value this way.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            p[it.key()] = it.value();
        return p;
    };
    const Json config = {{"BackGroundColor", "#F1F5F9"},
                         {"MainTextColor", "#0F172A"},
                         {"EmphasisColor", "#F59E0B"},
                         {"LeftBarBackgroundColor", "#E2E8F0"},
                         {"modulo_mesas", 0},
                         {"modulo_dte", m.dte ? 1 : 0},
                         {"modulo_turnos", 1},
                         {"modulo_credito", m.credito ? 1 : 0}};
    return {{"Configuraciones", Json::array({config})},
            {"categorias",
             Json::array({{{"Id", 1},
                           {"categoria_nombre", "Cafetería"},
                           {"productos", Json::array({producto(1, "Café americano", 2990, {{"cocina", 4}}),
                                                      producto(2, "Sándwich mechada", 10000),
                                                      producto(3, "Jugo natural", 1990)})}}})},
            {"impresoras", m.impresoras},
            {"user", {{"rzn_soc_emisor", "Café Centro SpA"}, {"rut_emisor", "76123456-0"}}}};
}

// The checkout dialog's stand-in: on screen until told otherwise, it records the terminal requests
// and answers the scripted result, and answers the close question with `cierre`. `asked` counts
// every call.
struct CheckoutViewStandIn : CheckoutView {
    bool shown = true;
    QList<TerminalRequest> calls;
    std::optional<PaymentStatusResult> answer;
    // The do-nothing default lets abrirTerminal() call it unchecked; an empty std::function would
    // throw.
    std::function<void()> duringCharge = [] {}; // what happens while the terminal charges
    bool cierre = true;
    // Mutable because screenShown() is const and still has to count.
    mutable int asked = 0;

    bool screenShown() const override {
        ++asked;
        return shown;
    }
    // The request is stored before the hook runs and the answer is read after it, so duringCharge
    // can look at the request and still change the answer. With no answer set the caller gets
    // nullopt.
    QCoro::Task<std::optional<PaymentStatusResult>> abrirTerminal(TerminalRequest request) override {
        ++asked;
        calls.append(request);
        duringCharge();
        co_return answer;
    }
    QCoro::Task<bool> confirmarCierre(bool, QString) override {
        ++asked;
        co_return cierre;
    }
};

struct CheckoutFixture : AppFixture {
    explicit CheckoutFixture(CheckoutModulos m = {}) {
        // open() waits for the catalogue and the shift, so their replies have to be in place
        // before it runs.
        office.onJson("POST", QStringLiteral("/api/refreshProductosPorSucursal"), checkoutCatalogo(m));
        office.onJson(
            "POST", QStringLiteral("/api/caja/turno-activo"),
            Json{{"turno",
                  {{"id", 12}, {"IdSucursal", 10}, {"estado", "abierto"}, {"monto_apertura", 20000}}}});
        office.onJson("POST", QStringLiteral("/api/sucursales"), Json{{"sucursales", Json::array()}});
        office.onJson("GET", kPasarelas, Json{{"pasarelas", Json::array()}});
        office.onJson("GET", kCuentas, Json{{"cuentas", Json::array()}});
        office.onJson(
            "POST", kStoreVenta,
            Json{{"success", true}, {"venta_id", 501}, {"dte", {{"tipo_dte", 39}, {"folio", "8841"}}}});
    }

    PosViewModel& pos() { return app->context().posViewModel(); }
    Shell& shell() { return app->context(); }
    RetailPosScreen* screen() const { return qobject_cast<RetailPosScreen*>(page()); }

    // False means that one of the waits ran out, so a test has to check it before it touches the
    // screen or the cart.
    bool open(QSize size = {1366, 768}) {
        storeLogin();
        start();
        if (!QTest::qWaitForWindowExposed(nav()))
            return false;
        QCoreApplication::processEvents();
        nav()->resize(size);
        if (!QTest::qWaitFor([this] { return screen() != nullptr; }, kSlowPeerMs))
            return false;
        return QTest::qWaitFor(
            [this] {
                // The page can exist before its data does. Without the catalogue, producto() would
                // take first() of an empty list.
                return !screen()->initRunning() && !pos().categorias().isEmpty() &&
                       shell().turnoViewModel().hasTurnoActivo();
            },
            kSlowPeerMs);
    }

    // Looks by exact name in the first category, the only one the catalogue has. An unknown name
    // aborts the whole run through qFatal().
    const ProductoModel& producto(const QString& nombre) {
        for (const ProductoModel& p : pos().categorias().first().productos)
            if (p.nombre == nombre)
                return p;
        qFatal("no product");
    }
    void add(const QString& nombre, double cantidad = 1) {
        PosViewModel::AddOptions o;
        o.cantidad = cantidad;
        pos().addToCart(producto(nombre), o);
    }

    // A controller answered by `view`, which outlives it.
    std::unique_ptr<CheckoutController> controller() {
        auto c = std::make_unique<CheckoutController>(pos(), pos().config(), shell().authViewModel(),
                                                      shell().turnoViewModel(), &shell().payments(),
                                                      &shell().cuentas(), &shell().kitchen());
        // Controllers made by one fixture share this view, so `calls` and `asked` add up across
        // them.
        c->setView(&view);
        return c;
    }

    CheckoutViewStandIn view;

    // Registers the gateways' route again with the test's own list; it has to run before the app
    // asks for them.
    void pasarelas(const Json& lista) { office.onJson("GET", kPasarelas, Json{{"pasarelas", lista}}); }

    // Null when no sale was sent; after several, the body of the last one.
    Json lastSale() const {
        const auto reqs = office.requestsTo(kStoreVenta);
        return reqs.isEmpty() ? Json() : reqs.last().json();
    }
};

} // namespace orvia::test
