/*
 * Turns the typed fund and note into one opening request on the shared shift view model, and its
 * answer into the outcome the dialog carries out. The quick amounts write into the same text field
 * the cashier types in, so abrirCaja() has a single source to read. Its own flag and the view
 * model's loading state together make up isBusy().
 */
#include "viewmodels/shift/apertura_caja_controller.h"

#include "core/utils/app_formatters.h"
#include "core/utils/typed_amount.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/shift/turno_view_model.h"

#include <QPointer>
#include <cmath>

namespace orvia {

AperturaCajaController::AperturaCajaController(TurnoViewModel& turno, std::optional<qint64> sucursalId,
                                               QObject* parent)
    : QObject(parent), m_turno(turno), m_sucursalId(sucursalId) {
    // Forwarded because isBusy() also reads the view model's state, which can change without this
    // dialog doing anything.
    connect(&m_turno, &TurnoViewModel::changed, this, &AperturaCajaController::changed);
}

const QList<double>& AperturaCajaController::montosRapidos() {
    static const QList<double> montos{0, 20000, 30000, 50000, 100000};
    return montos;
}

QString AperturaCajaController::chipLabel(double monto) {
    return monto == 0 ? QStringLiteral("$0 (Sin Fondo)") : AppFormatters::formatCurrency(monto);
}

bool AperturaCajaController::chipSeleccionado(double monto) const {
    // Compares text, not numbers: "20000" selects the 20000 chip, "020000" does not, and an empty
    // field does not select the zero chip although it also opens with 0.
    return this->monto == QString::number(qint64(std::trunc(monto)));
}

void AperturaCajaController::seleccionarMonto(double monto) {
    this->monto = QString::number(qint64(std::trunc(monto)));
    emit changed();
}

bool AperturaCajaController::isBusy() const {
    return m_submitting || m_turno.isLoading();
}

QCoro::Task<TurnoDialogOutcome> AperturaCajaController::abrirCaja() {
    using Kind = TurnoDialogOutcome::Kind;
    if (m_submitting)
        co_return TurnoDialogOutcome{};

    // An empty field opens without a fund; anything unreadable, negative or beyond what the server
    // can keep is refused before anything is sent.
    const TypedAmount leido = readTypedAmount(monto);
    if (leido.isUnreadable() || leido.isRefused())
        co_return TurnoDialogOutcome::of(Kind::Refused, kMontoInvalido);
    const double fondo = leido.hasValue() ? leido.value : 0.0;

    // Checked after the amount, so an invalid amount is still reported when there is no branch.
    if (!m_sucursalId)
        co_return TurnoDialogOutcome{};
    const QString nota = notas.trimmed();
    const std::optional<QString> notaEnviada = nota.isEmpty() ? std::nullopt : std::optional<QString>(nota);

    // The controller may be destroyed during the wait, so no member is touched after it until self
    // has been tested.
    QPointer self(this);
    m_submitting = true;
    emit changed();
    const bool abierto = co_await m_turno.abrirTurno(*m_sucursalId, notaEnviada, fondo);
    if (!self)
        co_return TurnoDialogOutcome::of(Kind::Dropped);
    // Released before the screen check, so a controller that is alive but not shown does not stay
    // busy.
    m_submitting = false;
    emit changed();
    if (!screenShown())
        co_return TurnoDialogOutcome::of(Kind::Dropped);
    if (abierto) {
        // The message uses the local fondo, the amount that was sent, even if the field was edited
        // during the request.
        TurnoDialogOutcome o = TurnoDialogOutcome::of(Kind::Done,
                                                      QStringLiteral("Caja abierta exitosamente con ") +
                                                          AppFormatters::formatCurrency(fondo),
                                                      Palette::Green700);
        o.close = true;
        o.refresh = true;
        co_return o;
    }
    co_return TurnoDialogOutcome::of(Kind::Failed, TurnoDialogOutcome::errorOr(m_turno.error(), kErrorAbrir),
                                     Palette::RedDark);
}

} // namespace orvia
