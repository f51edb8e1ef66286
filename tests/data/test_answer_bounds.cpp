// Answers bounded by what they hold, not only by their bytes: each list the till reads has a most
// number of elements, past which the answer fails with the too-large text; and each endpoint keeps its
// answer cap wherever its address is built.

#include "api_test_env.h"
#include "core/config/endpoints.h"
#include "data/repositories/catalog_repository.h"
#include "data/repositories/mesa_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/services/cuenta_corriente_service.h"
#include "wait_for.h"

#include <QTest>
#include <functional>
#include <map>
#include <qcorotask.h>

using namespace orvia;
using namespace orvia::test;

namespace {

// n copies of element, joined as the elements of a list.
QByteArray elements(qsizetype n, const QByteArray& element) {
    QByteArray out;
    out.reserve(n * (element.size() + 1));
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0)
            out += ',';
        out += element;
    }
    return out;
}

QByteArray listOf(qsizetype n, const QByteArray& element) {
    return '[' + elements(n, element) + ']';
}

const QByteArray kOne = R"({"id":7})";

// What a read gave: its models (outer and inner) as "n+m", or the text it failed with.
using Read = std::function<QString(ApiService*)>;

QString models(qsizetype outer, qsizetype inner) {
    return QStringLiteral("%1+%2").arg(outer).arg(inner);
}

QString readHistory(ApiService* api) {
    // A refusal is thrown: caught inside a task of our own, as waitFor would not hand it on.
    auto read = [](ApiService* api) -> QCoro::Task<QString> {
        try {
            const QList<VentaHistorialModel> ventas = co_await PosRepository(api).getHistorialVentas(
                {.sucursalId = 1, .dias = 30, .estado = std::nullopt, .search = std::nullopt});
            qsizetype lines = 0;
            for (const VentaHistorialModel& v : ventas)
                lines += v.items.size();
            co_return models(ventas.size(), lines);
        } catch (const std::runtime_error& e) {
            co_return QString::fromUtf8(e.what());
        }
    };
    return orvia::test::waitFor(read(api));
}

QString readAccounts(ApiService* api) {
    LogCapture log;
    const QList<CuentaCorrienteModel> cuentas =
        orvia::test::waitFor(CuentaCorrienteService(api).getCuentas(1));
    if (log.contains(ApiService::kAnswerTooLarge))
        return ApiService::kAnswerTooLarge;
    qsizetype workers = 0;
    for (const CuentaCorrienteModel& c : cuentas)
        workers += c.beneficiarios.size();
    return models(cuentas.size(), workers);
}

QString readPlan(ApiService* api) {
    const MapaMesasResult plan = orvia::test::waitFor(MesaRepository(api).fetchMapa(1));
    if (!plan.success)
        return plan.fault.value_or(plan.error);
    qsizetype mesas = plan.mesasSinZona.size();
    for (const ZonaMesaModel& z : plan.zonas)
        mesas += z.mesas.size();
    return models(plan.zonas.size(), mesas);
}

QString readCatalog(ApiService* api) {
    const CatalogResult catalogo = orvia::test::waitFor(CatalogRepository(api).getCatalog(1));
    if (!catalogo.success)
        return catalogo.error.value_or(QString());
    qsizetype productos = 0;
    for (const CategoriaModel& c : catalogo.categorias)
        productos += c.productos.size();
    return models(catalogo.categorias.size(), productos) +
           QStringLiteral(" impresoras=%1").arg(catalogo.impresoras.size());
}

} // namespace

