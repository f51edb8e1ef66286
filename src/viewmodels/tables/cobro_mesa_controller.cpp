/*
 * Charges a table's order, from the cashier's choices to the printed receipt. CobroMesaModalState
 * holds what is picked in the sheet and hands it over as a Confirmacion; CobroMesaController takes
 * it through cobrarMesa(), cobrar(), correr(), postear() and imprimir(), with terminar() freeing
 * the controller at the end. The VentaEnCurso of the order, shared with the tables' view model,
 * keeps the form and the approval, so a frozen charge is posted again instead of being charged
 * twice. m_enCurso holds off a second charge meanwhile, and code that resumes after a wait must
 * check that the controller still exists.
 */
#include "viewmodels/tables/cobro_mesa_controller.h"

#include "core/utils/app_formatters.h"
#include "data/models/documento_tipo.h"
#include "data/models/venta_mesa_model.h"
#include "data/services/printer_service.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/common/emisor.h"
#include "viewmodels/common/ui_format.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/payments/impresion_venta.h"
#include "viewmodels/payments/payment_rules.h"
#include "viewmodels/payments/venta_en_curso.h"
#include "viewmodels/shift/turno_view_model.h"
#include "viewmodels/tables/mesas_view_model.h"

#include <QDebug>
#include <QPointer>

