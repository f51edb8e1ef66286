// The catalogue read from the fast parser's document gives what the read from our own document
// gives, and the download reads its answer that way whatever the answer's text encoding.

#include "core/config/app_config.h"
#include "core/utils/json_view.h"
#include "data/models/catalog_view_readers.h"
#include "data/repositories/catalog_repository.h"
#include "data/services/api_service.h"
#include "fake_back_office.h"
#include "test_env.h"
#include "wait_for.h"

#include <QTest>
#include <qcoro/qcorotask.h>
#include <stdexcept>

using namespace orvia;
using orvia::test::FakeBackOffice;
using orvia::test::Reply;

namespace {

// Everything a read keeps, written out.
Json written(const CatalogResult& r) {
    // A missing configuration or user is written as null, so a read that loses one of them differs
    // in the dump from a read that keeps it. Lists are written in their own order, which makes
    // order part of the comparison.
    Json out = Json::object();
    out["config"] = r.config ? r.config->toJson() : Json();
    Json categorias = Json::array();
    for (const CategoriaModel& c : r.categorias)
        categorias.push_back(c.toJson());
    out["categorias"] = std::move(categorias);
    out["impresoras"] = r.impresoras;
    out["user"] = r.user ? *r.user : Json();
    return out;
}

// The read through the fast parser's document; empty when the parse refuses the bytes.
std::optional<CatalogResult> fastRead(const QByteArray& bytes) {
    // An empty result means only that the parse refused the bytes; a wrong kind inside a parsed
    // document makes the reader throw. The document dies when this function returns, so the result
    // must own all it keeps.
    const std::optional<json::Document> doc = json::Document::parse(bytes);
    if (!doc)
        return std::nullopt;
    return catalog_read::catalogo(doc->root());
}

// Takes the members of one product without their braces and wraps them in a single category. The
// bytes go in untouched, which lets a test send a name that is not valid UTF-8.
QByteArray product(const QByteArray& members) {
    return R"({"categorias":[{"Id":1,"categoria_nombre":"C","productos":[{)" + members + "}]}]}";
}

// An answer with every member the reader knows, under each of their keys, and kept values whose
// key order matters.
QByteArray wholeAnswer() {
    // Numbers are given both as numbers and as text, and the lists of price steps and extras hold
    // a bare 7 and 3 among their objects. Both reads must treat such entries alike, without
    // throwing.
    return QByteArray(R"({"Configuraciones":[{"modulo_dte":1,"Logo":"l.png","color_enfasis":"#FF0000"}],
                "categorias":[{"Id":3,"categoria_nombre":"Panadería","productos":[
                  {"producto_id":9,"producto_nombre":"Marraqueta","producto_precio":"1990","producto_codigo":780123,
                   "stock":"12.5","cocina":{"id":2,"nombre":"Horno"},"es_pesable":"1","unidad_medida":"kg",
                   "codigo_plu":"00123","precio_mayoreo":"1500","cantidad_mayoreo":3,
                   "escalas_mayoreo":[{"desde":1,"hasta":"","precio":1800},{"cantidad_desde":"5","precio_unitario":"1600"},7],
                   "promocion":{"id":"4","nombre":"2x1","valor":"50","precio_final":995},
                   "rescate_flash":{"regla_id":1,"lote_id":"2","precio_final":800,"etiqueta":null,"unidades_disponibles":"3"},
                   "adicionales":[{"nombre":"Queso","precio":500},3,{"nombre":"Palta","opciones":["a","b"]}],
                   "cambios":[{"z":1,"a":2}]},
                  {"Id":"10","Nombre":"Hallulla","Precio":1200.5,"codigo":"  77  ","Codigo":"x"}]}],
                "impresoras":[{"id_cocina":1,"direccion_ip":"127.0.0.1","z":[1,{"b":2,"a":1}]}],
                "user":{"rut":"76.123.456-7","razon_social":"Demo"}})");
}

} // namespace

// Compares the two ways of reading a catalogue, row by row, and then drives the download through
// the repository against a fake server. The table tests need only the bytes; the server and the
// services matter to the last test.
class CatalogFastRead : public QObject {
    Q_OBJECT

