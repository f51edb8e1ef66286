// A sale posted through PosRepository to the real demo back office, read back from its history,
// then voided; and the demo's pending cash sale confirmed.

#include "core/config/app_config.h"
#include "data/repositories/catalog_repository.h"
#include "data/repositories/mesa_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/services/api_service.h"
#include "data/services/cuenta_corriente_service.h"
#include "test_env.h"

#include "demo_process.h"
#include "wait_for.h"
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace orvia;

namespace {

// Scans the categories in order and returns the first product with this id, or null when none has
// it. The pointer aims into the catalogue passed in, so that catalogue must stay alive and
// unchanged while the product is in use.
const ProductoModel* findProduct(const CatalogResult& c, qint64 id) {
    for (const auto& cat : c.categorias)
        for (const auto& p : cat.productos)
            if (p.id == id)
                return &p;
    return nullptr;
}

} // namespace

// The slots share one demo process, so a sale posted by one is still in the history when the next
// runs. They therefore pick out a sale by its id, or compare a balance with the one read
// beforehand, rather than count on a fresh back office.
class DemoSales : public QObject {
    Q_OBJECT

    orvia::test::DemoProcess m_demo;
    // The order matters: the storage is built on this directory's path, and the API service on
    // pointers to the storage and to m_address.
    std::unique_ptr<orvia::test::TempStorage> m_dir;
    std::unique_ptr<StorageService> m_storage;
    AppConfig m_address;
    std::unique_ptr<ApiService> m_api;

    // Blocks until the coroutine finishes, so the slots read as plain sequential code. The task is
    // a named parameter, which keeps it alive for the whole wait.
    template <typename T> T run(QCoro::Task<T> task) { return orvia::test::waitFor(task); }

private slots:
    void initTestCase() {
        // A failure here makes Qt Test skip the test slots, while cleanupTestCase still runs;
        // resetting pointers that are still null does no harm there.
        QVERIFY2(m_demo.start(), "the demo back office did not start listening");

        m_dir = std::make_unique<orvia::test::TempStorage>();
        m_storage = std::make_unique<StorageService>(m_dir->path());
        m_api = std::make_unique<ApiService>(m_storage.get(), &m_address);
        // The demo's address is known only after it has started. The service was given a pointer
        // to m_address, and the URL must be in place before loginUrl() is asked for below.
        m_address.setBaseUrl(m_demo.baseUrl());

        // The demo's sample cashier; without a login route the demo accepts any request.
        const ApiResponse login = run(m_api->post(
            m_address.loginUrl(), Json{{"email", "cajera@orvia.demo"}, {"password", "cajera123"}}, false));
        // A refused login is no failure, the token is just not saved. The checks run left to
        // right: data is read only once it is known to be an object, and the token only once it is
        // known to be text.
        if (login.success && login.dataIsObject() && (*login.data)["access_token"].is_string())
            orvia::test::waitFor(m_storage->saveToken(
                QString::fromStdString((*login.data)["access_token"].get<std::string>())));
    }
    void cleanupTestCase() {
        // Reverse order of construction: the service goes before the storage it points to, and the
        // storage before its directory.
        m_api.reset();
        m_storage.reset();
        m_dir.reset();
        m_demo.stop();
    }