class AnswerBounds : public QObject {
    Q_OBJECT
private slots:
    // Each list at its bound is read whole; one element past it refuses the answer. The small cap is
    // shortened below most of these answers: those that load show their call keeps its larger cap.
    void listsAreBoundedByTheirCount_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        const QString tooLarge = ApiService::kAnswerTooLarge;
        const QString historial = QString::fromLatin1(endpoints::kVentasHistorial.path);
        const QString cuentas = QString::fromLatin1(endpoints::kCuentasCorrientes.path);
        const QString mapa = QString::fromLatin1(endpoints::kMesasMapa.path);
        const QString catalogo = QString::fromLatin1(endpoints::kRefreshCatalogo.path);
        auto sale = [](qsizetype lines) { return R"({"id":1,"items":)" + listOf(lines, kOne) + '}'; };
        auto account = [](qsizetype workers) {
            return R"({"id":1,"beneficiarios":)" + listOf(workers, kOne) + '}';
        };
        auto plan = [](const QByteArray& zonas, const QByteArray& sinZona) {
            return R"({"success":true,"data":{"zonas":)" + zonas + R"(,"mesas_sin_zona":)" + sinZona + "}}";
        };
        auto zone = [](qsizetype tables) { return R"({"id":1,"mesas":)" + listOf(tables, kOne) + '}'; };
        auto catalogue = [](const QByteArray& categorias, qsizetype printers) {
            return R"({"categorias":)" + categorias + R"(,"impresoras":)" + listOf(printers, kOne) + '}';
        };
        auto category = [](qsizetype products) {
            return R"({"id":1,"productos":)" + listOf(products, kOne) + '}';
        };

        QTest::newRow("a sale of 2,000 lines")
            << historial << R"({"ventas":[)" + sale(2000) + "]}" << models(1, 2000);
        QTest::newRow("a sale of 2,001 lines")
            << historial << R"({"ventas":[)" + sale(2001) + "]}" << tooLarge;
        // Each sale long enough that its count, not the models' size, decides.
        const QByteArray padded = "{\"id\":1,\"comprador\":\"" + QByteArray(100, 'x') + "\"}";
        QTest::newRow("200,001 sales")
            << historial << R"({"ventas":)" + listOf(200001, padded) + '}' << tooLarge;
        QTest::newRow("a million empty sales")
            << historial << R"({"ventas":)" + listOf(1000000, "{}") + '}' << tooLarge;
        QTest::newRow("empty sales, then no JSON")
            << historial << R"({"ventas":)" + listOf(1000000, "{}") + "0}"
            << "la respuesta de historial no es un objeto";
        QTest::newRow("a repeated key whose last list is short")
            << historial << R"({"ventas":)" + listOf(1000000, "{}") + R"(,"ventas":[)" + sale(2) + "]}"
            << models(1, 2);

        QTest::newRow("an account of 2,000 workers")
            << cuentas << R"({"cuentas":[)" + account(2000) + "]}" << models(1, 2000);
        QTest::newRow("an account of 2,001 workers")
            << cuentas << R"({"cuentas":[)" + account(2001) + "]}" << tooLarge;
        QTest::newRow("50,001 accounts")
            << cuentas << R"({"cuentas":)" + listOf(50001, kOne) + '}' << tooLarge;

        QTest::newRow("10,000 tables in the zones")
            << mapa << plan('[' + zone(5000) + ',' + zone(5000) + ']', listOf(500, kOne)) << models(2, 10500);
        QTest::newRow("10,001 tables in the zones")
            << mapa << plan('[' + zone(5000) + ',' + zone(5001) + ']', "[]") << tooLarge;
        QTest::newRow("10,001 tables without a zone") << mapa << plan("[]", listOf(10001, kOne)) << tooLarge;
        QTest::newRow("501 zones") << mapa << plan(listOf(501, kOne), "[]") << tooLarge;