    std::unique_ptr<orvia::test::TempStorage> m_dir;
    std::unique_ptr<StorageService> m_storage;
    // Held by value and kept from one row to the next, unlike the objects rebuilt around it. The
    // service is given its address, so it must outlive m_api, which being declared after it
    // ensures at destruction.
    AppConfig m_address;
    std::unique_ptr<ApiService> m_api;
    std::unique_ptr<FakeBackOffice> m_fake;

private slots:
    // Runs before every row, so no stored state or registered reply passes from one to another.
    // The base address is set last because it comes from the server just created.
    void init() {
        m_dir = std::make_unique<orvia::test::TempStorage>();
        m_storage = std::make_unique<StorageService>(m_dir->path());
        m_api = std::make_unique<ApiService>(m_storage.get(), &m_address);
        m_fake = std::make_unique<FakeBackOffice>();
        m_address.setBaseUrl(m_fake->baseUrl());
    }
    // Takes things down in the reverse order of use: the service holds a pointer to the storage,
    // and the storage works in the temporary directory.
    void cleanup() {
        m_fake.reset();
        m_api.reset();
        m_storage.reset();
        m_dir.reset();
    }

    void documentsReadAlike_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("whole answer") << wholeAnswer();
        // The large values are the edges of the 64-bit types: 18446744073709551615 is 2^64-1 and
        // 9223372036854775807 is 2^63-1. A reader that passed them through a double would round
        // them.
        QTest::newRow("numbers of every kind")
            << product(R"("id":18446744073709551615,"producto_nombre":-12,"producto_precio":1e3,)"
                       R"("producto_codigo":0.000001,"stock":-0.5,"codigo_plu":9223372036854775807,)"
                       R"("precio_mayoreo":"1e2","cantidad_mayoreo":"-3")");
        // A parser may keep or drop the sign of zero, and may store -0 as an integer but -0.0 as a
        // double. Either difference could show up in the dump.
        QTest::newRow("negative zero")
            << product(R"("id":-0,"producto_codigo":-0,"stock":-0,"codigo_plu":-0.0)");
        QTest::newRow("a number beyond 64 bits")
            << product(R"("id":1,"producto_codigo":123456789012345678901234567890,"producto_precio":2)");
        QTest::newRow("texts with escapes")
            << product("\"id\":1,\"producto_nombre\":\"\\u00d1and\\u00fa \\ud83c\\udf5e "
                       "\\\"pan\\\"\\n\",\"descripcion\":\"tab\\there\"");
        QTest::newRow("repeated keys keep the last value") << product(
            R"("id":1,"id":2,"producto_nombre":"a","producto_nombre":null,"cocina":1,"cocina":{"x":1})");
        // The second "z" replaces the first, so id 3 must be gone and id 4 kept. The products are
        // dumped as a list, so both reads must also agree on where the repeated key stands.
        QTest::newRow("products as an object with a repeated key")
            << QByteArray(R"({"categorias":[{"productos":{"z":{"id":3},"a":{"id":1},"z":{"id":4}}}]})");
        QTest::newRow("flags and nulls") << product(
            R"("id":1,"es_pesable":true,"stock":null,"producto_imagen":false,"promocion":null,"rescate_flash":[])");
        // Members of the wrong kind at this level are tolerated by both reads, unlike a wrong
        // element inside a proper list, which refusalsAlike() expects to throw.
        QTest::newRow("wrong kinds at the top") << QByteArray(
            R"({"Configuraciones":{"Logo":1},"categorias":{"x":1},"impresoras":{"a":1},"user":[1]})");
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + product(R"("id":5)");
        // Kept lists are written back as JSON, so the kind of a number matters as well as its
        // value: 1.0 must not turn into 1 in just one of the reads.
        QTest::newRow("kept lists with numbers of every kind")
            << product(R"("id":1,"cambios":[{"a":1.0,"b":1e5,"c":-0.0,"d":18446744073709551615,)"
                       R"("e":-9223372036854775808,"f":0.1,"g":1.5e-300,"h":[2,2.50,-7]}],)"
                       R"("adicionales":[{"p":1E+2},{"p":123456789.125}])");
        QTest::newRow("kept lists with escapes and repeated keys")
            << product("\"id\":1,\"cambios\":[{\"n\\\"\\\\\":\"a\\u0000b\\u001f\\t\\/\u00f1\",\"z\":1,"
                       "\"k\":1,\"z\":{\"x\":[]},\"k\":null}],\"adicionales\":[\"x\",null,{},[1]]");
        QTest::newRow("spaces everywhere")
            << QByteArray(" \n\t{ \"categorias\" : [ { \"productos\" : [ { \"id\" : 1 } ] } ] } \n");
    }
    void documentsReadAlike() {
        QFETCH(QByteArray, body);
        const std::optional<Json> ours = json::parse(body);
        QVERIFY(ours);
        const std::optional<CatalogResult> fast = fastRead(body);
        QVERIFY(fast);
        // Comparing dumps covers every field that written() includes and lets a failed comparison
        // print both texts.
        QCOMPARE(QString::fromStdString(written(*fast).dump()),
                 QString::fromStdString(written(CatalogResult::fromJson(*ours)).dump()));
    }

    void refusalsAlike_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("body not an object") << QByteArray(R"([1,2])");
        QTest::newRow("product not an object")
            << QByteArray(R"({"categorias":[{"productos":[{"id":1},7]}]})");
        QTest::newRow("object product value not an object")
            << QByteArray(R"({"categorias":[{"productos":{"a":"x"}}]})");
        QTest::newRow("category not an object") << QByteArray(R"({"categorias":[3]})");
        QTest::newRow("configuration not an object") << QByteArray(R"({"Configuraciones":["x"]})");
        // Most prices may come as text, as "1990" does in wholeAnswer(), but this one may not:
        // both reads must throw instead of converting "750".
        QTest::newRow("clearance price as text")
            << product(R"("id":1,"rescate_flash":{"precio_final":"750"})");
    }
    void refusalsAlike() {
        QFETCH(QByteArray, body);
        // The parse result is dereferenced unchecked, so every row must be valid JSON and wrong
        // only in its structure. A fast read that returned empty instead of throwing would fail
        // the second check.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, CatalogResult::fromJson(*json::parse(body)));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, fastRead(body));
    }

    // What our parse admits and refuses (and why) the document admits and refuses alike.
    void parseAdmitsAlike_data() {
        using orvia::test::nestedArrays;
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("arrays at the limit") << nestedArrays(json::kMaxDepth, "1");
        QTest::newRow("arrays one past") << nestedArrays(json::kMaxDepth + 1);
        // Far deeper than the limit, so a parser that recursed through the whole text before
        // checking depth could exhaust the stack.
        QTest::newRow("arrays far past") << nestedArrays(20000);
        QTest::newRow("objects at the limit")
            << QByteArray("{\"a\":").repeated(json::kMaxDepth) + "1" + QByteArray(json::kMaxDepth, '}');
        QTest::newRow("objects one past") << QByteArray("{\"a\":").repeated(json::kMaxDepth + 1) + "1" +
                                                 QByteArray(json::kMaxDepth + 1, '}');
        QTest::newRow("not json") << QByteArray("[[1]");
        QTest::newRow("empty") << QByteArray();
        // 0xC3 opens a two-byte character, but 0x28 is a plain parenthesis and cannot continue it.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xC3\x28\"}");
        QTest::newRow("trailing text") << QByteArray("{} x");
        QTest::newRow("a lone scalar") << QByteArray("42");
        QTest::newRow("null") << QByteArray("null");
        // Refused by the fast parser, read by ours.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"a\":1}");
        // The explicit length is needed because the constructor would otherwise stop at the NUL.
        // Here it is 7 bytes of object, the NUL and 2 bytes after it, 10 in all.
        QTest::newRow("NUL after the value") << QByteArray("{\"a\":1}\0{x", 10);
        QTest::newRow("long integer") << QByteArray("[123456789012345678901234567890]");
        // Refused by both.
        QTest::newRow("byte order mark alone") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("NUL before the value") << QByteArray("\0{}", 3);
        QTest::newRow("NUL in a string") << QByteArray("[\"a\0b\"]", 7);
        QTest::newRow("misspelt true") << QByteArray("[tru]");
        QTest::newRow("broken escape") << QByteArray("[\"\\x\"]");
        QTest::newRow("lone surrogate") << QByteArray("[\"\\uD800\"]");
        QTest::newRow("string never closed") << QByteArray("{\"a\":\"b}");
        QTest::newRow("array never closed") << QByteArray("[1,");
        QTest::newRow("trailing comma") << QByteArray("[1,]");
    }
    void parseAdmitsAlike() {
        QFETCH(QByteArray, text);
        // The flags start with opposite values, so a parse that leaves its flag unwritten shows up
        // as a mismatch on the shallow rows.
        bool oursDeep = false;
        bool fastDeep = true;
        const std::optional<Json> ours = json::parse(text, &oursDeep);
        const std::optional<json::Document> fast = json::Document::parse(text, &fastDeep);
        QCOMPARE(fast.has_value(), ours.has_value());
        QCOMPARE(fastDeep, oursDeep);
        // Equal presence was checked above, so a document here means that ours can be dereferenced
        // too. The dumps then show that it holds the same value and was not merely accepted.
        if (fast)
            QCOMPARE(json::dump(fast->root().toJson()), json::dump(*ours));
        // Not asked how deep, the document may refuse without our parse: it still refuses alike.
        const std::optional<json::Document> unasked = json::Document::parse(text);
        QCOMPARE(unasked.has_value(), ours.has_value());
        if (unasked)
            QCOMPARE(json::dump(unasked->root().toJson()), json::dump(*ours));
    }

    void optionGroupsSharedAndInOrder() {
        const std::optional<CatalogResult> r = fastRead(R"({"categorias":[{"productos":[
            {"id":1,"cambios":[{"nombre":"Salsa","opciones":["a","b"]}],"unidad_medida":"kg"},
            {"id":2,"cambios":[{"nombre":"Salsa","opciones":["a","b"]}],"unidad_medida":"kg"},
            {"id":3,"cambios":[{"opciones":["b","a"],"nombre":"Salsa"}]}]}]})");
        QVERIFY(r);
        const auto& ps = r->categorias.first().productos;
        // Products 1 and 2 carry equal groups and must share one stored copy. Product 3 has its
        // keys and options in another order, so sharing it would lose the order that the dump
        // below expects.
        QVERIFY(ps[0].cambios.sharesWith(ps[1].cambios));
        QVERIFY(!ps[0].cambios.sharesWith(ps[2].cambios));
        QCOMPARE(QString::fromUtf8(json::dump(ps[2].cambios.get())),
                 R"([{"opciones":["b","a"],"nombre":"Salsa"}])");
        QCOMPARE(ps[1].unidadMedida, QStringLiteral("kg"));
    }

    // The download hands the answer's bytes to the reader as text decoded by their content type.
    void downloadDecodesByContentType_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("nombre"); // the name's bytes as sent
        QTest::addColumn<QString>("expected");
        QTest::newRow("json") << QByteArray("application/json") << QStringLiteral("Piña").toUtf8() << "Piña";
        QTest::newRow("json, utf-8 named")
            << QByteArray("application/json; charset=UTF-8") << QStringLiteral("Piña").toUtf8() << "Piña";
        QTest::newRow("json, latin-1 named") << QByteArray("application/json; charset=ISO-8859-1")
                                             << QStringLiteral("Piña").toLatin1() << "Piña";
        // In Latin-1 the ñ is the single byte F1, while UTF-8 sends it as C3 B1. Reading one as
        // the other would spoil the name, so each row pairs its bytes with the content type that
        // explains them.
        QTest::newRow("text without a charset is latin-1")
            << QByteArray("text/plain") << QStringLiteral("Piña").toLatin1() << "Piña";
        // F1 announces a longer UTF-8 sequence, but the "a" after it cannot continue one. Only
        // that byte becomes U+FFFD and the "a" survives, so the catalogue still loads.
        QTest::newRow("broken utf-8 is replaced, not refused")
            << QByteArray("application/json") << QStringLiteral("Piña").toLatin1() << "Pi\uFFFDa";
    }
    void downloadDecodesByContentType() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, nombre);
        QFETCH(QString, expected);
        m_fake->on("POST", "/api/refreshProductosPorSucursal",
                   Reply::text(product("\"id\":1,\"producto_nombre\":\"" + nombre + "\""), 200, contentType));
        // The temporary repository lives until the end of this full expression and so outlasts the
        // wait. Storing the task and waiting on a later line would destroy the repository while
        // the download was still running.
        const CatalogResult r = orvia::test::waitFor(CatalogRepository(m_api.get()).getCatalog(1));
        QVERIFY(r.success);
        QCOMPARE(r.categorias.first().productos.first().nombre, expected);
    }
};

// Supplies a core application without a GUI, whose event loop the download needs in order to
// advance.
QTEST_GUILESS_MAIN(CatalogFastRead)
#include "test_catalog_fast_read.moc"
