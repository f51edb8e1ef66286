// A sale whose answer never reached the terminal is posted again: the demo back office, served
// in-process, records it once however often it arrives with its key.

#include "core/config/app_config.h"
#include "data/repositories/mesa_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/repositories/turno_repository.h"
#include "data/services/api_service.h"
#include "data/services/cuenta_corriente_service.h"
#include "data/services/idempotency_key.h"
#include "data/services/storage_service.h"
#include "demo_server.h"
#include "support/in_process_back_office.h"
#include "support/test_env.h"
#include "wait_for.h"

#include <QTest>

using namespace orvia;
using demo::Reply;
using demo::Request;

class DemoRepeatedPostsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::InProcessBackOffice> office;

    // The next answer to path is recorded by the server and never sent: the client gives up on it.
    QString lostPath;
    QList<std::function<void()>> lostAnswers;
    // The Idempotency-Key of every request, by path.
    QHash<QString, QList<QByteArray>> keys;

    int usualTimeoutMs = 0;

    // Runs the post `start` makes, whose answer is lost; the client's time-out is short for it only.
    template <typename F> auto withLostAnswer(const QString& path, F start) {
        lostPath = path;
        usualTimeoutMs = office->api.timings.postTimeoutMs;
        office->api.timings.postTimeoutMs = 300;
        auto result = orvia::test::waitFor(start());
        office->api.timings.postTimeoutMs = usualTimeoutMs;
        return result;
    }

    // A counter sale of `cantidad` drinks at 1,990, paid in cash.
    static PosRepository::VentaArgs bebidas(double cantidad) {
        PosRepository::VentaArgs venta;
        venta.sucursalId = 1;
        venta.items = {CartItemModel(QStringLiteral("1"), ProductoModel(201, QStringLiteral("Bebida"), 1990),
                                     cantidad, 1990)};
        venta.total = 1990 * cantidad;
        return venta;
    }

    qsizetype ventas() const { return qsizetype(office->server->state["ventas"].size()); }

    double deudaDe(qint64 cuentaId) {
        CuentaCorrienteService service(&office->api);
        for (const CuentaCorrienteModel& c : orvia::test::waitFor(service.getCuentas(1)))
            if (c.id == cuentaId)
                return c.saldoDeudor;
        return -1;
    }

