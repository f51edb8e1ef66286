#pragma once

#include "core/utils/wire_text.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace orvia {

// How the branch weighs ("balanza_modo"): typed by hand, read from the serial scale, both, or from the
// labels a labelling scale prints.
enum class ModoBalanza {
    Manual,
    Serial,
    Hibrido,
    Etiquetadora,
};

inline constexpr wire::Texts<ModoBalanza, 4> kModosBalanza{{
    {ModoBalanza::Manual, "manual"},
    {ModoBalanza::Serial, "serial"},
    {ModoBalanza::Hibrido, "hibrido"},
    {ModoBalanza::Etiquetadora, "etiquetadora"},
}};

// The configuration keeps the text as it came; any other text is no mode: no scale strip, no labels.
inline std::optional<ModoBalanza> modoBalanzaDeTexto(QStringView texto) {
    return wire::valueOf(kModosBalanza, texto);
}
inline QString textoDe(ModoBalanza modo) {
    return QString::fromLatin1(wire::textOf(kModosBalanza, modo));
}

} // namespace orvia
