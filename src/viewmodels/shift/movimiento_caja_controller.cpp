/*
 * Checks a petty-cash movement, registers it through the shared shift view model and turns the
 * answer into a dialog outcome. The kind chosen with setTipo() drives the hint, the button colour
 * and the request. Refusals return before the busy flag is raised, so only a sent request blocks a
 * second press.
 */
#include "viewmodels/shift/movimiento_caja_controller.h"

#include "core/utils/app_formatters.h"
#include "core/utils/typed_amount.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/shift/turno_view_model.h"

#include <QPointer>

namespace orvia {

MovimientoCajaController::MovimientoCajaController(TurnoViewModel& turno, QObject* parent)
    : QObject(parent), m_turno(turno) {
    connect(&m_turno, &TurnoViewModel::changed, this, &MovimientoCajaController::changed);
}

void MovimientoCajaController::setTipo(const QString& tipo) {
    // Anything but the exact text "ingreso" becomes a withdrawal, so m_tipo holds one of the two
    // constants; "Ingreso" with a capital gives "retiro".
    const QString t = tipo == kIngreso ? kIngreso : kRetiro;
    if (t == m_tipo)
        return;
    m_tipo = t;
    emit changed();
}

QString MovimientoCajaController::pistaMotivo() const {
    return esRetiro() ? QStringLiteral("Ej: Pago proveedor hielo, compras menores")
                      : QStringLiteral("Ej: Ingreso sencillo extra");
}

QColor MovimientoCajaController::colorTipo() const {
    return esRetiro() ? Palette::Red600 : Palette::BrightGreen;
}

bool MovimientoCajaController::isBusy() const {
    return m_submitting || m_turno.isLoading();
}

QCoro::Task<TurnoDialogOutcome> MovimientoCajaController::guardarMovimiento() {
    using Kind = TurnoDialogOutcome::Kind;
    if (m_submitting)
        co_return TurnoDialogOutcome{};

    // The amount is checked before the reason.
    const TypedAmount leido = readTypedAmount(monto);
    // Zero is refused here, unlike an opening fund, since a movement of nothing has no effect to
    // record.
    if (!leido.hasValue() || leido.value <= 0)
        co_return TurnoDialogOutcome::of(Kind::Refused, kMontoInvalido);
    const QString razon = motivo.trimmed();
    if (razon.isEmpty())
        co_return TurnoDialogOutcome::of(Kind::Refused, kSinMotivo);

    // Taken now: the kind may be switched while the request runs, the message names what was sent.
    const QString tipo = m_tipo;
    const double importe = leido.value;
    QPointer self(this);
    m_submitting = true;
    emit changed();
    const bool registrado = co_await m_turno.registrarMovimiento(tipo, razon, importe);
    // Tested before any member is used, because the controller may be gone after the wait.
    if (!self)
        co_return TurnoDialogOutcome::of(Kind::Dropped);
    // Cleared on success and failure alike, and before the screen check, so the form can be
    // submitted again.
    m_submitting = false;
    emit changed();
    if (!screenShown())
        co_return TurnoDialogOutcome::of(Kind::Dropped);
    if (registrado) {
        TurnoDialogOutcome o =
            TurnoDialogOutcome::of(Kind::Done,
                                   (tipo == kRetiro ? QStringLiteral("Retiro") : QStringLiteral("Ingreso")) +
                                       QStringLiteral(" de ") + AppFormatters::formatCurrency(importe) +
                                       QStringLiteral(" registrado."),
                                   Palette::Green700);
        // Closes without asking for the opener's refresh, which the opening and closing dialogs do
        // request.
        o.close = true;
        co_return o;
    }
    co_return TurnoDialogOutcome::of(
        Kind::Failed, TurnoDialogOutcome::errorOr(m_turno.error(), kErrorRegistrar), Palette::RedDark);
}

} // namespace orvia
