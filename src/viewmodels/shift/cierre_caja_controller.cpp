/*
 * Takes a shift through two steps: efectuarCierre() sends the blind count and keeps the closed
 * shift in m_cerrado, and imprimirCierreZ() then prints from that kept copy. Printing does nothing
 * until a close has succeeded, and a second close is ignored once one has. The report's heading is
 * read from the view at print time and completed by conFallbacks(). Both requests run as
 * coroutines that check the controller still exists before using it again.
 */
#include "viewmodels/shift/cierre_caja_controller.h"

#include "core/utils/typed_amount.h"
#include "data/services/printer_service.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/common/emisor.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/shift/turno_view_model.h"

#include <QPointer>

namespace orvia {

CierreCajaController::CierreCajaController(TurnoViewModel& turno, PrinterService& printer,
                                           const CierreCajaView* view, QObject* parent)
    : QObject(parent), m_turno(turno), m_printer(printer), m_view(view) {
    connect(&m_turno, &TurnoViewModel::changed, this, &CierreCajaController::changed);
}

bool CierreCajaController::isBusy() const {
    return m_sending || m_turno.isLoading();
}

QCoro::Task<TurnoDialogOutcome> CierreCajaController::efectuarCierre() {
    using Kind = TurnoDialogOutcome::Kind;
    if (m_sending || m_cerrado)
        co_return TurnoDialogOutcome{};

    // An empty field is refused too: a blind count of nothing must be typed as 0.
    const TypedAmount leido = readTypedAmount(declarado);
    // Unlike the opening, where an empty field means 0, a field without a value stops here.
    if (!leido.hasValue())
        co_return TurnoDialogOutcome::of(Kind::Refused, kMontoInvalido);
    const QString nota = notas.trimmed();
    const std::optional<QString> notaEnviada = nota.isEmpty() ? std::nullopt : std::optional<QString>(nota);

    QPointer self(this);
    m_sending = true;
    emit changed();
    const std::optional<TurnoModel> cerrado = co_await m_turno.cerrarTurno(notaEnviada, leido.value);
    if (!self)
        co_return TurnoDialogOutcome::of(Kind::Dropped);
    m_sending = false;
    // Set together with clearing m_sending and before changed(), so after a successful close
    // listeners never see isDismissible() turn true in between. A failed close leaves it empty,
    // which lets the cashier try again.
    m_cerrado = cerrado;
    emit changed();
    if (!screenShown())
        co_return TurnoDialogOutcome::of(Kind::Dropped);
    // The outcome leaves close at false: the dialog stays open and moves on to the report screen.
    if (cerrado)
        co_return TurnoDialogOutcome::of(Kind::Done);
    co_return TurnoDialogOutcome::of(Kind::Failed, TurnoDialogOutcome::errorOr(m_turno.error(), kErrorCerrar),
                                     Palette::RedDark);
}

CierreZEncabezado encabezadoCierre(const EmisorCatalogo& catalogo, const AuthViewModel* auth) {
    // The issuer's name, logo and RUT come from one lookup, while cashier and branch stay unset
    // when there is no session, user or selection; conFallbacks() fills those in later.
    const TicketIssuer issuer = emisorDocumentos(catalogo, auth, emisor::kVenta);
    CierreZEncabezado e;
    e.logoUrl = issuer.logoUrl;
    if (auth && auth->user())
        e.cajero = auth->user()->name;
    e.empresaNombre = issuer.nombre;
    if (auth && auth->selectedSucursal())
        e.sucursal = auth->selectedSucursal()->nombre;
    e.empresaRut = issuer.rut;
    return e;
}

CierreZEncabezado CierreCajaController::conFallbacks(CierreZEncabezado e) {
    if (e.logoUrl && e.logoUrl->isEmpty())
        e.logoUrl.reset();
    if (!e.cajero || e.cajero->isEmpty())
        e.cajero = QStringLiteral("Cajero");
    // Must run before the branch gets its placeholder: nombreEmisor() receives the branch as it
    // really is, not the literal "Sucursal".
    e.empresaNombre = nombreEmisor(e.empresaNombre, e.sucursal, emisor::kVenta);
    if (!e.sucursal || e.sucursal->isEmpty())
        e.sucursal = QStringLiteral("Sucursal");
    return e;
}

QCoro::Task<TurnoDialogOutcome> CierreCajaController::imprimirCierreZ() {
    using Kind = TurnoDialogOutcome::Kind;
    if (!m_cerrado || m_printing)
        co_return TurnoDialogOutcome{};
    QPointer self(this);
    m_printing = true;
    emit changed();

    const CierreZEncabezado e = conFallbacks(m_view ? m_view->encabezado() : CierreZEncabezado{});
    PrinterService::CierreZArgs args;
    args.logoUrl = e.logoUrl;
    // Cashier and branch are dereferenced without a test because conFallbacks() has given both a
    // value.
    args.cajero = *e.cajero;
    args.empresaNombre = e.empresaNombre;
    args.sucursal = *e.sucursal;
    args.empresaRut = e.empresaRut;
    args.turno = *m_cerrado;
    const bool impreso = co_await m_printer.imprimirCierreZ(std::move(args));
    if (!self || !screenShown())
        co_return TurnoDialogOutcome::of(Kind::Dropped);
    m_printing = false;
    emit changed();
    if (impreso)
        co_return TurnoDialogOutcome::of(Kind::Done, kImpreso, Palette::Green);
    co_return TurnoDialogOutcome::of(Kind::Failed, kNoImpreso, Palette::Orange);
}

TurnoDialogOutcome CierreCajaController::cerrarYVolver() const {
    // Sends nothing, as the shift is already closed, and carries no message, so no notice is
    // shown.
    TurnoDialogOutcome o = TurnoDialogOutcome::of(TurnoDialogOutcome::Kind::Done);
    o.close = true;
    o.refresh = true;
    return o;
}

} // namespace orvia
