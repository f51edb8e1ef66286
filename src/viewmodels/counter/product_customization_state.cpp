/*
 * Reads a product's loosely shaped option data into typed groups and variants, then tracks what
 * the user picks, prices it and builds the result for the cart. The constructor parses once; later
 * calls change only the selections and the quantity. Single and multiple choices live in two
 * separate lists searched by group name, and calcularPrecioFinal and confirmar walk both.
 * confirmar reads the state without changing it, so it can be called again after a refusal.
 */
#include "viewmodels/counter/product_customization_state.h"

namespace orvia {

namespace {

// The kind of a group is read from "Tipo", or from "tipo" when "Tipo" is missing or null.
bool esMultiple(const Json& entry) {
    const Json* kind = json::find(entry, "Tipo");
    if (!kind || kind->is_null())
        kind = json::find(entry, "tipo");
    // A group without a kind, or with one other than "1", is a single choice.
    return kind && !kind->is_null() && json::toText(*kind) == QLatin1String("1");
}

std::optional<CambioOption> readOption(const Json& element) {
    // An object is accepted even when incomplete: a missing name reads "Opción" and a missing
    // price counts as 0.
    if (element.is_object())
        return CambioOption{json::text(element, {"nombre", "Nombre"}, QStringLiteral("Opción")),
                            json::decimal(element, {"precio", "Precio", "valor"}, 0.0)};
    if (element.is_string()) {
        const QString name = json::toText(element);
        if (!name.isEmpty())
            return CambioOption{name, 0.0};
    }
    return std::nullopt;
}

// The first key of the entry, in its own order, that does not name the kind.
std::optional<CambioGroup> readGroup(const Json& entry) {
    if (!entry.is_object())
        return std::nullopt;
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (key.toLower() == QLatin1String("tipo"))
            continue;
        // The first key that is not the kind decides the whole entry. If its value is not an array
        // the entry is dropped, and later keys are not tried.
        if (!it.value().is_array())
            return std::nullopt;
        CambioGroup group{key, esMultiple(entry), {}};
        for (const Json& element : it.value())
            if (auto option = readOption(element))
                group.opciones.append(*option);
        // Groups without a readable option are dropped here, which is what lets parseCambios take
        // opciones.first() without a check.
        if (group.opciones.isEmpty())
            return std::nullopt;
        return group;
    }
    return std::nullopt;
}

} // namespace

ProductCustomizationState::ProductCustomizationState(const ProductoModel& producto) : m_producto(producto) {
    parseCambios();
    parseVariantes();
}

void ProductCustomizationState::parseCambios() {
    m_grupos.clear();
    m_seleccionUnica.clear();
    m_seleccionMultiple.clear();
    for (const Json& entry : m_producto.cambios) {
        std::optional<CambioGroup> group = readGroup(entry);
        if (!group)
            continue;
        m_grupos.append(*group);
        if (group->esMultiple) {
            // A later group of the same name starts the shared set afresh, keeping its place.
            auto it = std::find_if(m_seleccionMultiple.begin(), m_seleccionMultiple.end(),
                                   [&](const Marcadas& m) { return m.grupo == group->nombre; });
            if (it == m_seleccionMultiple.end())
                m_seleccionMultiple.append({group->nombre, {}});
            else
                it->opciones.clear();
        } else {
            // The first option is chosen from the start, so a single choice is never left open.
            // When a later group repeats a name, elegir replaces the earlier choice with that
            // group's first option.
            elegir(group->nombre, group->opciones.first());
        }
    }
}

void ProductCustomizationState::parseVariantes() {
    m_variantes.clear();
    for (const Json& entry : m_producto.adicionales) {
        if (entry.is_object()) {
            // A missing or unreadable value becomes 0, which calcularPrecioFinal takes as "keep
            // the list price".
            const Json* valor = json::find(entry, "valor");
            m_variantes.append({json::text(entry, {"nombre"}, QString()),
                                valor ? json::parseDecimal(*valor).value_or(0.0) : 0.0});
        } else if (entry.is_string() && !entry.get_ref<const std::string&>().empty()) {
            // A bare name still lets the product be sold.
            m_variantes.append({json::toText(entry), 0.0});
        }
    }
}

