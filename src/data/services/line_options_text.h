#pragma once

#include "core/utils/json_reader.h"

#include <QStringList>

namespace orvia {

// The printed texts of a line's modifiers ("cambios") and additions ("adicionales"), in whatever shape
// they come (a list, an object or a single value), for kitchen tickets, sale tickets and the pre-bill.
class ReceiptBuilder;

// Each text is one printed line.
class LineOptionsText {
public:
    LineOptionsText() = delete;

    enum class Style {
        Kitchen, // a modifier is "nombre: cambio" (no price); an object of modifiers, one line per entry
        Receipt, // a modifier carries its price note; an object of modifiers is one line of its entries
        PreBill, // as Receipt, but an addition is not looked up by "titulo"
    };

    static QStringList modifiers(const Json& cambios, Style style);
    static QStringList additions(const Json& adicionales, Style style);

    // The modifier lines, then the addition lines, each after the style's prefix: bold "      * MOD: "
    // and "      + ADIC: " on a kitchen ticket, plain "  * Mod: " and "  + " on customer documents.
    static void append(ReceiptBuilder& b, const Json& cambios, const Json& adicionales, Style style);

    // Text form of a value inside a line's customisation; null gives an empty text.
    static QString textForm(const Json& value);
};

} // namespace orvia
