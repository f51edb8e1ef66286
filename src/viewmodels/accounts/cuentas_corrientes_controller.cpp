/*
 * Manages the customers' credit accounts and the payments against them.
 * CuentasCorrientesController loads, filters and describes the accounts; it asks for a payment or
 * a new account through m_view and reloads the list when one was made. AbonoController carries out
 * a single payment: it reads the typed amount, checks it against the account's debt, sends it and
 * prints the receipt. Both suspend while they wait for an answer, so after each co_await they
 * check that the object still exists and its screen is shown before touching a member.
 */
#include "viewmodels/accounts/cuentas_corrientes_controller.h"

#include "core/utils/app_formatters.h"
#include "core/utils/json_reader.h"
#include "core/utils/typed_amount.h"
#include "data/services/cuenta_corriente_service.h"
#include "data/services/printer_service.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/common/emisor.h"
#include "viewmodels/common/ui_format.h"
#include "viewmodels/shift/turno_view_model.h"

#include <QPointer>
#include <cmath>
#include <exception>

namespace orvia {

namespace {

// `buscado` must already be in lower case, as only the field is converted. A missing field never
// matches.
bool contiene(const std::optional<QString>& campo, const QString& buscado) {
    return campo && campo->toLower().contains(buscado);
}

// "saldo_anterior" / "saldo_nuevo" of the answer as a number, when it carries one.
std::optional<double> saldoDe(const Json& resultado, const char* key) {
    if (!resultado.is_object())
        return std::nullopt;
    const Json* v = json::firstPresent(resultado, {key});
    if (!v)
        return std::nullopt;
    // Text that is no number, or a value that is not finite, counts as absent, so the receipt
    // falls back on the terminal's own figures.
    const std::optional<double> d = json::parseDecimal(*v);
    if (!d || !std::isfinite(*d))
        return std::nullopt;
    return d;
}

// The receipt of a payment to `cuenta` as the server answered it.
PrinterService::AbonoArgs comprobante(const TicketIssuer& issuer, const CuentaCorrienteModel& cuenta,
                                      const QString& medioPago, const std::optional<QString>& cajeroNombre,
                                      double amount, const Json& resultado,
                                      const std::optional<QString>& descripcion) {
    // The debt before this payment, as the account was loaded. With a debt of 12000 and a payment
    // of 5000, an answer without balances prints 12000 as the previous and 7000 as the new one.
    const double deuda = cuenta.saldoDeudor;
    PrinterService::AbonoArgs args;
    args.ciudad = issuer.ciudad;
    args.direccion = issuer.direccion;
    args.medio = medioPago;
    args.cajero = cajeroNombre && !cajeroNombre->isEmpty() ? *cajeroNombre : QStringLiteral("Cajero");
    args.cliente = cuenta.nombre;
    args.montoAbonado = amount;
    // An answer without the balances still prints them as the terminal knows them.
    args.saldoAnterior = saldoDe(resultado, "saldo_anterior").value_or(deuda);
    args.saldoNuevo = saldoDe(resultado, "saldo_nuevo").value_or(deuda - amount);
    args.empresaNombre = issuer.nombre;
    args.detalle = descripcion;
    args.clienteRut = cuenta.rut;
    return args;
}

} // namespace

// --- Accounts --------------------------------------------------------------------------------

CuentasCorrientesController::CuentasCorrientesController(CuentasContext context, QObject* parent)
    : QObject(parent), m_context(context) {}

// A value other than the four known filters is ignored and the current one stays.
void CuentasCorrientesController::setFiltro(const QString& filtro) {
    // Choosing the selected chip again sets it again; nothing changes.
    if (filtro != kTodos && filtro != kDeudores && filtro != kParticular && filtro != kEmpresa)
        return;
    m_filtro = filtro;
    emit changed();
}

void CuentasCorrientesController::setSearch(const QString& text) {
    if (text == m_search)
        return;
    m_search = text;
    emit changed();
}

// An account must pass both the filter and the search. The result holds copies in the order in
// which they were loaded.
QList<CuentaCorrienteModel> CuentasCorrientesController::cuentasFiltradas() const {
    QList<CuentaCorrienteModel> out;
    const QString buscado = m_search.toLower();
    for (const CuentaCorrienteModel& c : m_cuentas) {
        if (m_filtro == kDeudores && !(c.saldoDeudor > 0))
            continue;
        // These two filters are compared directly with the account's type, so their constants must
        // equal the stored values. kTodos passes both tests untouched.
        if ((m_filtro == kParticular || m_filtro == kEmpresa) && c.tipo != m_filtro)
            continue;
        // One match in name, RUT or phone is enough; an empty search skips the test.
        if (!buscado.isEmpty() && !c.nombre.toLower().contains(buscado) && !contiene(c.rut, buscado) &&
            !contiene(c.telefono, buscado))
            continue;
        out.append(c);
    }
    return out;
}

// Adds up all loaded accounts, whatever the filter and the search show.
double CuentasCorrientesController::totalDeudaAcumulada() const {
    double total = 0;
    for (const CuentaCorrienteModel& c : m_cuentas)
        total += c.saldoDeudor;
    return total;
}

// Uses the same condition as the kDeudores filter, over all loaded accounts.
int CuentasCorrientesController::cantidadDeudores() const {
    int n = 0;
    for (const CuentaCorrienteModel& c : m_cuentas)
        if (c.saldoDeudor > 0)
            ++n;
    return n;
}

CuentaCard CuentasCorrientesController::cardOf(const CuentaCorrienteModel& c) {
    CuentaCard card;
    card.empresa = c.tipo == kEmpresa;
    card.tipoBadge = c.tipo.toUpper();
    // The substitutes apply to missing fields only: with neither RUT nor phone the line reads "Sin
    // RUT • Tel: S/N".
    card.identidad = (c.rut ? *c.rut : QStringLiteral("Sin RUT")) + QStringLiteral(" • Tel: ") +
                     (c.telefono ? *c.telefono : QStringLiteral("S/N"));
    if (card.empresa && !c.beneficiarios.isEmpty())
        card.trabajadores =
            QString::number(c.beneficiarios.size()) + QStringLiteral(" trabajadores registrados");
    // A limit of 0 (or less) is no limit at all.
    const bool conLimite = c.limiteCredito > 0;
    card.limite = conLimite ? AppFormatters::formatCurrency(c.limiteCredito) : QStringLiteral("ILIMITADO");
    // Without a limit cupoDisponible is not read at all.
    card.disponible = QStringLiteral("Disp: ") + (conLimite ? AppFormatters::formatCurrency(c.cupoDisponible)
                                                            : QStringLiteral("Ilimitado"));
    card.deuda = AppFormatters::formatCurrency(c.saldoDeudor);
    card.conDeuda = c.saldoDeudor > 0;
    return card;
}

std::optional<qint64> CuentasCorrientesController::sucursalId() const {
    if (m_context.auth && m_context.auth->selectedSucursal())
        return m_context.auth->selectedSucursal()->id;
    return std::nullopt;
}

// Each notice goes two ways: emitted for whoever listens and appended to the outcome for whoever
// awaits it. Handling both would show it twice.
CuentasCorrientesController::Outcome CuentasCorrientesController::say(Outcome outcome, const Notice& notice) {
    outcome.notices.append(notice);
    emit notified(notice);
    return outcome;
}

QCoro::Task<CuentasCorrientesController::Outcome> CuentasCorrientesController::cargarCuentas() {
    QPointer self(this);
    // Each load takes the next number, and only the latest may write. If load 2 starts while load
    // 1 is waiting, answer 1 finds 2 instead of 1 and is dropped; it leaves m_loading alone,
    // because load 2 is still running and will clear it.
    const quint64 generation = ++m_generation;
    m_loading = true;
    emit changed();
    try {
        QList<CuentaCorrienteModel> cuentas = co_await m_context.cuentas->getCuentas(sucursalId());
        // `self` has to be tested first: the other two conditions read the object, which may be
        // gone.
        if (!self || !screenShown() || generation != m_generation)
            co_return Outcome{};
        m_cuentas = std::move(cuentas);
        m_loading = false;
        emit changed();
        co_return Outcome{{}, true};
    } catch (const std::exception& e) {
        if (!self || !screenShown() || generation != m_generation)
            co_return Outcome{};
        // The accounts shown before stay.
        m_loading = false;
        emit changed();
        co_return say(Outcome{}, notices::red(QStringLiteral("Error al cargar cuentas: ") + whatText(e)));
    }
}

QCoro::Task<CuentasCorrientesController::Outcome>
CuentasCorrientesController::registrarAbono(CuentaCorrienteModel cuenta) {
    if (!m_view || !screenShown())
        co_return Outcome{};
    QPointer self(this);
    // A payment whose answer comes after its dialog closed still changes the debt: the list
    // follows, so the next payment is checked against what is really owed.
    auto recargar = [self] {
        // May be called after this controller was destroyed; it then does nothing. The task can be
        // dropped because a QCoro coroutine starts at once and runs on without its Task object.
        if (self && self->screenShown()) {
            auto t = self->cargarCuentas();
            Q_UNUSED(t);
        }
    };
    const bool registrado = co_await m_view->pedirAbono(std::move(cuenta), recargar);
    if (!self || !screenShown() || !registrado)
        co_return Outcome{};
    // The list is reloaded before success is announced, so the message appears over the new debt.
    // If the reload fails, the outcome carries its red notice first and the green one after it:
    // the payment was made all the same.
    Outcome outcome = co_await cargarCuentas();
    if (!self || !screenShown())
        co_return Outcome{};
    co_return say(std::move(outcome), notices::green(kAbonoRegistrado));
}

QCoro::Task<CuentasCorrientesController::Outcome> CuentasCorrientesController::crearNuevoCliente() {
    if (!m_view || !screenShown())
        co_return Outcome{};
    QPointer self(this);
    const std::optional<CuentaCorrienteModel> creada = co_await m_view->pedirNuevaCuenta();
    if (!self || !screenShown() || !creada)
        co_return Outcome{};
    Outcome outcome = co_await cargarCuentas();
    if (!self || !screenShown())
        co_return Outcome{};
    // The name comes from the account the dialog returned, so the message does not depend on the
    // reload having succeeded.
    Notice n = notices::green(QStringLiteral("Cuenta de ") + creada->nombre +
                              QStringLiteral(" creada exitosamente."));
    co_return say(std::move(outcome), n);
}

// --- Payment ---------------------------------------------------------------------------------

AbonoController::AbonoController(CuentasContext context, CuentaCorrienteModel cuenta, QObject* parent)
    : QObject(parent), m_context(context), m_cuenta(std::move(cuenta)) {}

// Cut, not rounded, so that the suggestion never exceeds the debt: 12500.75 gives "12500", while
// 12501 would be refused by leerMonto. A debt that is not finite gives "0".
QString AbonoController::deudaEntera() const {
    const double d = std::trunc(deuda());
    return std::isfinite(d) ? QString::number(qint64(d)) : QStringLiteral("0");
}

// A fixed amount is offered only when the debt is strictly greater, as an equal one would repeat
// the first chip. A debt of 12000 gives 12000, 5000 and 10000.
QList<AbonoController::Chip> AbonoController::chips() const {
    QList<Chip> out{{QStringLiteral("Total Deuda"), deudaEntera()}};
    if (deuda() > 5000)
        out.append({QStringLiteral("$5.000"), QStringLiteral("5000")});
    if (deuda() > 10000)
        out.append({QStringLiteral("$10.000"), QStringLiteral("10000")});
    if (deuda() > 20000)
        out.append({QStringLiteral("$20.000"), QStringLiteral("20000")});
    return out;
}

// The amount for the preview while typing. An empty field means the whole debt, as in leerMonto;
// text that gives no value counts as 0, so the preview then shows the debt unchanged.
double AbonoController::montoIngresado() const {
    const TypedAmount a = readTypedAmount(monto);
    if (a.isEmpty())
        return deuda();
    return a.hasValue() ? a.value : 0.0;
}

// Never below zero: 15000 typed against a debt of 12000 shows 0, although leerMonto will refuse
// that amount.
double AbonoController::nuevoSaldo() const {
    return std::max(0.0, deuda() - montoIngresado());
}

QColor AbonoController::nuevoSaldoColor() const {
    // The exact comparison works because paying the whole debt, or more, gives exactly 0.
    return nuevoSaldo() == 0 ? kSaldoCero : kSaldoPendiente;
}

QString AbonoController::montoExcedeDeuda() const {
    return QStringLiteral("El abono no puede superar la deuda actual de ") +
           AppFormatters::formatCurrency(deuda()) + QStringLiteral(".");
}

// The amount to pay: the whole debt when left empty. Answers why it cannot be paid, if it cannot.
std::optional<Notice> AbonoController::leerMonto(double& amount) const {
    // `amount` must come in as 0: text that cannot be read leaves it untouched, and the check for
    // a positive amount then refuses it. A number too large to read is reported as exceeding the
    // debt.
    const TypedAmount typed = readTypedAmount(monto);
    if (typed.isEmpty())
        amount = deuda();
    else if (typed.hasValue())
        amount = typed.value;
    else if (typed.kind == TypedAmount::Kind::TooLarge)
        return Notice{montoExcedeDeuda()};
    if (!(amount > 0))
        return Notice{kMontoInvalido};
    // Paying exactly the debt is allowed: of 12000, 12000 passes and 12001 does not.
    if (amount > deuda())
        return Notice{montoExcedeDeuda()};
    return std::nullopt;
}

QCoro::Task<AbonoController::Outcome> AbonoController::confirmar() {
    // One payment at a time: a second press while the first is on its way would pay twice.
    if (m_submitting || !screenShown() || !m_context.cuentas)
        co_return Outcome{};

    double amount = 0;
    // Refused before m_submitting is set, so the dialog can be corrected and confirmed again
    // without undoing anything.
    if (std::optional<Notice> refused = leerMonto(amount))
        co_return Outcome{Outcome::Kind::Stay, std::move(refused)};

    const QString medioPago = textoAbonoDe(medio);
    // Without an open shift the payment is sent with no shift id.
    std::optional<qint64> turnoId;
    if (m_context.turno && m_context.turno->turno())
        turnoId = m_context.turno->turno()->id;
    std::optional<SucursalModel> sucursal;
    std::optional<QString> cajeroNombre;
    if (m_context.auth) {
        sucursal = m_context.auth->selectedSucursal();
        if (m_context.auth->user())
            cajeroNombre = m_context.auth->user()->name;
    }
    // A note of spaces only counts as no note.
    const QString notaLimpia = nota.trimmed();
    const std::optional<QString> descripcion =
        notaLimpia.isEmpty() ? std::nullopt : std::optional<QString>(notaLimpia);

    // The receipt's header as it is when the payment is sent: the branch's, not the catalogue issuer's.
    const TicketIssuer issuer = emisorDocumentos({}, m_context.auth, emisor::kAbono);
    // What is needed after the wait is copied now. The controller may be destroyed meanwhile, and
    // trasCerrar is called precisely in that case; changing the print option after sending has no
    // effect on this payment either.
    QPointer self(this);
    CuentaCorrienteService* service = m_context.cuentas;
    PrinterService* printer = m_context.printer;
    const bool conComprobante = imprimir;
    const std::function<void()> trasCerrar = alRegistrarTrasCerrar;
    m_submitting = true;
    emit changed();
    try {
        const AbonoResult r = co_await service->registrarAbono(
            m_cuenta.id, amount, medioPago, turnoId,
            sucursal ? std::optional<qint64>(sucursal->id) : std::nullopt, descripcion);
        // The dialog is gone but the payment may have gone through. The callback lets the owner
        // follow the new debt; a failure at this point is reported to nobody.
        if (!self || !screenShown()) {
            if (r.success && trasCerrar)
                trasCerrar();
            co_return Outcome{};
        }
        if (!r.success) {
            // Released so that the cashier can try again; the dialog stays open with the server's
            // reason.
            m_submitting = false;
            emit changed();
            co_return Outcome{Outcome::Kind::Stay, notices::red(r.error)};
        }
        // The receipt needs the server's answer as well as the print option and a printer; if one
        // is missing, the dialog closes without printing.
        if (conComprobante && r.resultado && printer) {
            // A failed print is silent: the payment stands.
            co_await printer->imprimirComprobanteAbono(
                comprobante(issuer, m_cuenta, medioPago, cajeroNombre, amount, *r.resultado, descripcion));
            if (!self || !screenShown())
                co_return Outcome{};
        }
        // m_submitting stays set after a success, so a press before the dialog closes cannot send
        // a second payment.
        co_return Outcome{Outcome::Kind::Close, std::nullopt};
    } catch (const std::exception& e) {
        if (!self || !screenShown())
            co_return Outcome{};
        m_submitting = false;
        emit changed();
        co_return Outcome{Outcome::Kind::Stay, notices::red(QStringLiteral("Error: ") + whatText(e))};
    }
}

} // namespace orvia
