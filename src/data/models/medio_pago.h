#pragma once

#include "core/utils/wire_text.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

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

// The mean as the success dialog and the history name it ("A Cuenta / Fiado", "Otro" for any other).
inline QString nombreDe(MedioPago medio) {
    switch (medio) {
    case MedioPago::Efectivo:
        return QStringLiteral("Efectivo");
    case MedioPago::Tarjeta:
        return QStringLiteral("Tarjeta");
    case MedioPago::Transferencia:
        return QStringLiteral("Transferencia");
    case MedioPago::Credito:
        return QStringLiteral("A Cuenta / Fiado");
    case MedioPago::Cheque:
        return QStringLiteral("Cheque");
    case MedioPago::Cortesia:
        return QStringLiteral("Cortesía de la Casa");
    }
    return QStringLiteral("Otro");
}

// A payment to a customer's credit account names its mean in text ("medio_pago"): cash, card or
// transfer. Any other mean is sent as cash; any other text read is no mean.
inline constexpr wire::Texts<MedioPago, 3> kMediosAbono{{
    {MedioPago::Efectivo, "efectivo"},
    {MedioPago::Tarjeta, "tarjeta"},
    {MedioPago::Transferencia, "transferencia"},
}};
inline QString textoAbonoDe(MedioPago medio) {
    return QString::fromLatin1(wire::textOf(kMediosAbono, medio));
}
inline std::optional<MedioPago> medioAbonoDeTexto(QStringView texto) {
    return wire::valueOf(kMediosAbono, texto);
}

} // namespace orvia
