// The sales history read from the fast parser's document gives what the read from our own document
// gives, and the history call reads its answer that way whatever the answer's text encoding.

#include "api_test_env.h"
#include "core/utils/json_list_reader.h"
#include "core/utils/json_view.h"
#include "data/models/venta_historial_model.h"
#include "data/repositories/pos_repository.h"
#include "wait_for.h"

#include <QTest>
#include <qcoro/qcorotask.h>
#include <stdexcept>

using namespace orvia;
using orvia::test::FakeBackOffice;
using orvia::test::Reply;

namespace {

// The braces are added here, so a row gives the members alone, and an empty text yields the sale
// {}.
QByteArray sale(const QByteArray& members) {
    return "{" + members + "}";
}

// Every sale of a list read through view, written out (a refusal as such).
QString written(json::JsonView list) {
    // One element that throws turns the whole result into "refused", so comparing two results also
    // compares whether both reads refuse, not just what they keep.
    try {
        Json out = Json::array();
        list.forEachElement(
            [&out](json::JsonView v) { out.push_back(VentaHistorialModel::fromJson(v).toJson()); });
        return QString::fromStdString(out.dump());
    } catch (const std::runtime_error&) {
        return QStringLiteral("refused");
    }
}

// The same, read as the history call reads it: each sale streamed out of {"ventas": list}.
QString streamed(const QByteArray& list) {
    // One pool serves the whole list, so equal lists and texts can be shared between sales and not
    // just within one.
    json::ReadPool pool;
    Json out = Json::array();
    bool refused = false;
    // The first callback empties out, so elements gathered before it runs do not count. The list
    // is wrapped under "ventas" once, which is why refused needs no reset there.
    const json::ListRead read = json::readList(
        "{\"ventas\":" + list + "}", "ventas", [&] { out = Json::array(); },
        [&](const Json& v) {
            // The exception is caught inside the callback and kept as a flag, so it does not pass
            // through readList. Later elements may still be added to out, but the flag outweighs
            // them at the end.
            try {
                out.push_back(VentaHistorialModel::fromJson(json::JsonView(&v), &pool).toJson());
            } catch (const std::runtime_error&) {
                refused = true;
            }
        });
    // "not read" is a text that written() cannot return, so an answer the streamed reader does not
    // take as a list fails the comparison instead of passing as a refusal.
    if (read != json::ListRead::List)
        return QStringLiteral("not read");
    return refused ? QStringLiteral("refused") : QString::fromStdString(out.dump());
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so every row gets its own server and
// api, and a route registered by one row cannot answer another.
class HistorialFastRead : public QObject {
    Q_OBJECT

    std::unique_ptr<orvia::test::ApiTestEnv> m_env;

    // The sales listed, or empty when the call throws.
    std::optional<QList<VentaHistorialModel>> history() {
        PosRepository::HistorialArgs a{
            .sucursalId = 1, .dias = 1, .estado = std::nullopt, .search = std::nullopt};
        // The task is a by-value parameter, so it is moved into the coroutine's frame and lives as
        // long as the await. Only std::runtime_error becomes an empty optional; another exception
        // type would pass through.
        auto guarded = [](QCoro::Task<QList<VentaHistorialModel>> t)
            -> QCoro::Task<std::optional<QList<VentaHistorialModel>>> {
            try {
                co_return co_await std::move(t);
            } catch (const std::runtime_error&) {
                co_return std::nullopt;
            }
        };
        // The temporary PosRepository lives until the end of this full expression, hence until
        // waitFor returns, so the task can use it while it runs.
        return orvia::test::waitFor(guarded(PosRepository(m_env->api.get()).getHistorialVentas(a)));
    }

private slots:
    void init() { m_env = std::make_unique<orvia::test::ApiTestEnv>(); }
    void cleanup() { m_env.reset(); }

    // A list of sales (each as the body of one element), read from either document.
    void documentsReadAlike_data() {
        QTest::addColumn<QByteArray>("sales");
        // Numbers arrive as text in awkward shapes: padded (" 718 "), with an exponent ("1e2"),
        // with zero decimals ("33.00") and as "-0". Two text fields get bare numbers instead. The
        // row asks that both documents agree, not for particular values.
        QTest::newRow("numbers as text") << sale(
            R"("id":"31","total":"4500.5","monto_neto":"3782","monto_iva":" 718 ","monto_propina":"1e2",)"
            R"("servir_llevar":"0","medio":"2","tipo_dte":"33.00","items":[{"id":"4","producto_id":"9.0",)"
            R"("cocina_id":"2","cantidad":"1.5","precio_unitario":"-0","nombre":12,"unidad_medida":3.5}])");
        // These sit at the edges of number kinds: the largest and smallest signed 64-bit integers,
        // the largest unsigned one, a negative zero, and whole values written as decimals or
        // exponents, where two parsers could pick different kinds.
        QTest::newRow("numbers of every kind") << sale(
            R"("id":9223372036854775807,"total":18446744073709551615,"monto_neto":-0.0,"monto_iva":1.5e-300,)"
            R"("servir_llevar":2.0,"medio":-1,"tipo_dte":1e1,"estado":7,"comprador":0.1,"folio_dte":1E+2,)"
            R"("items":[{"id":-9223372036854775808,"cocina_id":3.5,"cantidad":123456789.125}])");
        // Two sales are joined by a comma: {} without lines, and one whose single line is {}.
        QTest::newRow("missing keys") << sale("") + "," + sale(R"("items":[{}])");
        QTest::newRow("nulls")
            << sale(
                   R"("id":null,"total":null,"estado":null,"comprador":null,"servir_llevar":null,"medio":null,)"
                   R"("tipo_dte":null,"folio_dte":null,"dte_link_pdf":null,"dte_nc_folio":null,"dte_estado":null,)"
                   R"("created_at":null,"items":[{"id":null,"nombre":null,"cocina_id":null,"indicaciones":null,)"
                   R"("cambios":null,"adicionales":null}])") +
                   "," + sale(R"("items":null)");
        // Results are compared as dumped text, so key order ("z" before "a") and number kind (1.0
        // against 1) count inside these kept lists too.
        QTest::newRow("nested lists kept as sent")
            << sale(R"("id":1,"items":[{"cambios":[{"z":1,"a":[2,2.50,{"y":null,"b":[]}]},"x",null,[1,[2]]],)"
                    R"("adicionales":[{"nombre":"Queso","precio":500,"opciones":[{"b":1,"a":2}]},-7,1.0]}])");
        QTest::newRow("kept lists of the wrong kind")
            << sale(R"("items":[{"cambios":{"a":1},"adicionales":"x"}])") + "," + sale(R"("items":{"a":{}})");
        QTest::newRow("texts of other kinds")
            << sale(R"("estado":true,"comprador":{"z":1,"a":"b"},"folio_dte":[1,"2"],"dte_estado":false,)"
                    R"("items":[{"nombre":{"n":"x"},"indicaciones":[],"unidad_medida":false}])");
        QTest::newRow("texts with escapes")
            << sale("\"comprador\":\"\\u00d1and\\u00fa \\ud83c\\udf5e "
                    "\\\"x\\\"\\n\",\"items\":[{\"nombre\":\"a\\u0000b\","
                    "\"indicaciones\":\"tab\\there \\/\u00f1\",\"cambios\":[{\"n\\\"\\\\\":\"\\u001f\"}]}]");
        // The last values are id 2, estado null and the second items list, whose line has cantidad
        // "4".
        QTest::newRow("repeated keys keep the last value") << sale(
            R"("id":1,"id":2,"estado":"8","estado":null,"items":[],"items":[{"cantidad":3,"cantidad":"4"}])");
        QTest::newRow("a line that is not an object") << sale(R"("id":1,"items":[{"id":1},7])");
        QTest::newRow("a sale that is not an object") << sale(R"("id":1)") + ",[]";
    }
    void documentsReadAlike() {
        QFETCH(QByteArray, sales);
        // The same bytes go to both parsers, so a difference in the results can only come from the
        // reading.
        const QByteArray body = "[" + sales + "]";
        const std::optional<Json> ours = json::parse(body);
        QVERIFY(ours);
        const std::optional<json::Document> fast = json::Document::parse(body);
        QVERIFY(fast);
        // The fast parser read it, not ours in its stead.
        QVERIFY(!fast->root().json());
        QCOMPARE(written(fast->root()), written(json::JsonView(&*ours)));
        // The streamed read, its lists and texts shared through the pool, keeps the same.
        QCOMPARE(streamed(body), written(json::JsonView(&*ours)));
    }

    // Within one read, equal lists of the lines are one value, and empty ones share the one empty list.
    void linesShareTheirLists() {
        const QByteArray body = R"({"ventas":[
            {"id":1,"items":[{"cambios":[{"id":5,"n":"Sin sal"}],"adicionales":[]},{"cambios":[2.5]}]},
            {"id":2,"items":[{"cambios":[{"id":5,"n":"Sin sal"}],"adicionales":["Grande"]},{}]}]})";
        // The route has to be registered before history() sends its request.
        m_env->server.on("POST", "/api/ventas/historial", Reply::text(body, 200, "application/json"));
        const std::optional<QList<VentaHistorialModel>> ventas = history();
        QVERIFY(ventas && ventas->size() == 2);
        const VentaHistorialItemModel& a = (*ventas)[0].items[0];
        const VentaHistorialItemModel& b = (*ventas)[0].items[1];
        const VentaHistorialItemModel& c = (*ventas)[1].items[0];
        const VentaHistorialItemModel& d = (*ventas)[1].items[1];
        QVERIFY(a.cambios() == Json::parse(R"([{"id":5,"n":"Sin sal"}])"));
        QVERIFY(b.cambios() == Json::array({2.5}) && b.cambios()[0].is_number_float());
        QVERIFY(c.adicionales() == Json::array({"Grande"}));
        // Addresses are compared, not values: a belongs to the first sale and c to the second, so
        // sharing has to reach across sales. This relies on the accessors returning references.
        QCOMPARE(&a.cambios(), &c.cambios());
        QVERIFY(&a.cambios() != &b.cambios());
        // a has an explicit [], while b and d lack the key. They end on the same object as d's
        // missing cambios, so sharing also crosses the two fields.
        for (const VentaHistorialItemModel* empty : {&a, &b, &d})
            QCOMPARE(&empty->adicionales(), &d.cambios());
        QVERIFY(d.cambios().is_array() && d.cambios().empty());
    }

    // What the history call lists (or refuses) for a 2xx answer, read off the event loop.
    void answersRead_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("sales");      // -1: the call throws
        QTest::addColumn<QString>("nombre"); // of the first sale's first line
        QTest::newRow("json")
            << QByteArray("application/json")
            << QStringLiteral(R"({"ventas":[{"id":1,"items":[{"nombre":"Piña"}]},{"id":2}]})").toUtf8() << 2
            << "Piña";
        QTest::newRow("json, latin-1 named")
            << QByteArray("application/json; charset=ISO-8859-1")
            << QStringLiteral(R"({"ventas":[{"items":[{"nombre":"Piña"}]}]})").toLatin1() << 1 << "Piña";
        // Latin-1 writes ñ as the single byte F1, and no charset is named here. F1 opens a
        // four-byte UTF-8 sequence, but a plain "a" follows, so that byte alone becomes U+FFFD and
        // the "a" survives.
        QTest::newRow("broken utf-8 is replaced, not refused")
            << QByteArray("application/json")
            << QStringLiteral(R"({"ventas":[{"items":[{"nombre":"Piña"}]}]})").toLatin1() << 1 << "Pi\uFFFDa";
        // The id has 30 digits while unsigned 64-bit integers end near 1.8e19. The sale must still
        // be listed; its id is not checked.
        QTest::newRow("a number beyond 64 bits")
            << QByteArray("application/json")
            << QByteArray(R"({"ventas":[{"id":123456789012345678901234567890,"items":[{"nombre":"x"}]}]})")
            << 1 << "x";
        QTest::newRow("no sales key")
            << QByteArray("application/json") << QByteArray(R"({"ok":1})") << 0 << "";
        // One level past the limit gives an empty list, unlike the shallow "[]" row below, which
        // throws.
        QTest::newRow("nested too deep lists none")
            << QByteArray("application/json") << orvia::test::nestedArrays(json::kMaxDepth + 1) << 0 << "";
        QTest::newRow("not json") << QByteArray("text/html") << QByteArray("<html>") << -1 << "";
        QTest::newRow("empty body") << QByteArray("application/json") << QByteArray() << -1 << "";
        QTest::newRow("a list at the top") << QByteArray("application/json") << QByteArray("[]") << -1 << "";
        QTest::newRow("json null lists none")
            << QByteArray("application/json") << QByteArray("null") << 0 << "";
        // The sales list is complete when the text ends after the comma, yet the call must throw,
        // so sales already streamed out cannot be returned before the whole text has been read.
        QTest::newRow("sales, then the text breaks off")
            << QByteArray("application/json") << QByteArray(R"({"ventas":[{"id":1,"items":[{}]}],)") << -1
            << "";
        QTest::newRow("a sale that is not an object refuses the list")
            << QByteArray("application/json") << QByteArray(R"({"ventas":[{"id":1},2]})") << -1 << "";
        // A repeated key counts with its last value, as everywhere else.
        QTest::newRow("a bad list replaced by a later one")
            << QByteArray("application/json")
            << QByteArray(R"({"ventas":[2,[]],"ok":1,"ventas":[{"items":[{"nombre":"Té"}]}]})") << 1 << "Té";
        QTest::newRow("a list replaced by a later null")
            << QByteArray("application/json") << QByteArray(R"({"ventas":[{"id":1}],"ventas":null})") << 0
            << "";
        QTest::newRow("a list replaced by a later object")
            << QByteArray("application/json") << QByteArray(R"({"ventas":[{"id":1}],"ventas":{}})") << -1
            << "";
        // Neither the list inside "x" nor the one inside the sale is taken. Their elements 1 and 2
        // are not objects and would refuse the answer if they were.
        QTest::newRow("sales keys below the top are no list")
            << QByteArray("application/json")
            << QByteArray(R"({"x":{"ventas":[1]},"ventas":[{"ventas":[2],"items":[{"nombre":"a"}]}]})") << 1
            << "a";
    }
    void answersRead() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, sales);
        QFETCH(QString, nombre);
        m_env->server.on("POST", "/api/ventas/historial", Reply::text(body, 200, contentType));
        const std::optional<QList<VentaHistorialModel>> ventas = history();
        // A count of -1 stands for a throw, so it has to match an empty optional; 0 means a list
        // was returned with nothing in it.
        QCOMPARE(ventas.has_value(), sales >= 0);
        if (!ventas)
            return;
        QCOMPARE(ventas->size(), sales);
        // first() needs an element, so a row with sales above 0 must give its first sale at least
        // one line.
        if (sales > 0)
            QCOMPARE(ventas->first().items.first().nombre(), nombre);
    }
};

QTEST_GUILESS_MAIN(HistorialFastRead)
#include "test_historial_fast_read.moc"
