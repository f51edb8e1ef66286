/*
 * Table-driven checks of how a product, given as JSON, turns into the values a card shows: price
 * and its colour, badges, stock and unit marks, colours and picture address. The rows of most
 * tables carry only the keys that differ from a fixed 1000-peso product; product() merges them in,
 * productCardState() derives the state in one call, and the test compares its fields.
 * Configuration and server address go in as pointers that may be null, so each test passes just
 * the one it is about. Absent optional values are written as empty text in the tables, which keeps
 * absent and present cases in the same columns.
 */
#include "core/config/app_config.h"
#include "viewmodels/counter/product_card_state.h"

#include <QTest>

using namespace orvia;

// Lets the enum be stored in a test table column and fetched back. The macro has to stand at
// global scope, ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(ProductCardState::PriceKind)

namespace {

// update() overwrites keys that already exist and adds the rest, so a row can also replace the
// base name or price. "{}" leaves the base product as it is.
ProductoModel product(const char* extra) {
    Json j = Json::parse(R"({"producto_id": 7, "producto_nombre": "Queso Gouda", "producto_precio": 1000})");
    j.update(Json::parse(extra));
    return ProductoModel::fromJson(j);
}

// Joining in list order lets one string comparison check the number of badges, their texts and
// their order. No badges gives empty text.
QString badgesText(const ProductCardState& s) {
    QStringList out;
    for (const CardBadge& b : s.badges)
        out << b.text;
    return out.join(u'|');
}

} // namespace

