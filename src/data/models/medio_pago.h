#pragma once

#include <QtGlobal>

namespace orvia {

// The payment mean of a sale, as the server numbers it in "medio" (the sale, the history, the table
// charge) and as the tickets print it.
enum class MedioPago : qint64 {
    Efectivo = 1,
    Tarjeta = 2,
    Transferencia = 3,
    Credito = 4, // the customer's credit account ("a cuenta / fiado")
    Cheque = 5,
    Cortesia = 6,
};

// Any other number read is kept as it came: it shows as "Otro", prints as "OTRO" and is written back
// unchanged.
constexpr MedioPago medioPagoDeCodigo(qint64 codigo) {
    return MedioPago(codigo);
}
constexpr qint64 codigoDe(MedioPago medio) {
    return qint64(medio);
}

} // namespace orvia