    void saleRecordedShownAndVoided() {
        const CatalogResult catalogo = run(CatalogRepository(m_api.get()).getCatalog(1));
        QVERIFY(catalogo.success);
        QVERIFY(catalogo.config && catalogo.config->moduloDte);
        const ProductoModel* cola = findProduct(catalogo, 201);
        const ProductoModel* jugo = findProduct(catalogo, 203);
        QVERIFY(cola && jugo);
        // Guards the premise of the price checks below: 201 must have a wholesale price and 203 a
        // promotion.
        QVERIFY(cola->tieneMayoreo() && jugo->promocion);

        const CartItemModel a(QStringLiteral("201"), *cola, 6, cola->precio);
        const CartItemModel b(QStringLiteral("203"), *jugo, 1, jugo->precio);
        PosRepository repo(m_api.get());
        PosRepository::VentaArgs venta;
        venta.sucursalId = 1;
        venta.items = {a, b};
        // The tip stays out of the total and travels in its own field; the history is expected to
        // keep the two apart as well.
        venta.total = a.total() + b.total();
        venta.propina = 500;
        venta.medioPago = MedioPago::Tarjeta;
        venta.tipoDte = TipoDte::Boleta;
        const VentaResultModel r = run(repo.procesarVenta(venta));
        QVERIFY2(r.success, qPrintable(r.error.value_or(QString())));
        QVERIFY(r.ventaId && r.folioDte);
        QCOMPARE(r.tipoDte, TipoDte::Boleta);

        auto historial = run(repo.getHistorialVentas(
            {.sucursalId = 1, .dias = 1, .estado = std::nullopt, .search = std::nullopt}));
        // Other sales may be in the list, so this one is found by the id the back office gave it.
        // The iterator is invalid once historial is assigned again below.
        const auto it = std::find_if(historial.begin(), historial.end(),
                                     [&](const VentaHistorialModel& v) { return v.id == *r.ventaId; });
        QVERIFY(it != historial.end());
        // 6 x 1790 + 1 x 1990 = 12730, without the tip of 500.
        QCOMPARE(it->total, 6 * 1790.0 + 1990.0);
        QCOMPARE(it->montoPropina, 500.0);
        QCOMPARE(it->medioPagoNombre(), QStringLiteral("Tarjeta"));
        QCOMPARE(it->folioDte, r.folioDte);
        QCOMPARE(it->items.size(), 2);
        QCOMPARE(it->items[0].nombre(), cola->nombre);
        QCOMPARE(it->items[0].precioUnitario(), 1790.0);
        QCOMPARE(it->items[1].precioUnitario(), 1990.0);
        QVERIFY(!it->esAnulada());

        const Json anulada = run(repo.anularVenta(*r.ventaId, 1, QStringLiteral("Cliente desiste")));
        QVERIFY(anulada["success"] == true);
        QVERIFY(anulada["nota_credito"].is_object() && anulada["nota_credito"]["tipo_dte"] == 61);
        // A void is not repeatable: the second attempt is answered with success false and this
        // exact text, not with another credit note.
        const Json otraVez = run(repo.anularVenta(*r.ventaId, 1, QString()));
        QVERIFY(otraVez["success"] == false);
        QCOMPARE(QString::fromStdString(otraVez["message"].get<std::string>()),
                 QStringLiteral("La venta ya está anulada"));

        // The first list is a snapshot from before the void, so the history is fetched again.
        // Searching for the id as text must leave exactly this sale.
        historial = run(repo.getHistorialVentas(
            {.sucursalId = 1, .dias = 1, .estado = std::nullopt, .search = QString::number(*r.ventaId)}));
        QCOMPARE(historial.size(), 1);
        QVERIFY(historial.first().esAnulada());
        QVERIFY(historial.first().dteNcFolio);
    }

