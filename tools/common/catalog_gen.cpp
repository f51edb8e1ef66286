/*
 * Builds a product catalogue as compact JSON bytes from a product count and a seed. One generator,
 * seeded once in generateCatalogAnswer, is passed by reference through the builders, so the
 * sequence of draws decides the content: a draw added, dropped or moved changes the products that
 * come after it. product() makes one entry, taking its option groups, sizes and price form from
 * the small helpers, and the public function sorts the entries into categories and adds settings,
 * printers and user data. The JSON type keeps keys in insertion order, so the order of the
 * initialisers shows in the output as well.
 */
#include "catalog_gen.h"

#include <nlohmann/json.hpp>
#include <string>

namespace orvia::catalog_gen {

namespace {

using Json = nlohmann::ordered_json;

// A small deterministic generator (the standard engines' output is not fixed across libraries).
struct Lcg {
    unsigned long long state;
    // The multiply and add wrap modulo 2^64, which unsigned arithmetic defines. Shifting by 33
    // keeps the top 31 bits, because the low bits of such a generator repeat with short periods.
    unsigned next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return unsigned(state >> 33);
    }
    // Gives 0 to n - 1, so n must be positive: zero would divide by zero. A draw of 20 with n = 6
    // gives 2.
    int below(int n) { return int(next() % unsigned(n)); }
    // below(100) runs from 0 to 99, so chance(30) holds for 0 to 29. It spends one draw whether it
    // succeeds or not.
    bool chance(int percent) { return below(100) < percent; }
};

// The draws in product() use the literal sizes of these tables, 20 and 6, and the category names
// are picked modulo 10. A table and its number must change together.
const char* const kNombres[] = {"Galletas", "Leche", "Queso",   "Jamón",  "Pan",    "Yogur",    "Jugo",
                                "Café",     "Té",    "Arroz",   "Fideos", "Aceite", "Azúcar",   "Harina",
                                "Bebida",   "Agua",  "Cerveza", "Vino",   "Helado", "Chocolate"};
const char* const kMarcas[] = {"Andina", "del Valle", "Austral", "Pacífico", "La Campiña", "Sureña"};
const char* const kCategorias[] = {"Almacén",    "Lácteos",  "Bebidas",   "Panadería", "Fiambrería",
                                   "Congelados", "Limpieza", "Cafetería", "Snacks",    "Vinos y licores"};

// Makes two groups with neighbouring names, wrapping at six: variant 5 takes k = 5 and then k = 0.
// Group k gets 3 + k % 3 options, here 5 and 3, with prices cycling 0, 300, 600, 0, 300. A
// negative variant would index before the table.
Json optionGroups(int variant) {
    static const char* const kGrupos[] = {"Tamaño", "Leche", "Salsa", "Punto", "Agregados", "Endulzante"};
    Json groups = Json::array();
    for (int g = 0; g < 2; ++g) {
        const int k = (variant + g) % 6;
        Json opciones = Json::array();
        for (int o = 0; o < 3 + (k % 3); ++o)
            opciones.push_back({{"nombre", std::string(kGrupos[k]) + " opción " + std::to_string(o + 1)},
                                {"precio", (o * 300) % 900}});
        // The server's shape: the group's name is the key of its options; "Tipo" "1" is multiple choice.
        groups.push_back({{kGrupos[k], opciones}, {"Tipo", g == 0 ? "0" : "1"}});
    }
    return groups;
}

// Gives 2 to 4 sizes, which keeps i inside the four names. Variant 2 gives four, at 1700, 2400,
// 3100 and 3800.
Json variants(int variant) {
    Json list = Json::array();
    static const char* const kTamanos[] = {"Chico", "Mediano", "Grande", "Familiar"};
    for (int i = 0; i < 2 + variant % 3; ++i)
        list.push_back({{"nombre", kTamanos[i]}, {"valor", 1500 + i * 700 + variant * 100}});
    return list;
}

// The text form drops any fraction, while the number stays a double and is written with a decimal
// point: 490 becomes "490" or 490.0.
Json numberOrText(Lcg& r, double value) {
    if (r.chance(30))
        return std::to_string(qint64(value));
    return value;
}

Json product(Lcg& r, int id) {
    const double precio = 490 + r.below(300) * 50;
    std::string nombre =
        std::string(kNombres[r.below(20)]) + " " + kMarcas[r.below(6)] + " " + std::to_string(id);
    // Drawn once and kept, since es_pesable, the unit and codigo_plu have to agree.
    const bool pesable = r.chance(10);
    // Braced initialisers are evaluated left to right, so these draws happen in the order the
    // fields are written. producto_codigo grows by 7 per id (id 12 gives 7800000000084), and
    // codigo_plu has five digits and repeats after 90000 ids.
    Json p = {{"producto_id", id},
              {"producto_nombre", nombre},
              {"producto_descripcion",
               r.chance(30)
                   ? Json("Producto de la línea " + std::string(kMarcas[r.below(6)]) + ", formato estándar")
                   : Json(nullptr)},
              {"producto_imagen", "producto_" + std::to_string(id) + ".jpg"},
              {"producto_precio", numberOrText(r, precio)},
              {"producto_codigo", std::to_string(7800000000000ll + id * 7)},
              {"stock", r.chance(20) ? Json(nullptr) : Json(std::to_string(r.below(200)))},
              {"cocina", r.chance(10) ? Json(1 + r.below(3)) : Json(nullptr)},
              {"adicionales", r.chance(5) ? variants(r.below(3)) : Json::array()},
              {"cambios", r.chance(12) ? optionGroups(r.below(6)) : Json::array()},
              {"es_pesable", pesable ? 1 : 0},
              {"unidad_medida", pesable ? "kg" : "un"},
              {"codigo_plu", pesable ? Json(std::to_string(10000 + id % 90000)) : Json(nullptr)},
              {"precio_mayoreo", nullptr},
              {"cantidad_mayoreo", nullptr},
              {"escalas_mayoreo", Json::array()},
              {"promocion", nullptr},
              {"rescate_flash", nullptr}};
    // A product gets tiers or a threshold, not both; the second draw is made when the first fails.
    // The assignments replace the null or empty values set above, so the keys keep their places.
    if (r.chance(10)) {
        // The tiers meet without a gap, 6 to 11 and then 12 upwards, with null as the open end.
        // One bound is a number and the other text, as with the prices.
        p["escalas_mayoreo"] = Json::array({{{"desde", 6}, {"hasta", 11}, {"precio", precio * 0.9}},
                                            {{"desde", "12"}, {"hasta", nullptr}, {"precio", precio * 0.8}}});
    } else if (r.chance(5)) {
        // The cast cuts the fraction: 490 * 0.85 = 416.5 becomes "416".
        p["precio_mayoreo"] = std::to_string(qint64(precio * 0.85));
        p["cantidad_mayoreo"] = "6";
    }
    if (r.chance(8))
        p["promocion"] = {{"id", 100 + r.below(20)},        {"nombre", "Oferta de la semana"},
                          {"tipo_descuento", "porcentaje"}, {"valor", 10},
                          {"precio_final", precio * 0.9},   {"descuento", precio * 0.1}};
    if (r.chance(4))
        p["rescate_flash"] = {{"regla_id", 1 + r.below(5)},
                              {"lote_id", 5000 + id},
                              {"nombre_oferta", "Rescate del día"},
                              {"etiqueta", "Vence pronto"},
                              {"precio_final", precio * 0.6},
                              {"descuento_texto", "-40%"},
                              {"unidades_disponibles", 1 + r.below(12)},
                              {"color_badge", "#DC2626"}};
    return p;
}

} // namespace

