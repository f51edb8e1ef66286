#pragma once

// The texts of a line's modifiers and additions shared by the customer documents of PrinterService.

#include "core/utils/json_reader.h"

#include <QString>

namespace orvia::printdoc {

// Text form of a value inside a line's customisation; null gives an empty text.
QString textForm(const Json& value);

// A sale line's modifier: "nombre: cambio (+$ 500)", or the map's pairs, or the value's text.
QString saleModifierText(const Json& entry);
// An addition: the map's "nombre", else "titulo" (when withTitulo), else its values joined by blanks.
QString additionText(const Json& entry, bool withTitulo);

} // namespace orvia::printdoc
