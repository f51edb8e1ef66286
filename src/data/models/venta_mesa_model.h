#pragma once

// What a table's charge answers about the sale it recorded, as the receipt needs it.

#include "core/utils/json_reader.h"
#include "data/models/modo_impresion.h"

#include <QString>
#include <optional>

namespace orvia {

struct VentaMesaModel {
    std::optional<QString> linkPdf; // "dte_link_pdf", else "link_pdf"; blank counts as none
    std::optional<QString> folio;   // "folio_dte", else "folio", as text; blank counts as none
    std::optional<qint64> id;       // "Id", a whole number
    QString modoImpresion = textoDe(ModoImpresion::TicketLocal); // as it came, trimmed

    // `venta` is the answer's sale as received (any JSON value) and `modo` its top-level print mode;
    // nothing here throws.
    static VentaMesaModel fromAnswer(const Json& venta, const std::optional<Json>& modo);
};

} // namespace orvia