    void saleOnAccountChargedAndGivenBack() {
        CuentaCorrienteService cuentas(m_api.get());
        const auto lista = run(cuentas.getCuentas(1));
        // Asks for room for 5000, comfortably above the 2580 charged below, and leaves company
        // accounts out.
        const auto it = std::find_if(lista.begin(), lista.end(), [](const CuentaCorrienteModel& c) {
            return c.puedeComprar(5000) && !c.esEmpresa();
        });
        QVERIFY2(it != lista.end(), "the demo has an active personal account in branch 1");
        const qint64 cuentaId = it->id;
        // The debt before the sale is the baseline, so the test does not depend on the balance the
        // demo starts with.
        const double deuda = it->saldoDeudor;

        PosRepository repo(m_api.get());
        PosRepository::VentaArgs venta;
        venta.sucursalId = 1;
        // Built by hand, without the catalogue. Two units at 1290 give the 2580 set as the total.
        venta.items = {CartItemModel(QStringLiteral("x"),
                                     ProductoModel(304, QStringLiteral("Azúcar 1 kg"), 1290), 2, 1290)};
        venta.total = 2580;
        venta.medioPago = MedioPago::Credito;
        venta.cuentaCorrienteId = cuentaId;
        const VentaResultModel r = run(repo.procesarVenta(venta));
        QVERIFY2(r.success, qPrintable(r.error.value_or(QString())));

        // Fetches the accounts anew at each call, so it reports the back office's current debt. An
        // account that has gone from the list gives -1, which fails the comparisons.
        auto deudaDe = [&]() {
            for (const auto& c : run(cuentas.getCuentas(1)))
                if (c.id == cuentaId)
                    return c.saldoDeudor;
            return -1.0;
        };
        QCOMPARE(deudaDe(), deuda + 2580);
        QVERIFY(run(repo.anularVenta(*r.ventaId, 1, QString()))["success"] == true);
        QCOMPARE(deudaDe(), deuda);

        // The same sale on credit, now without an account to charge, must be refused with a text
        // that can be shown.
        venta.cuentaCorrienteId.reset();
        const VentaResultModel sinCuenta = run(repo.procesarVenta(venta));
        QVERIFY(!sinCuenta.success);
        QVERIFY(sinCuenta.error && !sinCuenta.error->isEmpty());
    }

    void pendingCashConfirmed() {
        PosRepository repo(m_api.get());
        const auto pendientes = run(repo.getHistorialVentas(
            {.sucursalId = 1, .dias = 1, .estado = QStringLiteral("8"), .search = std::nullopt}));
        QVERIFY(!pendientes.isEmpty());
        // A reference into the list, valid because pendientes is neither changed nor replaced in
        // this slot.
        const auto& venta = pendientes.first();
        QVERIFY(venta.esEfectivoPendiente());
        const Json ok = run(repo.confirmarPagoEfectivo(venta.id, 1, 77));
        QVERIFY(ok["success"] == true);
        // Confirming the same sale twice must fail the second time.
        const Json again = run(repo.confirmarPagoEfectivo(venta.id, 1, 77));
        QVERIFY(again["success"] == false);
        // The confirmed sale must now be found under state 7 instead of 8, with the payment name
        // changed to match.
        const auto pagadas = run(repo.getHistorialVentas({.sucursalId = 1,
                                                          .dias = 1,
                                                          .estado = QStringLiteral("7"),
                                                          .search = QString::number(venta.id)}));
        QCOMPARE(pagadas.size(), 1);
        QCOMPARE(pagadas.first().medioPagoNombre(), QStringLiteral("Efectivo (Pagado)"));
    }

    // What the history's chips and its void ask of the demo: the issued sales alone, and a
    // supervisor of branch 1 whose PIN the demo accepts.
    void issuedSalesAndTheSupervisorsPin() {
        PosRepository repo(m_api.get());
        const auto emitidas = run(repo.getHistorialVentas(
            {.sucursalId = 1, .dias = 3, .estado = QStringLiteral("emitidas"), .search = std::nullopt}));
        QVERIFY(!emitidas.isEmpty());
        for (const VentaHistorialModel& v : emitidas)
            QVERIFY2(!v.esAnulada() && !v.esEfectivoPendiente(), qPrintable(QString::number(v.id)));

        MesaRepository mesas(m_api.get());
        const PinResult supervisor = run(mesas.validatePin(QStringLiteral("9090"), 1));
        QVERIFY2(supervisor.success, qPrintable(supervisor.error));
        QCOMPARE(supervisor.user->rol, QStringLiteral("supervisor"));
        // A waiter's PIN validates too: success says only that the PIN belongs to someone in the
        // branch, so a caller that needs a supervisor has to look at rol.
        const PinResult mozo = run(mesas.validatePin(QStringLiteral("1234"), 1));
        QVERIFY(mozo.success);
        QCOMPARE(mozo.user->rol, QStringLiteral("mozo"));
        // The supervisor's PIN is tied to branch 1; the same digits fail for branch 2.
        QVERIFY(!run(mesas.validatePin(QStringLiteral("9090"), 2)).success);
    }
};

QTEST_GUILESS_MAIN(DemoSales)
#include "test_demo_sales.moc"
