// The demo catalogue (the same for every branch) and its pictures, drawn in code as PNG.

#include "demo_printing.h"
#include "route_helpers.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace orvia::demo {

using namespace routes;

namespace {

// Builds a full product record from defaults, then lays extra over it, so a caller names just the
// fields that differ. The picture name comes from the id: 101 gives "producto_101.png". The price
// is a Json, so a number or a string goes out in the form it was passed: 2990 for product 101,
// "3190" for 102.
Json producto(qint64 id, const char* nombre, Json precio, const char* codigo, Json extra = Json::object()) {
    Json p = {{"producto_id", id},
              {"producto_nombre", nombre},
              {"producto_descripcion", nullptr},
              {"producto_imagen", "producto_" + std::to_string(id) + ".png"},
              {"producto_precio", std::move(precio)},
              {"producto_codigo", codigo},
              {"stock", "50"},
              {"cocina", nullptr},
              {"adicionales", Json::array()},
              {"cambios", Json::array()},
              {"es_pesable", 0},
              {"unidad_medida", "un"},
              {"codigo_plu", nullptr},
              {"precio_mayoreo", nullptr},
              {"cantidad_mayoreo", nullptr},
              {"escalas_mayoreo", Json::array()},
              {"promocion", nullptr},
              {"rescate_flash", nullptr}};
    // Runs after the defaults are set, so a key in extra replaces the default of the same name,
    // even with null: product 406 loses its picture this way. A key without a default is added.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

// One id fills Id, IdCategoria and categoria_rango, so renumbering a category also changes its
// rank. IdSucursal is 1 whichever branch asks.
Json categoria(qint64 id, const char* nombre, Json productos) {
    return {{"Id", id},
            {"IdCategoria", id},
            {"IdSucursal", 1},
            {"categoria_nombre", nombre},
            {"categoria_descripcion", nullptr},
            {"categoria_imagen", nullptr},
            {"categoria_rango", id},
            {"productos", std::move(productos)}};
}

// The kitchen printers on the ports the printer stand-ins listen on (ORVIA_DEMO_KITCHEN_PORTS), as the
// heartbeat names them.
static Json catalogKitchenPrinters() {
    // Two names bound the loop below. A third port in the list is ignored here, and raising the
    // limit needs another name first.
    static const char* const kNames[] = {"Cocina Caliente", "Barra"};
    // With the default ports this gives kitchen 1 on 9101 and kitchen 2 on 9102. If the list of
    // ports is empty, the catalogue has an empty "impresoras" array.
    const QList<quint16> ports = demoKitchenPorts();
    Json list = Json::array();
    for (int i = 0; i < ports.size() && i < 2; ++i)
        list.push_back(Json{{"id_cocina", i + 1},
                            {"direccion_ip", "127.0.0.1"},
                            {"puerto", ports[i]},
                            {"cocina", {{"nombre", kNames[i]}, {"sucursal_id", 1}}},
                            {"id_sucursal", 1}});
    return list;
}

// Puts the whole answer together once, when the routes are registered. Json::parse throws on
// malformed text, so a typo in one of the literals stops registration rather than a later request.
// An option may also be a bare string with no price, as "Sin azúcar" is.
Json buildCatalog() {
    // Option groups as the server sends them: the group's name is the key of its options, "Tipo"
    // "1" makes it multiple choice. Variants carry their price under "valor".
    const Json salsas = Json::parse(R"([
        {"Leche":[{"nombre":"Entera","precio":0},{"nombre":"Descremada","precio":0},{"nombre":"Vegetal","precio":400}],
         "Tipo":"0"},
        {"Extras":[{"nombre":"Crema","precio":300},{"nombre":"Canela","precio":0},"Sin azúcar"],"Tipo":"1"}])");
    // Used as the variants of product 401. "Chico" repeats the product's own price of 2200, so the
    // two should be changed together.
    const Json tamanos = Json::parse(R"([{"nombre":"Chico","valor":2200},{"nombre":"Grande","valor":3200}])");
    // Used by product 402: one group of "Tipo" "0" and one of "Tipo" "1", so both kinds of choice
    // appear on one product.
    const Json agregados = Json::parse(R"([
        {"Punto de la carne":[{"nombre":"A punto","precio":0},{"nombre":"Bien cocido","precio":0}],"Tipo":"0"},
        {"Agregados":[{"nombre":"Palta","precio":900},{"nombre":"Queso","precio":600},{"nombre":"Tomate","precio":400}],
         "Tipo":"1"}])");

