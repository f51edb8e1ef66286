/*
 * Takes the cart from the payment dialog to a registered sale. completarVenta() checks the form,
 * has m_cobro charge the card terminal or cash machine when the mean needs one, and postear() then
 * posts through PosViewModel and builds the ticket. The sale in progress is shared by the cart and
 * m_cobro: once it is frozen, it is posted again with what it holds instead of being charged anew.
 * Setters emit changed() and the dialog reads the figures again, which are computed on demand.
 * When the dialog goes away with an approved payment, abandonar() decides who looks after it.
 */
#include "viewmodels/checkout/checkout_controller.h"

#include "core/utils/app_formatters.h"
#include "core/utils/rut_validator.h"
#include "data/models/documento_tipo.h"
#include "data/models/tipo_dte.h"
#include "data/repositories/pos_repository.h"
#include "data/services/cuenta_corriente_service.h"
#include "data/services/kitchen_printer_service.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/common/ui_format.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/payments/venta_en_curso.h"
#include "viewmodels/shift/turno_view_model.h"

#include <QDebug>
#include <QPointer>

namespace orvia {

namespace {

// Started and not awaited: the cashier sees nothing of it.
QCoro::Task<> despacharCocinaMostrador(KitchenPrinterService* service,
                                       KitchenPrinterService::VentaMostradorArgs args) {
    // Nobody awaits this task, so failures end here in the log: the sale is already registered and
    // stands whatever the kitchen printers do.
    try {
        const KitchenDispatchResult r = co_await service->despacharVentaMostrador(std::move(args));
        if (!r.printed.isEmpty())
            qDebug().noquote() << QStringLiteral("[Checkout] Comanda de mostrador enviada a cocina(s): ") +
                                      r.printed.join(QStringLiteral(", "));
        if (!r.failed.isEmpty())
            qDebug().noquote() << QStringLiteral("[Checkout] Error enviando comanda a cocina(s): ") +
                                      r.failed.join(QStringLiteral(", "));
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[Checkout] Excepción al despachar comanda de cocina: ") +
                                  QString::fromUtf8(e.what());
    }
}

} // namespace

CheckoutController::CheckoutController(PosViewModel& pos, std::optional<ConfigModel> config,
                                       AuthViewModel& auth, TurnoViewModel& turno, PaymentService* payments,
                                       CuentaCorrienteService* cuentas, KitchenPrinterService* kitchen,
                                       QObject* parent)
    : QObject(parent), m_pos(pos), m_config(std::move(config)), m_auth(auth), m_turno(turno),
      m_payments(payments), m_cuentasService(cuentas), m_kitchen(kitchen),
      m_fechaCheque(QDateTime::currentDateTime()),
      m_cobro(new CobroTerminal(payments, QStringLiteral("[Checkout]"), this)) {
    m_fechaChequeTexto = checkout::fechaChequeTexto(m_fechaCheque.date());
    connect(m_cobro, &CobroTerminal::aprobadoChanged, this, &CheckoutController::changed);
    // abandonar() takes the controller away from its parent, so this connection is what frees it
    // once the abandoned payment is settled.
    connect(m_cobro, &CobroTerminal::abandonoTerminado, this, &QObject::deleteLater);
    retomarVenta();
}

// A checkout opened on a sale that holds money or doubt goes on with it: it shows the payment that
// was approved or posted, and confirming posts that again with its key.
void CheckoutController::retomarVenta() {
    const std::shared_ptr<VentaEnCurso> venta = m_pos.ventaEnCurso();
    if (!venta || !venta->congelada())
        return;
    m_cobro->setVenta(venta);
    // The restored mean counts as chosen, and cargarPasarelas() passes that on to the preselection
    // when the gateways arrive.
    m_cajeroEligio = true;
    if (const std::optional<PagoAprobado>& a = venta->aprobado()) {
        m_pago.medio = a->medio;
        m_pago.gateway = a->gatewaySeleccionado;
        // -1 stands for a tip given as an amount in propinaManual. The approval keeps its tip as
        // an amount, so it is restored in that mode and not as a percentage.
        m_pago.porcentajePropina = -1;
        m_pago.propinaManual = a->propina;
    } else if (venta->envio()) {
        const Json& body = venta->envio()->body;
        // With a post but no approval, the mean and the tip are read back from the body that was
        // sent, so the dialog shows the sale as it went.
        m_pago.medio = medioPagoDeCodigo(json::whole(body, {"medio"}));
        m_pago.gateway.reset();
        m_pago.porcentajePropina = -1;
        m_pago.propinaManual = json::decimal(body, {"propina"});
    }
    // No tip reads as "Sin Propina", not as a typed amount of zero.
    if (m_pago.propinaManual == 0 && m_pago.medio != MedioPago::Cortesia)
        m_pago.porcentajePropina = 0;
    // The text must follow the number: errorPropina() reads the text, and a stale one could refuse
    // a sale whose tip is right.
    m_propinaTexto = checkout::textoPropina(m_pago.propinaManual);
}

// --- Changes ---------------------------------------------------------------------------------

void CheckoutController::seleccionarMedio(MedioPago medio, std::optional<QString> gw) {
    // A post whose outcome is unknown goes again as it was sent, and its ticket shows that.
    if (ventaSinConfirmar())
        return;
    m_cajeroEligio = true;
    m_pago.medio = medio;
    m_pago.gateway = std::move(gw);
    emit changed();
}

void CheckoutController::rewriteRecibido() {
    // A new tip moves the total, so a received amount already entered is replaced by the new
    // total. With a subtotal of 10000, a typed tip of 1000 sets it to 11000. An empty field stays
    // empty.
    if (m_pago.medio == MedioPago::Efectivo && !m_recibido.isEmpty())
        m_recibido = checkout::textoMonto(totalConPropina());
}

void CheckoutController::setPropinaPorcentaje(int porcentaje) {
    // A post whose outcome is unknown goes again as it was sent, and its ticket shows that.
    if (ventaSinConfirmar())
        return;
    m_pago.porcentajePropina = porcentaje;
    rewriteRecibido();
    emit changed();
}

void CheckoutController::setPropinaCustom(double amount) {
    // A post whose outcome is unknown goes again as it was sent, and its ticket shows that.
    if (ventaSinConfirmar())
        return;
    m_pago.porcentajePropina = -1;
    m_pago.propinaManual = amount;
    m_propinaTexto = checkout::textoPropina(amount);
    rewriteRecibido();
    emit changed();
}

void CheckoutController::setPropinaTexto(const QString& text) {
    // A post whose outcome is unknown goes again as it was sent, and its ticket shows that.
    if (ventaSinConfirmar())
        return;
    m_propinaTexto = text;
    const payments::MontoTecleado m =
        payments::leerMonto(text, payments::kPropinaNegativa, payments::kPropinaInvalida);
    // A text that gives no value counts as 0 in the figures while it is being typed. In the typed
    // mode errorPropina() reads the same text again and revisarFormulario() refuses the sale, so
    // that 0 is not posted by mistake.
    m_pago.propinaManual = m.valor.value_or(0);
    rewriteRecibido();
    emit changed();
}

void CheckoutController::setRecibido(const QString& text) {
    // A post whose outcome is unknown goes again as it was sent, and its ticket shows that.
    if (ventaSinConfirmar())
        return;
    m_recibido = text;
    emit changed();
}

void CheckoutController::agregarMonto(double amount) {
    // Replaces the received amount and does not add to it: 5000 and then 10000 leave 10000.
    m_recibido = checkout::textoMonto(amount);
    emit changed();
}

void CheckoutController::seleccionarCuenta(int index) {
    if (index < 0 || index >= m_cuentas.size())
        m_cuenta.reset();
    else
        m_cuenta = m_cuentas.at(index);
    // A beneficiary belongs to one account, so a change of account must drop it; otherwise the
    // sale could go out with a worker of another company.
    m_beneficiario.reset();
    emit changed();
}

// The id is looked up among the active beneficiaries of the selected account. One that is unknown
// or inactive, or a call with no account selected, leaves no beneficiary.
void CheckoutController::seleccionarBeneficiario(std::optional<qint64> id) {
    m_beneficiario.reset();
    if (id && m_cuenta)
        for (const BeneficiarioModel& b : m_cuenta->beneficiarios)
            if (b.id == *id && b.activo())
                m_beneficiario = b;
    emit changed();
}

void CheckoutController::agregarCuentaNueva(const CuentaCorrienteModel& cuenta) {
    // Goes to the top of the list and is selected at once. If the account list is still loading,
    // cargarCuentasCredito() puts it back when the answer lacks it.
    m_cuentas.prepend(cuenta);
    m_cuenta = cuenta;
    m_beneficiario.reset();
    emit changed();
}

void CheckoutController::setFechaCobroCheque(const QDateTime& when) {
    m_fechaCheque = when;
    m_fechaChequeTexto = checkout::fechaChequeTexto(when.date());
    emit changed();
}

// The reference lets the receiver's fields and those inside m_pago share one setter, so that none
// forgets to emit changed().
void CheckoutController::setTexto(QString& campo, const QString& text) {
    campo = text;
    emit changed();
}

void CheckoutController::setRut(const QString& text) {
    setTexto(m_rut, text);
}

void CheckoutController::setRazonSocial(const QString& text) {
    setTexto(m_razonSocial, text);
}

void CheckoutController::setGiro(const QString& text) {
    setTexto(m_giro, text);
}

void CheckoutController::setDireccion(const QString& text) {
    setTexto(m_direccion, text);
}

void CheckoutController::setComuna(const QString& text) {
    setTexto(m_comuna, text);
}

void CheckoutController::setCorreo(const QString& text) {
    setTexto(m_correo, text);
}

void CheckoutController::setChequeNumero(const QString& text) {
    setTexto(m_pago.chequeNumero, text);
}

void CheckoutController::setChequeBanco(const QString& text) {
    setTexto(m_pago.chequeBanco, text);
}

void CheckoutController::setMotivoCortesia(const QString& text) {
    setTexto(m_pago.motivoCortesia, text);
}

void CheckoutController::formatearRut() {
    if (!m_rut.trimmed().isEmpty())
        m_rut = RutValidator::formatDte(m_rut.trimmed());
    emit changed();
}

// --- Money -----------------------------------------------------------------------------------

double CheckoutController::subtotal() const {
    // Read from the cart at each call and not stored, so the tip, the total and the change follow
    // the cart by themselves.
    return m_pos.subtotal();
}

double CheckoutController::montoPropina() const {
    return m_pago.montoPropina(subtotal());
}

double CheckoutController::totalConPropina() const {
    return m_pago.totalConPropina(subtotal());
}

double CheckoutController::montoPagado() const {
    return checkout::montoPagado(m_pago.medio, m_recibido, totalConPropina());
}

double CheckoutController::vuelto() const {
    return checkout::vuelto(m_pago.medio, montoPagado(), totalConPropina());
}

std::optional<QString> CheckoutController::errorPropina() const {
    // Only a typed tip can be wrong. A courtesy carries none, and a percentage does not come from
    // the text, so what is left in the field must not block the sale.
    if (m_pago.medio == MedioPago::Cortesia || m_pago.porcentajePropina != -1)
        return std::nullopt;
    return payments::leerMonto(m_propinaTexto, payments::kPropinaNegativa, payments::kPropinaInvalida).error;
}

std::optional<QString> CheckoutController::errorRecibido() const {
    // The received amount matters only for cash counted by hand; with the cash machine, the
    // machine takes the money and gives the change.
    if (m_pago.medio != MedioPago::Efectivo || usaMaquina())
        return std::nullopt;
    return payments::leerMonto(m_recibido, checkout::kRecibidoNegativo, checkout::kRecibidoInvalido).error;
}

// --- What the dialog shows -------------------------------------------------------------------

QString CheckoutController::titulo() const {
    return moduloDte() ? QStringLiteral("PAGO Y FACTURACIÓN") : QStringLiteral("PROCESAR PAGO");
}

QString CheckoutController::lineaDocumento() const {
    if (!moduloDte())
        return QStringLiteral("Venta con Comprobante / Ticket Interno");
    // A document type without a line of its own shows the ticket's.
    const QString& linea = documento::fila(m_pos.tipoDte()).lineaCobro;
    return linea.isEmpty() ? documento::ticket().lineaCobro : linea;
}

QString CheckoutController::leyendaMonto() const {
    if (m_pago.medio == MedioPago::Cortesia)
        return QStringLiteral("VALOR ORIGINAL: ") + money(subtotal()) + QStringLiteral(" (100% BONIFICADO)");
    if (montoPropina() > 0)
        return QStringLiteral("CONSUMO: ") + money(subtotal()) + QStringLiteral(" + PROPINA: ") +
               money(montoPropina());
    return QStringLiteral("TOTAL A COBRAR");
}

QString CheckoutController::montoTexto() const {
    return m_pago.medio == MedioPago::Cortesia ? QStringLiteral("$0") : money(totalConPropina());
}

QColor CheckoutController::montoColor() const {
    if (m_pago.medio == MedioPago::Cortesia)
        return Palette::Emerald600;
    return m_config ? m_config->emphasisColor() : Palette::Amber;
}

QList<checkout::MedioCard> CheckoutController::tarjetas() const {
    return checkout::tarjetasMedioPago(m_pasarelas, creditoVisible());
}

std::optional<QString> CheckoutController::avisoTerminal() const {
    return checkout::avisoTerminal(m_pago.medio, m_pago.gateway, m_pasarelas);
}

bool CheckoutController::muestraReceptor() const {
    return esFactura(m_pos.tipoDte()) && m_pago.medio != MedioPago::Cortesia;
}

QString CheckoutController::textoMaquina() const {
    return QStringLiteral("Al presionar Cobrar, el monto de ") + money(totalConPropina()) +
           QStringLiteral(" será enviado automáticamente a la máquina recicladora Prosegur en la red local. "
                          "La máquina recibirá el dinero y dispensará el vuelto correspondiente.");
}

QString CheckoutController::etiquetaCuenta(const CuentaCorrienteModel& c) const {
    const QString rutText =
        c.rut && !c.rut->isEmpty() ? QStringLiteral("(") + *c.rut + QStringLiteral(")") : QString();
    return c.nombre + QStringLiteral(" ") + rutText + QStringLiteral(" [") + c.tipo.toUpper() +
           QStringLiteral("]");
}

QList<BeneficiarioModel> CheckoutController::beneficiariosActivos() const {
    QList<BeneficiarioModel> out;
    // Workers are offered for company accounts only; any other account, or none, gives an empty
    // list.
    if (m_cuenta && m_cuenta->esEmpresa())
        for (const BeneficiarioModel& b : m_cuenta->beneficiarios)
            if (b.activo())
                out.append(b);
    return out;
}

std::optional<QString> CheckoutController::advertenciaCupo() const {
    if (!m_cuenta)
        return std::nullopt;
    // Only a warning while the cashier chooses: revisarFormulario() repeats these tests and stops
    // the sale. The total tested includes the tip, so 9500 of goods and 1000 of tip need 10500 of
    // credit.
    if (!m_cuenta->esActivo())
        return kCuentaInactiva;
    if (m_cuenta->puedeComprar(totalConPropina()))
        return std::nullopt;
    return QStringLiteral("Esta compra (") + money(totalConPropina()) +
           QStringLiteral(") supera el cupo disponible de la cuenta (") + money(m_cuenta->cupoDisponible) +
           QStringLiteral(").");
}

QString CheckoutController::etiquetaConfirmar() const {
    switch (m_pago.medio) {
    case MedioPago::Cortesia:
        return QStringLiteral("REGISTRAR CORTESÍA ($0)");
    case MedioPago::Cheque:
        return QStringLiteral("REGISTRAR PAGO CON CHEQUE");
    case MedioPago::Credito:
        return QStringLiteral("REGISTRAR VENTA A CRÉDITO");
    default:
        return moduloDte() && m_pos.tipoDte() != TipoDte::Ticket
                   ? QStringLiteral("CONFIRMAR PAGO Y EMITIR DTE")
                   : QStringLiteral("CONFIRMAR PAGO");
    }
}

QColor CheckoutController::colorConfirmar() const {
    switch (m_pago.medio) {
    case MedioPago::Cortesia:
        return Palette::Emerald600;
    case MedioPago::Cheque:
        return Palette::Teal;
    case MedioPago::Credito:
        return Palette::Violet600;
    default:
        return montoColor();
    }
}

bool CheckoutController::confirmarHabilitado() const {
    // A cart that is loading blocks the button too, since its lines and subtotal may be about to
    // change.
    return !m_procesando && !m_pos.isLoading();
}

QString CheckoutController::lineaOverlay() const {
    if (ventaSinConfirmar())
        return QStringLiteral("Verificando si la venta quedó registrada...");
    return moduloDte() && m_pos.tipoDte() != TipoDte::Ticket
               ? QStringLiteral("Emitiendo documento tributario en DT Emite (SII)...")
               : QStringLiteral("Registrando venta y comprobante en el sistema...");
}

QString CheckoutController::avisoPagoAprobado() const {
    const std::optional<PagoAprobado>& kept = pagoAprobado();
    if (!kept)
        return QString();
    const PaymentStatusResult& r = kept->result;
    QString text = QStringLiteral("Pago de ") + money(kept->total) + QStringLiteral(" ya aprobado");
    if (r.codigoAutorizacion && !r.codigoAutorizacion->isEmpty())
        text += QStringLiteral(" (autorización ") + *r.codigoAutorizacion + QStringLiteral(")");
    text += QStringLiteral(". Presione confirmar para registrar la venta sin volver a cobrar.");
    return text;
}

QString CheckoutController::avisoVentaSinConfirmar() const {
    return ventaSinConfirmar() ? kAvisoSinConfirmar : QString();
}

// --- Loads -----------------------------------------------------------------------------------

QCoro::Task<> CheckoutController::cargarPasarelas() {
    if (!m_payments || !m_auth.selectedSucursal())
        co_return;
    QPointer self(this);
    // Copied before the wait, because the selected branch can change or be cleared while the
    // gateways load.
    const qint64 sucursalId = m_auth.selectedSucursal()->id;
    QList<PaymentGatewayInfo> lista = co_await m_payments->obtenerPasarelasDisponibles(sucursalId, true);
    // An answer that arrives after the dialog went away is dropped: the list serves only what the
    // dialog shows, and a charge asks for a fresh one.
    if (!self || !screenShown())
        co_return;
    m_pasarelas = std::move(lista);
    // A gateway picked or restored while the list was loading is kept; the preselection fills only
    // an empty choice.
    if (!m_pago.gateway)
        m_pago.gateway = payments::preseleccion(m_pasarelas, m_cajeroEligio, m_pago.medio);
    emit changed();
}

QCoro::Task<> CheckoutController::cargarCuentasCredito() {
    if (!creditoVisible() || !m_cuentasService)
        co_return;
    QPointer self(this);
    m_cargandoCuentas = true;
    emit changed();
    std::optional<qint64> sucursalId;
    if (m_auth.selectedSucursal())
        sucursalId = m_auth.selectedSucursal()->id;
    QList<CuentaCorrienteModel> lista;
    // A failed load counts as an empty list. Accounts already held here survive through the loop
    // below, and the loading state ends as after a good answer.
    try {
        lista = co_await m_cuentasService->getCuentas(sucursalId);
    } catch (const std::exception&) {
        lista.clear();
    }
    if (!self || !screenShown())
        co_return;
    // An account created meanwhile from the quick form stays at the top.
    for (const CuentaCorrienteModel& c : m_cuentas)
        if (!lista.contains(c))
            lista.prepend(c);
    m_cuentas = std::move(lista);
    m_cargandoCuentas = false;
    emit changed();
}

// --- Completion ------------------------------------------------------------------------------

CheckoutController::Outcome CheckoutController::refuse(const QString& message, QColor color) {
    // completarVenta() sets m_procesando before its checks, so each refusal has to release it here
    // or the confirm button would stay disabled.
    m_procesando = false;
    emit changed();
    Outcome o;
    o.kind = Outcome::Kind::Refused;
    o.message = message;
    o.color = color;
    return o;
}

QCoro::Task<CheckoutController::Outcome> CheckoutController::completarVenta() {
    if (m_procesando)
        co_return Outcome{};
    // Set before the first wait, so a second press while this one runs returns at the test above
    // and cannot charge or post twice.
    m_procesando = true;
    emit changed();
    QPointer self(this);

    if (!m_auth.selectedSucursal()) {
        m_procesando = false;
        emit changed();
        co_return Outcome{};
    }
    const qint64 sucursalId = m_auth.selectedSucursal()->id;

    // The cart's sale holds money or doubt: it is posted again as it went, never charged again.
    std::shared_ptr<VentaEnCurso> venta = m_pos.ventaEnCurso();
    if (venta && venta->congelada()) {
        m_cobro->setVenta(venta);
        // The form is not checked again here. The receiver comes from the approval and not from
        // the fields, which may show something else by now.
        if (const std::optional<PagoAprobado> kept = pagoAprobado())
            co_return co_await postear(kept, kept->receptor);
        std::optional<Json> receptor;
        // With no approval, the receiver is taken from the body already sent, so the repeated post
        // names the same one.
        if (const Json* r = venta->envio() ? json::object(venta->envio()->body, "receptor") : nullptr)
            receptor = *r;
        co_return co_await postear(std::nullopt, receptor);
    }

    // The form and the receiver are checked before a sale is created or a terminal is called, so a
    // refusal here leaves nothing to undo.
    if (std::optional<Outcome> stop = revisarFormulario())
        co_return *stop;
    std::optional<Json> receptor;
    if (std::optional<Outcome> stop = leerReceptor(receptor))
        co_return *stop;

    // The cashier's first confirmation of this cart makes its sale; a refused one is over.
    if (!venta || venta->terminada()) {
        // One object for both: the cart gets it through iniciarVenta() and m_cobro through
        // setVenta(), so the post finds the approval that the terminal left in it.
        venta = std::make_shared<VentaEnCurso>(m_payments, VentaEnCurso::kMostrador, sucursalId);
        m_pos.iniciarVenta(venta);
    }
    m_cobro->setVenta(venta);

    CobroEnTerminal cobro = co_await cobrarEnTerminal(sucursalId, totalConPropina(), receptor);
    // `stop` means the charge ended the sale, for instance because it was refused. An empty result
    // without a payment is no stop: the mean needed no terminal and the sale is posted directly.
    if (cobro.stop || !self)
        co_return cobro.stop.value_or(Outcome{});
    co_return co_await postear(cobro.pago, receptor);
}

// Typed amounts that must not count, or a mean's missing data, stop the sale where the cashier is.
std::optional<CheckoutController::Outcome> CheckoutController::revisarFormulario() {
    // The texts come first, because an unreadable tip counts as 0 in the total and the tests below
    // would pass or fail on a wrong figure.
    if (const auto e = errorPropina())
        return refuse(*e, kRojo);
    if (const auto e = errorRecibido())
        return refuse(*e, kRojo);

    // Cash counted by hand has to cover the total with the tip. With the cash machine nothing has
    // been received yet at this point, so the test is skipped.
    if (m_pago.medio == MedioPago::Efectivo && m_pago.gateway != gateway::kProsegurCash &&
        !checkout::efectivoSuficiente(montoPagado(), totalConPropina()))
        return refuse(kMontoInsuficiente);

    if (m_pago.medio == MedioPago::Credito) {
        // The account must be known to exist before its state and its credit are read through the
        // optional. The credit is tested against the total with the tip.
        if (!m_cuenta)
            return refuse(kSinCuenta);
        if (!m_cuenta->esActivo())
            return refuse(kCuentaInactiva, kRojo);
        if (!m_cuenta->puedeComprar(totalConPropina()))
            return refuse(QStringLiteral("La venta excede el límite de crédito disponible (") +
                              money(m_cuenta->cupoDisponible) + QStringLiteral(")."),
                          kRojo);
    }

    if (m_pago.medio == MedioPago::Cheque) {
        if (m_pago.chequeNumero.trimmed().isEmpty())
            return refuse(kSinNumeroCheque);
        if (m_pago.chequeBanco.trimmed().isEmpty())
            return refuse(kSinBancoCheque);
    }

    if (m_pago.medio == MedioPago::Cortesia && m_pago.motivoCortesia.trimmed().isEmpty()) {
        // A courtesy without a reason is not refused. The default is written into the field
        // itself, so the dialog shows the same reason that is posted.
        m_pago.motivoCortesia = checkout::kMotivoCortesiaPorDefecto;
        emit changed();
    }
    return std::nullopt;
}

// An invoice's receiver from the form, checked; left empty for a receipt or a courtesy.
std::optional<CheckoutController::Outcome> CheckoutController::leerReceptor(std::optional<Json>& receptor) {
    if (m_pago.medio == MedioPago::Cortesia || (!esFactura(m_pos.tipoDte())))
        return std::nullopt;
    // Formatted before it is tested, so the check below and the request both see the same form of
    // the number, however it was typed.
    const QString r = RutValidator::formatDte(m_rut.trimmed());
    const QString rs = m_razonSocial.trimmed(), gi = m_giro.trimmed(), di = m_direccion.trimmed(),
                  co = m_comuna.trimmed();
    // The mail is missing from this test because it is optional; it goes into the request trimmed,
    // and may be empty.
    if (r.isEmpty() || rs.isEmpty() || gi.isEmpty() || di.isEmpty() || co.isEmpty())
        return refuse(kReceptorIncompleto);
    if (!RutValidator::isValid(r))
        return refuse(kRutInvalido);
    // The field takes the formatted number only after the whole receiver has passed, so a refused
    // form keeps what the cashier typed.
    m_rut = r;
    emit changed();
    receptor = PosRepository::receptorBody({r, rs, gi, di, co, m_correo.trimmed()});
    return std::nullopt;
}

// The charge on the card terminal or the cash machine, when the mean goes through one. `stop` is
// set when the sale ends here; an empty `stop` with the controller gone is checked by the caller.
QCoro::Task<CheckoutController::CobroEnTerminal>
CheckoutController::cobrarEnTerminal(qint64 sucursalId, double total, std::optional<Json> receptor) {
    QPointer self(this);
    CobroEnTerminal out;
    try {
        // Means that use no terminal return an empty result, neither a stop nor a payment, and the
        // caller goes on to post the sale.
        if (!(usaMaquina() || m_pago.medio == MedioPago::Tarjeta) || !m_payments)
            co_return out;
        // The fresh list decides: the one the dialog opened with may be out of date.
        QList<PaymentGatewayInfo> lista = co_await m_payments->obtenerPasarelasDisponibles(sucursalId, true);
        if (!self)
            co_return CobroEnTerminal{Outcome{}, std::nullopt};
        const payments::TerminalElegido t =
            payments::elegirTerminal(m_pago.medio, m_pago.gateway, lista, sucursalId, total);
        if (t.kind == payments::TerminalElegido::Kind::MaquinaIncompleta)
            co_return CobroEnTerminal{refuse(kMaquinaIncompleta, kRojoAcento), std::nullopt};
        // With no terminal to use for this mean, the sale goes on without an approval. An
        // incomplete cash machine is different and has already stopped it above.
        if (t.kind != payments::TerminalElegido::Kind::Terminal)
            co_return out;
        // The last test before money moves: if the dialog closed while the list was loading, no
        // charge is started, as no cashier is there to follow it.
        if (!screenShown()) {
            m_procesando = false;
            co_return CobroEnTerminal{Outcome{}, std::nullopt};
        }
        // Freezes what the cashier confirmed together with the charge. The post and the ticket
        // later take the mean and the tip from here, so a change in the form meanwhile does not
        // alter a sale already paid.
        PagoAprobado venta;
        venta.medio = m_pago.medio;
        venta.gatewaySeleccionado = m_pago.gateway;
        venta.propina = montoPropina();
        venta.receptor = receptor;
        const CobroTerminal::Intento i = co_await m_cobro->cobrar(t.request, std::move(venta));
        if (!self || i.perdido)
            co_return CobroEnTerminal{Outcome{}, std::nullopt};
        if (!i.aprobado)
            co_return CobroEnTerminal{refuse(payments::textoNoAprobado(t, i.result), kRojoAcento),
                                      std::nullopt};
        // Read back from the sale that m_cobro works on, because the local `venta` was moved into
        // the charge.
        out.pago = pagoAprobado();
    } catch (const std::exception& e) {
        // refuse() writes members and emits, so the guard has to be checked before it even on this
        // path.
        if (!self)
            co_return CobroEnTerminal{Outcome{}, std::nullopt};
        co_return CobroEnTerminal{refuse(kErrorInesperado + QString::fromUtf8(e.what()), kRojo),
                                  std::nullopt};
    }
    co_return out;
}

QCoro::Task<CheckoutController::Outcome> CheckoutController::postear(std::optional<PagoAprobado> pago,
                                                                     std::optional<Json> receptor) {
    QPointer self(this);
    // An approval decides the mean, whatever the form shows now: the money was taken with that
    // one.
    const MedioPago medio = pago ? pago->medio : m_pago.medio;
    if (medio == MedioPago::Cortesia)
        receptor.reset();
    // The lines and the figures are taken before the post, since the cart may change while it runs
    // and both the kitchen and the ticket need the sale as it was sent.
    const QList<CartItemModel> lineas = m_pos.cart();
    const Importes importes = importesDe(medio, pago);
    const std::optional<QString> cuentaNombre = m_cuenta ? std::optional(m_cuenta->nombre) : std::nullopt;
    const std::optional<QString> comprador = checkout::textoComprador(
        medio, cuentaNombre, m_pago.chequeBanco, m_pago.chequeNumero, m_pago.motivoCortesia, receptor);

    PosViewModel::CobroArgs args;
    args.sucursalId = m_auth.selectedSucursal()->id;
    if (m_turno.turno())
        args.turnoId = m_turno.turno()->id;
    args.medioPago = medio;
    args.propina = importes.propina;
    args.comprador = comprador;
    args.receptor = receptor;
    // The account goes only with a credit sale. One selected earlier stays in m_cuenta after a
    // change of mean and must not be charged for a cash sale.
    if (medio == MedioPago::Credito && m_cuenta) {
        args.cuentaCorrienteId = m_cuenta->id;
        if (m_beneficiario)
            args.beneficiarioId = m_beneficiario->id;
    }
    if (medio == MedioPago::Cheque) {
        args.chequeNumero = m_pago.chequeNumero.trimmed();
        args.chequeBanco = m_pago.chequeBanco.trimmed();
        args.chequeFechaCobro = checkout::fechaChequeIso(m_fechaCheque.date());
    }
    if (medio == MedioPago::Cortesia)
        args.motivoCortesia = m_pago.motivoCortesia.trimmed();

    // A reload while the terminal charged (a sync, a new shift check) emits the cart's change, which
    // lets go of a sale that held nothing yet: the sale that holds this approval is the cart's again,
    // or the post would go under another key with no approval, and the approval be cancelled.
    if (const std::shared_ptr<VentaEnCurso>& propia = m_cobro->venta();
        propia && !m_cobro->abandonado() && m_pos.ventaEnCurso() != propia && !propia->terminada())
        m_pos.iniciarVenta(propia);
    VentaResultModel venta;
    std::optional<QString> fallo;
    // An exception becomes a failed result, so it takes the same way out as a refused post, with
    // the same handling of a closed dialog.
    try {
        venta = co_await m_pos.procesarCobro(std::move(args));
    } catch (const std::exception& e) {
        venta.success = false;
        fallo = kErrorInesperado + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return Outcome{};
    // The controller is alive but its dialog is gone: no one would act on the outcome, so what
    // remains is to settle an abandoned payment.
    if (!screenShown()) {
        cerrarSinDialogo(venta);
        co_return Outcome{};
    }
    if (!venta.success) {
        m_procesando = false;
        emit changed();
        Outcome o;
        o.kind = Outcome::Kind::Failed;
        // Here the sale may exist on the server, so the message does not call it a failure. The
        // dialog can be confirmed again, and the frozen sale is then posted as it went.
        if (venta.sinConfirmar) {
            o.message = kVentaSinConfirmar;
            o.color = kNaranja;
            co_return o;
        }
        // The text of an exception comes first, then a non-empty error of the answer, then the
        // fixed message.
        o.message = fallo ? *fallo : venta.error && !venta.error->isEmpty() ? *venta.error : kErrorCobro;
        o.color = kRojo;
        co_return o;
    }

    // The kitchen needs the sale's id, so the order goes out only after registration. Without an
    // id, lines or a kitchen service nothing is sent, and the sale is complete all the same.
    if (venta.ventaId && !lineas.isEmpty() && m_kitchen)
        enviarACocina(*venta.ventaId, lineas, comprador);

    Outcome o;
    // m_procesando stays set after a success, so another press before the dialog closes does not
    // start a second sale.
    o.kind = Outcome::Kind::Completed;
    o.venta = ticketDe(venta, medio, importes, lineas, receptor, pago);
    co_return o;
}

// The sale's figures as the mean counts them: a courtesy collects nothing.
CheckoutController::Importes CheckoutController::importesDe(MedioPago medio,
                                                            const std::optional<PagoAprobado>& pago) const {
    const bool cortesia = medio == MedioPago::Cortesia;
    Importes m;
    // Kept for a courtesy too, because the ticket shows what the goods were worth while the other
    // figures are 0.
    m.valorConsumo = m_pos.subtotal();
    m.sub = cortesia ? 0 : m.valorConsumo;
    m.propina = cortesia ? 0 : (pago ? pago->propina : montoPropina());
    // The tax is what the net leaves of the subtotal, so the two add up to it however the net is
    // rounded: if the net of 11900 is 10000, the tax is 1900. The tip is outside both.
    m.neto = cortesia ? 0 : payments::netoDe(m.sub);
    m.iva = cortesia ? 0 : m.sub - m.neto;
    if (!cortesia) {
        // An approval brings its own paid amount and change. Cash counted by hand takes them from
        // the received text, and the other means count as paid exactly: 10000 and a tip of 1000
        // give 11000.
        if (pago) {
            m.pagado = pago->montoPagado;
            m.cambio = pago->vuelto;
        } else if (medio == MedioPago::Efectivo) {
            m.pagado = montoPagado();
            m.cambio = vuelto();
        } else {
            m.pagado = m.sub + m.propina;
        }
    }
    return m;
}

// The dialog went away while the sale was posted: an abandoned payment learns what became of it.
void CheckoutController::cerrarSinDialogo(const VentaResultModel& venta) {
    m_procesando = false;
    // Without an abandoned payment there is nothing left to settle, and the sale's result needs no
    // further step here.
    if (!abandonado())
        return;
    if (venta.success)
        qWarning().noquote() << "[Checkout] Venta registrada con el checkout ya cerrado; id"
                             << (venta.ventaId ? QString::number(*venta.ventaId) : QString());
    else if (m_cobro->ventaSinConfirmar())
        // The server may have it: the record keeps the post for the next login, nothing is cancelled.
        qWarning().noquote() << "[Checkout] Checkout cerrado sin saber si la venta quedó registrada.";
    // Runs after a registered sale, an unknown outcome and a failure alike: the abandoned payment
    // waits for this call to know that the post is over.
    m_cobro->postTerminado();
}

void CheckoutController::enviarACocina(qint64 ventaId, const QList<CartItemModel>& lineas,
                                       const std::optional<QString>& comprador) {
    // Filled here and moved into the task, because the dispatch goes on after postear() has
    // returned its outcome.
    KitchenPrinterService::VentaMostradorArgs k;
    for (const CartItemModel& item : lineas)
        k.items.append(item);
    k.cajero = m_auth.user() ? m_auth.user()->name : QStringLiteral("Cajero");
    k.comprador = comprador;
    k.impresoras = m_pos.impresoras();
    k.ventaId = ventaId;
    auto dispatch = despacharCocinaMostrador(m_kitchen, std::move(k));
    Q_UNUSED(dispatch);
}

TicketSuccessArgs CheckoutController::ticketDe(const VentaResultModel& venta, MedioPago medio,
                                               const Importes& importes, const QList<CartItemModel>& lineas,
                                               const std::optional<Json>& receptor,
                                               const std::optional<PagoAprobado>& pago) {
    TicketSuccessArgs s;
    s.venta = venta;
    s.medio = medio;
    s.montoPagado = importes.pagado;
    s.vuelto = importes.cambio;
    s.subtotal = importes.sub;
    s.neto = importes.neto;
    s.iva = importes.iva;
    s.propina = importes.propina;
    s.valorConsumo = importes.valorConsumo;
    s.items = lineas;
    s.receptor = receptor;
    // Only a payment approved by a terminal has these details; for any other sale the fields keep
    // their defaults.
    if (pago) {
        s.gateway = pago->request.gateway;
        s.numeroOperacion = pago->result.numeroOperacion;
        s.codigoAutorizacion = pago->result.codigoAutorizacion;
        s.ultimosDigitos = pago->result.ultimosDigitos;
        s.tarjetaTipo = pago->result.medioPago;
        s.voucher = pago->result.voucher;
    }
    return s;
}

QString CheckoutController::textoConfirmarCierre() const {
    if (!pagoAprobado())
        return QString();
    // The two texts tell apart a sale that may already be registered from one that is not, as the
    // cashier risks something different by closing.
    if (m_cobro->ventaSinConfirmar())
        return textoPagoConVentaSinConfirmar(*pagoAprobado());
    return textoPagoAprobadoSinRegistrar(*pagoAprobado(), QStringLiteral("la venta no quedó registrada"));
}

bool CheckoutController::ventaSinConfirmar() const {
    return m_cobro->ventaSinConfirmar();
}

QCoro::Task<bool> CheckoutController::anularPagoAprobado() {
    co_return co_await m_cobro->anular();
}

QCoro::Task<CobroTerminal::Salida> CheckoutController::salir() {
    QPointer self(this);
    const CobroTerminal::Salida salida = co_await m_cobro->salir([this] { return preguntarCierre(); });
    // Remembered for abandonar(), which treats a close that the cashier decided differently from a
    // dialog that just went away.
    if (self && salida.sale)
        m_cerradoPorCajero = true;
    co_return salida;
}

QCoro::Task<bool> CheckoutController::preguntarCierre() {
    // With no dialog to ask, the answer is no, so the checkout is not left without the cashier's
    // word.
    CheckoutView* view = m_view;
    if (!view)
        co_return false;
    co_return co_await view->confirmarCierre(ventaSinConfirmar(), textoConfirmarCierre());
}

void CheckoutController::setView(CheckoutView* view) {
    // m_cobro asks the same dialog, so both pointers are set and cleared together; one left behind
    // would point at a dialog already destroyed.
    m_view = view;
    m_cobro->setView(view);
}

void CheckoutController::abandonar() {
    // Only an approved payment makes the controller outlive its dialog. With none, or on a second
    // call, nothing is done and the parent deletes it as usual.
    if (abandonado() || !pagoAprobado())
        return;
    // The cashier closed it with its sale still the cart's (its outcome unknown, or a cancel refused):
    // the frozen cart keeps the sale, its approval and its record, and the next checkout goes on with
    // it. Handing the record to the store as well would give the sale two owners: the banner could
    // cancel the charge the cart then posts. The session's end leaves it in the store
    // (PosViewModel::resetForSession).
    if (m_cerradoPorCajero && !m_procesando && m_cobro->venta() && m_pos.ventaEnCurso() == m_cobro->venta()) {
        // The cart looks after the sale here, so the controller stays with its parent and is
        // deleted with it; only the view is let go.
        setView(nullptr);
        return;
    }
    // Otherwise the parent's end would delete the controller before the payment is settled. From
    // here the abandonoTerminado connection made in the constructor deletes it.
    setParent(nullptr);
    // It outlives the dialog from here: nothing is asked of it any more.
    setView(nullptr);
    // m_procesando tells m_cobro that a charge or a post is still under way. A post that ends
    // later reports through cerrarSinDialogo(), so the payment is not settled before its result is
    // known.
    m_cobro->abandonar({QStringLiteral("Checkout cerrado sin registrar la venta"),
                        QStringLiteral("Checkout cerrado sin saber si la venta quedó registrada")},
                       m_procesando);
}

} // namespace orvia
