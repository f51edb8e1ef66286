/*
 * Drives a real PosViewModel and its repositories against a scripted back office and checks
 * catalogue loads, search, cart, totals, sales, printer lists and scanned codes. The helpers at
 * the top build catalogue answers as JSON and flatten view model state into string lists that a
 * test compares whole. PosFixture wires the objects together; a reply has to be queued on its
 * office before the call that will fetch it. Held keeps a reply back, so that a test can act while
 * a request is still open. Most tests load the Centro catalogue first, then act and compare.
 */
#include "data/repositories/catalog_repository.h"
#include "data/repositories/pos_repository.h"
#include "support/terminal_fixture.h"
#include "support/test_env.h"
#include "viewmodels/counter/pos_view_model.h"
#include "wait_for.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <qcorotask.h>

using namespace orvia;
using namespace orvia::test;

using CartOps = std::function<void(PosViewModel&)>;
// QFETCH columns travel through QVariant, so these types must be known to the meta-type system
// before the first addColumn uses them. The macro has to stand outside any namespace, which is why
// CartOps is declared up here and not with the helpers below.
Q_DECLARE_METATYPE(orvia::Json)
Q_DECLARE_METATYPE(CartOps)
Q_DECLARE_METATYPE(orvia::test::Reply)

namespace {

const QString kCatalogo = QStringLiteral("/api/refreshProductosPorSucursal");
const QString kVenta = QStringLiteral("/api/storeVenta2");

// The keys in extra are copied in last, so they add to the three basic ones and would replace one
// of the same name. A product built without a "stock" key has no stock information at all, which
// is different from a stock of 0.
Json producto(qint64 id, const char* nombre, double precio, Json extra = Json::object()) {
    Json p = {{"producto_id", id}, {"producto_nombre", nombre}, {"producto_precio", precio}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

// Documents are on (modulo_dte 1) unless extra overrides it, because extra is written over the
// defaults: configuracion({{"modulo_dte", 0}}) keeps the colour and the logo and changes just that
// value.
Json configuracion(Json extra = Json::object()) {
    Json c = {{"modulo_dte", 1}, {"EmphasisColor", "#112233"}, {"Logo", "logo sucursal.png"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

// Two categories; "leche" is in both, product 1 is listed in both.
Json catalogoCentro(Json config = configuracion()) {
    // The products differ in the traits the tests turn on: 1 has a code and stock, 2 is weighed
    // and has both a PLU and a code, 4 has stock 0, 8 costs 0 and has its PLU without leading
    // zeros, 9 has a PLU but is not marked as weighed. Changing a name, code or order here shifts
    // the expected lists of the search, cart and scan tests.
    Json panaderia = {
        {"Id", 10},
        {"categoria_nombre", "Panadería"},
        {"productos",
         Json::array({producto(1, "Pan Amasado", 1500, {{"producto_codigo", "780001"}, {"stock", 10}}),
                      producto(2, "Marraqueta", 2990,
                               {{"es_pesable", 1},
                                {"codigo_plu", "00123"},
                                {"unidad_medida", "kg"},
                                {"producto_codigo", "55555"}}),
                      producto(3, "Pan de Leche", 800, {{"producto_codigo", "PL-3"}}),
                      producto(4, "Queque", 3000, {{"producto_codigo", "QQ-1"}, {"stock", 0}}),
                      producto(8, "Empanada", 0, {{"codigo_plu", "456"}}),
                      producto(9, "Pan Integral", 2000, {{"codigo_plu", "00777"}})})}};
    // Product 7 carries a wholesale tier, 800 instead of 1000 from 6 units on. Product 1 is
    // repeated with the same id and code, so a search can show it twice while a cart still treats
    // both listings as one product.
    Json lacteos = {
        {"Id", 20},
        {"categoria_nombre", "Lácteos"},
        {"productos",
         Json::array({producto(5, "Leche Entera", 990, {{"producto_codigo", "ABC123"}}),
                      producto(7, "Bebida 1.5L", 1000,
                               {{"escalas_mayoreo", Json::array({{{"desde", 6}, {"precio", 800}}})}}),
                      producto(1, "Pan Amasado", 1500, {{"producto_codigo", "780001"}})})}};
    return {{"Configuraciones", Json::array({config})},
            {"categorias", Json::array({panaderia, lacteos})},
            {"impresoras", Json::array({{{"id_cocina", 1}, {"direccion_ip", "127.0.0.1"}}})},
            {"user", {{"rzn_soc_emisor", "Panadería Centro SpA"}, {"rut_emisor", "76.123.456-7"}}}};
}

// Differs from the Centro catalogue in everything secondLoad compares: documents off, another
// colour, two printers instead of one, and an issuer name under "Nombre" instead of
// "rzn_soc_emisor". It also has one product with "leche" in its name, so a search kept across the
// switch of branch still finds something.
Json catalogoNorte() {
    Json bebidas = {
        {"Id", 30},
        {"categoria_nombre", "Bebidas"},
        {"productos", Json::array({producto(50, "Leche Chocolate", 700), producto(51, "Jugo", 900)})}};
    return {
        {"Configuraciones", Json::array({configuracion({{"modulo_dte", 0}, {"EmphasisColor", "#445566"}})})},
        {"categorias", Json::array({bebidas})},
        {"impresoras", Json::array({{{"id_cocina", 7}}, {{"id_cocina", 8}}})},
        {"user", {{"Nombre", "Norte Ltda"}}}};
}

QStringList nombresCategorias(const PosViewModel& vm) {
    QStringList out;
    for (const CategoriaModel& c : vm.categorias())
        out << c.nombre;
    return out;
}

// Keeps order and repeats: products come category by category as the catalogue lists them, and one
// listed in two categories appears twice.
QStringList nombresFiltrados(const PosViewModel& vm) {
    QStringList out;
    for (const ProductoModel* p : vm.productosFiltrados())
        out << p->nombre;
    return out;
}

// "name x quantity @ unit price" per cart line.
QStringList lineas(const PosViewModel& vm) {
    // The numbers go through QString's short form, so 1500.0 reads as 1500 and 0.5 stays 0.5. The
    // name is filled in first, so a product name with a marker such as %2 in it would garble the
    // text.
    QStringList out;
    for (const CartItemModel& l : vm.cart())
        out << QStringLiteral("%1 x %2 @ %3").arg(l.nombre()).arg(l.cantidad()).arg(l.precioUnitario());
    return out;
}

// A line of the given quantity with no choices.
PosAddOptions cantidad(double c) {
    // With precioFinal left empty the line takes its price from the product: 0.5 of product 2 is
    // expected at 2990, the catalogue price. Designated initialisers must follow the order in
    // which the struct declares its members.
    return {.cantidad = c, .indicaciones = {}, .cambios = {}, .adicionales = {}, .precioFinal = {}};
}

// Returns the first match in catalogue order, so id 1 gives the listing in the first category. The
// reference points at the view model's own catalogue data; use it at once and do not keep it
// across a load or a reset. An unknown id aborts the whole run, since it means the test itself is
// wrong.
const ProductoModel& buscar(const PosViewModel& vm, qint64 id) {
    for (const CategoriaModel& c : vm.categorias())
        for (const ProductoModel& p : c.productos)
            if (p.id == id)
                return p;
    qFatal("no product %lld", id);
}

// An answer the test sends when it chooses.
struct Held {
    // Empty until the request reaches the office, then holds the function that releases the
    // answer. It is not cleared after use, so one Held serves one request.
    std::function<void()> send;
    Reply reply(const Json& body, int status = 200) {
        Reply r = Reply::json(body, status);
        // The lambda stores into this object through this, so the Held must stay where it is and
        // stay alive until the request has arrived. Copying or moving it after reply() would leave
        // the sender in the old object.
        r.hold = [this](std::function<void()> s) { send = std::move(s); };
        return r;
    }
    bool arrived() const { return bool(send); }
};

// Member order matters: the base class comes first because both repositories take its api, and the
// view model comes last because it keeps working with the repositories declared above it.
// Destruction runs the other way round, so the view model goes before what it uses.
struct PosFixture : TerminalFixture {
    CatalogRepository catalog{api.get()};
    PosRepository pos{api.get()};
    PosViewModel vm{&catalog, &pos, storage.get(), device.get(), &address};

    // Queues the answer first and then runs the load to its end, returning what loadCatalog
    // reports. The branch id only goes into the request; the scripted answer does not depend on
    // it.
    bool load(const Json& answer, qint64 sucursal = 10) {
        office.enqueue("POST", kCatalogo, Reply::json(answer));
        return orvia::test::waitFor(vm.loadCatalog(sucursal));
    }
    // Needs at least one sale already posted, because last() has nothing to return on an empty
    // list.
    Json lastSale() const { return office.requestsTo(kVenta).last().json(); }
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Each run builds its own PosFixture, so no cart,
// catalogue or queued reply carries over from one row to the next.
class PosViewModelTest : public QObject {
    Q_OBJECT
private slots:
    // --- catalogue loads ---------------------------------------------------------------------

    void secondLoad_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error"); // empty: the load succeeds
        QTest::newRow("another catalogue") << Reply::json(catalogoNorte()) << QString();
        // A text the server sends under "message" is shown as it is. The next row has no such
        // text, so there the error is built from the status code instead.
        QTest::newRow("refused by the server") << Reply::json(Json{{"message", "Sucursal bloqueada"}}, 403)
                                               << QStringLiteral("Sucursal bloqueada");
        QTest::newRow("server error without text")
            << Reply::text("<html>", 500, "text/html") << QStringLiteral("Error en el servidor (500)");
        // This answer and the next one arrive with status 200 but in the wrong shape. They must
        // count as failed loads, and the second one shows that a single bad category spoils the
        // whole answer and is not skipped.
        QTest::newRow("answer is no object")
            << Reply::json(Json::array()) << QStringLiteral("Error al cargar catálogo.");
        QTest::newRow("a category is no object") << Reply::json(Json{{"categorias", Json::array({1})}})
                                                 << QStringLiteral("Error al cargar catálogo.");
    }
    // A load is all or nothing. After a first good load the test builds up state, runs a second
    // load for branch 20, and expects either everything from the new catalogue or everything from
    // the old one, with no mixture.
    void secondLoad() {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        PosFixture f;
        QVERIFY(f.load(catalogoCentro()));
        f.vm.addToCart(buscar(f.vm, 1));
        f.vm.search(QStringLiteral("  LECHE "));
        // Factura is neither the default with documents on (Boleta) nor the one with documents off
        // (Ticket), so the checks below can tell a kept choice from a reset one.
        f.vm.setTipoDte(TipoDte::Factura);
        const quint64 revision = f.vm.catalogRevision();
        // Created after the first load, so it counts the signals of the second one alone.
        QSignalSpy loading(&f.vm, &PosViewModel::loadingChanged);

        f.office.enqueue("POST", kCatalogo, reply);
        const bool ok = orvia::test::waitFor(f.vm.loadCatalog(20));

        QCOMPARE(ok, error.isEmpty());
        QVERIFY(!f.vm.isLoading());
        QCOMPARE(loading.count(), 2); // on at the start, off at the end
        COMPARE_JSON(f.office.requestsTo(kCatalogo).last().json(),
                     (Json{{"IdSucursal", 20}, {"origen", "pos"}}));
        // The cart and the search survive whatever the load did.
        QCOMPARE(lineas(f.vm), QStringList{"Pan Amasado x 1 @ 1500"});
        // Stored trimmed and in lower case: "  LECHE " was typed. The filter is applied again to
        // whichever catalogue is in place, which gives one hit in the new one and two in the old
        // one.
        QCOMPARE(f.vm.searchQuery(), QStringLiteral("leche"));
        if (error.isEmpty()) {
            QVERIFY(!f.vm.lastError());
            QCOMPARE(nombresCategorias(f.vm), QStringList{"Bebidas"});
            QCOMPARE(f.vm.config()->emphasisColorHex, QStringLiteral("#445566"));
            QCOMPARE(f.vm.categoriaSeleccionadaIndex(), 0);
            QCOMPARE(nombresFiltrados(f.vm), QStringList{"Leche Chocolate"});
            QCOMPARE(f.vm.tipoDte(), TipoDte::Ticket); // documents are off in the new branch
            QCOMPARE(f.vm.impresoras().json().size(), std::size_t(2));
            // A successful load also hands its printer list to the device object, so other users
            // of the device see the new branch's printers too.
            COMPARE_JSON(f.device->latestImpresoras().json(), catalogoNorte()["impresoras"]);
            QCOMPARE(f.vm.empresaNombre(), QStringLiteral("Norte Ltda"));
            QCOMPARE(f.vm.catalogSucursalId().value_or(0), 20);
            QVERIFY(f.vm.catalogRevision() > revision);
        } else {
            QCOMPARE(f.vm.lastError().value_or(QString()), error);
            QCOMPARE(nombresCategorias(f.vm), (QStringList{"Panadería", "Lácteos"}));
            QCOMPARE(f.vm.config()->emphasisColorHex, QStringLiteral("#112233"));
            QCOMPARE(nombresFiltrados(f.vm), (QStringList{"Pan de Leche", "Leche Entera"}));
            QCOMPARE(f.vm.tipoDte(), TipoDte::Factura);
            QCOMPARE(f.vm.empresaNombre(), QStringLiteral("Panadería Centro SpA"));
            QCOMPARE(f.vm.catalogSucursalId().value_or(0), 10);
            // The revision moves when a catalogue is applied, not when one is requested, so a
            // failed load gives nobody a reason to rebuild what they derived from it.
            QCOMPARE(f.vm.catalogRevision(), revision);
        }
    }

    // A failure with no earlier catalogue leaves the view model empty but usable. The message in
    // the body wins over the generic text for status 500, and the document type stays at Boleta,
    // its value before any catalogue is known.
    void firstLoadFailing() {
        PosFixture f;
        f.office.enqueue("POST", kCatalogo, Reply::json(Json{{"message", "Sin conexión a la base"}}, 500));
        QVERIFY(!orvia::test::waitFor(f.vm.loadCatalog(10)));
        QVERIFY(!f.vm.config());
        QVERIFY(f.vm.categorias().isEmpty());
        QVERIFY(!f.vm.categoriaSeleccionada());
        QCOMPARE(f.vm.tipoDte(), TipoDte::Boleta);
        QCOMPARE(f.vm.lastError().value_or(QString()), QStringLiteral("Sin conexión a la base"));
        // The next good load clears the error.
        QVERIFY(f.load(catalogoCentro()));
        QVERIFY(!f.vm.lastError());
        QCOMPARE(f.vm.tipoDte(), TipoDte::Boleta);
        QCOMPARE(f.vm.categoriaSeleccionada()->nombre, QStringLiteral("Panadería"));
    }

    // The rows vary which load ends first and which one fails. The expected result depends on
    // newerOk alone; the other two columns must make no difference to the final state.
    void overlappingLoads_data() {
        QTest::addColumn<bool>("olderEndsFirst");
        QTest::addColumn<bool>("olderOk");
        QTest::addColumn<bool>("newerOk");
        QTest::newRow("older ends last") << false << true << true;
        QTest::newRow("older ends first") << true << true << true;
        QTest::newRow("older fails last") << false << false << true;
        QTest::newRow("newer fails, older succeeds last") << false << true << false;
        QTest::newRow("newer fails, older succeeds first") << true << true << false;
    }
    void overlappingLoads() {
        QFETCH(bool, olderEndsFirst);
        QFETCH(bool, olderOk);
        QFETCH(bool, newerOk);
        PosFixture f;
        Held older, newer;
        // Replies are handed out in the order they are queued, so the older load's answer has to
        // go in first.
        f.office.enqueue("POST", kCatalogo,
                         olderOk ? older.reply(catalogoCentro())
                                 : older.reply(Json{{"message", "viejo"}}, 500));
        f.office.enqueue("POST", kCatalogo,
                         newerOk ? newer.reply(catalogoNorte())
                                 : newer.reply(Json{{"message", "nuevo"}}, 500));

        auto olderLoad = f.vm.loadCatalog(10);
        // Waits until the first request is really at the office before starting the second.
        // Without this the two requests could arrive in either order and pick up each other's
        // answers. The macro keeps the event loop running while it waits.
        QTRY_VERIFY(older.arrived());
        auto newerLoad = f.vm.loadCatalog(20);
        QTRY_VERIFY(newer.arrived());
        QVERIFY(f.vm.isLoading());

        // Releases one answer and waits for that load's own result. The task is moved because it
        // can be awaited just once. A superseded load still returns whether its request went well,
        // although its data is thrown away: in "newer fails, older succeeds last" the older one
        // returns true and the categories stay empty.
        auto finish = [](Held& h, QCoro::Task<bool>& t) {
            h.send();
            return orvia::test::waitFor(std::move(t));
        };
        if (olderEndsFirst) {
            // The loading flag belongs to the newest load. The older one ending must not switch it
            // off, while in the other order it goes off as soon as the newer load ends, even with
            // the older request still open.
            QCOMPARE(finish(older, olderLoad), olderOk);
            // Superseded: nothing changed, and the newer load still runs.
            QVERIFY(f.vm.isLoading());
            QVERIFY(f.vm.categorias().isEmpty());
            QVERIFY(!f.vm.lastError());
            QCOMPARE(finish(newer, newerLoad), newerOk);
        } else {
            QCOMPARE(finish(newer, newerLoad), newerOk);
            QVERIFY(!f.vm.isLoading());
            QCOMPARE(finish(older, olderLoad), olderOk);
        }
        QVERIFY(!f.vm.isLoading());
        // Only the newest load speaks: never the previous branch's catalogue or error.
        QCOMPARE(nombresCategorias(f.vm), newerOk ? QStringList{"Bebidas"} : QStringList{});
        QCOMPARE(f.vm.lastError().value_or(QString()), newerOk ? QString() : QStringLiteral("nuevo"));
        QCOMPARE(f.vm.catalogSucursalId().value_or(0), newerOk ? 20 : 0);
    }

    // Resetting has to cut off a load that is already under way. Otherwise its late answer would
    // fill the next session with the catalogue of the previous one.
    void sessionResetDropsTheRunningLoadAndTheCart() {
        PosFixture f;
        QVERIFY(f.load(catalogoCentro()));
        f.vm.addToCart(buscar(f.vm, 1));
        f.vm.search(QStringLiteral("pan"));
        Held answer;
        f.office.enqueue("POST", kCatalogo, answer.reply(catalogoCentro()));
        auto load = f.vm.loadCatalog(10);
        QTRY_VERIFY(answer.arrived());
        QSignalSpy reset(&f.vm, &PosViewModel::sessionReset);

        f.vm.resetForSession();
        QCOMPARE(reset.count(), 1);
        // The flag drops at once although the request is still open; nothing waits for the answer.
        QVERIFY(!f.vm.isLoading());
        QVERIFY(f.vm.cart().isEmpty());
        QVERIFY(f.vm.categorias().isEmpty());
        QVERIFY(!f.vm.config());
        QVERIFY(f.vm.productosFiltrados().isEmpty());
        QCOMPARE(f.vm.searchQuery(), QString());

        // The answer comes after the reset. The load itself reports success, yet categories,
        // branch id and loading flag must stay as the reset left them.
        answer.send();
        QVERIFY(orvia::test::waitFor(std::move(load)));
        QVERIFY(f.vm.categorias().isEmpty());
        QVERIFY(!f.vm.catalogSucursalId());
        QVERIFY(!f.vm.isLoading());
    }

    // --- search and categories ---------------------------------------------------------------

    void search_data() {
        // Expected lists are in catalogue order. With no text the first category is shown, since a
        // load selects it; with text the search covers the whole catalogue.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty: the selected category")
            << QString()
            << QStringList{"Pan Amasado", "Marraqueta", "Pan de Leche", "Queque", "Empanada", "Pan Integral"};
        QTest::newRow("blank is empty")
            << QStringLiteral("   ")
            << QStringList{"Pan Amasado", "Marraqueta", "Pan de Leche", "Queque", "Empanada", "Pan Integral"};
        QTest::newRow("across categories, any case")
            << QStringLiteral(" LeChE ") << QStringList{"Pan de Leche", "Leche Entera"};
        // Part of the code is enough, and case is ignored: "abc1" finds ABC123.
        QTest::newRow("by code") << QStringLiteral("abc1") << QStringList{"Leche Entera"};
        QTest::newRow("listed in two categories")
            << QStringLiteral("amasado") << QStringList{"Pan Amasado", "Pan Amasado"};
        QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList{};
        // Name and code are separate fields to the user. This text would match only if "Pan
        // Amasado" and "780001" were searched as one joined string. The next row does the same for
        // a query that holds a NUL character, which must not match at a join between entries.
        QTest::newRow("never across name and code") << QStringLiteral("amasado780") << QStringList{};
        QTest::newRow("never across two products") << QStringLiteral("leche\u0000") << QStringList{};
        QTest::newRow("one letter") << QStringLiteral("Q") << QStringList{"Marraqueta", "Queque"};
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        PosFixture f;
        QVERIFY(f.load(catalogoCentro()));
        // Set up after the load, because loading changes the filtered list as well. A blank text
        // changes nothing when no search was active, so it must not emit; any other text emits
        // exactly once.
        QSignalSpy filtered(&f.vm, &PosViewModel::productosFiltradosChanged);
        f.vm.search(text);
        QCOMPARE(nombresFiltrados(f.vm), expected);
        QCOMPARE(filtered.count(), text.trimmed().isEmpty() ? 0 : 1);
    }

    // A cashier types names without their accents, or with them where the catalogue has none; the
    // dish picker looks at names alone, the counter at codes too.
    void searchFoldsAccents_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("counter");
        QTest::addColumn<QStringList>("names");
        const QStringList cafes{"Café con leche", "CAFÉ", "Cafe helado"};
        QTest::newRow("plain typed") << QStringLiteral("cafe") << cafes << cafes;
        QTest::newRow("accent typed") << QStringLiteral("CAFÉ") << cafes << cafes;
        // The accent here is a separate combining character after the plain e, so the query must
        // be folded in decomposed form as well as in composed form.
        QTest::newRow("mark typed apart") << QStringLiteral("cafe\u0301") << cafes << cafes;
        QTest::newRow("acute inside") << QStringLiteral("sandwich") << QStringList{"Sándwich churrasco"}
                                      << QStringList{"Sándwich churrasco"};
        QTest::newRow("tilde on n") << QStringLiteral("nandu") << QStringList{"Ñandú asado"}
                                    << QStringList{"Ñandú asado"};
        QTest::newRow("diaeresis") << QStringLiteral("pinguino") << QStringList{"Pingüino de chocolate"}
                                   << QStringList{"Pingüino de chocolate"};
        // The catalogue's own name has its marks apart. It is found by plain letters and still
        // returned exactly as sent: folding is for comparing, not for display.
        QTest::newRow("name sent with marks apart")
            << QStringLiteral("creme brulee") << QStringList{"Cre\u0300me bru\u0302le\u0301e"}
            << QStringList{"Cre\u0300me bru\u0302le\u0301e"};
        // The hit comes from the code "JAMÓN-7", not from the name. The counter finds it and the
        // picker, which ignores codes, does not.
        QTest::newRow("code with an accent")
            << QStringLiteral("jamon-7") << QStringList{"Jamón serrano"} << QStringList{};
        // Only marks are folded, letters are not spelled out: "strasse" must not find "Straße".
        QTest::newRow("other letters stay") << QStringLiteral("strasse") << QStringList{} << QStringList{};
        QTest::newRow("nothing") << QStringLiteral("te verde") << QStringList{} << QStringList{};
    }
    void searchFoldsAccents() {
        QFETCH(QString, text);
        QFETCH(QStringList, counter);
        QFETCH(QStringList, names);
        Json cafeteria = {
            {"Id", 40},
            {"categoria_nombre", "Cafetería"},
            {"productos",
             Json::array({producto(60, "Café con leche", 2000), producto(61, "CAFÉ", 1500),
                          producto(62, "Cafe helado", 2500), producto(63, "Sándwich churrasco", 5000),
                          producto(64, "Ñandú asado", 9000), producto(65, "Pingüino de chocolate", 800),
                          producto(66, "Cre\u0300me bru\u0302le\u0301e", 3000),
                          producto(67, "Jamón serrano", 4000, {{"producto_codigo", "JAMÓN-7"}}),
                          producto(68, "Straße", 100)})}};
        PosFixture f;
        // This answer has neither printers nor issuer, and the load still succeeds without them.
        QVERIFY(f.load(
            {{"Configuraciones", Json::array({configuracion()})}, {"categorias", Json::array({cafeteria})}}));
        f.vm.search(text);
        QCOMPARE(nombresFiltrados(f.vm), counter);
        QStringList picker;
        for (const ProductoModel* p : f.vm.productosPorNombre(text))
            picker << p->nombre;
        QCOMPARE(picker, names);
    }

    // Choosing a category and searching exclude each other: the selection empties the query, so
    // the list shows that category in full and not just its matches.
    void selectingACategoryClearsTheSearch() {
        PosFixture f;
        QVERIFY(f.load(catalogoCentro()));
        f.vm.search(QStringLiteral("leche"));
        f.vm.selectCategory(f.vm.categorias().at(1));
        QCOMPARE(f.vm.searchQuery(), QString());
        QCOMPARE(f.vm.categoriaSeleccionada()->nombre, QStringLiteral("Lácteos"));
        QCOMPARE(nombresFiltrados(f.vm), (QStringList{"Leche Entera", "Bebida 1.5L", "Pan Amasado"}));
        // A copy of a category selects the catalogue's own; an unknown one changes nothing.
        CategoriaModel copia = f.vm.categorias().at(0);
        f.vm.selectCategory(copia);
        QCOMPARE(f.vm.categoriaSeleccionadaIndex(), 0);
        // With two categories, whose ids are 10 and 20, 7 is neither a position nor an id, so the
        // earlier selection stays.
        f.vm.selectCategory(7);
        QCOMPARE(f.vm.categoriaSeleccionadaIndex(), 0);
    }

    // An empty category list is a valid answer, not a failure, so it replaces the old catalogue
    // completely. Since it brings no configuration, the old one goes too and the document type
    // falls to Ticket.
    void loadWithoutCategoriesShowsNothingOfTheOldOne() {
        PosFixture f;
        QVERIFY(f.load(catalogoCentro()));
        QVERIFY(f.load(Json{{"categorias", Json::array()}}));
        QVERIFY(!f.vm.categoriaSeleccionada());
        QVERIFY(f.vm.productosFiltrados().isEmpty());
        QVERIFY(!f.vm.config());
        QCOMPARE(f.vm.tipoDte(), TipoDte::Ticket);
    }

    // --- cart ----------------------------------------------------------------------------------

    void cartKeysAndMerging_data() {
        // Each ops function is a small script run on a freshly loaded cart. A QVERIFY inside one
        // leaves just the lambda when it fails; the failure is recorded, but the calling test goes
        // on to its own comparisons.
        QTest::addColumn<CartOps>("ops");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("keys"); // expected key patterns
        const Json opciones = Json::array({{{"nombre", "Relleno"}, {"cambio", "Manjar"}, {"precio", 500}}});
        // A plain line has a key made from its product and fixed parts, here "1--0-0", and adding
        // the same product again finds that key and raises the quantity. A scan takes the same
        // path as a tap, as the next row shows.
        QTest::newRow("two taps") << CartOps([](PosViewModel& vm) {
            vm.addToCart(buscar(vm, 1));
            vm.addToCart(buscar(vm, 1));
        }) << QStringList{"Pan Amasado x 2 @ 1500"}
                                  << QStringList{"^1--0-0$"};
        QTest::newRow("tap and scan") << CartOps([](PosViewModel& vm) {
            vm.addToCart(buscar(vm, 1));
            QVERIFY(vm.onBarcodeScanned(QStringLiteral("780001")).ok);
        }) << QStringList{"Pan Amasado x 2 @ 1500"}
                                      << QStringList{"^1--0-0$"};
        // The key is fixed when the line is made. The note is trimmed and stored but does not
        // enter the key, so the next tap still joins this line and the note stays with it.
        QTest::newRow("a note keeps the key") << CartOps([](PosViewModel& vm) {
            const auto id = vm.addToCart(buscar(vm, 1));
            vm.updateItemIndicaciones(id, QStringLiteral("  Sin sal "));
            vm.addToCart(buscar(vm, 1));
            QCOMPARE(vm.cart().at(0).indicaciones().value_or(QString()), QStringLiteral("Sin sal"));
        }) << QStringList{"Pan Amasado x 2 @ 1500"}
                                              << QStringList{"^1--0-0$"};
        // Lines with choices stay apart even when the choices are equal, so each can be changed or
        // removed by itself. The given final price, 800 + 500 = 1300, is used instead of the
        // product's price.
        QTest::newRow("same choices twice")
            << CartOps([opciones](PosViewModel& vm) {
                   // The options are captured by value because the row runs after this _data
                   // function has returned.
                   for (int i = 0; i < 2; ++i)
                       vm.addToCart(buscar(vm, 3), {.cantidad = 1.0,
                                                    .indicaciones = QStringLiteral("Tibio"),
                                                    .cambios = opciones,
                                                    .adicionales = Json::array(),
                                                    .precioFinal = 1300.0});
               })
            << QStringList{"Pan de Leche x 1 @ 1300", "Pan de Leche x 1 @ 1300"}
            << QStringList{"^3-Tibio-[1-9]\\d*-[1-9]\\d*$", "^3-Tibio-[1-9]\\d*-[1-9]\\d*$"};
        // Each weighing is a separate item on the scale, so equal weights must not be added
        // together. The number at the end of the key sets these lines apart from plain ones.
        QTest::newRow("weighed twice at once") << CartOps([](PosViewModel& vm) {
            vm.addToCart(buscar(vm, 2), cantidad(0.5));
            vm.addToCart(buscar(vm, 2), cantidad(0.5));
        }) << QStringList{"Marraqueta x 0.5 @ 2990", "Marraqueta x 0.5 @ 2990"}
                                               << QStringList{"^2-peso-\\d+$", "^2-peso-\\d+$"};
        // The label reads as prefix 20, PLU 00777, weight 01250 and a check digit, so 1.25.
        // Product 9 is not marked as weighed, yet the label still makes a weighed line, and the
        // later tap goes to the plain line, which reaches 2.
        QTest::newRow("a label never joins a plain line") << CartOps([](PosViewModel& vm) {
            vm.addToCart(buscar(vm, 9));
            QVERIFY(vm.onBarcodeScanned(QStringLiteral("2000777012505")).ok);
            vm.addToCart(buscar(vm, 9));
        }) << QStringList{"Pan Integral x 2 @ 2000", "Pan Integral x 1.25 @ 2000"}
                                                          << QStringList{"^9--0-0$", "^9-peso-\\d+$"};
        // A blank name falls back to "Producto Varios" and other names are trimmed. The unit
        // decides whether the line counts as weighed: kg does, un does not. These lines have
        // product id 0, since there is no catalogue entry behind them.
        QTest::newRow("off-catalogue item") << CartOps([](PosViewModel& vm) {
            vm.addGenericItemToCart(QStringLiteral("   "), QStringLiteral("kg"), 1.5, 2000);
            vm.addGenericItemToCart(QStringLiteral(" Bolsa "), QStringLiteral("un"), 1, 100);
            QVERIFY(vm.cart().at(0).esPesable() && vm.cart().at(0).esGenerico());
            QVERIFY(!vm.cart().at(1).esPesable());
            QCOMPARE(vm.cart().at(0).producto().id, 0);
        }) << QStringList{"Producto Varios x 1.5 @ 2000", "Bolsa x 1 @ 100"}
                                            << QStringList{"^generico-\\d+$", "^generico-\\d+$"};
    }
    void cartKeysAndMerging() {
        QFETCH(CartOps, ops);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, keys);
        PosFixture f;
        QVERIFY(f.load(catalogoCentro()));
        ops(f.vm);
        QCOMPARE(lineas(f.vm), expected);
        for (int i = 0; i < keys.size(); ++i) {
            const QString key = f.vm.cart().at(i).lineKey();
            // The keys with a running number are matched by pattern, as the test cannot know the
            // number. QVERIFY2 prints the real key on failure.
            QVERIFY2(QRegularExpression(keys.at(i)).match(key).hasMatch(), qPrintable(key));
        }
        // Every line has an id of its own, whatever its key.
        QCOMPARE(f.vm.rowOfLine(f.vm.lineIdAt(f.vm.cart().size() - 1)), f.vm.cart().size() - 1);
    }

    // A plain line moves by 1 and a weighed one by 0.1. A weighed line disappears when a step down
    // would leave 0.05 or less: 0.25 goes to 0.15 and then, at 0.05, is removed, while 0.16 goes
    // to 0.06, which stays, and is removed by the next step.
    void quantitySteps_data() {
        QTest::addColumn<bool>("pesable");
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<double>>("after"); // -1: the line is gone
        QTest::newRow("plain down to removal") << false << 2.0 << "--" << QList<double>{1, -1};
        QTest::newRow("plain up") << false << 1.0 << "++" << QList<double>{2, 3};
        QTest::newRow("weighed 0.25") << true << 0.25 << "--" << QList<double>{0.15, -1};
        QTest::newRow("weighed 0.3") << true << 0.3 << "---" << QList<double>{0.2, 0.1, -1};
        QTest::newRow("weighed up from 0.1") << true << 0.1 << "++" << QList<double>{0.2, 0.3};
        QTest::newRow("weighed 0.16") << true << 0.16 << "--" << QList<double>{0.06, -1};
    }
    // Applies the steps one at a time and checks the line after each, so a rounding error cannot
    // hide behind a later step.
    void quantitySteps() {
        QFETCH(bool, pesable);
        QFETCH(double, start);
        QFETCH(QString, steps);
        QFETCH(QList<double>, after);
        PosFixture f;
        QVERIFY(f.load(catalogoCentro()));
        const auto id = f.vm.addToCart(buscar(f.vm, pesable ? 2 : 1), cantidad(start));
        for (int i = 0; i < steps.size(); ++i) {
            if (steps.at(i) == u'+')
                f.vm.increaseQuantity(id);
            else
                f.vm.decreaseQuantity(id);
            if (after.at(i) < 0) {
                // The id no longer finds a line once it is removed, so there is no quantity left
                // to compare.
                QVERIFY(!f.vm.line(id));
                continue;
            }
            QVERIFY(f.vm.line(id));
            // Exactly the 3-decimal value, also on the wire.
            QCOMPARE(f.vm.line(id)->cantidad(), after.at(i));
            // Comparing the JSON text is the strict check, as QCOMPARE on doubles allows a small
            // difference. Adding 0.1 to 0.2 in binary gives 0.30000000000000004, which would pass
            // the line above but fail here unless the quantity is rounded after each step.
            QCOMPARE(QString::fromStdString(f.vm.line(id)->toDetalleVentaJson()["cantidad"].dump()),
                     QString::fromStdString(Json(after.at(i)).dump()));
        }
        // A line no longer in the cart is left alone.
        f.vm.clearCart();
        // The id comes from a line that is gone. Late calls with such an id, for instance from a
        // view that has not refreshed yet, must neither fail nor bring the line back.
        f.vm.increaseQuantity(id);
        f.vm.removeFromCart(id);
        f.vm.updateItemIndicaciones(id, QStringLiteral("x"));
        QVERIFY(f.vm.cart().isEmpty());
    }

    void totals_data() {
        // Prices include a tax of 19 %. The net amount is the subtotal divided by 1.19 and rounded
        // to a whole number, and the tax is the rest, so the two add up to the rounded total: 1000
        // / 1.19 = 840.34 gives 840 and 160.
        QTest::addColumn<CartOps>("ops");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("neto");
        QTest::addColumn<double>("iva");
        QTest::addColumn<double>("ahorro");
        QTest::newRow("empty") << CartOps([](PosViewModel&) {}) << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("11900") << CartOps(
                                      [](PosViewModel& vm) { vm.addGenericItemToCart("A", "un", 1, 11900); })
                               << 11900.0 << 10000.0 << 1900.0 << 0.0;
        QTest::newRow("1000") << CartOps(
                                     [](PosViewModel& vm) { vm.addGenericItemToCart("A", "un", 1, 1000); })
                              << 1000.0 << 840.0 << 160.0 << 0.0;
        // The subtotal keeps its fraction, 0.333 x 2990 = 995.67. Net is 836.7, rounded to 837,
        // and the tax is 159, which together make 996.
        QTest::newRow("weighed fraction")
            << CartOps([](PosViewModel& vm) { vm.addToCart(buscar(vm, 2), cantidad(0.333)); }) << 995.67
            << 837.0 << 159.0 << 0.0;
        // Six units reach the tier, so 6 x 800 = 4800 is charged, and the saving is 6 x (1000 -
        // 800) = 1200.
        QTest::newRow("wholesale tier")
            << CartOps([](PosViewModel& vm) { vm.addToCart(buscar(vm, 7), cantidad(6.0)); }) << 4800.0
            << 4034.0 << 766.0 << 1200.0;
    }
    void totals() {
        QFETCH(CartOps, ops);
        QFETCH(double, subtotal);
        QFETCH(double, neto);
        QFETCH(double, iva);
        QFETCH(double, ahorro);
        PosFixture f;
        QVERIFY(f.load(catalogoCentro()));
        ops(f.vm);
        // Subtotal and saving may carry fractions, so they are compared with a tolerance. Net and
        // tax are whole numbers and can be compared directly.
        QVERIFY(qAbs(f.vm.subtotal() - subtotal) < 1e-6);
        QCOMPARE(f.vm.neto(), neto);
        QCOMPARE(f.vm.iva(), iva);
        QVERIFY(qAbs(f.vm.totalDescuentoMayoreo() - ahorro) < 1e-6);
    }

    void tipoDte_data() {
        QTest::addColumn<Json>("answer"); // null: no catalogue
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("stored");
        // Code 33 is the invoice and 0 the ticket. Asking for an invoice with no catalogue loaded
        // gives a ticket, because nothing says yet that the branch issues documents.
        QTest::newRow("no catalogue") << Json() << 33 << 0;
        QTest::newRow("documents off") << catalogoCentro(configuracion({{"modulo_dte", 0}})) << 33 << 0;
        QTest::newRow("documents on, invoice") << catalogoCentro() << 33 << 33;
        QTest::newRow("documents on, ticket") << catalogoCentro() << 0 << 0;
    }
    // The setter does not simply store what it is given: it turns the request into a ticket when
    // the branch has documents off, so callers have to read the value back.
    void tipoDte() {
        QFETCH(Json, answer);
        QFETCH(int, asked);
        QFETCH(int, stored);
        PosFixture f;
        if (!answer.is_null())
            QVERIFY(f.load(answer));
        f.vm.setTipoDte(tipoDteDeCodigo(asked));
        QCOMPARE(f.vm.tipoDte(), tipoDteDeCodigo(stored));
        // Every load sets the branch's default again.
        QVERIFY(f.load(catalogoCentro()));
        QCOMPARE(f.vm.tipoDte(), TipoDte::Boleta);
    }

    // --- sale ----------------------------------------------------------------------------------

    void procesarCobroEmptyCart() {
        // An empty cart is turned down before anything happens: no signal, no loading state and no
        // request. The result still carries usable values for printing, a local ticket, so the
        // caller need not treat it specially.
        PosFixture f;
        QVERIFY(f.load(catalogoCentro()));
        QSignalSpy changed(&f.vm, &PosViewModel::changed);
        const VentaResultModel r = orvia::test::waitFor(f.vm.procesarCobro({}));
        QVERIFY(!r.success);
        QCOMPARE(r.error.value_or(QString()), QStringLiteral("El carrito está vacío"));
        QCOMPARE(r.modoImpresionDte, QStringLiteral("ticket_local"));
        QCOMPARE(r.tipoDte, TipoDte::Ticket);
        QVERIFY(!f.vm.isLoading());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.office.countTo(kVenta), 0);
    }

    // tipoSent and propinaSent are what must reach the server, whatever was chosen at the counter.
    // The test picks an invoice and a tip of 500 in every row; a courtesy (payment code 6) sends
    // type 0 and no tip all the same.
    void procesarCobro_data() {
        QTest::addColumn<int>("medio");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error"); // empty: success
        QTest::addColumn<int>("tipoSent");
        QTest::addColumn<double>("propinaSent");
        QTest::newRow("cash") << 1 << Reply::json(Json{{"venta_id", 91}}) << QString() << 33 << 500.0;
        QTest::newRow("courtesy") << 6 << Reply::json(Json{{"venta_id", 92}}) << QString() << 0 << 0.0;
        QTest::newRow("refused") << 2 << Reply::json(Json{{"message", "Turno cerrado"}}, 422)
                                 << QStringLiteral("Turno cerrado") << 33 << 500.0;
        // Status 200 alone is not enough: an answer that is not an object counts as a failed sale,
        // and the cart is kept.
        QTest::newRow("unreadable answer")
            << 1 << Reply::json(Json::array({1}))
            << QStringLiteral("Error al cobrar: la respuesta de la venta no es un objeto") << 33 << 500.0;
    }
    void procesarCobro() {
        QFETCH(int, medio);
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        QFETCH(int, tipoSent);
        QFETCH(double, propinaSent);
        PosFixture f;
        // Saved before the sale because the device id is part of the posted body.
        orvia::test::waitFor(f.storage->saveDeviceId(31));
        QVERIFY(f.load(catalogoCentro()));
        f.vm.addToCart(buscar(f.vm, 1));
        f.vm.addToCart(buscar(f.vm, 2), cantidad(0.5));
        f.vm.setTipoDte(TipoDte::Factura);
        f.office.enqueue("POST", kVenta, reply);

        PosViewModel::CobroArgs args;
        args.sucursalId = 10;
        args.turnoId = 4;
        args.medioPago = medioPagoDeCodigo(medio);
        args.propina = 500;
        args.motivoCortesia =
            medio == 6 ? std::optional<QString>(QStringLiteral("Cumpleaños")) : std::nullopt;
        const VentaResultModel r = orvia::test::waitFor(f.vm.procesarCobro(args));

        QCOMPARE(r.success, error.isEmpty());
        QCOMPARE(r.error.value_or(QString()), error);
        QVERIFY(!f.vm.isLoading());
        const Json body = f.lastSale();
        QCOMPARE(body["tipo_dte"].get<int>(), tipoSent);
        QCOMPARE(body["propina"].get<double>(), propinaSent);
        QCOMPARE(body["total"].get<double>(), 1500 + 0.5 * 2990); // the full value, also for courtesy
        QCOMPARE(body["device_id"].get<int>(), 31);
        QCOMPARE(body["idTurno"].get<int>(), 4);
        QCOMPARE(body["detalle"].size(), std::size_t(2));
        QCOMPARE(f.office.countTo(kVenta), 1);
        // A failed sale leaves the cart for another try.
        QCOMPARE(f.vm.cart().size(), error.isEmpty() ? 0 : 2);
    }

    // The cart stays open while a sale is on its way. When the sale succeeds, the posted
    // quantities are taken off the lines; the cart is not simply emptied, or items added in the
    // meantime would be lost unpaid.
    void saleRemovesOnlyWhatItPosted() {
        PosFixture f;
        QVERIFY(f.load(catalogoCentro()));
        const auto pan = f.vm.addToCart(buscar(f.vm, 1));
        const auto leche = f.vm.addToCart(buscar(f.vm, 5), cantidad(2.0));
        Held answer;
        f.office.enqueue("POST", kVenta, answer.reply(Json{{"venta_id", 93}}));

        auto sale = f.vm.procesarCobro({});
        QTRY_VERIFY(answer.arrived());
        QVERIFY(f.vm.isLoading());
        // Meanwhile: a new line, one more bread, and a second charge that must not go out.
        f.vm.addToCart(buscar(f.vm, 3));
        f.vm.increaseQuantity(pan);
        // Refused immediately because a sale is still running, so it needs no reply of its own in
        // the queue. Without this guard a double press would charge the same cart twice.
        const VentaResultModel second = orvia::test::waitFor(f.vm.procesarCobro({}));
        QVERIFY(!second.success);
        QCOMPARE(second.error.value_or(QString()), PosViewModel::kVentaEnCurso);

        answer.send();
        QVERIFY(orvia::test::waitFor(std::move(sale)).success);
        QVERIFY(!f.vm.isLoading());
        QCOMPARE(f.office.countTo(kVenta), 1);
        QCOMPARE(f.lastSale()["detalle"].size(), std::size_t(2));
        // Bread was posted as 1 and raised to 2 meanwhile, so 2 - 1 = 1 remains. The milk was
        // posted with its full quantity of 2 and is gone. The line added later was not part of the
        // sale and is untouched.
        QCOMPARE(lineas(f.vm), (QStringList{"Pan Amasado x 1 @ 1500", "Pan de Leche x 1 @ 800"}));
        QVERIFY(!f.vm.line(leche));
    }

    // --- printing support --------------------------------------------------------------------

    void issuerGetters_data() {
        // Expected values are name, tax number, address and city, in that order. The built-in name
        // "ORVIA POS" appears when the issuer map is absent; an empty name that was sent is kept
        // as empty.
        QTest::addColumn<Json>("user"); // null: no issuer map
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no map") << Json() << QStringList{"ORVIA POS", "", "", ""};
        QTest::newRow("empty name counts") << Json{{"Nombre", ""}} << QStringList{"", "", "", ""};
        // A null is treated like a missing key, so the search moves on to the next name key. The
        // number 76123456 is turned into text.
        QTest::newRow("null passes on, numbers as text")
            << Json{{"rzn_soc_emisor", nullptr}, {"Nombre", "Panadería X"}, {"rut", 76123456}}
            << QStringList{"Panadería X", "76123456", "", ""};
        // Keys are tried in a fixed order, not in the order sent: here the preferred
        // rzn_soc_emisor comes after the two others and still wins. The city falls through to
        // CiudadSucursal because ciudad_origen is null.
        QTest::newRow("first key wins") << Json{{"nombre", "c"},
                                                {"Nombre", "b"},
                                                {"rzn_soc_emisor", "a"},
                                                {"Direccion", "Calle 3"},
                                                {"dir_origen", "Av. Uno 1"},
                                                {"CiudadSucursal", "Talca"},
                                                {"ciudad_origen", nullptr}}
                                        << QStringList{"a", "", "Av. Uno 1", "Talca"};
    }
    void issuerGetters() {
        QFETCH(Json, user);
        QFETCH(QStringList, expected);
        PosFixture f;
        Json answer = catalogoCentro();
        // Removed first so that a null row really tests an absent key and not the default issuer.
        answer.erase("user");
        if (!user.is_null())
            answer["user"] = user;
        QVERIFY(f.load(answer));
        QCOMPARE((QStringList{f.vm.empresaNombre(), f.vm.empresaRut(), f.vm.direccionSucursal(),
                              f.vm.ciudadSucursal()}),
                 expected);
    }

    // Both values depend on the loaded catalogue. There is no logo before the first load or when
    // its name is empty, and the space in the file name has to be encoded for the address to work.
    void logoAndKitchenPrinters() {
        PosFixture f;
        QVERIFY(!f.vm.logoUrl());
        QVERIFY(f.load(catalogoCentro()));
        QCOMPARE(f.vm.logoUrl().value_or(QString()), f.office.baseUrl() + "/img/logos/logo%20sucursal.png");
        QVERIFY(f.load(catalogoCentro(configuracion({{"Logo", ""}}))));
        QVERIFY(!f.vm.logoUrl());

        // The catalogue's list is the device's, one value shared, not a copy.
        QVERIFY(f.vm.impresoras().sharesWith(f.device->latestImpresoras()));
        // Kept as a reference to the catalogue's list, to check later that falling back returns
        // that same shared value and not a rebuilt one.
        const KitchenPrinterList catalogue = f.vm.impresoras();

        // The catalogue's list while the heartbeat's is empty, the heartbeat's once it has entries.
        f.device->setLatestImpresoras(Json::array());
        COMPARE_JSON(f.vm.impresoras().json(), catalogoCentro()["impresoras"]);
        QVERIFY(f.vm.impresoras().sharesWith(catalogue));
        // Two entries that the catalogue does not have, so a match proves the source changed.
        const Json heartbeat = Json::array({{{"id_cocina", 9}}, {{"id_cocina", 10}}});
        f.device->setLatestImpresoras(heartbeat);
        COMPARE_JSON(f.vm.impresoras().json(), heartbeat);
        QVERIFY(f.vm.impresoras().sharesWith(f.device->latestImpresoras()));
    }

    // --- history wrappers --------------------------------------------------------------------

    void historyWrappersNeverThrow() {
        // The first two endpoints answer in a shape the wrappers cannot use. Callers must then get
        // an ordinary value, an empty list or a map with success false, and no exception, which in
        // a coroutine would come out at the point of waiting.
        PosFixture f;
        f.office.onJson("POST", "/api/ventas/historial", Json{{"ventas", 3}});
        f.office.onJson("POST", "/api/ventas/anular", Json::array());
        f.office.onJson("POST", "/api/ventas/confirmar-efectivo", Json{{"success", true}});
        // Set up before the calls, since a failed history query leaves its reason in the log and
        // returns just an empty list.
        LogCapture log;
        QVERIFY(orvia::test::waitFor(f.vm.getHistorialVentas(7, std::nullopt, QStringLiteral("pan"), 10))
                    .isEmpty());
        QVERIFY(log.contains(QStringLiteral("Error en getHistorialVentas: ")));
        // A filter passed as nullopt is left out of the body altogether and not sent as null.
        COMPARE_JSON(f.office.requestsTo("/api/ventas/historial").last().json(),
                     (Json{{"sucursal_id", 10}, {"dias", 7}, {"search", "pan"}}));

        const Json anulada = orvia::test::waitFor(f.vm.anularVenta(QStringLiteral("Error de caja"), 10, 55));
        COMPARE_JSON(anulada["success"], Json(false));
        // The message has a fixed start and then the details of the error, so only the start is
        // compared.
        QVERIFY(QString::fromStdString(anulada["message"].get<std::string>())
                    .startsWith(QStringLiteral("Error de comunicación: ")));
        COMPARE_JSON(f.office.requestsTo("/api/ventas/anular").last().json(),
                     (Json{{"venta_id", 55}, {"sucursal_id", 10}, {"motivo", "Error de caja"}}));

        const Json confirmada = orvia::test::waitFor(f.vm.confirmarPagoEfectivo(10, 4, 56));
        COMPARE_JSON(confirmada["success"], Json(true));
        COMPARE_JSON(f.office.requestsTo("/api/ventas/confirmar-efectivo").last().json(),
                     (Json{{"venta_id", 56}, {"sucursal_id", 10}, {"turno_id", 4}}));
    }

    // --- scanned codes -------------------------------------------------------------------------

    void barcodeScanned_data() {
        // A 13-digit label splits into a two-digit prefix, five digits of PLU, five digits of
        // value and a check digit: 20 00123 00500 9 is product PLU 00123 with 500 thousandths, so
        // 0.5. A code that does not work out as a label is looked up whole as an ordinary code.
        QTest::addColumn<Json>("config"); // null: no catalogue loaded
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QStringList>("cart");
        // Names neither prefix, value format nor scale mode, so these rows also fix the defaults:
        // prefix 20, value read as weight.
        const Json cfg = configuracion();
        const Json precio = configuracion({{"ean_tipo_formato", "precio"}});
        QTest::newRow("code with stock") << cfg << "780001\r\n"
                                         << true << QString() << QStringList{"Pan Amasado x 1 @ 1500"};
        QTest::newRow("code in another case")
            << cfg << "abc123" << true << QString() << QStringList{"Leche Entera x 1 @ 990"};
        // The id is the last resort, used when no product code matches the text.
        QTest::newRow("id when no code matches")
            << cfg << "5" << true << QString() << QStringList{"Leche Entera x 1 @ 990"};
        QTest::newRow("no stock") << cfg << "QQ-1" << false
                                  << "El producto \"Queque\" no cuenta con stock disponible en esta sucursal."
                                  << QStringList{};
        // Whitespace is removed inside the code as well as at its ends, and the message quotes the
        // cleaned form.
        QTest::newRow("not found, cleaned")
            << cfg << " 99\t9 \r\n"
            << false << "Código \"999\" no encontrado en el catálogo de esta sucursal." << QStringList{};
        QTest::newRow("empty") << cfg << "\r\n\t " << false << "Código vacío." << QStringList{};
        QTest::newRow("weight label")
            << cfg << "2000123005009" << true << QString() << QStringList{"Marraqueta x 0.5 @ 2990"};
        // A weight of zero becomes the smallest step, 0.001, so the scan still makes a line with a
        // positive quantity.
        QTest::newRow("weight label of zero")
            << cfg << "2000123000001" << true << QString() << QStringList{"Marraqueta x 0.001 @ 2990"};
        // Here the value is a price: 500 at 2000 per unit gives a quantity of 0.25.
        QTest::newRow("price label") << precio << "2000777005004" << true << QString()
                                     << QStringList{"Pan Integral x 0.25 @ 2000"};
        // Dividing by a price of 0 is impossible, so the line is one unit at the label's price of
        // 500. The label's 00456 also matches the catalogue's "456", so leading zeros do not
        // count.
        QTest::newRow("price label, product priced 0")
            << precio << "2000456005004" << true << QString() << QStringList{"Empanada x 1 @ 500"};
        // The five digits may also be a weighed product's code, 55555 here, or its id, as in the
        // row with 00002 further down.
        QTest::newRow("label, weighed product's code")
            << cfg << "2055555010003" << true << QString() << QStringList{"Marraqueta x 1 @ 2990"};
        QTest::newRow("label of an unknown PLU: a code")
            << cfg << "2012345010003" << false
            << "Código \"2012345010003\" no encontrado en el catálogo de esta sucursal." << QStringList{};
        QTest::newRow("label, weighed product's id")
            << cfg << "2000002010003" << true << QString() << QStringList{"Marraqueta x 1 @ 2990"};
        // With a prefix of one digit the second digit is passed over, and PLU and value stay in
        // the same places. The next row has the same code under the default prefix, where 21 does
        // not match and no label is read.
        QTest::newRow("one-digit prefix") << configuracion({{"ean_prefijo_pesable", "2"}}) << "2100123005009"
                                          << true << QString() << QStringList{"Marraqueta x 0.5 @ 2990"};
        QTest::newRow("other prefix: a code")
            << cfg << "2100123005009" << false
            << "Código \"2100123005009\" no encontrado en el catálogo de esta sucursal." << QStringList{};
        // With a scale on the serial line, labels are not taken apart even if the prefix fits.
        QTest::newRow("serial scale: a code")
            << configuracion({{"balanza_modo", "serial"}}) << "2000123005009" << false
            << "Código \"2000123005009\" no encontrado en el catálogo de esta sucursal." << QStringList{};
        QTest::newRow("no catalogue")
            << Json() << "2000123005009" << false
            << "Código \"2000123005009\" no encontrado en el catálogo de esta sucursal." << QStringList{};
    }
    // A scan reports through its result and through the cart, and the two must agree: a success
    // has a product and an empty message, a failure has a message, no product and leaves the cart
    // empty.
    void barcodeScanned() {
        QFETCH(Json, config);
        QFETCH(QString, code);
        QFETCH(bool, ok);
        QFETCH(QString, mensaje);
        QFETCH(QStringList, cart);
        PosFixture f;
        if (!config.is_null())
            QVERIFY(f.load(catalogoCentro(config)));
        const BarcodeScanResult r = f.vm.onBarcodeScanned(code);
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.mensaje, mensaje);
        QCOMPARE(bool(r.producto), ok);
        QCOMPARE(lineas(f.vm), cart);
    }
};

// Supplies main with an application object, which the event loop behind the network calls and the
// waiting macros needs. The moc output is included below it because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_MAIN(PosViewModelTest)
#include "test_pos_view_model.moc"
