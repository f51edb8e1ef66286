/*
 * Turns the customisation JSON of an order line into printable texts and writes them to a ticket.
 * modifiers and additions each branch on the shape of the value: a list goes entry by entry
 * through listed with modifierOf or additionOf, while an object or a single value has its own
 * path. append calls both and puts the style's prefix before each text. Empty texts from lists and
 * single values are dropped, but an object can still yield one empty text. Nothing is kept between
 * calls.
 */
#include "data/services/line_options_text.h"

#include "core/utils/app_formatters.h"
#include "data/services/receipt_builder.h"

namespace orvia {

namespace {

using Style = LineOptionsText::Style;

// Joins entries as "key: value" with commas, so {"a": 1, "b": 2} gives "a: 1, b: 2"; an empty
// object gives an empty text.
QString pairs(const Json& object) {
    QStringList out;
    for (const auto& [key, value] : object.items())
        out.append(QString::fromStdString(key) + QStringLiteral(": ") + json::toText(value));
    return out.join(QStringLiteral(", "));
}

// For the kitchen an object with neither nombre nor cambio gives an empty text, which listed
// drops. The other styles fall back to pairs, so entries under unfamiliar keys still appear on the
// customer's document.
QString modifierOf(const Json& entry, Style style) {
    if (!entry.is_object())
        return LineOptionsText::textForm(entry);
    const QString nombre = json::text(entry, {"nombre"});
    const QString cambio = json::text(entry, {"cambio"});
    if (style == Style::Kitchen) {
        if (!nombre.isEmpty() && !cambio.isEmpty())
            return nombre + QStringLiteral(": ") + cambio;
        return cambio.isEmpty() ? nombre : cambio;
    }
    // A missing or unreadable price counts as 0, and only a price above 0 earns the "(+...)" note;
    // zero and negative prices print nothing.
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
    return pairs(entry);
}

// Without a name the values are joined by spaces. So {"titulo": "Queso", "precio": 2} prints just
// "Queso" on a receipt, but both values on a pre-bill, which does not look at titulo.
QString additionOf(const Json& entry, Style style) {
    if (!entry.is_object())
        return LineOptionsText::textForm(entry);
    const Json* v = style == Style::PreBill ? json::firstPresent(entry, {"nombre"})
                                            : json::firstPresent(entry, {"nombre", "titulo"});
    if (v)
        return json::toText(*v);
    QStringList values;
    for (const auto& [key, value] : entry.items())
        values.append(json::toText(value));
    return values.join(u' ');
}

// Skipping empty texts keeps null or blank entries from printing a prefix with nothing after it.
template <class TextOf> QStringList listed(const Json& list, TextOf textOf) {
    QStringList out;
    for (const Json& e : list)
        if (QString t = textOf(e); !t.isEmpty())
            out.append(std::move(t));
    return out;
}

} // namespace

QString LineOptionsText::textForm(const Json& value) {
    return value.is_null() ? QString() : json::toText(value);
}

QStringList LineOptionsText::modifiers(const Json& cambios, Style style) {
    if (cambios.is_array())
        return listed(cambios, [style](const Json& e) { return modifierOf(e, style); });
    if (cambios.is_object()) {
        // One line of all its entries, also for an empty object.
        if (style != Style::Kitchen)
            return {pairs(cambios)};
        // One text per entry, so unlike the other styles an empty object prints no line at all.
        QStringList out;
        for (const auto& [key, value] : cambios.items())
            out.append(QString::fromStdString(key) + QStringLiteral(": ") + json::toText(value));
        return out;
    }
    if (QString t = textForm(cambios); !t.isEmpty())
        return {t};
    return {};
}

QStringList LineOptionsText::additions(const Json& adicionales, Style style) {
    if (adicionales.is_array())
        return listed(adicionales, [style](const Json& e) { return additionOf(e, style); });
    // Only the keys are printed, whatever the style: {"Queso": 2, "Palta": 1} becomes one line
    // with both names and no numbers. An empty object still yields one empty text.
    if (adicionales.is_object()) {
        QStringList keys;
        for (const auto& [key, value] : adicionales.items())
            keys.append(QString::fromStdString(key));
        return {keys.join(QStringLiteral(", "))};
    }
    if (QString t = textForm(adicionales); !t.isEmpty())
        return {t};
    return {};
}

void LineOptionsText::append(ReceiptBuilder& b, const Json& cambios, const Json& adicionales, Style style) {
    // The same flag picks the prefixes and is passed to textLine as the bold setting.
    const bool kitchen = style == Style::Kitchen;
    const QString mod = kitchen ? QStringLiteral("      * MOD: ") : QStringLiteral("  * Mod: ");
    const QString adic = kitchen ? QStringLiteral("      + ADIC: ") : QStringLiteral("  + ");
    for (const QString& t : modifiers(cambios, style))
        b.textLine(mod + t, kitchen);
    for (const QString& t : additions(adicionales, style))
        b.textLine(adic + t, kitchen);
}

} // namespace orvia