void ProductCustomizationState::tocarVariante(const QString& nombre) {
    if (m_varianteSeleccionada == nombre)
        m_varianteSeleccionada.reset();
    else
        m_varianteSeleccionada = nombre;
}

void ProductCustomizationState::elegir(const QString& grupo, const CambioOption& opcion) {
    for (auto& [name, chosen] : m_seleccionUnica)
        if (name == grupo) {
            // Replacing in place keeps the group's position, and with it the order in which
            // confirmar writes the choices.
            chosen = opcion;
            return;
        }
    m_seleccionUnica.append({grupo, opcion});
}

std::optional<CambioOption> ProductCustomizationState::elegida(const QString& grupo) const {
    for (const auto& [name, chosen] : m_seleccionUnica)
        if (name == grupo)
            return chosen;
    return std::nullopt;
}

void ProductCustomizationState::marcar(const QString& grupo, const CambioOption& opcion, bool marcada) {
    for (Marcadas& m : m_seleccionMultiple) {
        if (m.grupo != grupo)
            continue;
        // Presence is judged by name and price together, so ticking an option twice adds it once
        // and charges it once.
        const bool present = m.opciones.contains(opcion);
        if (marcada && !present)
            m.opciones.append(opcion);
        else if (!marcada && present)
            m.opciones.removeOne(opcion);
        return;
    }
}

bool ProductCustomizationState::estaMarcada(const QString& grupo, const CambioOption& opcion) const {
    for (const Marcadas& m : m_seleccionMultiple)
        if (m.grupo == grupo)
            return m.opciones.contains(opcion);
    return false;
}

void ProductCustomizationState::disminuir() {
    if (m_cantidad > 1)
        --m_cantidad;
}

double ProductCustomizationState::calcularPrecioFinal() const {
    double precio = m_producto.precio;
    if (m_varianteSeleccionada) {
        for (const Variante& v : m_variantes)
            if (v.nombre == *m_varianteSeleccionada) {
                // A variant replaces the list price and is not added to it. With a list price of
                // 5000, a variant of 7000 and options of 500 and 300, the result is 7800; with a
                // variant of 0 it is 5800.
                if (v.valor > 0)
                    precio = v.valor;
                // The first variant with the chosen name decides, even when its value is 0.
                break;
            }
    }
    for (const auto& entry : m_seleccionUnica)
        precio += entry.second.precio;
    for (const Marcadas& m : m_seleccionMultiple)
        for (const CambioOption& o : m.opciones)
            precio += o.precio;
    return precio;
}

std::variant<CustomizationResult, QString> ProductCustomizationState::confirmar(const QString& notas) const {
    // The refusal is the QString alternative of the result, so callers must check which
    // alternative they hold before reading it.
    if (tieneVariantes() && !m_varianteSeleccionada)
        return kVarianteRequerida;
    CustomizationResult r;
    r.cantidad = m_cantidad;
    // Single choices are written first and multiple ones after them, whatever the order of the
    // groups in m_grupos.
    for (const auto& [grupo, chosen] : m_seleccionUnica)
        r.cambios.push_back(Json{{"nombre", grupo.toStdString()},
                                 {"cambio", chosen.nombre.toStdString()},
                                 {"precio", chosen.precio}});
    for (const Marcadas& m : m_seleccionMultiple) {
        if (m.opciones.isEmpty())
            continue;
        // A multiple group becomes one entry with its names joined and its prices summed: A at 500
        // and B at 300 give "A, B" with 800.
        QStringList names;
        double sum = 0.0;
        for (const CambioOption& o : m.opciones) {
            names.append(o.nombre);
            sum += o.precio;
        }
        r.cambios.push_back(Json{{"nombre", m.grupo.toStdString()},
                                 {"cambio", names.join(QStringLiteral(", ")).toStdString()},
                                 {"precio", sum}});
    }
    // This is the price of one unit; the quantity travels apart in cantidad.
    r.precioFinal = calcularPrecioFinal();
    const QString trimmed = notas.trimmed();
    if (!trimmed.isEmpty())
        r.indicaciones = trimmed;
    // Only the name is handed on, because the variant's value is already part of precioFinal.
    if (m_varianteSeleccionada)
        r.adicionales.push_back(m_varianteSeleccionada->toStdString());
    return r;
}

} // namespace orvia
