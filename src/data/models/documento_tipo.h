#pragma once

// What the terminal shows and prints for each tax document of a sale: one row per document type, as
// the gateways have theirs. The counter's and the tables' chips, the checkout, the success dialog,
// the history and the printed ticket all read it; adding a document type is one row here.

#include "data/models/tipo_dte.h"

#include <QList>
#include <QString>

namespace orvia {

struct DocumentoTipo {
    TipoDte tipo = TipoDte::Ticket;
    QString clave{};         // in object names: "Boleta" -> "cobroDteBoleta"
    QString chipCaja{};      // the counter's chip; empty: not offered there
    QString chipMesa{};      // the table charge's chip; empty: not offered there
    QString lineaCobro{};    // the checkout's document line; empty: the internal ticket's
    QString nombreExito{};   // the success dialog; empty: the internal ticket's
    QString nombreHistorial; // a past sale's card in the history
    QString tituloImpreso;   // the printed ticket's title
    QString etiquetaFolio;   // the printed ticket's folio line
};

namespace documento {

// Every row, in the order the chips offer them (the internal ticket last).
const QList<DocumentoTipo>& filas();
// The row of a document type; the internal ticket's for a number the terminal does not know.
const DocumentoTipo& fila(TipoDte tipo);
// The internal ticket's row.
const DocumentoTipo& ticket();

} // namespace documento

} // namespace orvia
