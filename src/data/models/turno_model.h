#pragma once

#include "core/utils/json_reader.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace orvia {

// One cash shift as the server describes it. Money is pesos; the server may leave out net, VAT,
// consumption and the sales total, which are then derived from what it did send.
struct TurnoModel {
    qint64 id = 0;
    qint64 idSucursal = 0;
    double montoApertura = 0;
    QString estado = QStringLiteral("abierto");
    QDateTime fechaApertura;
    std::optional<QDateTime> fechaCierre;
    std::optional<double> montoCierreDeclarado;
    std::optional<double> montoCierreSistema;
    std::optional<double> diferencia;
    double totalVentasEfectivo = 0;
    double totalVentasTarjeta = 0;
    double totalVentasTransferencia = 0;
    double totalVentasOtros = 0;
    double totalVentas = 0;
    double totalPropinas = 0;
    double totalPropinasEfectivo = 0;
    double totalPropinasTarjeta = 0;
    double totalPropinasTransferencia = 0;
    double totalConsumo = 0;
    double totalNeto = 0;
    double totalIva = 0;
    double totalVentasCheque = 0;
    double totalVentasCortesia = 0;
    qint64 cantidadCheques = 0;
    qint64 cantidadCortesias = 0;
    double totalRetirosExtra = 0;
    double totalIngresosExtra = 0;
    std::optional<QString> notasCierre;

    // Never fails on missing or malformed values; an absent or unreadable opening time becomes
    // `now` (the moment of reading when not given).
    static TurnoModel fromJson(const Json& json, const QDateTime& now = QDateTime());

    bool isAbierto() const { return estado == QLatin1String("abierto"); }

    // The count's result: the server's "diferencia", else declared minus expected cash (whole pesos)
    // when the answer has both; none when neither way gives it, which is not the same as 0.
    std::optional<double> diferenciaCierre() const;

    bool operator==(const TurnoModel&) const = default;
};

} // namespace orvia
