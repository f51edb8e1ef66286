#pragma once

#include <QtGlobal>

namespace orvia {

// The tax document of a sale, as the server numbers it in "tipo_dte".
enum class TipoDte : qint64 {
    Ticket = 0, // internal ticket, no tax document
    Factura = 33,
    FacturaExenta = 34,
    Boleta = 39,
    BoletaExenta = 41,
};

// Any other number read is kept as it came and written back unchanged.
constexpr TipoDte tipoDteDeCodigo(qint64 codigo) {
    return TipoDte(codigo);
}
constexpr qint64 codigoDe(TipoDte tipo) {
    return qint64(tipo);
}

// A tax document, as opposed to an internal ticket (a code of zero or below).
constexpr bool esDocumentoTributario(TipoDte tipo) {
    return codigoDe(tipo) > 0;
}
// The invoices, which need the buyer's tax data.
constexpr bool esFactura(TipoDte tipo) {
    return tipo == TipoDte::Factura || tipo == TipoDte::FacturaExenta;
}

} // namespace orvia
