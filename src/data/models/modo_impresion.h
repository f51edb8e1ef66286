#pragma once

#include "core/utils/wire_text.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace orvia {

// How the sale answer's "modo_impresion_dte" asks the document to be printed: the local ticket, the
// local ticket with the tax stamp, or the official PDF.
enum class ModoImpresion {
    TicketLocal,
    TimbreTed,
    PdfDtemite,
};

inline constexpr wire::Texts<ModoImpresion, 3> kModosImpresion{{
    {ModoImpresion::TicketLocal, "ticket_local"},
    {ModoImpresion::TimbreTed, "timbre_ted"},
    {ModoImpresion::PdfDtemite, "pdf_dtemite"},
}};

// The models keep the text as it came; any other text is no mode and prints as the local ticket.
inline std::optional<ModoImpresion> modoImpresionDeTexto(QStringView texto) {
    return wire::valueOf(kModosImpresion, texto);
}
inline QString textoDe(ModoImpresion modo) {
    return QString::fromLatin1(wire::textOf(kModosImpresion, modo));
}

} // namespace orvia
