/*
 * Builds a cash shift from the server's answer and derives the totals it left out. The order of
 * the reads matters: the net needs the courtesy total, the sales total needs the amounts per
 * payment method, and the consumption needs the sales total and the tips. diferenciaCierre then
 * works on the closing amounts as stored.
 */
#include "data/models/turno_model.h"

#include <algorithm>
#include <cmath>

namespace orvia {

TurnoModel TurnoModel::fromJson(const Json& j, const QDateTime& now) {
    TurnoModel t;
    t.id = json::whole(j, {"id"});
    t.idSucursal = json::whole(j, {"IdSucursal"});
    t.montoApertura = json::decimal(j, {"monto_apertura"});
    t.estado = json::text(j, {"estado"}, QStringLiteral("abierto"));
    t.fechaApertura =
        json::optDateTime(j, {"fecha_apertura"}).value_or(now.isValid() ? now : QDateTime::currentDateTime());
    t.fechaCierre = json::optDateTime(j, {"fecha_cierre"});
    t.montoCierreDeclarado = json::optDecimal(j, {"monto_cierre_declarado"});
    t.montoCierreSistema = json::optDecimal(j, {"monto_cierre_sistema"});
    t.diferencia = json::optDecimal(j, {"diferencia"});
    // The braced keys are alternative names for the same amount, here and in the reads below.
    t.totalVentasEfectivo = json::decimal(j, {"total_ventas_efectivo", "total_efectivo", "ventas_efectivo"});
    t.totalVentasTarjeta = json::decimal(j, {"total_ventas_tarjeta", "total_tarjeta", "ventas_tarjeta"});
    t.totalVentasTransferencia =
        json::decimal(j, {"total_ventas_transferencia", "total_transferencia", "ventas_transferencia"});
    t.totalVentasOtros = json::decimal(j, {"total_ventas_otros", "total_otros", "ventas_otros"});
    t.totalPropinas = json::decimal(j, {"total_propinas", "propinas"});
    t.totalPropinasEfectivo = json::decimal(j, {"total_propinas_efectivo", "propinas_efectivo"});
    t.totalPropinasTarjeta = json::decimal(j, {"total_propinas_tarjeta", "propinas_tarjeta"});
    t.totalPropinasTransferencia =
        json::decimal(j, {"total_propinas_transferencia", "propinas_transferencia"});
    // These three stay in locals because the code below chooses between the values as sent and
    // derived ones.
    const double consumoLeido = json::decimal(j, {"total_consumo", "consumo"});
    const double netoLeido = json::decimal(j, {"total_neto", "neto"});
    const double ivaLeido = json::decimal(j, {"total_iva", "iva"});
    t.totalVentasCheque = json::decimal(j, {"total_ventas_cheque", "ventas_cheque", "total_cheque"});
    t.totalVentasCortesia = json::decimal(j, {"total_ventas_cortesia", "ventas_cortesia", "total_cortesia"});
    t.cantidadCheques = json::whole(j, {"cantidad_cheques"});
    t.cantidadCortesias = json::whole(j, {"cantidad_cortesias"});
    t.totalRetirosExtra = json::decimal(j, {"total_retiros_extra", "total_retiros", "retiros_extra"});
    t.totalIngresosExtra = json::decimal(j, {"total_ingresos_extra", "total_ingresos", "ingresos_extra"});
    t.notasCierre = json::optText(j, {"notas_cierre"});

    // Net and VAT from the consumption when the server sent no net; courtesy is not taxable.
    if (netoLeido <= 0 && consumoLeido > 0) {
        // Consumption of 12900 with 1000 of courtesy gives a base of 11900, a net of 10000 and a
        // VAT of 1900. VAT is the remainder, not a second percentage, so both add up to the base
        // in whole pesos. The clamp gives 0 when courtesy exceeds consumption.
        const double base = std::max(0.0, consumoLeido - t.totalVentasCortesia);
        t.totalNeto = std::round(base / 1.19);
        t.totalIva = std::round(base - t.totalNeto);
    } else {
        t.totalNeto = netoLeido;
        t.totalIva = ivaLeido;
    }
    // Courtesy is money given away, not taken: it stays out of the sales total.
    t.totalVentas = json::optDecimal(j, {"total_ventas"})
                        .value_or(t.totalVentasEfectivo + t.totalVentasTarjeta + t.totalVentasTransferencia +
                                  t.totalVentasCheque + t.totalVentasOtros);
    // Sales of 11000 with 1000 in tips give a consumption of 10000. This derived figure doesn't
    // feed the net and VAT above, which go by the consumption as sent.
    t.totalConsumo = consumoLeido > 0 ? consumoLeido : std::max(0.0, t.totalVentas - t.totalPropinas);
    return t;
}

// The server's figure is returned unrounded. Otherwise 98000 declared against 100000 expected
// gives -2000, so a negative result is a shortage.
std::optional<double> TurnoModel::diferenciaCierre() const {
    if (diferencia)
        return diferencia;
    if (montoCierreDeclarado && montoCierreSistema)
        return std::round(*montoCierreDeclarado - *montoCierreSistema);
    return std::nullopt;
}

} // namespace orvia
