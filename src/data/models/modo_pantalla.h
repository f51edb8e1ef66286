#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace orvia {

// What the counter screen shows under its header: the counter itself or the tables' floor plan.
enum class ModoPantalla {
    Retail,
    Mesas,
};

// "retail" or "mesas"; any other text is no mode.
inline std::optional<ModoPantalla> modoPantallaDeTexto(QStringView texto) {
    if (texto == u"retail")
        return ModoPantalla::Retail;
    if (texto == u"mesas")
        return ModoPantalla::Mesas;
    return std::nullopt;
}
inline QString textoDe(ModoPantalla modo) {
    return modo == ModoPantalla::Mesas ? QStringLiteral("mesas") : QStringLiteral("retail");
}

} // namespace orvia
