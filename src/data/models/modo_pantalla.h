#pragma once

#include "core/utils/wire_text.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace orvia {

// What the counter screen shows under its header: the counter itself or the tables' floor plan.
enum class ModoPantalla {
    Retail,
    Mesas,
};

inline constexpr wire::Texts<ModoPantalla, 2> kModosPantalla{{
    {ModoPantalla::Retail, "retail"},
    {ModoPantalla::Mesas, "mesas"},
}};

// "retail" or "mesas"; any other text is no mode.
inline std::optional<ModoPantalla> modoPantallaDeTexto(QStringView texto) {
    return wire::valueOf(kModosPantalla, texto);
}
inline QString textoDe(ModoPantalla modo) {
    return QString::fromLatin1(wire::textOf(kModosPantalla, modo));
}

} // namespace orvia