    // Products sold by weight. Each code is the prefix "20" from ean_prefijo_pesable followed by
    // the five digits of codigo_plu: "20" and "00101" give "2000101". Change one and the others
    // must follow. The flag es_pesable comes as 1, "1" and true, so a reader of this catalogue has
    // to accept all three.
    Json panaderia = Json::array({
        producto(101, "Marraqueta", 2990, "2000101",
                 {{"es_pesable", 1}, {"unidad_medida", "kg"}, {"codigo_plu", "00101"}, {"stock", nullptr}}),
        producto(102, "Hallulla", "3190", "2000102",
                 {{"es_pesable", "1"}, {"unidad_medida", "kg"}, {"codigo_plu", "00102"}, {"stock", nullptr}}),
        producto(103, "Queso mantecoso", 12990, "2000103",
                 {{"es_pesable", true}, {"unidad_medida", "kg"}, {"codigo_plu", "00103"}, {"stock", "8.5"}}),
    });
    // Wholesale prices come in two shapes: tiers for the cola (1790 from 6 to 11 units, 1590 from
    // 12 with a null upper end) and a single step for the water (850 from 6). In the juice
    // promotion precio_final plus descuento gives back the list price: 1990 + 500 = 2490. The beer
    // has a numeric stock of 0.
    Json bebidas = Json::array({
        producto(
            201, "Bebida cola 1,5 L", 1990, "7801610001196",
            {{"escalas_mayoreo",
              Json::parse(
                  R"([{"desde":6,"hasta":11,"precio":1790},{"desde":12,"hasta":null,"precio":1590}])")}}),
        producto(202, "Agua mineral 600 ml", "990", "7802820600109",
                 {{"precio_mayoreo", "850"}, {"cantidad_mayoreo", "6"}}),
        producto(203, "Jugo de naranja 1 L", 2490, "7804608220011",
                 {{"promocion",
                   {{"id", 11},
                    {"nombre", "Semana del jugo"},
                    {"tipo_descuento", "porcentaje"},
                    {"valor", 20},
                    {"precio_final", 1990},
                    {"descuento", 500}}}}),
        producto(204, "Cerveza artesanal 330 ml", 2290, "7809876000012", {{"stock", 0}}),
    });
    // The yogurt drops from 3290 to 1990, which is 1300 less or about 39.5%, shown as "-40%". The
    // rice has a promotion (1690 - 200 = 1490) and a tier of 1390 from 10 units at once, and that
    // tier leaves out "hasta" instead of setting it to null. The oil's stock is the string "0",
    // unlike the beer's number.
    Json almacen = Json::array({
        producto(301, "Yogur natural 1 kg", 3290, "7802900001110",
                 {{"rescate_flash",
                   {{"regla_id", 5},
                    {"lote_id", 4412},
                    {"nombre_oferta", "Rescate del día"},
                    {"etiqueta", "Vence pronto"},
                    {"precio_final", 1990},
                    {"descuento_texto", "-40%"},
                    {"unidades_disponibles", 7},
                    {"color_badge", "#DC2626"}}}}),
        producto(302, "Arroz grado 1 1 kg", 1690, "7801320010018",
                 {{"promocion",
                   {{"id", 12},
                    {"nombre", "Oferta almacén"},
                    {"tipo_descuento", "monto"},
                    {"valor", 200},
                    {"precio_final", 1490},
                    {"descuento", 200}}},
                  {"escalas_mayoreo", Json::parse(R"([{"desde":10,"precio":1390}])")}}),
        producto(303, "Aceite vegetal 1 L", 2890, "7801234000017", {{"stock", "0"}}),
        producto(304, "Azúcar 1 kg", 1290, "7801234000024", {{"stock", "120"}}),
    });
    // The cocina values 1, "1" and 2 match the id_cocina numbers of the printer list, while the
    // tea and the bag keep null. The pizza's picture name has spaces and a ñ, so its address must
    // be encoded by whoever asks for it.
    Json cafeteria = Json::array({
        producto(401, "Café latte", 2200, "CAF401",
                 {{"adicionales", tamanos}, {"cambios", salsas}, {"cocina", 1}, {"stock", nullptr}}),
        producto(402, "Sándwich churrasco", 5990, "SAN402",
                 {{"cambios", agregados},
                  {"cocina", "1"},
                  {"stock", nullptr},
                  {"producto_descripcion", "Pan frica, carne, lechuga"}}),
        producto(403, "Empanada de pino", 2500, "EMP403", {{"cocina", 2}, {"stock", "24"}}),
        producto(404, "Té negro", 1500, "TE404", {{"stock", nullptr}}),
        producto(405, "Pizza familiar", 8990, "PIZ405",
                 {{"adicionales",
                   Json::parse(R"([{"nombre":"Mediana","valor":7990},{"nombre":"Familiar","valor":0}])")},
                  {"cocina", 1},
                  {"stock", nullptr},
                  {"producto_imagen", "pizza familiar ñ.png"}}),
        producto(406, "Bolsa reutilizable", 300, "BOL406", {{"stock", "200"}, {"producto_imagen", nullptr}}),
    });

