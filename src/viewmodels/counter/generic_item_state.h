#pragma once

// Reading the off-catalogue item's fields. Prices are whole pesos; quantities are written the
// Chilean way, with "," as the decimal point ("1,5" is one and a half).

#include <QString>
#include <optional>

namespace orvia {

struct GenericItemReading {
    static inline const QString kPrecioInvalido =
        QStringLiteral("Por favor ingresa un precio válido mayor a 0.");
    static inline const QString kDescripcionPorDefecto = QStringLiteral("Producto Varios");

    // The price field keeps digits only, typed or pasted ("$ 1.990" pastes as 1990).
    static QString soloDigitos(const QString& text);
    // A whole number of pesos above 0; nothing for anything else (empty, 0, fractions, signs, letters).
    static std::optional<double> precio(const QString& text);
    // The quantity: "," or "." as the decimal point, other signs dropped; 1 when nothing readable
    // above 0 is left.
    static double cantidad(const QString& text);
    // Trimmed; "Producto Varios" when blank.
    static QString descripcion(const QString& text);
    // What the total shows while typing: an unaccepted price counts as 0.
    static double total(const QString& precioText, const QString& cantidadText) {
        return precio(precioText).value_or(0.0) * cantidad(cantidadText);
    }
};

} // namespace orvia
