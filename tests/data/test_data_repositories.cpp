// CatalogRepository and PosRepository against a fake back office on 127.0.0.1.

#include "core/config/app_config.h"
#include "data/repositories/catalog_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/services/api_service.h"
#include "fake_back_office.h"
#include "test_env.h"
#include "wait_for.h"

#include <QTcpServer>
#include <QTest>
#include <qcoro/qcorotask.h>
#include <stdexcept>

using namespace orvia;
using orvia::test::FakeBackOffice;
using orvia::test::Reply;

namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

// Keys come in iteration order. saleBody compares them with a list that is not alphabetical, which
// works because Json keeps keys in the order they were written.
QStringList keysOf(const Json& obj) {
    QStringList keys;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Listening without a port number makes the system pick a free one. The server closes when it goes
// out of scope, so the returned port has no listener and connections to it are refused.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// One line of product 1 at 1000 each. Quantities 2 and 1.5 together make 2000 + 1500 = 3500, the
// total that saleBody sends.
CartItemModel linea(double cantidad = 2) {
    return CartItemModel(QStringLiteral("1"), ProductoModel(1, QStringLiteral("Pan"), 1000), cantidad, 1000);
}

} // namespace

// Gives each test row its own storage, API client and fake server, and runs the repositories'
// coroutines to their end inside the slot. The client holds a pointer to m_address, so changing
// the base URL moves later requests of existing repositories too, which is how a test goes offline
// and comes back.
class DataRepositories : public QObject {
    Q_OBJECT

    std::unique_ptr<orvia::test::TempStorage> m_dir;
    std::unique_ptr<StorageService> m_storage;
    // The one member that is not rebuilt for each test. init points it at the new fake server,
    // which also undoes an earlier offline().
    AppConfig m_address;
    std::unique_ptr<ApiService> m_api;
    std::unique_ptr<FakeBackOffice> m_fake;

    // Blocks until the task is done, so a call such as run(PosRepository(...).procesarVenta(a)) is
    // valid: the temporary repository lives to the end of the full expression and thus longer than
    // its coroutine.
    template <typename T> T run(QCoro::Task<T> task) { return orvia::test::waitFor(task); }

    // Whether the task ends with std::runtime_error (waiting on a throwing task directly never returns).
    template <typename T> static bool throwsRuntimeError(QCoro::Task<T> task) {
        // The lambda captures nothing and takes the task as a parameter, which is moved into the
        // coroutine frame. The frame therefore doesn't depend on the lambda object or on the
        // caller's variable.
        auto guarded = [](QCoro::Task<T> t) -> QCoro::Task<bool> {
            try {
                // The result of the task is dropped; what counts is whether awaiting it throws.
                // Exceptions that are not std::runtime_error are not turned into an answer here.
                co_await std::move(t);
            } catch (const std::runtime_error&) {
                co_return true;
            }
            co_return false;
        };
        return orvia::test::waitFor(guarded(std::move(task)));
    }

    // Needs at least one recorded request to the path, as last() on an empty list is not allowed.
    Json lastBody(const QString& path) { return m_fake->requestsTo(path).last().json(); }

    void offline() { m_address.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())); }

