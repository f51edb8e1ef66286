#pragma once

// What a charge leaves behind when the session ends under it: an approval no stored sale holds is
// written as a pending payment (data/services/pagos_pendientes.h) before its dialog is gone, and
// brought up to date as the charge finishes without a screen.

#include "data/models/pago_pendiente_model.h"

#include <QPointer>
#include <QString>
#include <optional>

namespace orvia {

struct PagoAprobado;
class PagosPendientes;
class PaymentService;

// The record a charge left, for the updates that follow; it may outlive the services.
struct PagoAbandonado {
    QPointer<PagosPendientes> registro;
    QString id;
};

// The record of a terminal approval: means, amount, the peer's ids and codes, where it was charged.
PagoPendienteModel pagoPendienteDe(const PagoAprobado& pago, const QString& origen);

// Writes the record of a kept approval at once (nothing without a service).
PagoAbandonado registrarPagoAbandonado(const PagoAprobado& pago, PaymentService* payments,
                                       const QString& origen);
// Writes the record of a kept approval whose sale post has an unknown outcome: doubtful, never to
// cancel, with the post to send again with its key after the next login (nothing without a service).
PagoAbandonado registrarVentaSinConfirmar(const PagoAprobado& pago, PaymentService* payments,
                                          const QString& origen, const VentaPorConfirmar& venta);
// The post still running got no answer: the record becomes doubtful, with the post to send again.
void pagoAbandonadoSinConfirmar(const PagoAbandonado& pendiente, const VentaPorConfirmar& venta);
// The post still running stored the sale after all.
void pagoAbandonadoRegistrado(const PagoAbandonado& pendiente, std::optional<qint64> ventaId);
// The cancel tried at once (anularPagoEnTerminal) ended: a cloud charge whose cancel was not taken is
// cancelled with the next login; on the other terminals the cashier undoes it as the record says.
void pagoAbandonadoTrasAnular(const PagoAbandonado& pendiente, bool anulado);

} // namespace orvia
