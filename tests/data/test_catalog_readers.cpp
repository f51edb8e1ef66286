// Reading the server's catalogue, sale and history shapes.

#include "data/models/cart_item_model.h"
#include "data/models/catalog_result.h"
#include "data/models/venta_historial_model.h"
#include "data/models/venta_result_model.h"

#include <QTest>
#include <stdexcept>

using namespace orvia;

namespace {
// Goes through UTF-8, so accented text such as Café or Promoción reaches the JSON parser
// unchanged.
Json parse(const QString& text) {
    return Json::parse(text.toStdString());
}

// Every key of expected must hold the same value in actual.
void compareSubset(const Json& actual, const Json& expected) {
    // Walks only the expected keys: extra keys in actual go unnoticed and an empty expected object
    // passes. A nested object or list is compared whole, so the subset rule holds at the top level
    // only.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const Json got = actual.contains(it.key()) ? actual[it.key()] : Json("<missing>");
        // On failure QVERIFY2 returns from this helper only. The test is marked as failed, but the
        // calling slot carries on with its next statement.
        QVERIFY2(got == it.value(), qPrintable(QString::fromStdString(it.key() + ": got " + got.dump() +
                                                                      ", expected " + it.value().dump())));
    }
}
} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name then runs once per row, fetching columns by name and type, so both must
// agree on them. The slots share no state. Rows come in two kinds: lenient readings, where odd
// values turn into defaults, and strict ones, where the whole read must throw.
class CatalogReaders : public QObject {
    Q_OBJECT
private slots:
    void product_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // keys of ProductoModel::toJson()

