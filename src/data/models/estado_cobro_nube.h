#pragma once

#include "core/utils/wire_text.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace orvia {

// The state of a charge on a cloud card terminal, as its status answer's "estado" reports it.
enum class EstadoCobroNube {
    Informado,  // sent to the device
    Procesando, // the device is reading the card
    Procesado,
    Completado,
    Rechazado,
    Cancelado,
};

inline constexpr wire::Texts<EstadoCobroNube, 6> kEstadosCobroNube{{
    {EstadoCobroNube::Informado, "INFORMADO"},
    {EstadoCobroNube::Procesando, "PROCESANDO"},
    {EstadoCobroNube::Procesado, "PROCESADO"},
    {EstadoCobroNube::Completado, "COMPLETADO"},
    {EstadoCobroNube::Rechazado, "RECHAZADO"},
    {EstadoCobroNube::Cancelado, "CANCELADO"},
}};

// The answers keep the text as it came; any other text (or none) is no state: the charge is read on.
inline std::optional<EstadoCobroNube> estadoCobroDeTexto(QStringView texto) {
    return wire::valueOf(kEstadosCobroNube, texto);
}
inline std::optional<EstadoCobroNube> estadoCobroDeTexto(const std::optional<QString>& texto) {
    return texto ? estadoCobroDeTexto(QStringView(*texto)) : std::nullopt;
}
inline QString textoDe(EstadoCobroNube estado) {
    return QString::fromLatin1(wire::textOf(kEstadosCobroNube, estado));
}

// The terminal took the money.
constexpr bool esPagado(std::optional<EstadoCobroNube> e) {
    return e == EstadoCobroNube::Procesado || e == EstadoCobroNube::Completado;
}
// Nothing more will happen to the charge.
constexpr bool esFinal(std::optional<EstadoCobroNube> e) {
    return esPagado(e) || e == EstadoCobroNube::Rechazado || e == EstadoCobroNube::Cancelado;
}

} // namespace orvia
