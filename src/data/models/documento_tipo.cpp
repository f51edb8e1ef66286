/*
 * Keeps one table with the texts of each tax document and looks rows up in it. filas() builds the
 * table on its first call; fila() and ticket() return references into it, so callers own nothing
 * and need not copy. ticket() depends on the row order, and fila() falls back to it.
 */
#include "data/models/documento_tipo.h"

namespace orvia::documento {

const QList<DocumentoTipo>& filas() {
    // Built once and constant afterwards. The initialisers must follow the order in which
    // DocumentoTipo declares its fields. The two exempt documents leave their chips empty, so they
    // have history and print texts without being offered for a charge.
    static const QList<DocumentoTipo> rows = {
        {.tipo = TipoDte::Boleta,
         .clave = QStringLiteral("Boleta"),
         .chipCaja = QStringLiteral("BOLETA (39)"),
         .chipMesa = QStringLiteral("Boleta (39)"),
         .lineaCobro = QStringLiteral("Emisión de Boleta Electrónica (DTE 39)"),
         .nombreExito = QStringLiteral("Boleta Electrónica (DTE 39)"),
         .nombreHistorial = QStringLiteral("Boleta Electrónica (39)"),
         .tituloImpreso = QStringLiteral("BOLETA ELECTRONICA"),
         .etiquetaFolio = QStringLiteral("Boleta Nro:")},
        {.tipo = TipoDte::Factura,
         .clave = QStringLiteral("Factura"),
         .chipCaja = QStringLiteral("FACTURA (33)"),
         .chipMesa = QStringLiteral("Factura (33)"),
         .lineaCobro = QStringLiteral("Emisión de Factura Electrónica (DTE 33)"),
         .nombreExito = QStringLiteral("Factura Electrónica (DTE 33)"),
         .nombreHistorial = QStringLiteral("Factura Electrónica (33)"),
         .tituloImpreso = QStringLiteral("FACTURA ELECTRONICA"),
         .etiquetaFolio = QStringLiteral("Factura Nro:")},
        {.tipo = TipoDte::BoletaExenta,
         .clave = QStringLiteral("BoletaExenta"),
         .nombreHistorial = QStringLiteral("Boleta Exenta (41)"),
         .tituloImpreso = QStringLiteral("BOLETA EXENTA"),
         .etiquetaFolio = QStringLiteral("Boleta Nro:")},
        {.tipo = TipoDte::FacturaExenta,
         .clave = QStringLiteral("FacturaExenta"),
         .nombreHistorial = QStringLiteral("Factura Exenta (34)"),
         .tituloImpreso = QStringLiteral("FACTURA EXENTA"),
         .etiquetaFolio = QStringLiteral("Factura Nro:")},
        {.tipo = TipoDte::Ticket,
         .clave = QStringLiteral("Ticket"),
         .chipCaja = QStringLiteral("TICKET"),
         .chipMesa = QStringLiteral("Ticket"),
         .lineaCobro = QStringLiteral("Venta con Ticket Interno"),
         .nombreExito = QStringLiteral("Comprobante Interno"),
         .nombreHistorial = QStringLiteral("Ticket Interno POS"),
         .tituloImpreso = QStringLiteral("TICKET DE VENTA"),
         .etiquetaFolio = QStringLiteral("Folio Nro:")},
    };
    return rows;
}

const DocumentoTipo& ticket() {
    // Taken by position, not by type: a new row must go before the ticket's, or it would become
    // the fallback for unknown types.
    return filas().last();
}

const DocumentoTipo& fila(TipoDte tipo) {
    for (const DocumentoTipo& row : filas())
        if (row.tipo == tipo)
            return row;
    // Reached when no row matches, for example for a number cast to TipoDte that has no row.
    return ticket();
}

} // namespace orvia::documento