    // The prefix "20" here has to agree with the codes of the weighed products above. The picture
    // names need no files behind them, since the picture routes draw any name under their folders.
    Json config = {{"Id", 1},
                   {"IdSucursal", 1},
                   {"Logo", "logo_demo.png"},
                   {"Banner", "banner_demo.png"},
                   {"cardColor", "#FFFFFF"},
                   {"LeftBarBackgroundImage", "leftbar_demo.png"},
                   {"LeftBarBackgroundColor", "#1E293B"},
                   {"BackGroundColor", "#F1F5F9"},
                   {"MainTextColor", "#0F172A"},
                   {"EmphasisColor", "#F59E0B"},
                   {"SecondaryTextColor", "#64748B"},
                   {"modulo_mesas", 1},
                   {"modulo_dte", 1},
                   {"modulo_turnos", 1},
                   {"modulo_credito", 1},
                   {"kds_habilitado", 0},
                   {"kds_modo", "solo_impresora"},
                   {"balanza_modo", "hibrido"},
                   {"balanza_protocolo", "toledo"},
                   {"ean_prefijo_pesable", "20"},
                   {"ean_tipo_formato", "peso_gramos"}};

    // Json::array keeps "Configuraciones" a list even with one element; bare braces around a
    // single Json can be read as a plain copy. The product lists are moved into their categories,
    // so they must not be used after this.
    return {{"Configuraciones", Json::array({config})},
            {"categorias", Json::array({categoria(1, "Panadería", std::move(panaderia)),
                                        categoria(2, "Bebidas", std::move(bebidas)),
                                        categoria(3, "Almacén", std::move(almacen)),
                                        categoria(4, "Cafetería", std::move(cafeteria))})},
            {"impresoras", catalogKitchenPrinters()},
            {"user",
             {{"rzn_soc_emisor", "Orvia Demo SpA"},
              {"rut_emisor", "76.123.456-0"},
              {"dir_origen", "Av. Providencia 1234"},
              {"ciudad_origen", "Santiago"}}}};
}

// A plain picture whose colour follows its name, so every product looks different.
QByteArray picture(const QString& name, QSize size) {
    // The remainder lies between 0 and 359, the hue range fromHsv accepts. No seed is passed to
    // qHash, so a name keeps its colour from one request to the next.
    const uint hue = qHash(name) % 360;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(int(hue), 150, 235));
    // The second hue is 40 degrees further on and wraps around the circle: 350 becomes 30. Without
    // the remainder it could pass 359 and give an invalid colour.
    g.setColorAt(1, QColor::fromHsv(int((hue + 40) % 360), 200, 170));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 170));
    p.setPen(Qt::NoPen);
    // The circle is half the shorter side wide, so it fits any shape: a 1200 by 300 banner gets a
    // circle of 150 at (525, 75).
    const int d = qMin(size.width(), size.height()) / 2;
    p.drawEllipse(QRect((size.width() - d) / 2, (size.height() - d) / 2, d, d));
    // The painter must finish with the image before it is encoded.
    p.end();
    QByteArray png;
    // The buffer writes straight into png, which is declared first and so outlives it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

// Needs the kitchen port variable set beforehand, because the printer list is fixed when the
// catalogue is built. The catalogue handler holds a reference to the server, so the server must
// outlive its routes. Pictures are served without the authorization check that the catalogue
// makes.
void registerCatalogRoutes(DemoServer& s) {
    // The handler reads this entry on each request, so a change to it shows in the next answer.
    s.state["catalog"] = buildCatalog();

    s.route("POST", "/api/refreshProductosPorSucursal", [&s](const Request& req) {
        if (!authorized(s, req))
            return refused(401, "No autenticado");
        // Branches 1 and 2 of the demo, and any other id, get the same catalogue.
        return Reply::json(s.state["catalog"]);
    });

    // Each folder has its own picture size; a new kind of picture needs just one more row.
    const QList<QPair<QString, QSize>> folders{{QStringLiteral("/img/productos/"), QSize(400, 400)},
                                               {QStringLiteral("/img/logos/"), QSize(320, 120)},
                                               {QStringLiteral("/img/banners/"), QSize(1200, 300)},
                                               {QStringLiteral("/img/leftBars/"), QSize(200, 800)}};
    // The full request path is what gets hashed, so the same file name in two folders can have
    // different colours.
    for (const auto& [folder, size] : folders) {
        // A plain copy, because a structured binding cannot be captured by a lambda before C++20.
        // Captured by value, it stays valid after this table is gone.
        const QSize pictureSize = size;
        s.routePrefix("GET", folder, [pictureSize](const Request& req) {
            return Reply::text(picture(req.path, pictureSize), 200, "image/png");
        });
    }
}

} // namespace orvia::demo
