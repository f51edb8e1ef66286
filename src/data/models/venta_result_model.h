#pragma once

#include "core/utils/json_reader.h"
#include "data/models/modo_impresion.h"
#include "data/models/tipo_dte.h"
#include "data/models/venta_por_confirmar.h"

#include <QString>
#include <optional>

namespace orvia {

// The server's answer to one counter sale.
struct VentaResultModel {
    bool success = false;
    std::optional<qint64> ventaId;
    TipoDte tipoDte = TipoDte::Ticket;
    std::optional<QString> folioDte;
    std::optional<QString> linkPdf;
    QString modoImpresionDte = textoDe(ModoImpresion::TicketLocal); // as it came
    std::optional<QString> message;
    std::optional<QString> error;
    // Not the server's: a post with no answer, kept to be posted again with its key.
    std::optional<VentaPorConfirmar> sinConfirmar;

    static VentaResultModel fromJson(const Json& json);
    Json toJson() const;
};

} // namespace orvia
