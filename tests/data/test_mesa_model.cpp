/*
 * Checks how tables, orders, order lines, staff and zones are read from JSON and written back.
 * Most cases pass a JSON text through parse() and a model's fromJson, then compare fields or the
 * dumped toJson with expected values. Lenient fields fall back to a default when a value cannot be
 * read, while list elements of the wrong kind throw, and both sides are pinned. The models nest,
 * zone to table to order to line to product, so a failure deep inside must surface at the
 * outermost call. One case goes through a fake server, to check an answer nested too deeply.
 */
#include "api_test_env.h"
#include "data/models/mesa_model.h"
#include "wait_for.h"

#include <QTest>

using namespace orvia;
using orvia::test::ApiTestEnv;
using orvia::test::nestedArrays;
using orvia::test::Reply;

namespace {
// Json::parse throws on malformed text, so a mistyped row fails by exception and is not read as an
// empty record.
Json parse(const QByteArray& text) {
    return Json::parse(text.toStdString());
}
// The dump is compact and keeps key order, so expected texts must match in spacing, order and
// number form, such as 10.0 against 10.
QByteArray dump(const Json& j) {
    return QByteArray::fromStdString(j.dump());
}
} // namespace

class MesaModelTest : public QObject {
    Q_OBJECT
private slots:
    // State rewriting and the four independent state tests.
    void tableStates_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("flags"); // D disponible, O ocupada, P precuenta, R reservada
        // A free table with an order takes its state from that order: "libre" plus "abierta" is
        // read as "ocupada", which also removes the D flag.
        QTest::newRow("free with open order")
            << QByteArray(R"({"estado":"libre","comanda_activa":{"estado":"abierta"}})") << "ocupada"
            << "O";
        QTest::newRow("free with pre-bill order")
            << QByteArray(R"({"estado":"libre","comanda_activa":{"estado":"precuenta"}})") << "precuenta"
            << "P";
        // The absent state counts as free, and an empty object is enough to count as an order, so
        // the table reads as taken.
        QTest::newRow("available with order, no state") << QByteArray(R"({"comanda_activa":{}})") << "ocupada"
                                                        << "O";
        // "libre" is kept as it came and not turned into "disponible", though both words give D.
        QTest::newRow("free without order") << QByteArray(R"({"estado":"libre"})") << "libre"
                                            << "D";
        QTest::newRow("no state") << QByteArray(R"({})") << "disponible"
                                  << "D";
        // Only a free state is rewritten, so "reservada" stays. The flags look at the order as
        // well: its presence sets O and keeps R from being set.
        QTest::newRow("reserved with open order")
            << QByteArray(R"({"estado":"reservada","comanda_activa":{"estado":"abierta"}})") << "reservada"
            << "O";
        QTest::newRow("reserved without order") << QByteArray(R"({"estado":"reservada"})") << "reservada"
                                                << "R";
        // The flags do not exclude each other: the table's own state gives O and the order's
        // "precuenta" gives P.
        QTest::newRow("taken with pre-bill order")
            << QByteArray(R"({"estado":"ocupada","comanda_activa":{"estado":"precuenta"}})") << "ocupada"
            << "OP";
        QTest::newRow("pre-bill without order") << QByteArray(R"({"estado":"precuenta"})") << "precuenta"
                                                << "P";
        // An unknown state is kept word for word and sets no flag, so a table can be in none of
        // the four groups.
        QTest::newRow("unknown state") << QByteArray(R"({"estado":"bloqueada"})") << "bloqueada"
                                       << "";
        // The match is case-sensitive: "Libre" is not taken as free and stays unchanged, while the
        // open order still sets O.
        QTest::newRow("free differs in case")
            << QByteArray(R"({"estado":"Libre","comanda_activa":{"estado":"abierta"}})") << "Libre"
            << "O";
        // An order that is not an object counts as no order, so the table stays free and nothing
        // is thrown.
        QTest::newRow("order not an object")
            << QByteArray(R"({"estado":"libre","comanda_activa":"7"})") << "libre"
            << "D";
        QTest::newRow("order a number") << QByteArray(R"({"comanda_activa":12})") << "disponible"
                                        << "D";
    }
    void tableStates() {
        QFETCH(QByteArray, table);
        QFETCH(QString, estado);
        QFETCH(QString, flags);
        const MesaModel m = MesaModel::fromJson(parse(table));
        QCOMPARE(m.estado, estado);
        // Letters are added in the fixed order D, O, P, R, so the flags column must list them in
        // that order too.
        QString got;
        if (m.isDisponible())
            got += 'D';
        if (m.isOcupada())
            got += 'O';
        if (m.isPrecuenta())
            got += 'P';
        if (m.isReservada())
            got += 'R';
        QCOMPARE(got, flags);
        // the rewritten state is what is written back
        QCOMPARE(QString::fromStdString(m.toJson()["estado"].get<std::string>()), estado);
    }

    void tableFields() {
        // An empty object must give a usable table, so these defaults are part of what the reader
        // promises. The zone has no default and stays unset.
        const MesaModel empty = MesaModel::fromJson(Json::object());
        QCOMPARE(empty.numero, QStringLiteral("Mesa"));
        QCOMPARE(empty.capacidad, 4);
        QCOMPARE(empty.posX, 0.0);
        QCOMPARE(empty.posY, 0.0);
        QCOMPARE(empty.forma, QStringLiteral("cuadrada"));
        QVERIFY(!empty.zonaId);

        // Numbers sent as text are read as numbers ("120.5" gives 120.5), and the number 12 in
        // numero becomes the text "12".
        const MesaModel m = MesaModel::fromJson(parse(
            R"({"id":"3","IdSucursal":2,"zona_id":"5","numero":12,"capacidad":"6","pos_x":"120.5","pos_y":80,"forma":"redonda"})"));
        QCOMPARE(m.id, 3);
        QCOMPARE(m.idSucursal, 2);
        QCOMPARE(m.zonaId, 5);
        QCOMPARE(m.numero, QStringLiteral("12"));
        QCOMPARE(m.capacidad, 6);
        QCOMPARE(m.posX, 120.5);
        QCOMPARE(m.posY, 80.0);
        QCOMPARE(m.forma, QStringLiteral("redonda"));

        QCOMPARE(MesaModel::fromJson(parse(R"({"capacidad":6.0})")).capacidad, 6); // integral decimal
        // A capacity with a fraction is neither rounded nor cut to 6; it counts as unreadable and
        // gives the default 4. The boolean below gives 4 as well, not 1.
        QCOMPARE(MesaModel::fromJson(parse(R"({"capacidad":"6.5"})")).capacidad, 4);
        QCOMPARE(MesaModel::fromJson(parse(R"({"capacidad":true})")).capacidad, 4);
        QVERIFY(!MesaModel::fromJson(parse(R"({"zona_id":"terraza"})")).zonaId);
        // An empty text is a value, so it is kept. The default "Mesa" is for a missing key.
        QCOMPARE(MesaModel::fromJson(parse(R"({"numero":""})")).numero, QString());
    }

    void orderFields() {
        // Both the user and the number of diners fall back to 1, not 0, and the nested records
        // stay unset instead of being filled with default ones.
        const ComandaModel empty = ComandaModel::fromJson(Json::object());
        QCOMPARE(empty.userId, 1);
        QCOMPARE(empty.comensales, 1);
        QCOMPARE(empty.estado, QStringLiteral("abierta"));
        QVERIFY(!empty.fechaApertura);
        QVERIFY(!empty.garzon);
        QVERIFY(!empty.mesa);
        QVERIFY(empty.detalles.isEmpty());

        // The two lines spell their key as "Id" and "id", and amounts mix text and numbers, so one
        // order exercises both forms.
        const ComandaModel c = ComandaModel::fromJson(parse(R"({
            "id":40,"IdSucursal":"1","mesa_id":"3","user_id":7,"codigo":"C-40","nombre_cliente":"Marta",
            "comensales":"3","estado":"precuenta","subtotal":"25000","descuento":0,"propina_sugerida":2500,
            "propina_pagada":"0","total":27500.5,"fecha_apertura":"2024-05-06 13:05:00","notas":"ventana",
            "detalles":[{"Id":1},{"id":2}],"mesa":{"id":3,"estado":"libre"},"garzon":{"id":7,"name":"Pedro"}})"));
        QCOMPARE(c.mesaId, 3);
        QCOMPARE(c.userId, 7);
        QCOMPARE(c.codigo, QStringLiteral("C-40"));
        QCOMPARE(c.comensales, 3);
        QCOMPARE(c.subtotal, 25000.0);
        QCOMPARE(c.propinaSugerida, 2500.0);
        QCOMPARE(c.total, 27500.5);
        // The opening has a space between date and time where other cases use a "T", and both are
        // read. The expected value is built as local time, so the text must not be taken as UTC.
        QCOMPARE(*c.fechaApertura, QDateTime(QDate(2024, 5, 6), QTime(13, 5)));
        QCOMPARE(c.detalles.size(), 2);
        QCOMPARE(c.detalles[1].id, 2);
        QCOMPARE(c.mesa->id, 3);
        QCOMPARE(c.mesa->estado, QStringLiteral("libre")); // a table inside an order has no order of its own
        QCOMPARE(c.garzon->name, QStringLiteral("Pedro"));
    }

    void orderWaiterAndOpening_data() {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<qint64>("garzonId");  // -1: none
        QTest::addColumn<QString>("apertura"); // "-": none
        // A null garzon is passed over and the waiter comes from user.
        QTest::newRow("waiter from user when garzon is null")
            << QByteArray(R"({"garzon":null,"user":{"id":5}})") << qint64(5) << "-";
        QTest::newRow("garzon wins over user")
            << QByteArray(R"({"garzon":{"id":4},"user":{"id":5}})") << qint64(4) << "-";
        // A garzon that is not an object is passed over just like null, so the name "Pedro" is
        // dropped and user supplies the waiter.
        QTest::newRow("garzon not an object")
            << QByteArray(R"({"garzon":"Pedro","user":{"id":5}})") << qint64(5) << "-";
        QTest::newRow("neither") << QByteArray(R"({"garzon":3,"user":[1]})") << qint64(-1) << "-";
        QTest::newRow("opening from created_at")
            << QByteArray(R"({"fecha_apertura":null,"created_at":"2024-05-06T12:00:00"})") << qint64(-1)
            << "2024-05-06T12:00:00.000";
        // The fallback to created_at depends on fecha_apertura being null, not on its failing to
        // parse: "hoy" is present, so the opening stays unset although created_at is readable.
        QTest::newRow("unreadable opening does not fall back")
            << QByteArray(R"({"fecha_apertura":"hoy","created_at":"2024-05-06T12:00:00"})") << qint64(-1)
            << "-";
    }
    void orderWaiterAndOpening() {
        QFETCH(QByteArray, order);
        QFETCH(qint64, garzonId);
        QFETCH(QString, apertura);
        const ComandaModel c = ComandaModel::fromJson(parse(order));
        // The mark for no waiter is -1 because 0 is a possible id: an unreadable staff id is read
        // as 0.
        QCOMPARE(c.garzon ? c.garzon->id : -1, garzonId);
        // Qt writes a local time without a zone suffix, so an opening read as UTC would end in "Z"
        // and fail here.
        QCOMPARE(c.fechaApertura ? c.fechaApertura->toString(Qt::ISODateWithMs) : QStringLiteral("-"),
                 apertura);
    }

    void lines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("idProducto");
        QTest::addColumn<qint64>("cantidad");
        QTest::addColumn<bool>("impreso");
        // A null Id is skipped and the next spelling is tried, giving 7. The remaining columns
        // show a line's defaults: product 0, quantity 1, not printed.
        QTest::newRow("Id null, id 7")
            << QByteArray(R"({"Id":null,"id":7})") << qint64(7) << qint64(0) << qint64(1) << false;
        QTest::newRow("only ID") << QByteArray(R"({"ID":"9"})") << qint64(9) << qint64(0) << qint64(1)
                                 << false;
        // With three spellings present, "Id" decides, so the result is 1 whatever the others hold.
        QTest::newRow("Id wins") << QByteArray(R"({"Id":1,"id":2,"ID":3})") << qint64(1) << qint64(0)
                                 << qint64(1) << false;
        QTest::newRow("product from idProducto")
            << QByteArray(R"({"idProducto":12})") << qint64(0) << qint64(12) << qint64(1) << false;
        QTest::newRow("product from idProducto text")
            << QByteArray(R"({"IdProducto":null,"idProducto":"12"})") << qint64(0) << qint64(12) << qint64(1)
            << false;
        // Only an absent or null IdProducto lets idProducto in. "x" is present but unreadable, so
        // the product is 0 and the 12 is ignored.
        QTest::newRow("unreadable IdProducto is not skipped")
            << QByteArray(R"({"IdProducto":"x","idProducto":12})") << qint64(0) << qint64(0) << qint64(1)
            << false;
        QTest::newRow("quantity text")
            << QByteArray(R"({"cantidad":"3"})") << qint64(0) << qint64(0) << qint64(3) << false;
        // Text with a fraction gives the default quantity 1, not 2 or 3. The row below shows that
        // 2.0 is accepted as 2, since it has no fractional part.
        QTest::newRow("quantity fraction text")
            << QByteArray(R"({"cantidad":"2.5"})") << qint64(0) << qint64(0) << qint64(1) << false;
        QTest::newRow("quantity 2.0")
            << QByteArray(R"({"cantidad":2.0})") << qint64(0) << qint64(0) << qint64(2) << false;
        QTest::newRow("printed true")
            << QByteArray(R"({"impreso_cocina":true})") << qint64(0) << qint64(0) << qint64(1) << true;
        QTest::newRow("printed 1") << QByteArray(R"({"impreso_cocina":1})") << qint64(0) << qint64(0)
                                   << qint64(1) << true;
        QTest::newRow("printed \"1\"")
            << QByteArray(R"({"impreso_cocina":"1"})") << qint64(0) << qint64(0) << qint64(1) << true;
        // The word "true" counts as printed here, whereas a zone's activo does not accept it.
        QTest::newRow("printed \"true\"")
            << QByteArray(R"({"impreso_cocina":"true"})") << qint64(0) << qint64(0) << qint64(1) << true;
        QTest::newRow("printed \"0\"")
            << QByteArray(R"({"impreso_cocina":"0"})") << qint64(0) << qint64(0) << qint64(1) << false;
        QTest::newRow("printed false")
            << QByteArray(R"({"impreso_cocina":false})") << qint64(0) << qint64(0) << qint64(1) << false;
        QTest::newRow("printed null")
            << QByteArray(R"({"impreso_cocina":null})") << qint64(0) << qint64(0) << qint64(1) << false;
    }
    void lines() {
        QFETCH(QByteArray, line);
        QFETCH(qint64, id);
        QFETCH(qint64, idProducto);
        QFETCH(qint64, cantidad);
        QFETCH(bool, impreso);
        const auto d = DetalleComandaModel::fromJson(parse(line));
        QCOMPARE(d.id, id);
        QCOMPARE(d.idProducto, idProducto);
        QCOMPARE(d.cantidad, cantidad);
        QCOMPARE(d.impresoCocina, impreso);
    }

    void lineChanges_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("cambios"); // as written back
        // Text holding a JSON list is unpacked into the list itself, even after a leading space,
        // and its keys keep their order when written back.
        QTest::newRow("JSON text of a list")
            << QByteArray("{\"cambios\":\" [{\\\"nombre\\\":\\\"Punto\\\",\\\"cambio\\\":\\\"A "
                          "punto\\\",\\\"precio\\\":0}]\"}")
            << QByteArray(R"([{"nombre":"Punto","cambio":"A punto","precio":0}])");
        QTest::newRow("JSON text of an object")
            << QByteArray("{\"cambios\":\"{\\\"b\\\":1,\\\"a\\\":2}\"}") << QByteArray(R"({"b":1,"a":2})");
        // The text opens like a list but does not parse, so it is kept whole. The expected value
        // has quotes because it is written as a JSON string.
        QTest::newRow("broken JSON text stays text")
            << QByteArray("{\"cambios\":\"[sin hielo\"}") << QByteArray("\"[sin hielo\"");
        QTest::newRow("plain text stays text")
            << QByteArray(R"({"cambios":"sin sal"})") << QByteArray("\"sin sal\"");
        QTest::newRow("list as it comes") << QByteArray(R"({"cambios":[1,"x"]})") << QByteArray(R"([1,"x"])");
        QTest::newRow("number as it comes") << QByteArray(R"({"cambios":5})") << QByteArray("5");
        QTest::newRow("absent") << QByteArray(R"({})") << QByteArray("null");
        // The 20000 levels sit inside a string, so parsing the line itself stays shallow. Only
        // unpacking the string meets the depth limit, and then the text is kept as it came.
        const QByteArray deep = nestedArrays(20000);
        QTest::newRow("JSON text nested too deep stays text") << "{\"cambios\":\"" + deep + "\"}"
                                                              << "\"" + deep + "\"";
        // Exactly kMaxDepth levels are still unpacked, so the limit is inclusive.
        const QByteArray deepest = nestedArrays(json::kMaxDepth);
        QTest::newRow("JSON text as deep as admitted") << "{\"cambios\":\"" + deepest + "\"}" << deepest;
    }
    void lineChanges() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, cambios);
        Json j = parse(line);
        // The value is copied so that each row checks both fields under the same rules. The
        // contains() test matters: indexing a non-const Json by a missing key would insert a null,
        // and the "absent" row would no longer be absent.
        if (j.contains("cambios"))
            j["adicionales"] = j["cambios"];
        const auto d = DetalleComandaModel::fromJson(j);
        // Indexing a const Json needs the key to exist, so toJson has to write both keys even when
        // the line had neither; the "absent" row expects null for them.
        const Json out = d.toJson();
        QCOMPARE(dump(out["cambios"]), cambios);
        QCOMPARE(dump(out["adicionales"]), cambios);
    }

    void deeplyNestedTablesAnswerIsAConnectionError() {
        ApiTestEnv env;
        // Unlike the strings in lineChanges, these arrays are part of the answer's own structure,
        // so the depth has to be dealt with when the whole body is parsed.
        const QByteArray line = R"({"Id":1,"cambios":)" + nestedArrays(20000) + "}";
        env.server.on(
            "POST", "/api/mesas/mapa",
            Reply::text(R"({"success":true,"data":{"zonas":[{"id":1,"mesas":[{"id":3,"comanda_activa":)"
                        R"({"id":40,"detalles":[)" +
                            line + "]}}]}]}}",
                        200, "application/json"));
        const ApiResponse r = orvia::test::waitFor(
            env.api->post(env.address.baseUrl() + "/api/mesas/mapa", Json{{"idSucursal", 1}}));
        // The status is 200 and the body claims success, yet the call must report failure with no
        // data and the connection error, not a partly read map.
        QVERIFY(!r.success);
        QVERIFY(!r.data);
        QCOMPARE(r.error.value_or(QString()), ApiService::kConnectionError);
    }

    void lineProduct() {
        // The product is read from keys with the "producto_" prefix, and its price may come as
        // text: "8900" gives 8900.0.
        const auto d = DetalleComandaModel::fromJson(
            parse(R"({"producto":{"producto_id":12,"producto_nombre":"Lomo","producto_precio":"8900"}})"));
        QVERIFY(d.producto);
        QCOMPARE(d.producto->id, 12);
        QCOMPARE(d.producto->precio, 8900.0);
        QVERIFY(!DetalleComandaModel::fromJson(parse(R"({"producto":"Lomo"})")).producto);
        // the product's strict clearance price fails the line
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            DetalleComandaModel::fromJson(parse(R"({"producto":{"rescate_flash":{"precio_final":"100"}}})")));
    }

    void staff_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QByteArray>("written");
        // Only "name" supplies the name, so "Ana" is ignored and the default "Personal" is
        // written, along with the default role "mozo".
        QTest::newRow("nombre is not the name")
            << QByteArray(R"({"id":"3","nombre":"Ana"})")
            << QByteArray(R"({"id":3,"name":"Personal","email":null,"rol":"mozo","sucursal_id":null})");
        // The pin is absent from the written record, so a read and write drops it. The text "2"
        // comes back as the number 2.
        QTest::newRow("full record")
            << QByteArray(
                   R"({"id":4,"name":"Pedro","email":"p@x.cl","rol":"cajero","sucursal_id":"2","pin":"1234"})")
            << QByteArray(R"({"id":4,"name":"Pedro","email":"p@x.cl","rol":"cajero","sucursal_id":2})");
        // The two ids fail differently: the record's own id becomes 0, while the optional branch
        // id becomes null.
        QTest::newRow("unreadable ids")
            << QByteArray(R"({"id":"x","sucursal_id":"centro"})")
            << QByteArray(R"({"id":0,"name":"Personal","email":null,"rol":"mozo","sucursal_id":null})");
    }
    void staff() {
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, written);
        QCOMPARE(dump(MozoModel::fromJson(parse(record)).toJson()), written);
    }

    void zones() {
        // The text "1" makes the zone active, and the tables keep the order in which they were
        // sent.
        const auto z = ZonaMesaModel::fromJson(parse(
            R"({"id":2,"IdSucursal":1,"nombre":"Terraza","orden":"3","activo":"1","mesas":[{"id":8},{"id":9}]})"));
        QCOMPARE(z.nombre, QStringLiteral("Terraza"));
        QCOMPARE(z.orden, 3);
        QVERIFY(z.activo);
        QCOMPARE(z.mesas.size(), 2);
        QCOMPARE(z.mesas[1].id, 9);
        // Here "true" as text does not activate the zone, and an object in place of the tables
        // list gives no tables without throwing.
        const auto empty = ZonaMesaModel::fromJson(parse(R"({"activo":"true","mesas":{"id":1}})"));
        QCOMPARE(empty.nombre, QStringLiteral("Zona"));
        QVERIFY(!empty.activo);
        QVERIFY(empty.mesas.isEmpty());
    }

    void strictElements_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("record");
        // The kind column picks the reader: 0 for a zone, 1 for an order, 2 for a table. One bad
        // element fails the whole record even when a good one comes before it.
        QTest::newRow("table in zone not an object") << 0 << QByteArray(R"({"mesas":[{"id":1},"Mesa 2"]})");
        QTest::newRow("line in order not an object") << 1 << QByteArray(R"({"detalles":[{"id":1},7]})");
        // A null element is refused as well, and the exception has to pass from the line through
        // the order to the table's reader.
        QTest::newRow("line in a table's order")
            << 2 << QByteArray(R"({"comanda_activa":{"detalles":[null]}})");
    }
    void strictElements() {
        QFETCH(int, kind);
        QFETCH(QByteArray, record);
        const Json j = parse(record);
        if (kind == 0)
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, ZonaMesaModel::fromJson(j));
        else if (kind == 1)
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, ComandaModel::fromJson(j));
        else
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, MesaModel::fromJson(j));
    }

    void writesBack() {
        // The input mixes the accepted forms on purpose: numbers as text, "Id" for a line, user
        // for the waiter, and an empty list sent as the text "[]".
        const Json zone = parse(R"({"id":1,"IdSucursal":2,"nombre":"Salón","orden":1,"activo":1,"mesas":[
            {"id":3,"IdSucursal":2,"zona_id":1,"numero":"4","capacidad":2,"pos_x":10,"pos_y":"20.5",
             "estado":"libre","comanda_activa":{"id":40,"user":{"id":7,"name":"Pedro"},
               "fecha_apertura":"2024-05-06T13:05:00",
               "detalles":[{"Id":1,"idComanda":40,"IdProducto":"12","cantidad":2,"cambios":"[]","monto":"17800",
                            "impreso_cocina":"true","mozo_id":7}]}}]})");
        // The free table comes out as "ocupada" because it has an order, and user is written under
        // garzon. The order's user_id is still the default 1, not the waiter's 7, since the key
        // itself was absent. Unset values are written as null, "[]" becomes a real list, and
        // amounts and positions become decimals, as 10 does in 10.0.
        const QByteArray expected =
            R"({"id":1,"IdSucursal":2,"nombre":"Salón","orden":1,"activo":true,"mesas":[)"
            R"({"id":3,"IdSucursal":2,"zona_id":1,"numero":"4","capacidad":2,"pos_x":10.0,"pos_y":20.5,)"
            R"("forma":"cuadrada","estado":"ocupada","comanda_activa":)"
            R"({"id":40,"IdSucursal":0,"mesa_id":null,"user_id":1,"codigo":null,"nombre_cliente":null,)"
            R"("comensales":1,"estado":"abierta","subtotal":0.0,"descuento":0.0,"propina_sugerida":0.0,)"
            R"("propina_pagada":0.0,"total":0.0,"fecha_apertura":"2024-05-06T13:05:00.000","fecha_cierre":null,)"
            R"("notas":null,"detalles":[{"id":1,"idComanda":40,"IdProducto":12,"cocina_id":null,"cantidad":2,)"
            R"("indicaciones":null,"cambios":[],"adicionales":null,"monto":17800.0,"estado_cocina":"pendiente",)"
            R"("impreso_cocina":true,"mozo_id":7,"producto":null}],"mesa":null,)"
            R"("garzon":{"id":7,"name":"Pedro","email":null,"rol":"mozo","sucursal_id":null}}}]})";
        // Reading this output again must change nothing, so each rewriting step has to leave its
        // own result alone: "ocupada" with an order stays "ocupada", and an unpacked list stays a
        // list.
        const Json written = ZonaMesaModel::fromJson(zone).toJson();
        QCOMPARE(dump(written), expected);
        // what is written reads back to the same
        QCOMPARE(dump(ZonaMesaModel::fromJson(written).toJson()), expected);
    }
};

// This main sets up a core application without a GUI, which still provides the event loop the
// server case needs. The .moc file is included below because the Q_OBJECT class is defined in this
// source and not in a header.
QTEST_GUILESS_MAIN(MesaModelTest)
#include "test_mesa_model.moc"