namespace orvia {

namespace {

// Whole pesos as the typed-tip field shows them.
QString entero(double v) {
    return QString::number(AppFormatters::roundPesos(v));
}

// Brings the shapes these fields can have to one list: absent, null or blank gives an empty list,
// an array passes unchanged, and a single object or text becomes a list of one, so "sin sal" turns
// into ["sin sal"].
Json comoLista(const std::optional<Json>& v) {
    if (!v || v->is_null())
        return Json::array();
    if (v->is_array())
        return *v;
    if (v->is_object())
        return Json::array({*v});
    if (!json::toText(*v).isEmpty())
        return Json::array({*v});
    return Json::array();
}

// What the modal chose, kept by the charge being made so a reopened sheet posts the same charge.
Json formularioDe(const cobro_mesa::Confirmacion& c, qint64 comandaId) {
    return Json{{"comanda_id", comandaId},
                {"medio", codigoDe(c.pago.medio)},
                {"gateway", json::fromOpt(c.pago.gateway)},
                {"porcentaje_propina", c.pago.porcentajePropina},
                {"propina_manual", c.pago.propinaManual},
                {"cheque_numero", json::fromQString(c.pago.chequeNumero)},
                {"cheque_banco", json::fromQString(c.pago.chequeBanco)},
                {"motivo_cortesia", json::fromQString(c.pago.motivoCortesia)},
                {"propina", c.propina},
                {"tipo_dte", codigoDe(c.tipoDte)}};
}

// Reads back what formularioDe() wrote. Keys and codes must stay the same in both functions, or a
// resumed charge would be posted with other values than the cashier confirmed.
cobro_mesa::Confirmacion confirmacionDe(const Json& f) {
    cobro_mesa::Confirmacion c;
    c.pago.medio = medioPagoDeCodigo(json::whole(f, {"medio"}));
    c.pago.gateway = json::optText(f, {"gateway"});
    c.pago.porcentajePropina = int(json::whole(f, {"porcentaje_propina"}));
    c.pago.propinaManual = json::decimal(f, {"propina_manual"});
    c.pago.chequeNumero = json::text(f, {"cheque_numero"});
    c.pago.chequeBanco = json::text(f, {"cheque_banco"});
    c.pago.motivoCortesia = json::text(f, {"motivo_cortesia"});
    c.propina = json::decimal(f, {"propina"});
    c.tipoDte = tipoDteDeCodigo(json::whole(f, {"tipo_dte"}));
    return c;
}

} // namespace

namespace cobro_mesa {

QList<CartItemModel> lineasRecibo(const ComandaModel& comanda) {
    QList<CartItemModel> out;
    for (const DetalleComandaModel& d : comanda.detalles) {
        // The unit price comes from the line's amount, not from the catalogue: 3 units for 9000
        // give 3000 each. A quantity of zero keeps the whole amount and avoids the division.
        const double unitario = d.cantidad > 0 ? d.monto / double(d.cantidad) : d.monto;
        ProductoModel producto =
            d.producto ? *d.producto : ProductoModel(d.idProducto, QStringLiteral("Plato"), unitario);
        // The server priced the line: the catalogue's wholesale tiers and offers must not re-price it.
        producto.precioMayoreo.reset();
        producto.cantidadMayoreo.reset();
        producto.escalasMayoreo.clear();
        producto.promocion.reset();
        producto.rescateFlash.reset();
        CartItemModel::Opciones o;
        o.indicaciones = d.indicaciones;
        o.cambios = comoLista(d.cambios);
        o.adicionales = comoLista(d.adicionales);
        o.unidadMedida = QStringLiteral("un");
        const QString key = QString::number(d.idProducto) + u'_' + QString::number(d.id);
        out.append(CartItemModel(key, std::move(producto), double(d.cantidad), unitario, std::move(o)));
    }
    return out;
}

QString textoPendientes(int pendientes) {
    return QStringLiteral("⚠️ No se puede cobrar: Hay ") + QString::number(pendientes) +
           QStringLiteral(" plato(s) sin enviar a la cocina. Envíelos a cocina primero.");
}

QString textoRechazoPos(const QString& etiqueta) {
    return payments::textoRechazoTerminal(etiqueta);
}

} // namespace cobro_mesa

// --- Modal state -------------------------------------------------------------------------------

CobroMesaModalState::CobroMesaModalState(MesaModel mesa, ComandaModel comanda,
                                         QList<PaymentGatewayInfo> pasarelas, bool moduloDte, QObject* parent)
    : QObject(parent), m_mesa(std::move(mesa)), m_comanda(std::move(comanda)),
      m_pasarelas(std::move(pasarelas)), m_moduloDte(moduloDte),
      m_tipoDte(moduloDte ? TipoDte::Boleta : TipoDte::Ticket) {
    // The table's tip starts at 10 %.
    m_pago.porcentajePropina = 10;
    m_pago.gateway = payments::preseleccion(m_pasarelas, false, m_pago.medio);
}

bool CobroMesaModalState::hay(const QString& gw) const {
    return tieneGateway(m_pasarelas, gw);
}

// A refused typed tip leaves the typed amount at 0: it counts as no tip.
double CobroMesaModalState::montoPropina() const {
    return m_pago.montoPropina(base());
}

double CobroMesaModalState::totalACobrar() const {
    return m_pago.totalConPropina(base());
}

std::optional<QString> CobroMesaModalState::errorPropina() const {
    // The error counts while the typed field is on show. Once the field is hidden, a bad text left
    // in it no longer stops confirmar().
    return muestraCampoPropina() ? m_errorPropina : std::nullopt;
}

QString CobroMesaModalState::titulo() const {
    return QStringLiteral("COBRO Y LIQUIDACIÓN - ") + m_mesa.numero.toUpper();
}

QString CobroMesaModalState::consumoTexto() const {
    return money(base());
}

QString CobroMesaModalState::netoTexto() const {
    return QStringLiteral("  • Base Imponible Neto: ") + money(payments::netoDe(base()));
}

QString CobroMesaModalState::ivaTexto() const {
    // Taken as the difference and not as a percentage of its own, so net and tax add up to the
    // consumption: a base of 11900 with a net of 10000 leaves 1900.
    return QStringLiteral("  • IVA 19%: ") + money(base() - payments::netoDe(base()));
}

// Turns the payment options into chips and marks the one that matches m_pago. The mean alone does
// not settle it, since cash and card can each come with a gateway; those chips compare the gateway
// as well.
QList<cobro_mesa::Chip<MedioPago>> CobroMesaModalState::chipsMedio() const {
    // The card gateways the tables offer, as the gateway table names them.
    QStringList tarjetasMesa;
    for (const PaymentGateway& g : gateway::filas())
        if (g.esTarjeta() && !g.etiquetaMesa.isEmpty())
            tarjetasMesa << g.id;
    const QList<payments::OpcionMedio> opciones = payments::opcionesMedio(m_pasarelas, tarjetasMesa, false);
    // With a cash machine present there are two ways to pay cash, so the plain one is labelled as
    // the till's and counts as selected just while the gateway is not the machine's.
    const bool maquina = hay(gateway::kProsegurCash);
    const int tarjetas = payments::tarjetasConGateway(opciones);
    const MedioPago medio = m_pago.medio;
    QList<cobro_mesa::Chip<MedioPago>> out;
    for (const payments::OpcionMedio& o : opciones) {
        switch (o.medio) {
        case MedioPago::Efectivo:
            if (o.gateway)
                out.append({gateway::fila(*o.gateway)->etiquetaMesa, o.medio, o.gateway,
                            medio == MedioPago::Efectivo && m_pago.gateway == gateway::kProsegurCash,
                            QStringLiteral("cobroMedioMaquina")});
            else
                out.append(
                    {maquina ? QStringLiteral("Efectivo (Caja)") : QStringLiteral("Efectivo"), o.medio,
                     std::nullopt,
                     medio == MedioPago::Efectivo && (!maquina || m_pago.gateway != gateway::kProsegurCash),
                     QStringLiteral("cobroMedioEfectivo")});
            break;
        case MedioPago::Tarjeta:
            if (!o.gateway) {
                out.append({QStringLiteral("Tarjeta"), o.medio, std::nullopt, medio == MedioPago::Tarjeta,
                            QStringLiteral("cobroMedioTarjeta")});
                break;
            }
            // A gateway without a row in the table has no label to show and gets no chip.
            if (const PaymentGateway* g = gateway::fila(*o.gateway)) {
                // A chip's object name is its label without blanks.
                const QString& corto = g->etiquetaMesa;
                // With no gateway chosen yet, a single card chip still shows as selected, because
                // there is nothing to choose between. With two or more, none does until the
                // cashier picks one.
                const bool sel = medio == MedioPago::Tarjeta &&
                                 (m_pago.gateway == g->id || (!m_pago.gateway && tarjetas == 1));
                out.append({tarjetas > 1 ? corto : QStringLiteral("Tarjeta / ") + corto, o.medio, g->id, sel,
                            QStringLiteral("cobroMedio") + QString(corto).remove(u' ')});
            }
            break;
        case MedioPago::Transferencia:
            out.append({QStringLiteral("Transfer."), o.medio, std::nullopt, medio == o.medio,
                        QStringLiteral("cobroMedioTransferencia")});
            break;
        case MedioPago::Cheque:
            out.append({QStringLiteral("Cheque"), o.medio, std::nullopt, medio == o.medio,
                        QStringLiteral("cobroMedioCheque")});
            break;
        case MedioPago::Cortesia:
            out.append({QStringLiteral("Cortesía"), o.medio, std::nullopt, medio == o.medio,
                        QStringLiteral("cobroMedioCortesia")});
            break;
        case MedioPago::Credito: // not offered at the tables
            break;
        }
    }
    return out;
}

// The document table decides what is offered: a row with an empty chipMesa gets no chip here.
QList<cobro_mesa::Chip<TipoDte>> CobroMesaModalState::chipsDte() const {
    QList<cobro_mesa::Chip<TipoDte>> out;
    for (const DocumentoTipo& d : documento::filas())
        if (!d.chipMesa.isEmpty())
            out.append({d.chipMesa, d.tipo, std::nullopt, m_tipoDte == d.tipo,
                        QStringLiteral("cobroDte") + d.clave});
    return out;
}

// Without a tip there is no badge at all, rather than one showing zero.
std::optional<QString> CobroMesaModalState::badgePropina() const {
    const double p = montoPropina();
    if (p <= 0)
        return std::nullopt;
    return QStringLiteral("+ ") + money(p);
}

// Each value is a percentage, except -1, which stands for the typed amount; other code tests for
// any negative number. With a base of 20000 the 15 % chip shows 3000.
QList<cobro_mesa::Chip<int>> CobroMesaModalState::chipsPropina() const {
    QList<cobro_mesa::Chip<int>> out;
    out.append({QStringLiteral("Sin Propina (0%)"), 0, std::nullopt, m_pago.porcentajePropina == 0,
                QStringLiteral("cobroPropina0")});
    for (int p : {10, 15, 20})
        out.append({QString::number(p) + QStringLiteral("% (") + money(base() * p / 100.0) + u')', p,
                    std::nullopt, m_pago.porcentajePropina == p,
                    QStringLiteral("cobroPropina") + QString::number(p)});
    out.append({QStringLiteral("Monto ($)..."), -1, std::nullopt, m_pago.porcentajePropina < 0,
                QStringLiteral("cobroPropinaMonto")});
    return out;
}

// These chips add to the typed tip instead of setting it, so none is ever shown as selected.
QList<cobro_mesa::Chip<int>> CobroMesaModalState::chipsSumaPropina() const {
    QList<cobro_mesa::Chip<int>> out;
    for (int s : kSumas)
        out.append({QStringLiteral("+") + money(s), s, std::nullopt, false,
                    QStringLiteral("cobroSumaPropina") + QString::number(s)});
    return out;
}

QString CobroMesaModalState::etiquetaTotal() const {
    return m_pago.medio == MedioPago::Cortesia ? QStringLiteral("TOTAL CONSUMO CORTESÍA:")
                                               : QStringLiteral("TOTAL FINAL A COBRAR:");
}

// Courtesy is tested first, since it has its own wording whatever the tip is. Otherwise the
// breakdown appears just when there is a tip to tell apart from the consumption.
std::optional<QString> CobroMesaModalState::detalleTotal() const {
    if (m_pago.medio == MedioPago::Cortesia)
        return QStringLiteral("100% Bonificado ($0 al cliente)");
    if (montoPropina() > 0)
        return QStringLiteral("Consumo ") + money(base()) + QStringLiteral(" + Propina ") +
               money(montoPropina());
    return std::nullopt;
}

QString CobroMesaModalState::montoTotalTexto() const {
    return money(totalACobrar());
}

QColor CobroMesaModalState::colorTotal() const {
    return m_pago.medio == MedioPago::Cortesia ? cobro_mesa::kVerdeCortesia : cobro_mesa::kAzul;
}

QString CobroMesaModalState::etiquetaConfirmar() const {
    if (m_pago.medio == MedioPago::Cortesia)
        return QStringLiteral("REGISTRAR CORTESÍA ($0)");
    if (m_pago.medio == MedioPago::Cheque)
        return QStringLiteral("REGISTRAR CHEQUE");
    return QStringLiteral("CONFIRMAR COBRO");
}

QColor CobroMesaModalState::colorConfirmar() const {
    if (m_pago.medio == MedioPago::Cortesia)
        return cobro_mesa::kVerdeCortesia;
    if (m_pago.medio == MedioPago::Cheque)
        return cobro_mesa::kTeal;
    return cobro_mesa::kPizarra;
}

// The mean and its gateway are replaced together, so a card gateway cannot stay behind when the
// cashier moves on to cash or cheque.
void CobroMesaModalState::elegirMedio(MedioPago medio, std::optional<QString> gw) {
    m_pago.medio = medio;
    m_pago.gateway = std::move(gw);
    // A courtesy gives no tip and no tax document; they stay so when another mean follows.
    if (medio == MedioPago::Cortesia) {
        m_pago.porcentajePropina = 0;
        m_tipoDte = TipoDte::Ticket;
    }
    emit changed();
}

void CobroMesaModalState::elegirPropina(int porcentaje) {
    m_pago.porcentajePropina = porcentaje;
    // Opening the typed field for the first time proposes 10 % in whole pesos: a base of 18554
    // gives 1855. An amount already typed, or a text in error, is left for the cashier to correct;
    // a typed 0 counts as nothing typed.
    if (porcentaje < 0 && m_pago.propinaManual == 0 && !m_errorPropina) {
        m_pago.propinaManual = double(AppFormatters::roundPesos(base() * 0.10));
        m_propinaTexto = entero(m_pago.propinaManual);
        // The field has to be told, because the text changed here and not under the cashier's
        // fingers. setPropinaTexto() sends no such signal, since its text comes from the field.
        emit propinaTextoReescrito(m_propinaTexto);
    }
    emit changed();
}

void CobroMesaModalState::sumarPropina(double monto) {
    // A text in error counts as zero, so the sum starts afresh: 2000 plus 500 gives 2500, while an
    // invalid text plus 500 gives 500. The field is then rewritten with a valid number, which is
    // why the error can be dropped.
    m_pago.propinaManual = (m_errorPropina ? 0 : m_pago.propinaManual) + monto;
    m_errorPropina.reset();
    m_propinaTexto = entero(m_pago.propinaManual);
    emit propinaTextoReescrito(m_propinaTexto);
    emit changed();
}

void CobroMesaModalState::setPropinaTexto(const QString& text) {
    // The text is kept exactly as typed, even when it cannot be read as an amount; the number and
    // the error are derived from it on each change.
    m_propinaTexto = text;
    const payments::MontoTecleado m =
        payments::leerMonto(text, payments::kPropinaNegativa, payments::kPropinaInvalida);
    m_errorPropina = m.error;
    m_pago.propinaManual = m.valor.value_or(0);
    emit changed();
}

void CobroMesaModalState::elegirDte(TipoDte tipo) {
    m_tipoDte = tipo;
    emit changed();
}

// Gives nothing while the typed tip is in error. Otherwise it fills a copy, so trimming the texts
// and putting in the default courtesy reason leave the sheet's own state as it is.
std::optional<cobro_mesa::Confirmacion> CobroMesaModalState::confirmar() const {
    if (errorPropina())
        return std::nullopt;
    cobro_mesa::Confirmacion c;
    c.pago = m_pago;
    c.pago.chequeNumero = m_pago.chequeNumero.trimmed();
    c.pago.chequeBanco = m_pago.chequeBanco.trimmed();
    const QString motivo = m_pago.motivoCortesia.trimmed();
    c.pago.motivoCortesia = motivo.isEmpty() ? cobro_mesa::kMotivoPorDefecto : motivo;
    // The tip travels as an amount. Later steps use this figure and do not work it out again from
    // the percentage, so they charge what the sheet showed.
    c.propina = montoPropina();
    // elegirMedio() already sets the ticket for a courtesy, but elegirDte() may have changed it
    // afterwards; this keeps the rule whatever the order of taps.
    c.tipoDte = m_pago.medio == MedioPago::Cortesia ? TipoDte::Ticket : m_tipoDte;
    return c;
}

// --- The charge --------------------------------------------------------------------------------

CobroMesaController::CobroMesaController(Deps deps, MesaModel mesa, QObject* parent)
    : QObject(parent), m_deps(deps), m_mesa(std::move(mesa)),
      m_cobro(new CobroTerminal(deps.payments, QStringLiteral("[Cobro mesa]"), this)) {
    connect(m_cobro, &CobroTerminal::aprobadoChanged, this, &CobroMesaController::aprobadoChanged);
    // abandonar() takes the controller away from its parent, so nothing else would delete it; it
    // goes when the abandoned charge has finished.
    connect(m_cobro, &CobroTerminal::abandonoTerminado, this, &QObject::deleteLater);
    retomarVenta();
}

void CobroMesaController::retomarVenta() {
    const std::optional<ComandaModel> comanda = comandaActual();
    if (!comanda)
        return;
    // One from before a restart or a new login is taken up from its record.
    const std::optional<SucursalModel>& sucursal = m_deps.auth.selectedSucursal();
    const std::shared_ptr<VentaEnCurso> venta =
        sucursal ? m_deps.mesas.retomarVenta(comanda->id, m_deps.payments, sucursal->id)
                 : m_deps.mesas.ventaDeComanda(comanda->id);
    // Just a frozen sale is taken up. Any other is left to cobrar(), which decides whether to
    // reuse it or start a new one.
    if (venta && venta->congelada())
        m_cobro->setVenta(venta);
}

// Puts the approval together with the form confirmed for it. The order id comes from that form and
// not from the table, so cubreAprobado() can notice that the table now has another order.
std::optional<CobroMesaAprobado> CobroMesaController::pagoAprobado() const {
    const std::shared_ptr<VentaEnCurso>& venta = m_cobro->venta();
    if (!venta || !venta->aprobado())
        return std::nullopt;
    return CobroMesaAprobado{*venta->aprobado(), confirmacionDe(venta->formulario()),
                             json::whole(venta->formulario(), {"comanda_id"})};
}

// The plan's copy comes first because it is reloaded while the sheet is open; the table given at
// construction serves when the plan has no order for it. The caller gets a copy, which a reload
// cannot change during a wait.
std::optional<ComandaModel> CobroMesaController::comandaActual() const {
    for (const MesaModel& m : m_deps.mesas.allMesas())
        if (m.id == m_mesa.id && m.comandaActiva)
            return *m.comandaActiva;
    if (m_mesa.comandaActiva)
        return *m_mesa.comandaActiva;
    return std::nullopt;
}

void CobroMesaController::setView(CobroMesaView* view) {
    // CobroTerminal keeps its own view, so both are set together; a null view detaches the two of
    // them from the screen.
    m_view = view;
    m_cobro->setView(view);
}

bool CobroMesaController::screenShown() const {
    return !m_cobro->abandonado() && m_view && m_view->screenShown();
}

// An abandoned charge has no screen left to speak to, so its notices are dropped.
void CobroMesaController::avisar(const QString& text, const QColor& color) {
    if (!m_cobro->abandonado())
        emit snackRequested(text, color);
}

void CobroMesaController::terminar() {
    // Lowered before any signal goes out, so a slot that reacts to them already finds the
    // controller free. terminado() is sent even without a screen, unlike busyChanged().
    m_enCurso = false;
    if (screenShown())
        emit busyChanged(false);
    emit terminado();
    m_cobro->postTerminado();
}

bool CobroMesaController::abandonado() const {
    return m_cobro->abandonado();
}

void CobroMesaController::abandonar() {
    // Without an approval there is no payment to look after, and a second call must not start the
    // abandonment again.
    if (m_cobro->abandonado() || !pagoAprobado())
        return;
    // The cashier left the sheet with the charge still the order's: the frozen order keeps it, with its
    // approval and its record, and the next COBRAR goes on with it; the session's end leaves it in the store
    // (MesasViewModel::resetForSession).
    if (const std::optional<ComandaModel> comanda = comandaActual();
        m_salidaConfirmada && !m_enCurso && comanda && m_cobro->venta() &&
        m_deps.mesas.ventaDeComanda(comanda->id) == m_cobro->venta()) {
        setView(nullptr);
        return;
    }
    // The controller has to outlive the sheet that owns it while the payment is settled. From here
    // its life ends through abandonoTerminado, connected in the constructor.
    setParent(nullptr);
    setView(nullptr);
    // Two reasons go along, one for a charge known to be unrecorded and one for a charge in doubt,
    // together with whether this controller was still at work when the sheet went.
    m_cobro->abandonar({QStringLiteral("Comanda cerrada sin registrar el cobro"),
                        QStringLiteral("Comanda cerrada sin saber si el cobro quedó registrado")},
                       m_enCurso);
}

// Starts a charge or goes on with the one the order already has. The checks that need no wait come
// before m_enCurso is raised, so they can simply return; past that point a way out must reach
// terminar(), directly or through the task it starts, or the controller stays busy.
QCoro::Task<> CobroMesaController::cobrarMesa() {
    if (m_enCurso)
        co_return;
    const std::optional<ComandaModel> comanda = comandaActual();
    if (!comanda || !m_deps.auth.selectedSucursal())
        co_return;
    if (comanda->detalles.isEmpty()) {
        avisar(cobro_mesa::kSinProductos, cobro_mesa::kNaranja);
        co_return;
    }
    // Counts order lines, not portions: one unsent line of 3 dishes adds 1.
    int pendientes = 0;
    for (const DetalleComandaModel& d : comanda->detalles)
        pendientes += d.impresoCocina ? 0 : 1;
    if (pendientes > 0) {
        avisar(cobro_mesa::textoPendientes(pendientes), cobro_mesa::kAmbarOscuro);
        co_return;
    }
    if (!m_deps.turno.hasTurnoActivo()) {
        avisar(cobro_mesa::kSinCaja, cobro_mesa::kAmbar);
        co_return;
    }

    // Busy from here: a second tap while the gateways load opens no second modal.
    m_enCurso = true;
    emit busyChanged(true);
    QPointer self(this);

    // The lambda captures nothing and takes all it needs by value, so the coroutine owns its data
    // and does not depend on the lambda object, which is gone once cobrarMesa() returns.
    auto repostear = [](QPointer<CobroMesaController> s, ComandaModel c, cobro_mesa::Confirmacion conf,
                        std::optional<PagoAprobado> pago) -> QCoro::Task<> {
        co_await s->postear(std::move(c), std::move(conf), std::move(pago));
        if (s)
            s->terminar();
    };
    // The order's charge holds money or doubt: it is posted again as it went, with its key, never
    // charged again; an approval only for the amount it approved, which the post checks against the
    // server's order.
    retomarVenta();
    if (const std::shared_ptr<VentaEnCurso> venta = m_cobro->venta(); venta && venta->congelada()) {
        ComandaModel c = *comanda;
        // The form names the order that was charged; the table's current id is just the fallback
        // when the form has none.
        c.id = json::whole(venta->formulario(), {"comanda_id"}, c.id);
        auto t = repostear(self, std::move(c), confirmacionDe(venta->formulario()), venta->aprobado());
        // The task is not awaited: cobrarMesa() returns here while the post runs on, and
        // terminado() tells when it is over.
        Q_UNUSED(t);
        co_return;
    }
    // A charge of the order from before a new login or a restart is only in the pending-payment
    // store, holding money or doubt: nothing is charged again until it is settled there.
    if (const QString motivo = m_deps.mesas.motivoCongelada(comanda->id); !motivo.isEmpty()) {
        avisar(motivo, cobro_mesa::kRojo);
        terminar();
        co_return;
    }

    const qint64 sucursalId = m_deps.auth.selectedSucursal()->id;
    QList<PaymentGatewayInfo> pasarelas;
    if (m_deps.payments)
        pasarelas = co_await m_deps.payments->obtenerPasarelasDisponibles(sucursalId);
    if (!self)
        co_return;
    // Read after the wait, because the sheet may have been closed or its view cleared while the
    // gateways were loading.
    CobroMesaView* view = screenShown() ? m_view : nullptr;
    if (!view) {
        terminar();
        co_return;
    }
    // Until the configuration is loaded the document module counts as off, and the sheet starts
    // with a plain ticket.
    const bool moduloDte = m_deps.pos.config() && m_deps.pos.config()->moduloDte;
    // Has the controller as parent, so it is freed even if the controller goes while the modal is
    // open; otherwise it is deleted below, once the answer has been taken out of it.
    auto* state = new CobroMesaModalState(m_mesa, *comanda, pasarelas, moduloDte, this);
    const std::optional<cobro_mesa::Confirmacion> c = co_await view->abrirModal(state);
    if (!self)
        co_return;
    state->deleteLater();
    if (!c) {
        terminar();
        co_return;
    }
    auto t = cobrar(*comanda, *c, pasarelas);
    Q_UNUSED(t);
}

QCoro::Task<> CobroMesaController::cobrar(ComandaModel comanda, cobro_mesa::Confirmacion c,
                                          QList<PaymentGatewayInfo> pasarelas) {
    m_enCurso = true;
    // The cashier's confirmation makes the order's charge; one refused or recorded is over.
    std::shared_ptr<VentaEnCurso> venta = m_deps.mesas.ventaDeComanda(comanda.id);
    // A sale still held for the order is used again unless posteando() or envio() shows that its
    // posting has begun. In that case, or with no sale at all, a new one is registered under the
    // order's id.
    if (!venta || venta->posteando() || venta->envio()) {
        const qint64 sucursalId = m_deps.auth.selectedSucursal() ? m_deps.auth.selectedSucursal()->id : 0;
        venta = std::make_shared<VentaEnCurso>(m_deps.payments, m_mesa.numero, sucursalId);
        m_deps.mesas.iniciarVenta(comanda.id, venta);
    }
    // Stored before the terminal is asked, because pagoAprobado() reads an approval together with
    // this form; an approval without it could not be posted again.
    venta->setFormulario(formularioDe(c, comanda.id));
    m_cobro->setVenta(venta);
    QPointer self(this);
    // correr() has many ways out and none of them frees the controller; the single terminar()
    // below covers them all.
    co_await correr(std::move(comanda), std::move(c), std::move(pasarelas));
    if (self)
        terminar();
}

QCoro::Task<> CobroMesaController::correr(ComandaModel comanda, cobro_mesa::Confirmacion c,
                                          QList<PaymentGatewayInfo> pasarelas) {
    QPointer self(this);
    const qint64 sucursalId = m_deps.auth.selectedSucursal() ? m_deps.auth.selectedSucursal()->id : 0;
    // One base: the terminal charges what the modal showed.
    const double monto = payments::totalConPropina(c.pago.medio, comanda.total, c.propina);
    // Stays empty when no terminal takes part. postear() then has no approval to compare with the
    // server and takes the amount from the order and the tip.
    std::optional<PagoAprobado> pago;

    if (m_deps.payments) {
        // An entry without "gateway" is a Transbank terminal here.
        const payments::TerminalElegido t = payments::elegirTerminal(
            c.pago.medio, c.pago.gateway, pasarelas, sucursalId, monto, gateway::kTransbankC2c);
        // Stops before anything is charged or posted, so the cashier can simply choose again.
        if (t.kind == payments::TerminalElegido::Kind::MaquinaIncompleta) {
            avisar(cobro_mesa::kMaquinaIncompleta, cobro_mesa::kRojoAcento);
            co_return;
        }
        // The terminal is not started without a screen to follow it on. A mean that needs no
        // terminal skips this block and goes straight to the post.
        if (t.kind == payments::TerminalElegido::Kind::Terminal) {
            if (!screenShown())
                co_return;
            // Goes along with the request, so the approval that comes back carries the mean,
            // gateway and tip it was given for.
            PagoAprobado venta;
            venta.medio = c.pago.medio;
            venta.gatewaySeleccionado = c.pago.gateway;
            venta.propina = c.propina;
            const CobroTerminal::Intento i = co_await m_cobro->cobrar(t.request, std::move(venta));
            // A lost attempt ends in silence; one that was just not approved goes on to tell the
            // cashier why.
            if (!self || i.perdido)
                co_return;
            if (!i.aprobado) {
                avisar(payments::textoNoAprobado(t, i.result), cobro_mesa::kRojoAcento);
                co_return;
            }
            pago = m_cobro->aprobado();
        }
    }

    co_await postear(std::move(comanda), std::move(c), std::move(pago));
}

// Posts both a fresh charge and one taken up again, so it relies on m_cobro already holding the
// sale and does nothing without one.
QCoro::Task<> CobroMesaController::postear(ComandaModel comanda, cobro_mesa::Confirmacion c,
                                           std::optional<PagoAprobado> pago) {
    QPointer self(this);
    emit busyChanged(true);
    // The sheet, and this with it, may go while the post and the printing run (a forced logout): a
    // recorded sale still gets its receipt, from copies of what it needs.
    const Deps deps = m_deps;
    const qint64 sucursalId = deps.auth.selectedSucursal() ? deps.auth.selectedSucursal()->id : 0;
    // The order may have changed on the server since the till's copy (another device, the plan's
    // reload every few seconds): an approval is posted only for the order it still pays. A post whose
    // outcome is unknown is not checked: the server may have closed the order with it, and the amount
    // it carries keeps it from recording another one.
    const std::shared_ptr<VentaEnCurso> venta = m_cobro->venta();
    if (!venta)
        co_return;
    if (pago && !venta->desconocida()) {
        const std::optional<CobroMesaAprobado> kept = pagoAprobado();
        if (!kept)
            co_return;
        // No order comes back when it could not be read or no longer matches the approval. The
        // cashier has been dealt with there, so this can just return.
        std::optional<ComandaModel> enServidor = co_await comandaDelAprobado(comanda.id, *kept);
        if (!self || !enServidor)
            co_return;
        // The server's order replaces the till's copy, so the receipt lists the lines that were
        // checked against the payment.
        comanda = std::move(*enServidor);
    }
    const bool cortesia = c.pago.medio == MedioPago::Cortesia;
    CobroComandaArgs args;
    args.comandaId = comanda.id;
    args.medio = c.pago.medio;
    args.propina = cortesia ? 0.0 : c.propina;
    // What was charged: the terminal's amount when there is one.
    args.monto = cortesia ? 0.0 : pago ? pago->total : comanda.total + c.propina;
    // Read again here, since the shift may have changed during the waits after cobrarMesa()
    // checked it; with none held the charge goes without a shift id.
    if (deps.turno.turno())
        args.turnoId = deps.turno.turno()->id;
    args.tipoDte = cortesia ? TipoDte::Ticket : c.tipoDte;
    if (c.pago.medio == MedioPago::Cheque) {
        args.chequeNumero = c.pago.chequeNumero;
        args.chequeBanco = c.pago.chequeBanco;
    }
    if (cortesia)
        args.motivoCortesia = c.pago.motivoCortesia;

    // Goes through the copied deps and not the members. After this wait a vanished controller no
    // longer ends the coroutine; it just silences the steps that speak to the screen.
    const CobroComandaResult r = co_await deps.mesas.cobrarVenta(std::move(args), sucursalId, venta);
    if (!r.success) {
        // With the outcome unknown the server may have it: the next COBRAR posts it again with its key.
        if (self && screenShown())
            avisar(venta->desconocida() ? cobro_mesa::kCobroPorConfirmar
                                        : (r.error.isEmpty() ? cobro_mesa::kErrorCobro : r.error),
                   cobro_mesa::kRojo);
        // A refusal may be for a total the server no longer has (the order changed elsewhere): the
        // order is read again before the charge ends, so the next try starts from the server's.
        if (self && !venta->desconocida())
            co_await deps.mesas.loadMapa(sucursalId, true);
        co_return;
    }
    // Awaited before the sheet is asked to close, so a success is announced once the printing step
    // has ended.
    co_await imprimir(deps, comanda, c, pago, r);
    if (self && screenShown()) {
        emit closeRequested();
        emit refreshRequested();
        avisar(cobro_mesa::kExito, cobro_mesa::kVerde);
    }
}

// Works on its own copies and touches no member, so it can finish after the controller is gone.
// The services in deps must still be there.
QCoro::Task<> CobroMesaController::imprimir(Deps deps, ComandaModel comanda, cobro_mesa::Confirmacion c,
                                            std::optional<PagoAprobado> pago, CobroComandaResult r) {
    const bool cortesia = c.pago.medio == MedioPago::Cortesia;
    const VentaMesaModel venta = VentaMesaModel::fromAnswer(r.venta, r.modoImpresionDte);
    // Everything is taken before any wait, from the issuer as it is at the charge.
    const TicketIssuer issuer = emisorDocumentos(deps.pos.emisorCatalogo(), &deps.auth, emisor::kMesa);
    DocumentoVenta d;
    d.ticket = ticketConEmisor(issuer);
    PrinterService::VentaArgs& a = d.ticket;
    a.folio = venta.folio;
    a.items = cobro_mesa::lineasRecibo(comanda);
    // The receipt's total is the consumption alone and the tip has a field of its own: 20000 with
    // a tip of 2000 gives a total of 20000, not 22000. The tax is again the difference from the
    // net, so both add up to this total.
    const double total = cortesia ? 0 : comanda.total;
    a.neto = payments::netoDe(total);
    a.iva = total - a.neto;
    a.propina = cortesia ? 0 : c.propina;
    a.total = total;
    a.medioPago = c.pago.medio;
    a.linkPdf = venta.linkPdf;
    a.tipoDte = cortesia ? TipoDte::Ticket : c.tipoDte;
    a.ventaId = venta.id;
    // The card details exist just for a payment approved on a terminal; for other means these
    // fields keep their defaults.
    if (pago) {
        a.gateway = pago->gateway();
        a.numeroOperacion = pago->result.numeroOperacion;
        a.codigoAutorizacion = pago->result.codigoAutorizacion;
        a.ultimosDigitos = pago->result.ultimosDigitos;
        a.tarjetaTipo = pago->result.medioPago;
        d.voucher = pago->result.voucher;
    }
    a.modoImpresionDte = venta.modoImpresion;
    co_await imprimirDocumentosVenta(deps.printer, std::move(d));
}

// Empty when no approval is held. Otherwise the text depends on whether the post's outcome is
// known: an unconfirmed sale is not cancelled on leaving, an unrecorded one is.
QString CobroMesaController::textoConfirmarSalida() const {
    if (!m_cobro->aprobado())
        return QString();
    if (m_cobro->ventaSinConfirmar())
        return QStringLiteral("Pago de ") + textoAprobadoEnTerminal(*m_cobro->aprobado()) +
               QStringLiteral(": se está verificando si el cobro de la mesa quedó registrado. Si sale, el "
                              "pago no se anula: verifique la venta en el historial antes de anular.");
    return textoPagoAprobadoSinRegistrar(*m_cobro->aprobado(),
                                         QStringLiteral("el cobro de la mesa no quedó registrado"));
}

// Without an approval the sheet may close freely. While a charge is running the answer is no,
// without a question, because its outcome is still open.
QCoro::Task<bool> CobroMesaController::confirmLeave() {
    if (!m_cobro->aprobado())
        co_return true;
    if (m_enCurso)
        co_return false;
    QPointer self(this);
    // With the outcome unknown nothing is cancelled: the payment is written down as doubtful.
    auto preguntar = [this]() {
        // The question is chosen when it is asked, not when the lambda is made, so it follows what
        // is known of the sale at that moment.
        return m_cobro->ventaSinConfirmar()
                   ? consultar(QStringLiteral("¿Salir sin confirmar el cobro?"), textoConfirmarSalida(),
                               QStringLiteral("Salir"))
                   : consultar(QStringLiteral("¿Salir sin registrar el cobro?"), textoConfirmarSalida(),
                               QStringLiteral("Salir y anular"));
    };
    const CobroTerminal::Salida salida = co_await m_cobro->salir(preguntar);
    if (!self)
        co_return false;
    // Kept for abandonar(), which runs when the sheet goes and leaves the payment with the order
    // if the cashier agreed to leave.
    m_salidaConfirmada = salida.sale;
    if (salida.aviso)
        avisar(*salida.aviso, cobro_mesa::kRojo);
    co_return salida.sale;
}

QCoro::Task<bool> CobroMesaController::consultar(QString title, QString text, QString accept) {
    // The view may be cleared while the question is open: it is not asked again.
    CobroMesaView* view = m_view;
    // With nobody to ask, the answer is no, so a payment is never cancelled without the cashier's
    // consent.
    if (!view || m_cobro->abandonado())
        co_return false;
    co_return co_await view->preguntar(std::move(title), std::move(text), std::move(accept));
}

// Tells whether the order still adds up to the approved payment; with no approval any order will
// do. The confirmed tip is added to the current total: 22000 approved with a tip of 2000 covers an
// order of 20000, but not one of 21000. Both sides are compared in whole pesos, and the order must
// be the same one even if the amounts agree.
bool CobroMesaController::cubreAprobado(const ComandaModel& comanda) const {
    const std::optional<CobroMesaAprobado> kept = pagoAprobado();
    if (!kept)
        return true;
    const double ahora = comanda.total + kept->confirmacion.propina;
    return comanda.id == kept->comandaId &&
           AppFormatters::roundPesos(ahora) == AppFormatters::roundPesos(kept->pago.total);
}

// An empty text means that no approved payment is holding the order. Otherwise it says what has to
// happen before the order can change: confirmation if the post is in doubt, recording or
// cancelling if not.
QString CobroMesaController::textoBloqueo() const {
    if (!m_cobro->aprobado())
        return QString();
    if (m_cobro->ventaSinConfirmar())
        return QStringLiteral("Pago de ") + textoAprobadoEnTerminal(*m_cobro->aprobado()) +
               QStringLiteral(": se está verificando si el cobro quedó registrado. La comanda no se puede "
                              "modificar hasta confirmarlo.");
    return QStringLiteral("Pago de ") + textoAprobadoEnTerminal(*m_cobro->aprobado()) +
           QStringLiteral(" sin registrar. La comanda no se puede modificar hasta registrar el cobro o "
                          "anular el pago.");
}

QCoro::Task<std::optional<ComandaModel>> CobroMesaController::comandaDelAprobado(qint64 comandaId,
                                                                                 CobroMesaAprobado kept) {
    QPointer self(this);
    const qint64 sucursalId = m_deps.auth.selectedSucursal() ? m_deps.auth.selectedSucursal()->id : 0;
    const ComandaServidorResult r = co_await m_deps.mesas.leerComanda(comandaId, sucursalId);
    if (!self)
        co_return std::nullopt;
    // Failing to read the order says nothing about its total, so the approval is kept and nothing
    // is posted; the next try checks again.
    if (!r.success) {
        qWarning().noquote() << "[Cobro mesa] No se pudo leer la comanda" << comandaId
                             << "antes de registrar el pago aprobado:" << r.error;
        if (screenShown())
            avisar(cobro_mesa::kTotalNoVerificado, cobro_mesa::kRojo);
        co_return std::nullopt;
    }
    if (r.comanda && cubreAprobado(*r.comanda))
        co_return r.comanda;
    // An empty value means that the server returned no order, which changes the wording of the
    // question; otherwise it is the new total with the confirmed tip.
    const std::optional<double> ahora =
        r.comanda ? std::optional(r.comanda->total + kept.confirmacion.propina) : std::nullopt;
    co_await anularPorCambio(std::move(kept), ahora);
    // Nothing is posted after a mismatch, whether or not the cashier cancelled: the old approval
    // must not pay for the changed order.
    co_return std::nullopt;
}

// The order no longer adds up to what the terminal approved: posting it would record another amount
// than the one charged. The cashier cancels the approval and charges again.
QCoro::Task<> CobroMesaController::anularPorCambio(CobroMesaAprobado kept, std::optional<double> ahora) {
    QPointer self(this);
    // A serial terminal needs the cashier to cancel on the device itself, so the instructions
    // differ.
    const bool serial = kept.pago.request.kind == TerminalRequest::Kind::Serial;
    const QString cambio = ahora
                               ? QStringLiteral(" no corresponde al total actual de la mesa con propina (") +
                                     AppFormatters::formatCurrency(*ahora) + QStringLiteral("). ")
                               : QStringLiteral(" no corresponde a ninguna comanda abierta de la mesa. ");
    const QString text = QStringLiteral("El pago de ") + textoAprobadoEnTerminal(kept.pago) + cambio +
                         (serial ? QStringLiteral("Anule el pago en el terminal y cobre de nuevo.")
                                 : QStringLiteral("Anule el pago aprobado y cobre de nuevo."));
    // Declining leaves the approval in place, and with it the charge still waiting to be settled.
    const bool anular =
        co_await consultar(QStringLiteral("El total de la mesa cambió"), text, QStringLiteral("Anular pago"));
    // Gone, or gone from the screen: the session's end cancels what is left.
    if (!self || m_cobro->abandonado() || !anular || !m_cobro->aprobado())
        co_return;
    // Reached just if an approval is still held, since it may have been settled while the question
    // was open.
    const bool ok = co_await m_cobro->anular();
    if (!self)
        co_return;
    // The failure notice uses the copy in kept, which does not depend on what the cancellation did
    // to the sale.
    if (screenShown())
        avisar(ok ? cobro_mesa::kAnuladoCobrarDeNuevo : avisoAnulacionNoConfirmada(kept.pago),
               ok ? cobro_mesa::kVerde : cobro_mesa::kRojo);
}

} // namespace orvia