        // The kind of value decides before the position of the key: the text "12" under
        // producto_id is passed over because Id holds a real integer, 7.
        QTest::newRow("integer id wins over text") << R"({"producto_id":"12","Id":7})"
                                                   << R"({"producto_id":7})";
        QTest::newRow("text id") << R"({"id":"12"})"
                                 << R"({"producto_id":12})";
        QTest::newRow("integral decimal id") << R"({"id":12.0})"
                                             << R"({"producto_id":12})";
        // A decimal is accepted as an id when its fraction is zero, as number or as text, so
        // "12.00" gives 12.
        QTest::newRow("integral decimal text id") << R"({"id":"12.00"})"
                                                  << R"({"producto_id":12})";
        // Neither candidate can be an id: "abc" is no number and 12.5 has a fraction. The id then
        // falls back to 0 and the read does not fail.
        QTest::newRow("fraction or unreadable id") << R"({"id":"abc","Id":12.5})"
                                                   << R"({"producto_id":0})";
        // Nombre is preferred to nombre when both are sent. Optional values that were not sent are
        // still written as null, and lists as empty arrays, so the keys are present for any
        // product.
        QTest::newRow("names and defaults")
            << R"({"Nombre":"Pan","nombre":"x"})"
            << R"({"producto_nombre":"Pan","producto_descripcion":null,"producto_imagen":null,"unidad_medida":"un",
                  "producto_codigo":null,"stock":null,"cocina":null,"codigo_plu":null,"promocion":null,
                  "rescate_flash":null,"es_pesable":false,"adicionales":[],"cambios":[],"escalas_mayoreo":[]})";
        QTest::newRow("missing name") << R"({})"
                                      << R"({"producto_nombre":"Producto","producto_precio":0.0})";
        QTest::newRow("price as text") << R"({"producto_precio":"1990"})"
                                       << R"({"producto_precio":1990.0})";
        // Text that cannot be read as a number does not end the search: "n/a" is skipped and
        // Precio supplies 1990.
        QTest::newRow("number wins over unreadable text") << R"({"producto_precio":"n/a","Precio":1990})"
                                                          << R"({"producto_precio":1990.0})";
        // The null under producto_codigo counts as not sent, and codigo is then tried before
        // Codigo, giving "A" and not "B".
        QTest::newRow("code lower-case first") << R"({"Codigo":"B","codigo":"A","producto_codigo":null})"
                                               << R"({"producto_codigo":"A"})";
        QTest::newRow("numeric code as text") << R"({"producto_codigo":7801234})"
                                              << R"({"producto_codigo":"7801234"})";
        QTest::newRow("flag as number 1") << R"({"es_pesable":1})"
                                          << R"({"es_pesable":true})";
        QTest::newRow("flag as text 1") << R"({"es_pesable":"1"})"
                                        << R"({"es_pesable":true})";
        // Text flags are true for "1" but not for the word "true", unlike the number 1 and the
        // text "1" in the two rows above.
        QTest::newRow("flag as text true") << R"({"es_pesable":"true"})"
                                           << R"({"es_pesable":false})";
        // Unreadable stock becomes null, not 0. The difference matters because hasStock() is true
        // for unknown stock and false for zero.
        QTest::newRow("unreadable stock") << R"({"stock":"n/a"})"
                                          << R"({"stock":null})";
        QTest::newRow("stock as text") << R"({"stock":"3.5"})"
                                       << R"({"stock":3.5})";
        // The kitchen value is not converted: the text "2" is written back as text, whereas the
        // stock text "3.5" becomes a number.
        QTest::newRow("kitchen kept as sent") << R"({"cocina":"2"})"
                                              << R"({"cocina":"2"})";
        // An empty text here settles the value as null, so the 800 under the other spelling is not
        // used. This differs from the price row above, where unreadable text lets the next key be
        // tried.
        QTest::newRow("empty wholesale price hides the capitalised one")
            << R"({"precio_mayoreo":"","Precio_Mayoreo":800,"Cantidad_Mayoreo":"6"})"
            << R"({"precio_mayoreo":null,"cantidad_mayoreo":6.0})";
        // The bare 5 is dropped from the list. In the remaining tier, cantidad_desde replaces the
        // absent desde (3), the empty hasta gives way to cantidad_hasta (20), and precio_unitario
        // replaces the absent precio (700).
        QTest::newRow("tiers: alternative keys, empty hasta")
            << R"({"escalas_mayoreo":[5,{"cantidad_desde":"3","hasta":"","cantidad_hasta":20,"precio_unitario":"700"}]})"
            << R"({"escalas_mayoreo":[{"desde":3.0,"hasta":20.0,"precio":700.0}]})";
        // A null hasta means no upper limit and stays null. An unreadable desde gives 0.0 at once,
        // without trying the 4 under cantidad_desde.
        QTest::newRow("tiers: null hasta is open, unreadable desde stops")
            << R"({"escalas_mayoreo":[{"desde":"x","cantidad_desde":4,"hasta":null,"precio":1}]})"
            << R"({"escalas_mayoreo":[{"desde":0.0,"hasta":null,"precio":1.0}]})";
        QTest::newRow("tiers not an array") << R"({"escalas_mayoreo":{"desde":1}})"
                                            << R"({"escalas_mayoreo":[]})";
        // Unlike tiers, where a non-object entry is dropped, the 5 here becomes an empty object,
        // so the list keeps its length and positions.
        QTest::newRow("variants keep non-objects as empty objects")
            << R"({"adicionales":[5,{"nombre":"Grande","precio":500}]})"
            << R"({"adicionales":[{},{"nombre":"Grande","precio":500}]})";
        // The keys are deliberately out of alphabetical order, both in the group and in the nested
        // option, so sorted storage would not reproduce the order sent.
        QTest::newRow("option groups keep their key order")
            << R"({"cambios":[{"zeta":1,"nombre":"Salsa","alfa":[{"y":1,"b":2}]}]})"
            << R"({"cambios":[{"zeta":1,"nombre":"Salsa","alfa":[{"y":1,"b":2}]}]})";
        // Texts are converted to numbers ("4" to 4, "10" to 10.0), and the missing name, discount
        // type and discount receive defaults.
        QTest::newRow("promotion with defaults")
            << R"({"promocion":{"id":"4","valor":"10","precio_final":"900"}})"
            << R"({"promocion":{"id":4,"nombre":"Promoción","tipo_descuento":"porcentaje","valor":10.0,
                   "precio_final":900.0,"descuento":0.0}})";
        QTest::newRow("promotion not an object") << R"({"promocion":[1]})"
                                                 << R"({"promocion":null})";
        // The ids and the unit count may arrive as text, but precio_final is sent as a number: a
        // text there makes the whole catalogue read fail, as the strict rows below show.
        QTest::newRow("clearance with defaults")
            << R"({"rescate_flash":{"regla_id":"3","lote_id":8,"precio_final":750,"unidades_disponibles":"4"}})"
            << R"({"rescate_flash":{"regla_id":3,"lote_id":8,"nombre_oferta":"Oferta Inteligente","etiqueta":null,
                   "precio_final":750.0,"descuento_texto":"","unidades_disponibles":4,"color_badge":null}})";
        // A missing final price reads as 0.0, not null. The sale line must therefore not take 0
        // for a real offer, which detailLine checks.
        QTest::newRow("clearance without final price")
            << R"({"rescate_flash":{"lote_id":8}})"
            << R"({"rescate_flash":{"regla_id":0,"lote_id":8,"nombre_oferta":"Oferta Inteligente","etiqueta":null,"precio_final":0.0,"descuento_texto":"","unidades_disponibles":0,"color_badge":null}})";
    }
    // Runs once per row and checks two things: that the reader gives the expected values, and that
    // reading its own output changes nothing. The second check requires toJson() to write only
    // keys and kinds of value that fromJson() accepts.
    void product() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const ProductoModel p = ProductoModel::fromJson(parse(input));
        compareSubset(p.toJson(), parse(expected));
        // The written product reads back as the same product.
        QVERIFY(ProductoModel::fromJson(p.toJson()).toJson() == p.toJson());
    }

    void toJsonKeyOrder() {
        const Json j = ProductoModel(5, QStringLiteral("Café"), 1500).toJson();
        QStringList keys;
        // Iteration follows the order in which the keys were written, so this pins the order as
        // well as the set of keys. Adding, removing or moving a key in toJson() requires changing
        // the list below.
        for (auto it = j.begin(); it != j.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(
            keys.join(u','),
            QStringLiteral("producto_id,producto_nombre,producto_descripcion,producto_imagen,producto_precio,"
                           "precio_mayoreo,cantidad_mayoreo,escalas_mayoreo,promocion,rescate_flash,"
                           "producto_codigo,stock,cocina,adicionales,cambios,es_pesable,unidad_medida,"
                           "codigo_plu"));
    }

    void stockAndCustomizations() {
        // Unknown stock does not block a product; a known amount of zero or less does, including
        // the text "-2".
        QVERIFY(ProductoModel::fromJson(parse(R"({"stock":"n/a"})")).hasStock());
        QVERIFY(!ProductoModel::fromJson(parse(R"({"stock":0})")).hasStock());
        QVERIFY(!ProductoModel::fromJson(parse(R"({"stock":"-2"})")).hasStock());
        // A cambios value that is not a list counts as no options at all. Having variants in
        // adicionales alone is enough for customizations.
        QVERIFY(!ProductoModel::fromJson(parse(R"({"cambios":"x"})")).hasCustomizations());
        QVERIFY(ProductoModel::fromJson(parse(R"({"adicionales":[{"nombre":"M"}]})")).hasCustomizations());
    }

    void catalogue_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("categorias");
        QTest::addColumn<int>("productos"); // of the first category, -1 when none
        QTest::addColumn<bool>("config");
        QTest::addColumn<int>("impresoras");
        QTest::addColumn<bool>("user");

        QTest::newRow("full")
            << R"({"Configuraciones":[{"Logo":"l.png"}],"categorias":[{"Id":1,"productos":[{"id":1},{"id":2}]}],
                                     "impresoras":[{"id_cocina":1}],"user":{"razon_social":"Demo"}})"
            << 1 << 2 << true << 1 << true;
        // Products may also come as an object with arbitrary keys; its values are then the
        // products, three in this row.
        QTest::newRow("products as an object")
            << R"({"categorias":[{"productos":{"a":{"id":1},"b":{"id":2},"c":{"id":3}}}]})" << 1 << 3 << false
            << 0 << false;
        // An empty list leaves the configuration unset, instead of giving one filled with
        // defaults.
        QTest::newRow("empty configuration list")
            << R"({"Configuraciones":[],"categorias":[]})" << 0 << -1 << false << 0 << false;
        // A section of the wrong container kind is treated as absent and the answer still
        // succeeds. Failure is reserved for wrong elements inside a section of the right kind, as
        // the strict rows show.
        QTest::newRow("wrong kinds")
            << R"({"Configuraciones":{"Logo":1},"categorias":{"x":1},"impresoras":{"a":1},"user":[1]})" << 0
            << -1 << false << 0 << false;
        // The category is kept with no products, so a productos value that is plain text does not
        // cost the category itself.
        QTest::newRow("products not a list")
            << R"({"categorias":[{"productos":"none"}]})" << 1 << 0 << false << 0 << false;
    }
    void catalogue() {
        QFETCH(QString, body);
        QFETCH(int, categorias);
        QFETCH(int, productos);
        QFETCH(bool, config);
        QFETCH(int, impresoras);
        QFETCH(bool, user);
        const CatalogResult r = CatalogResult::fromJson(parse(body));
        QVERIFY(r.success);
        QCOMPARE(int(r.categorias.size()), categorias);
        // Taking first() of an empty list is not allowed, so rows without categories use -1 to
        // skip this check. The size comparison above returns on a mismatch, so first() is reached
        // only when the list has the size the row states.
        if (productos >= 0)
            QCOMPARE(int(r.categorias.first().productos.size()), productos);
        QCOMPARE(r.config.has_value(), config);
        QCOMPARE(int(r.impresoras.size()), impresoras);
        QCOMPARE(r.user.has_value(), user);
    }

    void productsObjectKeepsOrder() {
        const CatalogResult r = CatalogResult::fromJson(
            parse(R"({"categorias":[{"productos":{"z":{"id":3},"a":{"id":1},"m":{"id":2}}}]})"));
        const auto& ps = r.categorias.first().productos;
        // The sent order is 3, 1, 2. Sorting by key (a, m, z) or by id would both give 1, 2, 3, so
        // either would be caught here.
        QCOMPARE(ps[0].id, 3);
        QCOMPARE(ps[1].id, 1);
        QCOMPARE(ps[2].id, 2);
    }

    // Each row holds one value of a kind the reader refuses. These rows need no expected column
    // because the only accepted outcome is an exception.
    void strictValuesFailTheAnswer_data() {
        QTest::addColumn<QString>("body");
        QTest::newRow("body not an object") << R"([1,2])";
        // One bad entry fails the entire answer, even with a good product before it; the product
        // is not silently left out.
        QTest::newRow("product not an object") << R"({"categorias":[{"productos":[{"id":1},7]}]})";
        QTest::newRow("object product value not an object") << R"({"categorias":[{"productos":{"a":"x"}}]})";
        QTest::newRow("category not an object") << R"({"categorias":[3]})";
        QTest::newRow("configuration not an object") << R"({"Configuraciones":["x"]})";
        // Clearance prices are stricter than list prices: the text "1990" is accepted for
        // producto_precio, but "750" is refused here, as is a true in the next row.
        QTest::newRow("clearance price as text")
            << R"({"categorias":[{"productos":[{"id":1,"rescate_flash":{"precio_final":"750"}}]}]})";
        QTest::newRow("clearance price as flag")
            << R"({"categorias":[{"productos":[{"id":1,"rescate_flash":{"precio_final":true}}]}]})";
    }
    void strictValuesFailTheAnswer() {
        QFETCH(QString, body);
        // Passes only if the read throws std::runtime_error or a type derived from it; returning
        // normally or throwing something else fails the row.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, CatalogResult::fromJson(parse(body)));
    }

    void sharedOptionGroups() {
        const CatalogResult r = CatalogResult::fromJson(parse(R"({"categorias":[{"productos":[
            {"id":1,"cambios":[{"nombre":"Salsa","opciones":["a","b"]}]},
            {"id":2,"cambios":[{"nombre":"Salsa","opciones":["a","b"]}]},
            {"id":3,"cambios":[{"nombre":"Salsa","opciones":["b","a"]}]}]}]})"));
        const auto& ps = r.categorias.first().productos;
        // Products 1 and 2 sent identical lists and must end up sharing one. Product 3 has the
        // same options in reverse order, which counts as a different list.
        QVERIFY(ps[0].cambios.sharesWith(ps[1].cambios));
        QVERIFY(!ps[0].cambios.sharesWith(ps[2].cambios));
        // Confirms that product 3 still shows its own first option, "b", and was not given the
        // list of the others.
        QCOMPARE(ps[2].cambios[0]["opciones"][0].get<std::string>(), "b");
    }

    // Lists the JSON library compares as equal but that were sent differently stay each as sent.
    void optionGroupsSharedOnlyWhenSentAlike() {
        // 0.0 and -0.0 compare as equal numbers, so sharing decided by value equality would give
        // product 2 the list of product 1 and lose its sign.
        const CatalogResult r = CatalogResult::fromJson(parse(R"({"categorias":[{"productos":[
            {"id":1,"cambios":[{"precio":0.0}]},
            {"id":2,"cambios":[{"precio":-0.0}]},
            {"id":3,"cambios":[{"precio":0.0}]}]}]})"));
        const auto& ps = r.categorias.first().productos;
        // Compares the dumped text because a numeric comparison could not tell -0.0 from 0.0.
        QCOMPARE(QString::fromUtf8(json::dump(ps[1].cambios.get())), R"([{"precio":-0.0}])");
        QVERIFY(!ps[0].cambios.sharesWith(ps[1].cambios));
        // Products 1 and 3 share although a different list was read between them, so sharing is
        // not limited to neighbours.
        QVERIFY(ps[0].cambios.sharesWith(ps[2].cambios));
    }

    void config_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("mesas");
        QTest::addColumn<bool>("turnos");
        QTest::addColumn<bool>("credito");
        QTest::addColumn<bool>("dte");
        QTest::addColumn<bool>("kds");
        QTest::addColumn<QRgb>("emphasis");

        // With nothing sent, tables, shifts and credit are on while dte and kds are off. A new
        // switch needs its default stated here.
        QTest::newRow("nothing sent")
            << R"({})" << true << true << true << false << false << QRgb(0xFFFFA500);
        // A null switch behaves like one that was not sent and takes its default, on in both
        // cases.
        QTest::newRow("null switches") << R"({"modulo_mesas":null,"modulo_credito":null})" << true << true
                                       << true << false << false << QRgb(0xFFFFA500);
        // The boolean false, the number 0 and the text "false" all override a default of on.
        QTest::newRow("switched off three ways")
            << R"({"modulo_mesas":false,"modulo_turnos":0,"modulo_credito":"false"})" << false << false
            << false << false << false << QRgb(0xFFFFA500);
        // Empty text is a value, not an absence: it switches the module off, where null would
        // leave it on.
        QTest::newRow("empty text switches off")
            << R"({"modulo_mesas":""})" << false << true << true << false << false << QRgb(0xFFFFA500);
        QTest::newRow("dte as text 1, kds as 1") << R"({"modulo_dte":"1","kds_habilitado":1})" << true << true
                                                 << true << true << true << QRgb(0xFFFFA500);
        // For this switch the text "1" turns it on, as in the row above, but the text "true" does
        // not.
        QTest::newRow("dte as text true")
            << R"({"modulo_dte":"true"})" << true << true << true << false << false << QRgb(0xFFFFA500);
        // There are two different fallbacks: an absent EmphasisColor gives FFA500, while one sent
        // as empty text gives FF8C00.
        QTest::newRow("empty emphasis takes the fallback")
            << R"({"EmphasisColor":""})" << true << true << true << false << false << QRgb(0xFFFF8C00);
        // A six-digit colour is read as fully opaque, hence the leading FF in the expected value.
        QTest::newRow("blue emphasis") << "{\"EmphasisColor\":\"#1E40AF\"}" << true << true << true << false
                                       << false << QRgb(0xFF1E40AF);
    }
    void config() {
        QFETCH(QString, input);
        const ConfigModel c = ConfigModel::fromJson(parse(input));
        // QTEST compares with the column of that name in the current row, so these columns need no
        // QFETCH.
        QTEST(c.moduloMesas, "mesas");
        QTEST(c.moduloTurnos, "turnos");
        QTEST(c.moduloCredito, "credito");
        QTEST(c.moduloDte, "dte");
        QTEST(c.kdsHabilitado, "kds");
        QTEST(c.emphasisColor().rgba(), "emphasis");
    }

    void configDefaultsAndColours() {
        // Each colour takes a different path: "zz" is unreadable, #00FF00 is valid, MainTextColor
        // is null and BackGroundColor is empty. The three unusable ones end in their own defaults,
        // not in one common colour.
        const ConfigModel c = ConfigModel::fromJson(
            parse("{\"cardColor\":\"zz\",\"LeftBarBackgroundColor\":\"#00FF00\", "
                  "\"MainTextColor\":null,\"BackGroundColor\":\"\",\"ean_prefijo_pesable\":21}"));
        QCOMPARE(c.cardColor().rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(c.leftBarColor().rgba(), QRgb(0xFF00FF00));
        QCOMPARE(c.mainTextColor().rgba(), QRgb(0xFF000000));
        QCOMPARE(c.bgColor().rgba(), QRgb(0xFFF4F6F9));
        // The prefix was sent as the number 21 and is held as text.
        QCOMPARE(c.eanPrefijoPesable, QStringLiteral("21"));
        QCOMPARE(c.kdsModo, QStringLiteral("solo_impresora"));
        QCOMPARE(c.balanzaModo, QStringLiteral("manual"));
        QCOMPARE(c.balanzaProtocolo, QStringLiteral("toledo"));
        QCOMPARE(c.eanTipoFormato, QStringLiteral("peso_gramos"));
        QVERIFY(!c.logo);
    }

    void detailLine() {
        // Both offers are chosen so as not to lower the price: the promotion ends at 1100, above
        // the list price of 1000, and the clearance price equals it. The line must still carry the
        // ids of both.
        const ProductoModel p = ProductoModel::fromJson(parse(R"({"producto_id":15,"producto_nombre":"Queso",
            "producto_precio":1000,"promocion":{"id":4,"precio_final":1100},
            "rescate_flash":{"regla_id":2,"lote_id":9,"precio_final":1000}})"));
        CartItemModel::Opciones o;
        o.indicaciones = QStringLiteral("sin sal");
        // The price is the integer 0, and the expected text below shows it as 0, not 0.0: option
        // data is passed through as given.
        o.cambios = parse(R"([{"nombre":"Corte","cambio":"Laminado","precio":0}])");
        o.unidadMedida = QStringLiteral("kg");
        o.esPesable = true;
        const CartItemModel line(QStringLiteral("15"), p, 2, 1000, o);
        const Json d = line.toDetalleVentaJson();
        // The amount is 2 × 1000 = 2000.0. The rescue flag is false because 1000 is not below
        // 1000, yet the lot 9 and rule 2 are still written.
        const std::string expected =
            R"({"producto":15,"promocion_id":4,"es_rescate_flash":false,"id_lote_rescate":9,"regla_rescate_id":2,)"
            R"("cantidad":2.0,"monto":2000.0,"precio_unitario":1000.0,"es_mayoreo":false,"indicaciones":"sin sal",)"
            R"("cambios":[{"nombre":"Corte","cambio":"Laminado","precio":0}],"adicionales":[],"nombre_item":"Queso",)"
            R"("unidad_medida":"kg","es_pesable":true})";
        // Compares the dumped text, unlike compareSubset, so key order and number form (2.0, not
        // 2) are part of the check.
        QCOMPARE(d.dump(), expected);

        // A clearance offer marks the line only when its price is a real one below the list price.
        for (const auto& [offer, expectedFlag] : {std::pair{"700", true}, {"0", false}, {"null", false}}) {
            // The offer is put into the text before parsing, so "null" becomes a JSON null and "0"
            // a number. Against the list price of 1000, 700 sets the flag; 0 and null do not.
            const ProductoModel q = ProductoModel::fromJson(parse(
                QStringLiteral(
                    R"({"producto_id":3,"producto_precio":1000,"rescate_flash":{"lote_id":4,"precio_final":%1}})")
                    .arg(QLatin1String(offer))));
            const Json flagged = CartItemModel(QStringLiteral("3"), q, 1, 1000).toDetalleVentaJson();
            QVERIFY2(flagged["es_rescate_flash"] == expectedFlag, offer);
            // The lot is written in all three cases, so its presence does not mean that the offer
            // applied; only the flag tells.
            QVERIFY(flagged["id_lote_rescate"] == 4);
        }

        // A generic line has no catalogue product behind it: producto is written as null instead
        // of the id 0, and the custom name replaces the product's "x".
        CartItemModel::Opciones g;
        g.esGenerico = true;
        g.nombrePersonalizado = QStringLiteral("Servicio");
        const Json generic =
            CartItemModel(QStringLiteral("g"), ProductoModel(0, QStringLiteral("x"), 500), 1, 500, g)
                .toDetalleVentaJson();
        QVERIFY(generic["producto"].is_null());
        QVERIFY(generic["es_mayoreo"] == Json(false));
        QVERIFY(generic["nombre_item"] == Json("Servicio"));
        QVERIFY(generic["promocion_id"].is_null());
        QVERIFY(generic["id_lote_rescate"].is_null());
    }

    void saleResult_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected"); // keys of VentaResultModel::toJson()

        // A sale id without a success key counts as success. The row also fixes the full set of
        // defaults, with absent texts written as null.
        QTest::newRow("only sale id")
            << R"({"venta_id":1523})"
            << R"({"success":true,"venta_id":1523,"tipo_dte":0,"modo_impresion_dte":"ticket_local",
                                             "folio_dte":null,"link_pdf":null,"message":null,"error":null})";
        QTest::newRow("sale id as text") << R"({"venta_id":"1523"})"
                                         << R"({"success":true,"venta_id":1523})";
        // An unreadable id is lost but the sale still counts as made, so success can be true while
        // venta_id is null.
        QTest::newRow("unreadable sale id") << R"({"venta_id":"abc"})"
                                            << R"({"success":true,"venta_id":null})";
        QTest::newRow("null sale id, success false")
            << R"({"venta_id":null,"success":false,"error":"Sin stock"})"
            << R"({"success":false,"error":"Sin stock"})";
        // Only the text "true" is sent, not a boolean, and the result is not a success.
        QTest::newRow("success text is not true") << R"({"success":"true"})"
                                                  << R"({"success":false})";
        // Success comes from the nested document, as there is no sale id. Its type "39" replaces
        // the outer 33, and the numeric folio 88 becomes text.
        QTest::newRow("document success")
            << R"({"tipo_dte":33,"dte":{"success":true,"tipo_dte":"39","folio":88,"link_pdf":"http:\/\/x\/p.pdf"}})"
            << R"({"success":true,"tipo_dte":39,"folio_dte":"88","link_pdf":"http:\/\/x\/p.pdf"})";
        // The precedence is the reverse of that for tipo_dte: for folio and link the outer values
        // beat those inside dte.
        QTest::newRow("top-level folio and link first")
            << R"({"venta_id":1,"folio_dte":"100","link_pdf":"a","dte":{"folio":"200","link_pdf":"b"}})"
            << R"({"folio_dte":"100","link_pdf":"a"})";
        QTest::newRow("dte not an object") << R"({"venta_id":1,"dte":"39"})"
                                           << R"({"tipo_dte":0})";
        // A failed document does not undo the sale: success stays true and the document's message
        // is passed on in error.
        QTest::newRow("sale with a document error")
            << R"({"venta_id":9,"dte":{"error":"SII no responde"},"modo_impresion_dte":"pdf_dtemite","message":"ok"})"
            << R"({"success":true,"error":"SII no responde","modo_impresion_dte":"pdf_dtemite","message":"ok"})";
    }
    void saleResult() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        compareSubset(VentaResultModel::fromJson(parse(input)).toJson(), parse(expected));
    }

    void historySale_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("medioTexto");
        QTest::addColumn<bool>("anulada");
        QTest::addColumn<bool>("pendiente");

        // State 8 decides the text before the payment mean does: mean 2 alone reads as Tarjeta, as
        // later rows show, but here the sale is cash still to be collected.
        QTest::newRow("pending cash as number") << R"({"estado":8,"medio":2})"
                                                << "Efectivo (Pendiente en Caja)" << false << true;
        // State 7 likewise names the sale as paid cash whatever the mean, and it is no longer
        // pending.
        QTest::newRow("paid cash") << R"({"estado":"7","medio":3})"
                                   << "Efectivo (Pagado)" << false << false;
        // Any one of three signs voids a sale: a credit-note folio, a document state of "anulado",
        // or state 9. This row has only the first, as state 3 alone would not explain the result.
        QTest::newRow("credit-note folio voids") << R"({"estado":"3","dte_nc_folio":"55","medio":2})"
                                                 << "Tarjeta" << true << false;
        QTest::newRow("document state voids") << R"({"dte_estado":"anulado","medio":"4"})"
                                              << "A Cuenta / Fiado" << true << false;
        QTest::newRow("voided state") << R"({"estado":"9","medio":5})"
                                      << "Cheque" << true << false;
        QTest::newRow("courtesy") << R"({"medio":6})"
                                  << "Cortesía de la Casa" << false << false;
        // A readable number without a known name gives "Otro", as does 0 in the next row. Text
        // that is no number gives "Efectivo" instead, so the two kinds of odd input must not be
        // merged.
        QTest::newRow("unknown mean 7") << R"({"medio":7})"
                                        << "Otro" << false << false;
        QTest::newRow("unknown mean 0") << R"({"medio":0})"
                                        << "Otro" << false << false;
        QTest::newRow("unreadable mean is cash") << R"({"medio":"tarjeta"})"
                                                 << "Efectivo" << false << false;
        QTest::newRow("mean as integral text") << R"({"medio":"2.00"})"
                                               << "Tarjeta" << false << false;
    }
    void historySale() {
        QFETCH(QString, input);
        const VentaHistorialModel v = VentaHistorialModel::fromJson(parse(input));
        QTEST(v.medioPagoNombre(), "medioTexto");
        QTEST(v.esAnulada(), "anulada");
        QTEST(v.esEfectivoPendiente(), "pendiente");
    }

    void historyDefaultsAndLines() {
        // The first line carries texts for numbers and a wrong kind for adicionales; the second
        // has only an empty kitchen, so its other values show the defaults.
        const VentaHistorialModel v = VentaHistorialModel::fromJson(parse(R"({"id":"31","total":"4500.5",
            "items":[{"id":1,"producto_id":"7","cocina_id":"3","cantidad":"2","precio_unitario":1000,
                      "cambios":[{"nombre":"Punto","cambio":"A punto"}],"adicionales":"x"},
                     {"cocina_id":""}]})"));
        QCOMPARE(v.id, 31);
        QCOMPARE(v.total, 4500.5);
        QCOMPARE(v.comprador, QStringLiteral("Cliente General"));
        QCOMPARE(v.servirLlevar, 1);
        QCOMPARE(v.estado, QStringLiteral("0"));
        // Must precede the indexing below: on a mismatch QCOMPARE returns, so items[0] and
        // items[1] are not read out of range.
        QCOMPARE(v.items.size(), 2);
        const auto& a = v.items[0];
        QCOMPARE(a.productoId(), 7);
        QCOMPARE(a.cocinaId(), std::optional<qint64>(3));
        QCOMPARE(a.cantidad(), 2.0);
        QCOMPARE(a.cambios().size(), std::size_t(1));
        // The text "x" is not a list and reads as an empty array, so callers can iterate without
        // checking the kind.
        QVERIFY(a.adicionales().is_array() && a.adicionales().empty());
        const auto& b = v.items[1];
        // An empty kitchen text means no kitchen, not kitchen 0, while "3" on the first line gives
        // 3.
        QVERIFY(!b.cocinaId());
        QCOMPARE(b.nombre(), QStringLiteral("Producto"));
        QCOMPARE(b.unidadMedida(), QStringLiteral("un"));
        QVERIFY(!b.indicaciones());

        // Leniency stops at structure: a line that is not an object, or a sale that is not one,
        // throws instead of producing a record full of defaults.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 VentaHistorialModel::fromJson(parse(R"({"items":[1]})")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, VentaHistorialModel::fromJson(parse(R"("x")")));
    }
};

// Creates a core application without a window system, so the tests can run on a machine with no
// display. The moc include after it is needed because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(CatalogReaders)
#include "test_catalog_readers.moc"