private slots:
    void init() {
        office = std::make_unique<test::InProcessBackOffice>(
            demo::registerAuthRoutes, demo::registerSalesRoutes, demo::registerShiftRoutes,
            demo::registerAccountRoutes);
        office->server->beforeSending = [this](const Request& req, Reply& reply) {
            keys[req.path].append(req.header("Idempotency-Key"));
            if (req.path != lostPath)
                return;
            lostPath.clear();
            reply.hold = [this](std::function<void()> send) { lostAnswers.append(std::move(send)); };
            // The lost request's time-out is running: whatever comes next has the usual one.
            office->api.timings.postTimeoutMs = usualTimeoutMs;
        };
        QVERIFY(office->start());
        office->login("cajera@orvia.demo", "cajera123");
    }
    void cleanup() {
        lostAnswers.clear();
        keys.clear();
        lostPath.clear();
        office.reset();
    }

    void counterSaleOnAccountIsRecordedAndChargedOnce() {
        CuentaCorrienteService cuentas(&office->api);
        const auto cuenta = orvia::test::waitFor(
            cuentas.crearCuentaRapida(QStringLiteral("Rosa Díaz"), QStringLiteral("11222333-9"), 1,
                                      std::nullopt, "particular", 100000));
        QVERIFY(cuenta);
        PosRepository repo(&office->api);
        PosRepository::VentaArgs venta = bebidas(2);
        venta.medioPago = MedioPago::Credito;
        venta.cuentaCorrienteId = cuenta->id;
        const qsizetype before = ventas();

        // The answer is lost: the sale goes again at once with its key, and the server's first answer
        // says it is the one already recorded.
        const VentaResultModel again =
            withLostAnswer(QStringLiteral("/api/storeVenta2"), [&] { return repo.procesarVenta(venta); });
        QVERIFY(again.success);
        QCOMPARE(again.ventaId, whole(office->server->state["ventas"].back()["Id"]));
        QCOMPARE(ventas(), before + 1);
        QCOMPARE(deudaDe(cuenta->id), 3980.0);
        const QList<QByteArray> sent = keys.value(QStringLiteral("/api/storeVenta2"));
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent[0].isEmpty());
        QCOMPARE(sent[1], sent[0]);
        // The lost answer arriving after the client gave up changes nothing.
        for (const auto& send : lostAnswers)
            send();

        // Once recorded, the same lines again are another sale, with a key of its own.
        QVERIFY(orvia::test::waitFor(repo.procesarVenta(venta)).success);
        QCOMPARE(ventas(), before + 2);
        QCOMPARE(deudaDe(cuenta->id), 2 * 3980.0);
        QVERIFY(keys.value(QStringLiteral("/api/storeVenta2")).last() != sent[0]);
    }

    // The key is the caller's sale: its retry with that key is the sale recorded, another key (the
    // cart changed: paid another way) is a new sale.
    void saleChangedBeforeItsRetryIsANewSale() {
        PosRepository repo(&office->api);
        PosRepository::VentaArgs venta = bebidas(1);
        const qsizetype before = ventas();
        QVERIFY(orvia::test::waitFor(repo.procesarVenta(venta, "venta-1")).success);
        QVERIFY(orvia::test::waitFor(repo.procesarVenta(venta, "venta-1")).success);
        QCOMPARE(ventas(), before + 1);
        venta.medioPago = MedioPago::Tarjeta;
        QVERIFY(orvia::test::waitFor(repo.procesarVenta(venta, "venta-2")).success);
        QCOMPARE(ventas(), before + 2);
        const QList<QByteArray> sent = keys.value(QStringLiteral("/api/storeVenta2"));
        QCOMPARE(sent, (QList<QByteArray>{"venta-1", "venta-1", "venta-2"}));
    }

    void tableChargeRepeatedWithItsKeyIsTakenOnce() {
        // The dining room and the catalogue its dishes come from (slow to build: only here).
        demo::registerCatalogRoutes(*office->server);
        demo::registerTablesRoutes(*office->server);
        TurnoRepository turnos(&office->api);
        const TurnoResult turno =
            orvia::test::waitFor(turnos.abrirTurno(1, std::nullopt, QStringLiteral("Caja 1"), 10000));
        QVERIFY(turno.turno);
        MesaRepository mesas(&office->api);
        const MapaMesasResult plan = orvia::test::waitFor(mesas.fetchMapa(1));
        QVERIFY(!plan.zonas.isEmpty() && !plan.zonas[0].mesas.isEmpty());
        const qint64 mesaId = plan.zonas[0].mesas[0].id;
        const auto opened =
            orvia::test::waitFor(mesas.abrirComanda(2, mesaId, std::nullopt, std::nullopt, 1, std::nullopt));
        QVERIFY2(opened.comanda, qPrintable(opened.error));
        const qint64 cid = opened.comanda->id;
        const Json item = Json::array({{{"idProducto", 405},
                                        {"cantidad", 1},
                                        {"monto", 8990},
                                        {"indicaciones", nullptr},
                                        {"cambios", nullptr},
                                        {"adicionales", nullptr}}});
        QVERIFY(orvia::test::waitFor(mesas.agregarItems(cid, item)).success);
        QVERIFY(orvia::test::waitFor(mesas.marcarItemsImpresos(cid, {})));
        CobroComandaArgs pago;
        pago.comandaId = cid;
        pago.medio = MedioPago::Efectivo;
        pago.turnoId = turno.turno->id;
        pago.tipoDte = TipoDte::Boleta;
        const qsizetype before = ventas();

        // The answer is lost: the charge goes again at once with its key and gets the first answer.
        const QByteArray key = QByteArrayLiteral("cobro-mesa-1");
        const CobroComandaResult first = withLostAnswer(QStringLiteral("/api/mesas/comanda/cobrar"),
                                                        [&] { return mesas.cobrarComanda(pago, key); });
        QVERIFY2(first.success, qPrintable(first.error));
        QVERIFY(first.venta["Id"] == office->server->state["ventas"].back()["Id"]);
        QCOMPARE(ventas(), before + 1);
        QCOMPARE(keys.value(QStringLiteral("/api/mesas/comanda/cobrar")), (QList<QByteArray>{key, key}));
        // A later retry with the key is the same charge still.
        const CobroComandaResult again = orvia::test::waitFor(mesas.cobrarComanda(pago, key));
        QVERIFY2(again.success, qPrintable(again.error));
        QVERIFY(again.venta["Id"] == office->server->state["ventas"].back()["Id"]);
        QCOMPARE(ventas(), before + 1);
        QCOMPARE(keys.value(QStringLiteral("/api/mesas/comanda/cobrar")).last(), key);
        // Another attempt (a new key) is a second charge, which the order refuses.
        QVERIFY(!orvia::test::waitFor(mesas.cobrarComanda(pago, "cobro-mesa-2")).success);
        QCOMPARE(ventas(), before + 1);
    }

    // Every answer is kept by its key, a refusal too, and a restart keeps them with the sales.
    void answersByKeyOutliveRefusalsAndRestarts() {
        PosRepository repo(&office->api);
        QVERIFY(orvia::test::waitFor(repo.procesarVenta(bebidas(1), "venta-1")).success);
        const Json id = office->server->state["ventas"].back()["Id"];
        auto anular = [&](const QByteArray& key) {
            const ApiResponse r = orvia::test::waitFor(office->api.post(
                office->address.ventasAnularUrl(), Json{{"venta_id", id}, {"sucursal_id", 1}}, true,
                {{IdempotencyKey::kHeader, key}}));
            const Json* m = r.dataIsObject() ? json::find(*r.data, "message") : nullptr;
            return QString::number(r.status) + u' ' + (m ? json::toText(*m) : r.error.value_or(QString()));
        };
        const QString voided = anular("anular-1");
        QVERIFY2(voided.startsWith(QLatin1String("200 ")), qPrintable(voided));
        const QString refusal = anular("anular-2");
        QCOMPARE(refusal, QStringLiteral("422 La venta ya está anulada"));
        QCOMPARE(anular("anular-1"), voided);
        QCOMPARE(anular("anular-2"), refusal);

        // The state is written whole and read back by a new server, as after a restart.
        test::TempStorage folder;
        const QString file = folder.path() + QStringLiteral("/demo-backoffice.json");
        office->server->keepStateIn(file, false);
        office->server->flush();
        office->rebuild();
        office->server->keepStateIn(file, false);
        QVERIFY(office->start());
        office->login("cajera@orvia.demo", "cajera123");
        QCOMPARE(anular("anular-1"), voided);
        QCOMPARE(anular("anular-2"), refusal);
        QVERIFY(anular("anular-3").startsWith(QLatin1String("422 ")));
    }

    // The demo's switch for a lost answer: the next sale is recorded and its connection dropped, once;
    // the terminal's repost with its key gets that sale.
    void dropSwitchRecordsTheNextSaleAndLosesItsAnswer() {
        office->server->dropSaleAnswers = 1;
        PosRepository repo(&office->api);
        const Json body = PosRepository::ventaBody(bebidas(1));
        const QString url = office->address.storeVentaUrl();
        const HeaderList key{{IdempotencyKey::kHeader, "venta-perdida"}};
        const qsizetype before = ventas();
        const ApiResponse lost = orvia::test::waitFor(office->api.post(url, body, true, key));
        QVERIFY(lost.outcomeUnknown);
        QCOMPARE(ventas(), before + 1);
        const Json recorded = office->server->state["ventas"].back()["Id"];
        const ApiResponse again = orvia::test::waitFor(office->api.post(url, body, true, key));
        QVERIFY(again.success);
        QVERIFY(again.dataIsObject() && json::find(*again.data, "venta_id") &&
                *json::find(*again.data, "venta_id") == recorded);
        QCOMPARE(ventas(), before + 1);
        QVERIFY(orvia::test::waitFor(repo.procesarVenta(bebidas(1))).success);
        QCOMPARE(ventas(), before + 2);
        QCOMPARE(keys.value(QStringLiteral("/api/storeVenta2")).size(), 3);
    }

    // Two answers to drop: the post and the terminal's repost at once are both lost, so the terminal
    // is left not knowing; the third post with the key gets the one sale.
    void dropSwitchLosesTheRepostToo() {
        office->server->dropSaleAnswers = 2;
        const Json body = PosRepository::ventaBody(bebidas(1));
        const QString url = office->address.storeVentaUrl();
        const HeaderList key{{IdempotencyKey::kHeader, "venta-perdida-dos"}};
        const qsizetype before = ventas();
        QVERIFY(orvia::test::waitFor(office->api.post(url, body, true, key)).outcomeUnknown);
        QVERIFY(orvia::test::waitFor(office->api.post(url, body, true, key)).outcomeUnknown);
        QCOMPARE(ventas(), before + 1);
        const ApiResponse third = orvia::test::waitFor(office->api.post(url, body, true, key));
        QVERIFY(third.success);
        QCOMPARE(ventas(), before + 1);
        QCOMPARE(office->server->dropSaleAnswers, 0);
        // Another sale is answered as usual.
        const HeaderList other{{IdempotencyKey::kHeader, "venta-siguiente"}};
        QVERIFY(orvia::test::waitFor(office->api.post(url, body, true, other)).success);
        QCOMPARE(ventas(), before + 2);
    }

private:
    static std::optional<qint64> whole(const Json& v) {
        return v.is_number_integer() ? std::optional<qint64>(v.get<qint64>()) : std::nullopt;
    }
};

QTEST_GUILESS_MAIN(DemoRepeatedPostsTest)
#include "test_demo_repeated_posts.moc"