QByteArray generateCatalogAnswer(int productos, unsigned seed) {
    Lcg r{seed};
    Json categorias = Json::array();
    int id = 1;
    // c has no bound of its own; the loop ends when id passes productos. Zero or a negative count
    // leaves an empty category array.
    for (int c = 0; id <= productos; ++c) {
        Json list = Json::array();
        // The id runs on across categories, so it is unique in the answer. 600 products give
        // categories of 250, 250 and 100.
        for (int i = 0; i < 250 && id <= productos; ++i)
            list.push_back(product(r, id++));
        categorias.push_back(
            {{"Id", c + 1},
             {"IdCategoria", c + 1},
             {"IdSucursal", 1},
             {"categoria_nombre", std::string(kCategorias[c % 10]) + " " + std::to_string(c / 10 + 1)},
             {"categoria_descripcion", nullptr},
             {"categoria_imagen", nullptr},
             {"categoria_rango", c},
             {"productos", std::move(list)}});
    }
    Json answer = {
        {"Configuraciones", Json::array({{{"Logo", "logo.png"},
                                          {"Banner", "banner.png"},
                                          {"LeftBarBackgroundImage", "leftbar.png"},
                                          {"EmphasisColor", "#F59E0B"},
                                          {"modulo_dte", 1},
                                          {"balanza_modo", "hibrido"}}})},
        {"categorias", std::move(categorias)},
        {"impresoras", Json::array({{{"id_cocina", 1}, {"direccion_ip", "127.0.0.1"}, {"puerto", 9100}}})},
        {"user", {{"rzn_soc_emisor", "Comercial Bench SpA"}, {"rut_emisor", "76.000.000-0"}}}};
    const std::string text = answer.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace orvia::catalog_gen
