/*
 * Checks the texts and decisions behind a cart line's display: quantity, wholesale hint, deal
 * badge, chosen options, notes, and whether the detail block appears. The functions under test
 * take a product, a cart line or plain values and return strings, flags or optionals, so no window
 * is involved. Products are built from short JSON texts through the product model's own parser,
 * and line() wraps one in a cart item. Most tests are table driven, with a _data method filling
 * the rows that the method of the same name then reads.
 */
#include "ui/counter/cart_line_view.h"

#include <QTest>

using namespace orvia;

namespace {

ProductoModel product(const char* json) {
    return ProductoModel::fromJson(Json::parse(json));
}

// Builds a cart item with a fixed key and the product's own price as the unit price. The defaults
// describe an ordinary catalogue product sold by the unit, so a test names only what differs.
CartItemModel line(const char* productJson, double cantidad, bool pesable = false, const char* unidad = "un",
                   bool generico = false) {
    ProductoModel p = product(productJson);
    CartItemModel::Opciones o;
    o.esPesable = pesable;
    o.esGenerico = generico;
    o.unidadMedida = QString::fromUtf8(unidad);
    return CartItemModel(QStringLiteral("k"), p, cantidad, p.precio, o);
}

// Two tiers, from 6 units at 1000 and from 12 at 900. Quantities below 6 make the hint aim at the
// first one.
const char* kTiers = R"({"id": 1, "nombre": "Agua", "precio": 1200,
    "escalas_mayoreo": [{"desde": 6, "precio": 1000}, {"desde": 12, "precio": 900}]})";
// The other way a product can carry a wholesale price: one price and one minimum quantity, without
// a list of tiers.
const char* kSingleWholesale = R"({"id": 2, "nombre": "Jugo", "precio": 1000,
    "precio_mayoreo": 900, "cantidad_mayoreo": 5})";
const char* kPlain = R"({"id": 3, "nombre": "Pan", "precio": 500})";

} // namespace

class CartLineViewTest : public QObject {
    Q_OBJECT
private slots:
    void quantityReadsAsTheTicketShowsIt_data() {
        QTest::addColumn<double>("cantidad");
        QTest::addColumn<bool>("pesable");
        QTest::addColumn<QString>("unidad");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole units") << 3.0 << false << "un"
                                     << "3";
        // Two decimals appear as soon as the quantity is not whole, even for a product sold by the
        // unit.
        QTest::newRow("a fraction of a unit") << 2.5 << false << "un"
                                              << "2.50";
        // 0.1 + 0.2 is slightly more than 0.3 in binary, and the extra digits must not reach the
        // text.
        QTest::newRow("sum with a binary tail") << (0.1 + 0.2) << false << "un"
                                                << "0.30";
        QTest::newRow("weighed kilos") << 0.5 << true << "kg"
                                       << "0.50kg";
        // A weighed line keeps its two decimals and its unit even when the quantity is whole,
        // unlike the plain 3 above.
        QTest::newRow("weighed whole") << 1.0 << true << "gr"
                                       << "1.00gr";
    }
    void quantityReadsAsTheTicketShowsIt() {
        QFETCH(double, cantidad);
        QFETCH(bool, pesable);
        QFETCH(QString, unidad);
        QFETCH(QString, text);
        // The temporary UTF-8 bytes live until the end of this full expression, and line() copies
        // them into a QString before that.
        QCOMPARE(cartview::quantityText(line(kPlain, cantidad, pesable, unidad.toUtf8().constData())), text);
    }