private slots:
    void init() {
        m_dir = std::make_unique<orvia::test::TempStorage>();
        m_storage = std::make_unique<StorageService>(m_dir->path());
        // Awaited before any request is made, so that the client can send the token. The catalogue
        // test expects it as "Bearer tok-1".
        orvia::test::waitFor(m_storage->saveToken(QStringLiteral("tok-1")));
        m_api = std::make_unique<ApiService>(m_storage.get(), &m_address);
        m_fake = std::make_unique<FakeBackOffice>();
        // Comes last because the address is known once the fake server exists. The client was
        // built earlier but sees the change through its pointer.
        m_address.setBaseUrl(m_fake->baseUrl());
    }
    void cleanup() {
        // Users go before what they use: the client holds a raw pointer to the storage, and the
        // storage works in the temporary directory.
        m_fake.reset();
        m_api.reset();
        m_storage.reset();
        m_dir.reset();
    }

    // ---- catalogue

    void catalogRequestAndSuccess() {
        // One answer fills all parts of the result. The configuration comes as a list of which the
        // first entry is used, and a category is keyed "Id" while its product is keyed "id".
        m_fake->onJson(
            "POST", "/api/refreshProductosPorSucursal",
            parse(R"({"Configuraciones":[{"modulo_dte":1}],"categorias":[{"Id":3,"productos":[{"id":9}]}],
                                 "impresoras":[{"id_cocina":1,"direccion_ip":"127.0.0.1"}],"user":{"rut":"1-9"}})"));
        CatalogRepository repo(m_api.get());
        const CatalogResult r = run(repo.getCatalog(4));
        const auto req = m_fake->requestsTo("/api/refreshProductosPorSucursal").last();
        // The caller gives just the branch; the repository adds "origen" itself. The comparison is
        // by bytes, so the key order is fixed as well.
        QCOMPARE(req.body, QByteArray(R"({"IdSucursal":4,"origen":"pos"})"));
        QCOMPARE(req.header("Authorization"), QByteArray("Bearer tok-1"));
        QVERIFY(r.success);
        // The number 1 has to read as true.
        QVERIFY(r.config && r.config->moduloDte);
        QCOMPARE(r.categorias.first().productos.first().id, 9);
        QCOMPARE(int(r.impresoras.size()), 1);
        QVERIFY(r.user && (*r.user)["rut"] == "1-9");
        QVERIFY(!r.error);
    }

    void catalogFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("connect");
        QTest::addColumn<QString>("error");
        QTest::newRow("error with message")
            << 500 << QByteArray(R"({"message":"Sucursal inactiva"})") << true << "Sucursal inactiva";
        QTest::newRow("error without message")
            << 503 << QByteArray("{}") << true << "Error en el servidor (503)";
        // Status and body are unused in this row, because the request never reaches the fake
        // server.
        QTest::newRow("no connection") << 0 << QByteArray() << false << ApiService::kConnectionError;
        // The body is valid JSON but holds no catalogue, so the repository supplies its own error
        // text.
        QTest::newRow("success without a body")
            << 200 << QByteArray("null") << true << CatalogRepository::kErrorCatalogo;
        // Nesting beyond the admitted depth is reported as a connection error in the result. It
        // does not throw, unlike the plain "not json" body tested further down.
        QTest::newRow("product station nested too deep")
            << 200
            << R"({"categorias":[{"Id":3,"productos":[{"id":9,"cocina":)" + orvia::test::nestedArrays(20000) +
                   "}]}]}"
            << true << ApiService::kConnectionError;
    }
    void catalogFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, connect);
        QFETCH(QString, error);
        if (connect)
            m_fake->on("POST", "/api/refreshProductosPorSucursal",
                       Reply::text(body, status, "application/json"));
        else
            offline();
        const CatalogResult r = run(CatalogRepository(m_api.get()).getCatalog(1));
        QVERIFY(!r.success);
        QCOMPARE(r.error.value_or(QString()), error);
        // A failed result must be empty in all its parts, so a caller can't pick up half a
        // catalogue.
        QVERIFY(r.categorias.isEmpty() && !r.config && r.impresoras.empty() && !r.user);
    }

    // As deep as the parse admits, a product's station value is kept, copied and written whole.
    void catalogKeepsTheDeepestAdmittedStation() {
        // answer, categories, category, products, product: five levels above the value
        const QByteArray station = orvia::test::nestedArrays(json::kMaxDepth - 5);
        // The kMaxDepth - 5 arrays and the five levels around them come to exactly kMaxDepth, the
        // deepest answer still accepted.
        m_fake->on("POST", "/api/refreshProductosPorSucursal",
                   Reply::text(R"({"categorias":[{"Id":3,"productos":[{"id":9,"cocina":)" + station + "}]}]}",
                               200, "application/json"));
        const CatalogResult r = run(CatalogRepository(m_api.get()).getCatalog(1));
        QVERIFY(r.success);
        // The product is taken from a copy of the result, so the checks below cover copying and
        // toJson as well as the first read.
        const CatalogResult copy = r;
        const ProductoModel p = copy.categorias.first().productos.first();
        QCOMPARE(json::dump(p.cocina), station);
        QCOMPARE(json::dump(p.toJson()["cocina"]), station);
    }

    void catalogUnreadableAnswerThrows() {
        // This is well-formed JSON that the models can't read. The exception leaves getCatalog
        // instead of becoming a failed result, so callers have to handle both.
        m_fake->onJson("POST", "/api/refreshProductosPorSucursal",
                       parse(R"({"categorias":[{"productos":[{"rescate_flash":{"precio_final":"10"}}]}]})"));
        CatalogRepository repo(m_api.get());
        QVERIFY(throwsRuntimeError(repo.getCatalog(1)));
        // A new reply for the same path takes the place of the earlier one, and the same
        // repository is used again.
        m_fake->on("POST", "/api/refreshProductosPorSucursal", Reply::text("not json", 200));
        QVERIFY(throwsRuntimeError(repo.getCatalog(1)));
    }

    // ---- sale

    void saleBody_data() {
        QTest::addColumn<int>("medio");
        // The keys expected between the common ones and "detalle", in the order sent. device_id is
        // in every row because the test always sets a terminal.
        QTest::addColumn<QStringList>("extraKeys");
        QTest::newRow("cash, registered terminal") << 1 << QStringList{"device_id"};
        // The bank is set to an empty string below, and no key for it is expected: empty cheque
        // data is left out, not sent blank.
        QTest::newRow("cheque without bank")
            << 5 << QStringList{"device_id", "cheque_numero", "cheque_fecha_cobro"};
        QTest::newRow("account sale")
            << 4 << QStringList{"device_id", "cuenta_corriente_id", "beneficiario_id"};
        QTest::newRow("courtesy") << 6 << QStringList{"device_id", "motivo_cortesia"};
    }
    void saleBody() {
        QFETCH(int, medio);
        QFETCH(QStringList, extraKeys);
        m_fake->onJson("POST", "/api/storeVenta2", parse(R"({"venta_id":77})"));
        PosRepository::VentaArgs a;
        a.sucursalId = 2;
        a.items = {linea(2), linea(1.5)};
        a.total = 3500;
        a.propina = 350;
        a.medioPago = medioPagoDeCodigo(medio);
        a.tipoDte = TipoDte::Boleta;
        a.turnoId = 12;
        a.deviceId = 5;
        if (medio == 5) {
            a.chequeNumero = QStringLiteral("000123");
            a.chequeBanco = QString();
            // Carries a time on purpose. The body must hold the date alone, "2025-03-05".
            a.chequeFechaCobro = QStringLiteral("2025-03-05T00:00:00.000");
        }
        if (medio == 4) {
            a.cuentaCorrienteId = 8;
            a.beneficiarioId = 3;
        }
        // For other payment methods the reason is present but empty, and its key must then be
        // missing from the body.
        a.motivoCortesia = medio == 6 ? QStringLiteral("Cumpleaños") : QString();
        const VentaResultModel r = run(PosRepository(m_api.get()).procesarVenta(a));
        QVERIFY(r.success);
        QCOMPARE(r.ventaId, std::optional<qint64>(77));

        const Json body = lastBody("/api/storeVenta2");
        // These keys are sent in every row, even when there is nothing to say: the table and the
        // buyer are not set here and go out as null.
        QStringList expected{"IdSucursal", "total",     "estado",   "servir_llevar", "medio",     "idTurno",
                             "idMesa",     "idComanda", "tipo_dte", "propina",       "comprador", "receptor"};
        expected << extraKeys << "detalle";
        // Compares ordered lists, so a missing, extra or moved key fails.
        QCOMPARE(keysOf(body), expected);
        QVERIFY(body["total"] == 3500.0 && body["propina"] == 350.0 && body["medio"] == medio);
        QVERIFY(body["idTurno"] == 12 && body["idMesa"].is_null() && body["comprador"].is_null());
        QCOMPARE(body["detalle"].size(), std::size_t(2));
        // Looks at the written text of the second line's quantity, so a fraction that was rounded
        // or sent as a string would show.
        QCOMPARE(body["detalle"][1]["cantidad"].dump(), std::string("1.5"));
        if (medio == 5)
            QVERIFY(body["cheque_fecha_cobro"] == "2025-03-05");
    }

    void saleWithoutShiftOrTerminal() {
        m_fake->onJson("POST", "/api/storeVenta2", parse(R"({"venta_id":1})"));
        PosRepository::VentaArgs a;
        a.items = {linea()};
        a.comprador = QStringLiteral("Juan");
        a.receptor = parse(R"({"rut":"11111111-1","razon_social":"Demo"})");
        (void)run(PosRepository(m_api.get()).procesarVenta(a));
        const Json body = lastBody("/api/storeVenta2");
        // Two kinds of absence: a missing shift keeps its key with null, while a missing terminal
        // drops the key.
        QVERIFY(body["idTurno"].is_null());
        QVERIFY(!body.contains("device_id"));
        QVERIFY(body["comprador"] == "Juan" && body["receptor"]["razon_social"] == "Demo");
        // A whole quantity is still written as a decimal, "2.0", because the field is a double.
        QCOMPARE(body["detalle"][0]["cantidad"].dump(), std::string("2.0"));
    }

    void saleAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        // Any of three signs in a 2xx answer makes the sale a success: a venta_id (here as text),
        // a true "success", or a true "success" inside "dte". The next two rows show the other
        // signs on their own.
        QTest::newRow("sale id") << 201 << QByteArray(R"({"venta_id":"15"})") << true << "";
        QTest::newRow("success true") << 200 << QByteArray(R"({"success":true})") << true << "";
        QTest::newRow("document success")
            << 200 << QByteArray(R"({"dte":{"success":true,"tipo_dte":39}})") << true << "";
        // Refused by the server under a good status, so the text comes from the answer's "error"
        // and not from the status.
        QTest::newRow("2xx refusal") << 200 << QByteArray(R"({"success":false,"error":"Turno cerrado"})")
                                     << false << "Turno cerrado";
        QTest::newRow("error status with message")
            << 422 << QByteArray(R"({"message":"Stock insuficiente"})") << false << "Stock insuficiente";
        QTest::newRow("error status without message")
            << 500 << QByteArray("") << false << "Error en el servidor (500)";
        QTest::newRow("2xx without a body")
            << 200 << QByteArray("null") << false << PosRepository::kErrorVenta;
    }
    void saleAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, error);
        m_fake->on("POST", "/api/storeVenta2", Reply::text(body, status, "application/json"));
        PosRepository::VentaArgs a;
        a.items = {linea()};
        const VentaResultModel r = run(PosRepository(m_api.get()).procesarVenta(a));
        QCOMPARE(r.success, success);
        QCOMPARE(r.error.value_or(QString()), error);
        // For an error status or a null body the result has no sale id and falls back to printing
        // a local ticket. The 2xx refusal is left out, as its fields are read from the server's
        // answer.
        if (!success && (status >= 300 || body == "null")) {
            QVERIFY(!r.ventaId);
            QCOMPARE(r.modoImpresionDte, QStringLiteral("ticket_local"));
        }
        QCOMPARE(m_fake->countTo("/api/storeVenta2"), 1); // never retried
    }

    void saleConnectionFailureAndUnreadableAnswer() {
        offline();
        PosRepository repo(m_api.get());
        PosRepository::VentaArgs a;
        a.items = {linea()};
        const VentaResultModel r = run(repo.procesarVenta(a));
        QVERIFY(!r.success);
        QCOMPARE(r.error.value_or(QString()), ApiService::kConnectionError);

        // The repository made while offline is kept, which shows that the address is read for each
        // request and not stored when the repository is built.
        m_address.setBaseUrl(m_fake->baseUrl());
        m_fake->on("POST", "/api/storeVenta2", Reply::text("[1]", 200, "application/json"));
        // A list is not a readable sale. The exception reaches the caller, unlike the lost
        // connection above, which comes back as a failed result.
        QVERIFY(throwsRuntimeError(repo.procesarVenta(a)));
    }

    // ---- history

    void historyRequest_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QByteArray>("body");
        // Both filters are set but empty, and their keys must be left out rather than sent as "".
        QTest::newRow("no filters") << ""
                                    << "" << QByteArray(R"({"sucursal_id":3,"dias":7})");
        QTest::newRow("search and state")
            << "Juan"
            << "8" << QByteArray(R"({"sucursal_id":3,"dias":7,"search":"Juan","estado":"8"})");
    }
    void historyRequest() {
        QFETCH(QString, search);
        QFETCH(QString, estado);
        QFETCH(QByteArray, body);
        m_fake->onJson("POST", "/api/ventas/historial",
                       parse(R"({"ventas":[{"id":1,"estado":"8","items":[{"nombre":"Pan"}]},{"id":2}]})"));
        // Designated initialisers must follow the declaration order of the struct. The body has
        // its own order, with "search" before "estado".
        PosRepository::HistorialArgs a{.sucursalId = 3, .dias = 7, .estado = estado, .search = search};
        const auto ventas = run(PosRepository(m_api.get()).getHistorialVentas(a));
        QCOMPARE(m_fake->requestsTo("/api/ventas/historial").last().body, body);
        QCOMPARE(ventas.size(), 2);
        // The state "8" is the one that means cash is still pending. The second sale has nothing
        // but an id and must still be read.
        QVERIFY(ventas[0].esEfectivoPendiente());
        QCOMPARE(ventas[0].items.first().nombre(), QStringLiteral("Pan"));
    }

    void historyFailures() {
        PosRepository repo(m_api.get());
        PosRepository::HistorialArgs a{
            .sucursalId = 3, .dias = 1, .estado = std::nullopt, .search = std::nullopt};
        // Separates two outcomes: an error status, a null list, a null body and a lost connection
        // give an empty history, while a "ventas" of the wrong shape throws.
        m_fake->on("POST", "/api/ventas/historial",
                   Reply::text(R"({"message":"x"})", 500, "application/json"));
        QVERIFY(run(repo.getHistorialVentas(a)).isEmpty());
        m_fake->onJson("POST", "/api/ventas/historial", parse(R"({"ventas":null})"));
        QVERIFY(run(repo.getHistorialVentas(a)).isEmpty());
        m_fake->on("POST", "/api/ventas/historial", Reply::text("null", 200, "application/json"));
        QVERIFY(run(repo.getHistorialVentas(a)).isEmpty());
        m_fake->onJson("POST", "/api/ventas/historial", parse(R"({"ventas":{"id":1}})"));
        QVERIFY(throwsRuntimeError(repo.getHistorialVentas(a)));
        // A list is the right container, but the number 3 is not a sale, so the whole history is
        // refused.
        m_fake->onJson("POST", "/api/ventas/historial", parse(R"({"ventas":[3]})"));
        QVERIFY(throwsRuntimeError(repo.getHistorialVentas(a)));
        // Placed last because it moves the address away from the fake server for the rest of the
        // test.
        offline();
        QVERIFY(run(repo.getHistorialVentas(a)).isEmpty());
    }

    // ---- void and cash confirmation

    void voidAndConfirm_data() {
        // Picks the operation: true voids a sale, false confirms a cash payment. Both share the
        // table because their results have the same "success" and "message" form.
        QTest::addColumn<bool>("anular");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");

        QTest::newRow("void: success, no message")
            << true << 200 << QByteArray(R"({"success":true,"nota_credito":{"folio":"61-9"}})") << true
            << PosRepository::kAnulada;
        QTest::newRow("void: server message")
            << true << 200 << QByteArray(R"({"success":true,"message":"Listo"})") << true << "Listo";
        // Success must be stated: a void whose answer lacks the key is a failure, although
        // procesarVenta accepts a venta_id alone.
        QTest::newRow("void: 2xx without success shows the failure text")
            << true << 200 << QByteArray(R"({"nota_credito":null})") << false << PosRepository::kErrorAnular;
        QTest::newRow("void: 2xx refusal with error")
            << true << 200 << QByteArray(R"({"success":false,"error":"Ya anulada"})") << false
            << "Ya anulada";
        QTest::newRow("void: 2xx without a body")
            << true << 200 << QByteArray("null") << false << PosRepository::kErrorAnular;
        QTest::newRow("void: error status")
            << true << 403 << QByteArray(R"({"message":"Sin permiso"})") << false << "Sin permiso";
        QTest::newRow("confirm: success, no message")
            << false << 200 << QByteArray(R"({"success":true,"folio_dte":"120","link_pdf":"u"})") << true
            << PosRepository::kEfectivoConfirmado;
        // Only a real boolean counts, so the text "true" is a failure.
        QTest::newRow("confirm: success text is not true")
            << false << 200 << QByteArray(R"({"success":"true"})") << false << PosRepository::kErrorConfirmar;
        QTest::newRow("confirm: error status without message")
            << false << 500 << QByteArray("{}") << false << "Error en el servidor (500)";
        QTest::newRow("confirm: 2xx without a body")
            << false << 200 << QByteArray("null") << false << PosRepository::kErrorConfirmar;
    }
    void voidAndConfirm() {
        QFETCH(bool, anular);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, success);
        QFETCH(QString, message);
        const QString path = anular ? "/api/ventas/anular" : "/api/ventas/confirmar-efectivo";
        m_fake->on("POST", path, Reply::text(answer, status, "application/json"));
        PosRepository repo(m_api.get());
        const Json r = anular ? run(repo.anularVenta(40, 2, QStringLiteral("Error de digitación")))
                              : run(repo.confirmarPagoEfectivo(40, 2, 6));
        // Both keys are read from a const Json, where looking up a missing key is not allowed, so
        // each outcome has to fill them in.
        QVERIFY(r["success"] == success);
        QCOMPARE(QString::fromStdString(r["message"].get<std::string>()), message);
        // True when the server sent an object under a good status. The result then has the
        // operation's extra keys even if the answer lacked them: the "Listo" row has no
        // nota_credito, yet the key must exist.
        const bool answered = status < 300 && answer != "null";
        if (answered && anular)
            QVERIFY(r.contains("nota_credito"));
        if (answered && !anular)
            QVERIFY(r.contains("folio_dte") && r.contains("link_pdf"));
        QCOMPARE(m_fake->requestsTo(path).last().body,
                 anular ? QByteArray(R"({"venta_id":40,"sucursal_id":2,"motivo":"Error de digitación"})")
                        : QByteArray(R"({"venta_id":40,"sucursal_id":2,"turno_id":6})"));
    }

    void voidAndConfirmOptionalKeys() {
        m_fake->onJson("POST", "/api/ventas/anular",
                       parse(R"({"success":true,"nota_credito":{"folio":"9"}})"));
        m_fake->onJson("POST", "/api/ventas/confirmar-efectivo", parse(R"({"success":true})"));
        PosRepository repo(m_api.get());
        // An empty reason and, below, a missing shift are left out of the body, while the sale and
        // the branch are still sent.
        const Json v = run(repo.anularVenta(1, 2, QString()));
        QCOMPARE(m_fake->requestsTo("/api/ventas/anular").last().body,
                 QByteArray(R"({"venta_id":1,"sucursal_id":2})"));
        // The credit note is passed on whole, so its inner fields can be read from the result.
        QVERIFY(v["nota_credito"]["folio"] == "9");
        const Json c = run(repo.confirmarPagoEfectivo(1, 2, std::nullopt));
        QCOMPARE(m_fake->requestsTo("/api/ventas/confirmar-efectivo").last().body,
                 QByteArray(R"({"venta_id":1,"sucursal_id":2})"));
        // The server sent no folio, and the result holds the key with null, so it can be read
        // without checking for it first.
        QVERIFY(c["folio_dte"].is_null());
    }

    void voidAndConfirmOffline() {
        offline();
        PosRepository repo(m_api.get());
        const Json v = run(repo.anularVenta(1, 2, QString()));
        // A lost connection is returned in the usual result form and does not throw. The text is
        // converted because Json compares with std::string, not QString.
        QVERIFY(v["success"] == false && v["message"] == ApiService::kConnectionError.toStdString());
        const Json c = run(repo.confirmarPagoEfectivo(1, 2, 3));
        QVERIFY(c["success"] == false && c["message"] == ApiService::kConnectionError.toStdString());
    }
};

// The tasks need an event loop for their network replies, and a core application provides it
// without a display.
QTEST_GUILESS_MAIN(DataRepositories)
#include "test_data_repositories.moc"
