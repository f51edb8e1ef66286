/*
 * Turns the loosely shaped JSON of modifiers and additions into one printable text. Both builders
 * return a non-object's own text, then try the known keys, and last join whatever the map holds,
 * so an unfamiliar shape still prints.
 */
#include "data/services/print_document_support.h"

#include "core/utils/app_formatters.h"

#include <QStringList>

namespace orvia::printdoc {

QString textForm(const Json& value) {
    if (value.is_null())
        return {};
    return json::toText(value);
}

QString saleModifierText(const Json& entry) {
    if (!entry.is_object())
        return textForm(entry);
    const QString nombre = json::text(entry, {"nombre"});
    const QString cambio = json::text(entry, {"cambio"});
    // Parsed from text, so 500 and "500" both work. An unreadable, zero or negative price adds no
    // note.
    double precio = 0;
    if (const Json* p = json::firstPresent(entry, {"precio"}))
        precio = json::parseDecimalText(json::toText(*p)).value_or(0.0);
    const QString nota =
        precio > 0 ? QStringLiteral(" (+") + AppFormatters::formatCurrency(precio) + u')' : QString();
    if (!nombre.isEmpty() && !cambio.isEmpty())
        return nombre + QStringLiteral(": ") + cambio + nota;
    if (!cambio.isEmpty())
        return cambio + nota;
    if (!nombre.isEmpty())
        return nombre + nota;
    // No price note is added here: a "precio" is already among the pairs.
    QStringList pairs;
    for (const auto& [key, value] : entry.items())
        pairs.append(QString::fromStdString(key) + QStringLiteral(": ") + json::toText(value));
    return pairs.join(QStringLiteral(", "));
}

QString additionText(const Json& entry, bool withTitulo) {
    if (!entry.is_object())
        return textForm(entry);
    const Json* v =
        withTitulo ? json::firstPresent(entry, {"nombre", "titulo"}) : json::firstPresent(entry, {"nombre"});
    if (v)
        return json::toText(*v);
    // Keys are dropped, unlike in saleModifierText: {"a": "x", "b": "y"} prints "x y".
    QStringList values;
    for (const auto& [key, value] : entry.items())
        values.append(json::toText(value));
    return values.join(u' ');
}

} // namespace orvia::printdoc