        QTest::newRow("categories and printers at their bounds")
            << catalogo << catalogue(listOf(4999, kOne).chopped(1) + ',' + category(2000) + ']', 1000)
            << models(5000, 2000) + " impresoras=1000";
        QTest::newRow("5,001 categories") << catalogo << catalogue(listOf(5001, kOne), 0) << tooLarge;
        QTest::newRow("200,001 products")
            << catalogo << catalogue('[' + category(100000) + ',' + category(100001) + ']', 0) << tooLarge;
        QTest::newRow("1,001 printers") << catalogo << catalogue("[]", 1001) << tooLarge;
    }
    void listsAreBoundedByTheirCount() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        ApiTestEnv env;
        env.api->answerCaps.small = 16 * 1024;
        env.server.on(path == QString::fromLatin1(endpoints::kCuentasCorrientes.path) ? "GET" : "POST", path,
                      Reply::text(body, 200, "application/json"));
        const std::map<QString, Read> reads{
            {QString::fromLatin1(endpoints::kVentasHistorial.path), readHistory},
            {QString::fromLatin1(endpoints::kCuentasCorrientes.path), readAccounts},
            {QString::fromLatin1(endpoints::kMesasMapa.path), readPlan},
            {QString::fromLatin1(endpoints::kRefreshCatalogo.path), readCatalog}};
        QCOMPARE(reads.at(path)(env.api.get()), outcome);
    }

    // An answer read whole as a tree is held to the room a list's models get (two and a half times
    // its text, never less than 4 MB): a tree of small values costs many times their text, so such an
    // answer within its cap fails as too large before its tree is built past that room.
    void treesAreBoundedByTheirText_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("read");
        auto filled = [](const QByteArray& element, qsizetype bytes) {
            return "{\"data\":" + listOf(bytes / (element.size() + 1), element) + '}';
        };
        const QByteArray small = R"({"id":1234567,"nombre":"Bebida 1,5 L","precio":1990})";
        QTest::newRow("2 MB of empty objects") << filled("{}", 2 << 20) << false;
        QTest::newRow("2 MB of numbers") << filled("1", 2 << 20) << false;
        QTest::newRow("3 MB of long texts") << filled('"' + QByteArray(4000, 'x') + '"', 3 << 20) << true;
        QTest::newRow("small objects read on the loop") << filled(small, 200 << 10) << true;
        QTest::newRow("small objects on a worker, within the floor") << filled(small, 600 << 10) << true;
        QTest::newRow("small objects past their room") << filled(small, 2 << 20) << false;
        QTest::newRow("not JSON, as a text") << QByteArray(3 << 20, 'x') << true;
    }
    void treesAreBoundedByTheirText() {
        QFETCH(QByteArray, body);
        QFETCH(bool, read);
        ApiTestEnv env;
        env.server.on("POST", QStringLiteral("/api/otra"), Reply::text(body, 200, "application/json"));
        const ApiResponse r = orvia::test::waitFor(
            env.api->post(env.server.baseUrl() + QStringLiteral("/api/otra"), Json::object()));
        QCOMPARE(r.success, read);
        QCOMPARE(r.error.value_or(QString()), read ? QString() : ApiService::kAnswerTooLarge);
        // The server had the request, and what it said is unknown.
        QCOMPARE(r.outcomeUnknown, !read);
        QCOMPARE(r.data.has_value(), read);
    }

    // Every endpoint's answer is held to the cap of its size class, at the address the till builds
    // for it, on a server whose base URL has a path of its own.
    void everyEndpointKeepsItsCap_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < endpoints::kAll.size(); ++i)
            QTest::newRow(endpoints::kAll[i].path.data()) << int(i);
    }
    void everyEndpointKeepsItsCap() {
        QFETCH(int, index);
        const Endpoint& endpoint = endpoints::kAll[std::size_t(index)];
        ApiTestEnv env;
        ApiService& api = *env.api;
        api.answerCaps = {.catalogue = 1 << 20, .month = 256 << 10, .small = 64 << 10};
        env.address.setBaseUrl(env.server.baseUrl() + QStringLiteral("/tienda"));
        const QString url = env.address.url(endpoint);
        for (const qsizetype size : {qsizetype(128) << 10, qsizetype(512) << 10}) {
            const QByteArray body = "{\"x\":\"" + QByteArray(size, 'x') + "\"}";
            env.server.on("POST", QUrl(url).path(), Reply::text(body, 200, "application/json"));
            const ApiResponse r = orvia::test::waitFor(api.post(url, Json::object(), false));
            const qint64 cap = endpoint.answer == AnswerSize::Catalogue ? api.answerCaps.catalogue
                               : endpoint.answer == AnswerSize::Month   ? api.answerCaps.month
                                                                        : api.answerCaps.small;
            QCOMPARE(api.answerCapFor(url), cap);
            QCOMPARE(r.success, size < cap);
            QCOMPARE(r.error.value_or(QString()), size < cap ? QString() : ApiService::kAnswerTooLarge);
        }
    }
};

QTEST_GUILESS_MAIN(AnswerBounds)
#include "test_answer_bounds.moc"