// Qt Test pairs slots by name: the slot ending in _data fills the table, then the slot without
// that ending runs once for each row. Renaming one without the other breaks the pair.
class ProductCardStateTest : public QObject {
    Q_OBJECT
private slots:
    // Values are streamed in the order of the addColumn calls and must match their types; plain
    // string literals are stored as QString. A new column therefore needs a value at the same
    // place in every row.
    void priceAndBadges_data() {
        QTest::addColumn<QString>("extra"); // product keys over a plain 1000-peso product
        QTest::addColumn<ProductCardState::PriceKind>("kind");
        QTest::addColumn<QString>("precio");
        QTest::addColumn<QString>("tachado"); // empty: none
        QTest::addColumn<QString>("badges");
        using K = ProductCardState::PriceKind;

        QTest::newRow("plain") << "{}" << K::Regular << "$ 1.000"
                               << ""
                               << "";
        // 600 is below 1000, so the offer sets the price, 1000 moves to the struck-through text,
        // and the label wins over the offer's name.
        QTest::newRow("offer below the price, its label")
            << R"({"rescate_flash": {"precio_final": 600, "etiqueta": "Vence pronto", "nombre_oferta": "Rescate"}})"
            << K::Offer << "$ 600"
            << "$ 1.000"
            << "Vence pronto";
        QTest::newRow("offer with an empty label shows its name")
            << R"({"rescate_flash": {"precio_final": 600, "etiqueta": "", "nombre_oferta": "Rescate"}})"
            << K::Offer << "$ 600"
            << "$ 1.000"
            << "Rescate";
        // The comparison is strict: 1000 is not below 1000, so the price stays regular and the
        // label "X" gives no badge either.
        QTest::newRow("offer equal to the price is not shown")
            << R"({"rescate_flash": {"precio_final": 1000, "etiqueta": "X"}})" << K::Regular << "$ 1.000"
            << ""
            << "";
        // Both 700 and 800 would beat 1000, yet the offer shuts the promotion out completely: no
        // price of its own and no "Promo" badge.
        QTest::newRow("offer and promotion: only the offer")
            << R"({"rescate_flash": {"precio_final": 700, "etiqueta": "Lote"},
                   "promocion": {"nombre": "Semana", "precio_final": 800}})"
            << K::Offer << "$ 700"
            << "$ 1.000"
            << "Lote";
        QTest::newRow("promotion below the price")
            << R"({"promocion": {"nombre": "Semana", "precio_final": 900}})" << K::Promotion << "$ 900"
            << "$ 1.000"
            << "Promo: Semana";
        QTest::newRow("promotion not below the price")
            << R"({"promocion": {"nombre": "Semana", "precio_final": 1200}})" << K::Regular << "$ 1.000"
            << ""
            << "";
        // An offer that fails the price test counts as no offer, so the promotion is still
        // considered and its 900 wins.
        QTest::newRow("an equal offer leaves the promotion")
            << R"({"rescate_flash": {"precio_final": 1000}, "promocion": {"nombre": "Semana", "precio_final": 900}})"
            << K::Promotion << "$ 900"
            << "$ 1.000"
            << "Promo: Semana";
        // The badge quotes the first tier in the order received, 6+, not the lowest start, 2+. Its
        // price of 1000 equals the product's and is still shown, unlike the single wholesale price
        // further down.
        QTest::newRow("three tiers, the first as sent")
            << R"({"escalas_mayoreo": [{"desde": 6, "precio": 1000}, {"desde": 2, "precio": 950},
                                       {"desde": 24, "precio": 800}]})"
            << K::Regular << "$ 1.000"
            << ""
            << "Mayoreo: 3 niveles (desde 6+ a $ 1.000)";
        // The two numbers are treated differently: the start 6.9 is cut to 6, while the price
        // 899.5 is rounded to 900.
        QTest::newRow("tier start drops its fraction")
            << R"({"escalas_mayoreo": [{"desde": 6.9, "precio": 899.5}]})" << K::Regular << "$ 1.000"
            << ""
            << "Mayoreo: 1 niveles (desde 6+ a $ 900)";
        QTest::newRow("threshold price")
            << R"({"precio_mayoreo": 850, "cantidad_mayoreo": "12"})" << K::Regular << "$ 1.000"
            << ""
            << "Mayoreo: 12+ a $ 850";
        QTest::newRow("wholesale price without quantity")
            << R"({"precio_mayoreo": 850})" << K::Regular << "$ 1.000"
            << ""
            << "";
        // Same strict rule as for offers: a wholesale price of 1000 against a price of 1000 gives
        // no badge.
        QTest::newRow("wholesale price not below the price")
            << R"({"precio_mayoreo": 1000, "cantidad_mayoreo": 6})" << K::Regular << "$ 1.000"
            << ""
            << "";
        // Wholesale adds a badge but leaves the main price alone, which stays at the promotion's
        // 900.
        QTest::newRow("promotion and wholesale, in that order")
            << R"({"promocion": {"nombre": "Semana", "precio_final": 900}, "precio_mayoreo": 800, "cantidad_mayoreo": 6})"
            << K::Promotion << "$ 900"
            << "$ 1.000"
            << "Promo: Semana|Mayoreo: 6+ a $ 800";
    }
    void priceAndBadges() {
        QFETCH(QString, extra);
        QFETCH(ProductCardState::PriceKind, kind);
        QFETCH(QString, precio);
        QFETCH(QString, tachado);
        QFETCH(QString, badges);
        // The UTF-8 buffer is a temporary that lives to the end of this full expression, long
        // enough for product() to parse it.
        const ProductCardState s = productCardState(product(extra.toUtf8().constData()), nullptr, nullptr);
        QCOMPARE(s.priceKind, kind);
        QCOMPARE(s.precio, precio);
        // An absent value becomes an empty string here, matching the empty cell in the table.
        QCOMPARE(s.precioTachado.value_or(QString()), tachado);
        QCOMPARE(badgesText(s), badges);
        // Offer and promotion have fixed colours. A regular price takes the default used without a
        // configuration, the same amber as in the first row of colours_data.
        const QColor expected = kind == ProductCardState::PriceKind::Offer ? ProductCardState::OfferPrice
                                : kind == ProductCardState::PriceKind::Promotion
                                    ? ProductCardState::PromotionPrice
                                    : QColor::fromRgba(0xFFF59E0B);
        QCOMPARE(s.precioColor, expected);
    }

    void marks_data() {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("stockBadge"); // empty: none
        QTest::addColumn<bool>("disponible");
        QTest::addColumn<QString>("unidad");      // after the price; empty: none
        QTest::addColumn<QString>("unidadBadge"); // empty: none
        QTest::addColumn<bool>("opciones");

        // A missing stock figure is not zero stock: the product stays available and gets no stock
        // badge.
        QTest::newRow("no stock figure") << "{}"
                                         << "" << true << ""
                                         << "" << false;
        QTest::newRow("stock 2.7 drops the fraction") << R"({"stock": 2.7})"
                                                      << "Stock: 2" << true << ""
                                                      << "" << false;
        QTest::newRow("stock as text") << R"({"stock": "15"})"
                                       << "Stock: 15" << true << ""
                                       << "" << false;
        QTest::newRow("stock 0") << R"({"stock": 0})"
                                 << "Agotado" << false << ""
                                 << "" << false;
        // Negative stock is treated like 0: sold out, with no number shown.
        QTest::newRow("stock below 0") << R"({"stock": -1.5})"
                                       << "Agotado" << false << ""
                                       << "" << false;
        QTest::newRow("weighed in kg") << R"({"es_pesable": 1, "unidad_medida": "kg"})"
                                       << "" << true << "/kg"
                                       << "KG" << false;
        // Without unidad_medida the unit is "un", shown in lower case after the price and in
        // capitals on the badge.
        QTest::newRow("weighed with the default unit") << R"({"es_pesable": true})"
                                                       << "" << true << "/un"
                                                       << "UN" << false;
        QTest::newRow("variants") << R"({"adicionales": [{"nombre": "Grande", "valor": 1500}]})"
                                  << "" << true << ""
                                  << "" << true;
        // Either variants or option groups are enough to set the options mark.
        QTest::newRow("option groups") << R"({"cambios": [{"Salsa": ["Mayo"]}]})"
                                       << "" << true << ""
                                       << "" << true;
    }
    void marks() {
        QFETCH(QString, extra);
        QFETCH(QString, stockBadge);
        QFETCH(bool, disponible);
        QFETCH(QString, unidad);
        QFETCH(QString, unidadBadge);
        QFETCH(bool, opciones);
        const ProductCardState s = productCardState(product(extra.toUtf8().constData()), nullptr, nullptr);
        QCOMPARE(s.stockBadge ? s.stockBadge->text : QString(), stockBadge);
        // The fill can be read only when there is a badge; its colour has to agree with the
        // availability flag.
        if (s.stockBadge)
            QCOMPARE(s.stockBadge->fill,
                     disponible ? ProductCardState::StockGreen : ProductCardState::StockRed);
        QCOMPARE(s.disponible, disponible);
        QCOMPARE(s.unidad.value_or(QString()), unidad);
        QCOMPARE(s.unidadBadge.value_or(QString()), unidadBadge);
        QCOMPARE(s.marcaOpciones, opciones);
    }

    void colours_data() {
        QTest::addColumn<QString>("config"); // "<none>": no configuration
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("name");
        QTest::addColumn<QColor>("price");
        QTest::newRow("no configuration")
            << "<none>" << QColor(Qt::white) << QColor::fromRgba(0xFF0F172A) << QColor::fromRgba(0xFFF59E0B);
        QTest::newRow("branch colours")
            << R"({"cardColor": "#FEF3C7", "MainTextColor": "#111111", "EmphasisColor": "#2563EB"})"
            << QColor::fromRgba(0xFFFEF3C7) << QColor::fromRgba(0xFF111111) << QColor::fromRgba(0xFF2563EB);
        // These fallbacks differ from having no configuration at all: name and price get other
        // colours (1E293B and FF8C00 instead of 0F172A and F59E0B), and only the white background
        // is shared.
        QTest::newRow("unreadable colours fall back")
            << R"({"cardColor": "nope", "MainTextColor": "zz", "EmphasisColor": "??"})" << QColor(Qt::white)
            << QColor::fromRgba(0xFF1E293B) << QColor::fromRgba(0xFFFF8C00);
    }
    void colours() {
        QFETCH(QString, config);
        QFETCH(QColor, background);
        QFETCH(QColor, name);
        QFETCH(QColor, price);
        std::optional<ConfigModel> c;
        if (config != QLatin1String("<none>"))
            c = ConfigModel::fromJson(Json::parse(config.toStdString()));
        // The pointer refers into the local optional, which outlives the call; null stands for no
        // configuration.
        const ProductCardState s = productCardState(product("{}"), c ? &*c : nullptr, nullptr);
        QCOMPARE(s.background, background);
        QCOMPARE(s.nameColor, name);
        QCOMPARE(s.precioColor, price);
    }

    void pictureAddress_data() {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("url");
        QTest::newRow("no picture") << "{}"
                                    << "";
        QTest::newRow("empty name: no request") << R"({"producto_imagen": ""})"
                                                << "";
        QTest::newRow("name") << R"({"producto_imagen": "queso.jpg"})"
                              << "http://127.0.0.1:9/img/productos/queso.jpg";
        // The slash must become %2F, otherwise "a b/c.jpg" would turn into a folder and a file
        // instead of one path segment.
        QTest::newRow("blanks and slashes stay in the name")
            << R"({"producto_imagen": "a b/c.jpg"})"
            << "http://127.0.0.1:9/img/productos/a%20b%2Fc.jpg";
    }
    void pictureAddress() {
        QFETCH(QString, extra);
        QFETCH(QString, url);
        const AppConfig address(QStringLiteral("http://127.0.0.1:9"));
        const ProductCardState s = productCardState(product(extra.toUtf8().constData()), nullptr, &address);
        // The fully encoded form keeps the blank as %20, which the default toString() would show
        // as a space. An empty URL gives empty text, as the first two rows expect.
        QCOMPARE(s.imagenUrl.toString(QUrl::FullyEncoded), url);
    }
};

// Runs without a GUI application, which the QColor and QUrl values compared here do not need. The
// moc include after it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(ProductCardStateTest)
#include "test_product_card_state.moc"