    void wholesaleHintTellsWhatIsMissing_data() {
        QTest::addColumn<QByteArray>("productJson");
        QTest::addColumn<double>("cantidad");
        QTest::addColumn<bool>("generico");
        QTest::addColumn<QString>("hint"); // empty: no hint
        QTest::newRow("first tier four away")
            << QByteArray(kTiers) << 2.0 << false << "+4 para mayoreo ($ 1.000 c/u)";
        QTest::newRow("one more unit")
            << QByteArray(kTiers) << 3.0 << false << "+3 para mayoreo ($ 1.000 c/u)";
        // 6 - 2.5 leaves 3.5, and the hint shows the whole part, 3.
        QTest::newRow("fraction dropped")
            << QByteArray(kTiers) << 2.5 << false << "+3 para mayoreo ($ 1.000 c/u)";
        QTest::newRow("single wholesale price")
            << QByteArray(kSingleWholesale) << 1.0 << false << "+4 para mayoreo ($ 900 c/u)";
        // At exactly the minimum of 5 the wholesale price already applies, so nothing is missing.
        QTest::newRow("wholesale reached") << QByteArray(kSingleWholesale) << 5.0 << false << "";
        // The product does have a wholesale price, but a line marked as generic gets no hint.
        QTest::newRow("off-catalogue line") << QByteArray(kSingleWholesale) << 1.0 << true << "";
        QTest::newRow("no wholesale prices") << QByteArray(kPlain) << 1.0 << false << "";
    }
    void wholesaleHintTellsWhatIsMissing() {
        QFETCH(QByteArray, productJson);
        QFETCH(double, cantidad);
        QFETCH(bool, generico);
        QFETCH(QString, hint);
        const auto got =
            cartview::wholesaleHint(line(productJson.constData(), cantidad, false, "un", generico));
        // A missing hint is compared as an empty string, which is how the table writes it.
        QCOMPARE(got.value_or(QString()), hint);
    }

