// Unit price of a product for a quantity, and the cart line's prices built on it.

#include "data/models/cart_item_model.h"

#include <QTest>

using namespace orvia;

namespace {

// Builds the model from JSON text, so a row can leave a member out, set it to null or give a
// number as text.
ProductoModel product(const char* text) {
    return ProductoModel::fromJson(Json::parse(text));
}

// The tiers are stored out of order on purpose: 10 to 19 at 800 comes before the open tier from 5
// at 900. A quantity of 12 fits both, so the result shows whether stored order or the lowest start
// decides.
constexpr const char* kTiers = R"({"producto_precio":1000,"escalas_mayoreo":[
    {"desde":10,"hasta":19,"precio":800},{"desde":5,"precio":900}]})";

} // namespace

// Each table feeds the test function of the same name, one run per row. The first checks the
// product's own price rules, the second what a cart line makes of them.
class PriceRules : public QObject {
    Q_OBJECT
private slots:
    // The last column belongs to the product, not to the quantity: it stays true where the
    // quantity is too small for the wholesale price to apply.
    void unitPriceForQuantity_data() {
        QTest::addColumn<QString>("producto");
        QTest::addColumn<double>("cantidad");
        QTest::addColumn<double>("precio");
        QTest::addColumn<bool>("tieneMayoreo");

        QTest::newRow("list price") << R"({"producto_precio":1000})" << 3.0 << 1000.0 << false;
        // 12 lies in both tiers; the one stored first wins, giving 800 and not 900.
        QTest::newRow("unsorted tiers: first matching tier decides") << kTiers << 12.0 << 800.0 << true;
        QTest::newRow("unsorted tiers: open tier above the first") << kTiers << 25.0 << 900.0 << true;
        QTest::newRow("tier lower boundary included") << kTiers << 10.0 << 800.0 << true;
        QTest::newRow("tier upper boundary included") << kTiers << 19.0 << 800.0 << true;
        // 19.5 is past the upper limit of 19 and is not rounded down, so the open tier from 5
        // takes it at 900, dearer than at 19.
        QTest::newRow("between boundaries of a weighed quantity") << kTiers << 19.5 << 900.0 << true;
        QTest::newRow("below every tier") << kTiers << 3.0 << 1000.0 << true;
        // Quantities are not rounded up either: 4.999 stays below 5 and pays the list price.
        QTest::newRow("below the open tier") << kTiers << 4.999 << 1000.0 << true;

        const char* threshold = R"({"producto_precio":1000,"precio_mayoreo":850,"cantidad_mayoreo":6})";
        QTest::newRow("threshold not reached") << threshold << 5.99 << 1000.0 << true;
        QTest::newRow("threshold reached") << threshold << 6.0 << 850.0 << true;
        // 8 units are over the threshold and 850 is below 1000, yet the list price holds: a
        // minimum of 1 does not count as a wholesale rule.
        QTest::newRow("threshold of 1 is no wholesale")
            << R"({"producto_precio":1000,"precio_mayoreo":850,"cantidad_mayoreo":1})" << 8.0 << 1000.0
            << false;
        QTest::newRow("threshold price not below list price")
            << R"({"producto_precio":1000,"precio_mayoreo":1000,"cantidad_mayoreo":6})" << 8.0 << 1000.0
            << false;
        QTest::newRow("threshold given as text")
            << R"({"producto_precio":"1000","precio_mayoreo":"850.00","cantidad_mayoreo":"6"})" << 6.0
            << 850.0 << true;

        // The %1 is filled with nothing or with a precio_mayoreo member, so the products of the
        // next four rows differ in nothing but the threshold price.
        const char* tierAndThreshold = R"({"producto_precio":1000,"escalas_mayoreo":[
            {"desde":10,"hasta":20,"precio":700}],"cantidad_mayoreo":5%1})";
        // 30 is past the tier's end at 20 and the threshold has no price, which leaves 1000. The
        // tier alone keeps the wholesale flag true.
        QTest::newRow("tier not covering, threshold without price")
            << QString::fromLatin1(tierAndThreshold).arg(QString()) << 30.0 << 1000.0 << true;
        QTest::newRow("tier not covering, threshold price above list")
            << QString::fromLatin1(tierAndThreshold).arg(QStringLiteral(",\"precio_mayoreo\":1200")) << 30.0
            << 1000.0 << true;
        // No tier covers 30, so the threshold is consulted: 30 reaches 5 and 600 is below 1000.
        QTest::newRow("tier not covering, threshold price applies")
            << QString::fromLatin1(tierAndThreshold).arg(QStringLiteral(",\"precio_mayoreo\":600")) << 30.0
            << 600.0 << true;
        // At 15 both rules fit and the threshold is cheaper, 600 against 700. The tier still
        // decides, so these two are not compared for the lower price.
        QTest::newRow("a matching tier hides the threshold")
            << QString::fromLatin1(tierAndThreshold).arg(QStringLiteral(",\"precio_mayoreo\":600")) << 15.0
            << 700.0 << true;

        QTest::newRow("promotion") << R"({"producto_precio":1000,"promocion":{"precio_final":900}})" << 1.0
                                   << 900.0 << false;
        QTest::newRow("promotion above list price ignored")
            << R"({"producto_precio":1000,"promocion":{"precio_final":1100}})" << 1.0 << 1000.0 << false;
        QTest::newRow("clearance offer")
            << R"({"producto_precio":1000,"rescate_flash":{"precio_final":750}})" << 1.0 << 750.0 << false;
        // Of two offers the lower one is charged, so a clearance of 950 does not replace a
        // promotion of 900.
        QTest::newRow("clearance not below promotion")
            << R"({"producto_precio":1000,"promocion":{"precio_final":900},"rescate_flash":{"precio_final":950}})"
            << 1.0 << 900.0 << false;
        QTest::newRow("clearance below promotion")
            << R"({"producto_precio":1000,"promocion":{"precio_final":900},"rescate_flash":{"precio_final":850}})"
            << 1.0 << 850.0 << false;
        // Offers and tiers, unlike tier and threshold, are compared: 800 beats the matching tier's
        // 900 here, and in the next row 900 beats 950.
        QTest::newRow("promotion below matching tier")
            << R"({"producto_precio":1000,"promocion":{"precio_final":800},"escalas_mayoreo":[{"desde":1,"precio":900}]})"
            << 2.0 << 800.0 << true;
        QTest::newRow("tier below promotion")
            << R"({"producto_precio":1000,"promocion":{"precio_final":950},"escalas_mayoreo":[{"desde":1,"precio":900}]})"
            << 2.0 << 900.0 << true;

        // A missing or zero offer price must never sell the product at 0.
        QTest::newRow("promotion without final price")
            << R"({"producto_precio":1000,"promocion":{"id":3,"nombre":"2x1"}})" << 1.0 << 1000.0 << false;
        QTest::newRow("promotion with unreadable final price")
            << R"({"producto_precio":1000,"promocion":{"precio_final":"gratis"}})" << 1.0 << 1000.0 << false;
        QTest::newRow("clearance with null final price")
            << R"({"producto_precio":1000,"rescate_flash":{"precio_final":null}})" << 1.0 << 1000.0 << false;
        // The tier from 1 covers 6 and is stored first. Without a price it is passed over, and the
        // search goes on to the tier from 5.
        QTest::newRow("tier without price is skipped")
            << R"({"producto_precio":1000,"escalas_mayoreo":[{"desde":1},{"desde":5,"precio":900}]})" << 6.0
            << 900.0 << true;
        // The unusable tier still makes the wholesale flag true, while a threshold with a zero
        // price, in the next row, leaves it false.
        QTest::newRow("tier with zero price and no other")
            << R"({"producto_precio":1000,"escalas_mayoreo":[{"desde":1,"precio":0}]})" << 6.0 << 1000.0
            << true;
        QTest::newRow("threshold with zero price")
            << R"({"producto_precio":1000,"precio_mayoreo":0,"cantidad_mayoreo":6})" << 8.0 << 1000.0
            << false;
        QTest::newRow("no price at all") << R"({"producto_nombre":"Sin precio"})" << 1.0 << 0.0 << false;
    }
    // The temporary byte array lives until the end of the full expression, so the pointer given to
    // product() stays valid while the text is parsed.
    void unitPriceForQuantity() {
        QFETCH(QString, producto);
        QFETCH(double, cantidad);
        QFETCH(double, precio);
        QFETCH(bool, tieneMayoreo);
        const ProductoModel p = product(producto.toUtf8().constData());
        QCOMPARE(p.precioParaCantidad(cantidad), precio);
        QCOMPARE(p.tieneMayoreo(), tieneMayoreo);
    }

    // The search takes the first stored tier that starts above the quantity, not the nearest one:
    // 3 gives 10 although a tier from 5 exists. At 12 no tier starts higher, so the result is
    // empty.
    void nextTierInStoredOrder() {
        const ProductoModel p = product(kTiers);
        QCOMPARE(p.siguienteEscala(3)->desde, 10.0);
        QVERIFY(!p.siguienteEscala(12));
        QCOMPARE(p.siguienteEscala(4.5)->desde, 10.0);
        // The tier from 5 starts above 1 and is stored first, but it has no price to announce, so
        // the tier from 10 is returned.
        const ProductoModel noPrice =
            product(R"({"producto_precio":1000,"escalas_mayoreo":[{"desde":5},{"desde":10,"precio":800}]})");
        QCOMPARE(noPrice.siguienteEscala(1)->desde, 10.0);
    }

    // precioLinea is the price the line was made with. It may differ from the list price, for
    // example through options, and the savings are measured from it.
    void cartLinePrices_data() {
        QTest::addColumn<QString>("producto");
        QTest::addColumn<double>("precioLinea");
        QTest::addColumn<double>("cantidad");
        QTest::addColumn<double>("unitario");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("esMayoreo");
        QTest::addColumn<double>("ahorro");
        QTest::addColumn<double>("falta");
        QTest::addColumn<double>("siguientePrecio"); // -1: none

        const char* tier = R"({"producto_precio":1000,"escalas_mayoreo":[{"desde":10,"precio":800}]})";
        // One more unit reaches the tier at 10, so 1 is missing and 800 is announced as the next
        // price.
        QTest::newRow("below the tier")
            << tier << 1000.0 << 9.0 << 1000.0 << 9000.0 << false << 0.0 << 1.0 << 800.0;
        QTest::newRow("on the tier") << tier << 1000.0 << 10.0 << 800.0 << 8000.0 << true << 2000.0 << 0.0
                                     << -1.0;
        // The line stands 150 above the list price. That surcharge is added to the tier price, 800
        // + 150 = 950, and the saving is (1150 - 950) x 10 = 2000.
        QTest::newRow("options surcharge stays on top")
            << tier << 1150.0 << 10.0 << 950.0 << 9500.0 << true << 2000.0 << 0.0 << -1.0;
        // A line below the list price gets no negative surcharge: it pays the tier's 800, not 700,
        // and saves (900 - 800) x 10 = 1000.
        QTest::newRow("line made below the list price")
            << tier << 900.0 << 10.0 << 800.0 << 8000.0 << true << 1000.0 << 0.0 << -1.0;
        // The tier's 950 would raise a line made at 900, so 900 stays. The line still counts as
        // wholesale, with a saving of 0.
        QTest::newRow("rule never raises a cheaper line")
            << R"({"producto_precio":1000,"escalas_mayoreo":[{"desde":10,"precio":950}]})" << 900.0 << 10.0
            << 900.0 << 9000.0 << true << 0.0 << 0.0 << -1.0;

        const char* threshold = R"({"producto_precio":1000,"precio_mayoreo":850,"cantidad_mayoreo":6})";
        QTest::newRow("threshold missing 2")
            << threshold << 1000.0 << 4.0 << 1000.0 << 4000.0 << false << 0.0 << 2.0 << 850.0;
        // 6.5 x 850 = 5525 and 6.5 x 150 = 975. The threshold price is still reported as the next
        // price once reached, whereas a reached last tier reports none.
        QTest::newRow("threshold weighed quantity")
            << threshold << 1000.0 << 6.5 << 850.0 << 5525.0 << true << 975.0 << 0.0 << 850.0;

        // One unit is far from the tier, but the product has tiers and the promotion lowers the
        // price, so the line counts as wholesale and saves 100. The tier is still announced, 9
        // units away.
        QTest::newRow("tier product with promotion is wholesale at once")
            << R"({"producto_precio":1000,"promocion":{"precio_final":900},"escalas_mayoreo":[{"desde":10,"precio":800}]})"
            << 1000.0 << 1.0 << 900.0 << 900.0 << true << 100.0 << 9.0 << 800.0;
        // Without wholesale pricing the offer still lowers the charged price.
        QTest::newRow("promotion charged without wholesale")
            << R"({"producto_precio":1000,"promocion":{"precio_final":900}})" << 1000.0 << 3.0 << 900.0
            << 2700.0 << false << 0.0 << 0.0 << -1.0;
        // The option is worth 1200 - 1000 = 200 and goes on top of the offer: 700 + 200 = 900.
        // Without wholesale pricing the reduction is not reported as a saving.
        QTest::newRow("clearance charged, option kept on top")
            << R"({"producto_precio":1000,"rescate_flash":{"precio_final":700}})" << 1200.0 << 2.0 << 900.0
            << 1800.0 << false << 0.0 << 0.0 << -1.0;
        QTest::newRow("promotion without price charges list")
            << R"({"producto_precio":1000,"promocion":{"id":9}})" << 1000.0 << 2.0 << 1000.0 << 2000.0
            << false << 0.0 << 0.0 << -1.0;
        // Weighed quantities are priced without rounding: 2.75 x 4500 = 12375, with a saving of
        // 2.75 x 500 = 1375.
        QTest::newRow("weighed kilos on a tier")
            << R"({"producto_precio":5000,"es_pesable":1,"unidad_medida":"kg","escalas_mayoreo":[{"desde":2.5,"precio":4500}]})"
            << 5000.0 << 2.75 << 4500.0 << 12375.0 << true << 1375.0 << 0.0 << -1.0;
    }
    void cartLinePrices() {
        QFETCH(QString, producto);
        QFETCH(double, precioLinea);
        QFETCH(double, cantidad);
        QFETCH(double, unitario);
        QFETCH(double, total);
        QFETCH(bool, esMayoreo);
        QFETCH(double, ahorro);
        QFETCH(double, falta);
        QFETCH(double, siguientePrecio);

        CartItemModel line(QStringLiteral("k"), product(producto.toUtf8().constData()), cantidad,
                           precioLinea);
        QCOMPARE(line.precioUnitarioEfectivo(), unitario);
        QCOMPARE(line.total(), total);
        QCOMPARE(line.esMayoreo(), esMayoreo);
        QCOMPARE(line.ahorroTotal(), ahorro);
        QCOMPARE(line.faltaParaMayoreo(), falta);
        const auto next = line.siguientePrecioMayoreo();
        // A negative expectation means no next price. In the other branch value_or(-1) turns a
        // missing price into a failed comparison instead of a read of an empty optional.
        if (siguientePrecio < 0)
            QVERIFY(!next);
        else
            QCOMPARE(next.value_or(-1), siguientePrecio);

        // The sale detail must carry the same price, total and flag as the getters, or the
        // recorded sale would differ from what the cart showed.
        const Json detalle = line.toDetalleVentaJson();
        QCOMPARE(detalle["precio_unitario"].get<double>(), unitario);
        QCOMPARE(detalle["monto"].get<double>(), total);
        QCOMPARE(detalle["es_mayoreo"].get<bool>(), esMayoreo);
    }

    // Setting the quantity is enough to reprice the line: 1 x 1000 becomes 12 x 800 = 9600, with
    // no other call between.
    void quantityChangeReprices() {
        CartItemModel line(
            QStringLiteral("k"),
            product(R"({"producto_precio":1000,"escalas_mayoreo":[{"desde":10,"precio":800}]})"), 1, 1000);
        QCOMPARE(line.total(), 1000.0);
        line.setCantidad(12);
        QCOMPARE(line.total(), 9600.0);
        QVERIFY(line.esMayoreo());
    }

    // An off-catalogue line has no rules to apply, so the typed 350 stays at quantity 2, and the
    // custom name replaces the product's.
    void offCatalogueLineKeepsTypedPrice() {
        CartItemModel::Opciones o;
        o.esGenerico = true;
        o.nombrePersonalizado = QStringLiteral("Bolsa reciclada");
        CartItemModel line(QStringLiteral("g1"), ProductoModel(0, QStringLiteral("Genérico"), 350), 2, 350,
                           o);
        QCOMPARE(line.precioUnitarioEfectivo(), 350.0);
        QCOMPARE(line.nombre(), QStringLiteral("Bolsa reciclada"));
        QVERIFY(!line.proximaEscala());
        QCOMPARE(line.faltaParaMayoreo(), 0.0);
    }
};

QTEST_GUILESS_MAIN(PriceRules)
#include "test_price_rules.moc"