    void dealBadgeTakesTheOfferFirst_data() {
        QTest::addColumn<QByteArray>("productJson");
        QTest::addColumn<QString>("kind"); // "offer", "promo" or ""
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("offer with a label")
            << QByteArray(
                   R"({"precio": 1000, "rescate_flash": {"etiqueta": "Vence hoy", "precio_final": 800}})")
            << "offer"
            << "VENCE HOY"
            << "($ 800 c/u)";
        // An empty label does not leave the badge blank: the offer's name is used instead, in
        // capitals like the others.
        QTest::newRow("offer with an empty label")
            << QByteArray(R"({"precio": 1000, "rescate_flash": {"etiqueta": "", "nombre_oferta": "Rescate",
                "precio_final": 700}})")
            << "offer"
            << "RESCATE"
            << "($ 700 c/u)";
        // The offer's 1000 equals the normal price, so it is no deal and the promotion at 900 gets
        // its turn.
        QTest::newRow("offer not below the price, promotion below")
            << QByteArray(R"({"precio": 1000, "rescate_flash": {"precio_final": 1000},
                "promocion": {"nombre": "Lleva 2", "precio_final": 900}})")
            << "promo"
            << "LLEVA 2"
            << "($ 900 c/u)";
        // The offer wins by its kind and not by its price: it is looked at first, and the
        // promotion only when the offer does not lower the price.
        QTest::newRow("both below: the offer")
            << QByteArray(R"({"precio": 1000, "rescate_flash": {"etiqueta": "Flash", "precio_final": 600},
                "promocion": {"nombre": "Promo", "precio_final": 900}})")
            << "offer"
            << "FLASH"
            << "($ 600 c/u)";
        // A deal must be strictly below the price; 1000 against 1000 gives no badge at all.
        QTest::newRow("promotion not below the price")
            << QByteArray(R"({"precio": 1000, "promocion": {"nombre": "Promo", "precio_final": 1000}})") << ""
            << ""
            << "";
    }
    void dealBadgeTakesTheOfferFirst() {
        QFETCH(QByteArray, productJson);
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QFETCH(QString, suffix);
        const auto badge = cartview::dealBadge(product(productJson.constData()));
        QCOMPARE(badge.has_value(), !kind.isEmpty());
        // Rows without a badge end here, since the optional is empty and must not be read below.
        if (!badge)
            return;
        QCOMPARE(badge->kind == cartview::DealBadge::Kind::Offer ? QStringLiteral("offer")
                                                                 : QStringLiteral("promo"),
                 kind);
        QCOMPARE(badge->label, label);
        QCOMPARE(badge->suffix, suffix);
    }

    void optionsReadInAnyShape_data() {
        QTest::addColumn<QByteArray>("cambios");
        QTest::addColumn<QByteArray>("adicionales");
        QTest::addColumn<QString>("cambiosText");
        QTest::addColumn<QString>("adicionalesText");
        // Each change reads as name, colon, choice, and a bullet separates them. The 1200 price in
        // the data does not show up in the text.
        QTest::newRow("as the options dialog makes them")
            << QByteArray(R"([{"nombre": "Salsa", "cambio": "BBQ", "precio": 0},
                {"nombre": "Extras", "cambio": "Queso, Tocino", "precio": 1200}])")
            << QByteArray(R"(["Grande"])") << "Salsa: BBQ • Extras: Queso, Tocino"
            << "+ Grande";
        // Maps with other key names still read as a pair, and bare strings and numbers stand on
        // their own. Extras may be maps too, joined by commas after a single plus sign.
        QTest::newRow("other maps and plain values")
            << QByteArray(R"([{"grupo": "Pan", "valor": 2}, "sin hielo", 5])")
            << QByteArray(R"(["A", {"n": "B"}])") << "Pan: 2 • sin hielo • 5"
            << "+ A, B";
        // Empty lists give empty text, with no leading plus sign for the extras.
        QTest::newRow("nothing chosen") << QByteArray("[]") << QByteArray("[]") << ""
                                        << "";
    }
    void optionsReadInAnyShape() {
        QFETCH(QByteArray, cambios);
        QFETCH(QByteArray, adicionales);
        QFETCH(QString, cambiosText);
        QFETCH(QString, adicionalesText);
        QCOMPARE(cartview::cambiosText(Json::parse(cambios.constData())), cambiosText);
        QCOMPARE(cartview::adicionalesText(Json::parse(adicionales.constData())), adicionalesText);
    }

    void detailsOnlyWhenSomethingCalls() {
        QVERIFY(!cartview::hasDetails(line(kPlain, 1)));
        // An offer alone does not bring the block up.
        QVERIFY(!cartview::hasDetails(
            line(R"({"precio": 1000, "promocion": {"nombre": "P", "precio_final": 500}})", 1)));
        // Being weighed is enough: this plain product has no wholesale price, note or options.
        QVERIFY(cartview::hasDetails(line(kPlain, 0.5, true, "kg")));
        // Below the first tier, the wholesale hint is what brings the block up.
        QVERIFY(cartview::hasDetails(line(kTiers, 2)));
        QVERIFY(cartview::hasDetails(line(kTiers, 6))); // wholesale reached
        CartItemModel noted = line(kPlain, 1);
        noted.setIndicaciones(QStringLiteral("Sin sal"));
        QVERIFY(cartview::hasDetails(noted));
        QVERIFY(cartview::hasNote(noted));
        // Clearing the note must undo it, so an empty text does not count as a note.
        noted.setIndicaciones(QString());
        QVERIFY(!cartview::hasNote(noted));
    }

    void noteChipJoinsOnce_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty field") << ""
                                     << "Para llevar"
                                     << "Para llevar";
        // Blanks alone count as an empty field, so the chip is not preceded by a comma.
        QTest::newRow("blanks only") << "   "
                                     << "Urgente"
                                     << "Urgente";
        QTest::newRow("appended after a comma") << "Para llevar"
                                                << "Urgente"
                                                << "Para llevar, Urgente";
        QTest::newRow("trailing blanks trimmed") << "Para llevar  "
                                                 << "Urgente"
                                                 << "Para llevar, Urgente";
        // The comparison ignores case, and the text already typed keeps its own spelling.
        QTest::newRow("already there in another case") << "sin cebolla"
                                                       << "Sin cebolla"
                                                       << "sin cebolla";
        // The chip is searched for anywhere in the text, not only between commas: "sin sal" is
        // found inside "sin sal por favor", so nothing is added.
        QTest::newRow("already inside a longer note") << "Bien cocido, sin sal por favor"
                                                      << "Sin sal"
                                                      << "Bien cocido, sin sal por favor";
    }
    void noteChipJoinsOnce() {
        QFETCH(QString, text);
        QFETCH(QString, chip);
        QFETCH(QString, result);
        QCOMPARE(cartview::applyNoteChip(text, chip), result);
    }
};

// No graphical application is created, so what is tested here has to work without widgets.
QTEST_GUILESS_MAIN(CartLineViewTest)
#include "test_cart_line_view.moc"
