/*
 * Drives the sales history: it loads the filtered list, builds the cards, reprints tickets, opens
 * PDFs, voids sales and confirms cash payments from the kiosk. Each longer operation is a
 * coroutine that checks its preconditions, asks the view where needed, marks the sale busy, waits
 * for the service and reports through an Outcome. After a wait the controller may be gone or its
 * screen closed, so self and screenShown are tested before members are used again. Voiding and
 * confirming end with a reload of the shared list m_ventas.
 */
#include "viewmodels/history/historial_ventas_controller.h"

#include "core/utils/app_formatters.h"
#include "core/utils/json_reader.h"
#include "core/utils/worker.h"
#include "data/models/documento_tipo.h"
#include "data/services/kitchen_printer_service.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/common/emisor.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/payments/impresion_venta.h"
#include "viewmodels/shift/turno_view_model.h"

#include <QDebug>
#include <QPointer>
#include <exception>

namespace orvia {

namespace {

bool notEmpty(const std::optional<QString>& s) {
    return s && !s->isEmpty();
}

// The answer's message when it carries a text, else the fallback.
QString messageOr(const Json& result, const QString& fallback) {
    // A message made only of spaces counts as missing, so the user is not shown a blank notice.
    const QString m = json::text(result, {"message"}).trimmed();
    return m.isEmpty() ? fallback : m;
}

// A text of the answer when it carries a non-empty one.
std::optional<QString> answerText(const Json& result, const char* key) {
    const std::optional<QString> t = json::optText(result, {key});
    return notEmpty(t) ? t : std::nullopt;
}

// Started without waiting: the kitchen tickets of a confirmed kiosk sale go out whatever the
// dialog does meanwhile.
QCoro::Task<> despacharCocinaValidada(KitchenPrinterService* service,
                                      KitchenPrinterService::VentaMostradorArgs args) {
    // Nobody awaits this task, so exceptions have to end here. The outcome goes to the log alone,
    // and service must stay alive until the dispatch ends.
    try {
        const KitchenDispatchResult r = co_await service->despacharVentaMostrador(std::move(args));
        if (!r.printed.isEmpty())
            qDebug().noquote() << QStringLiteral("[ValidarEfectivo] Comanda enviada a cocina(s): ") +
                                      r.printed.join(QStringLiteral(", "));
        if (!r.failed.isEmpty())
            qDebug().noquote() << QStringLiteral("[ValidarEfectivo] Error enviando comanda a cocina(s): ") +
                                      r.failed.join(QStringLiteral(", "));
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[ValidarEfectivo] Excepción al despachar comanda de cocina: ") +
                                  QString::fromUtf8(e.what());
    }
}

// The kitchen tickets of a confirmed kiosk sale, when it has lines and the branch has printers.
void enviarACocina(KitchenPrinterService& kitchen, const VentaHistorialModel& venta,
                   const KitchenPrinterList& impresoras, const QString& cajero) {
    if (venta.items.isEmpty() || impresoras.empty())
        return;
    KitchenPrinterService::VentaMostradorArgs args;
    for (const VentaHistorialItemModel& item : venta.items)
        args.items.append(item);
    args.cajero = cajero;
    args.comprador = venta.comprador;
    args.impresoras = impresoras;
    args.ventaId = venta.id;
    args.tipoOrden = venta.servirLlevar != 0 ? QStringLiteral("PARA LLEVAR") : QStringLiteral("PARA SERVIR");
    // A QCoro task starts running at the call, and dropping its handle does not cancel it. The
    // arguments were moved into the coroutine, so they outlive this function.
    auto dispatch = despacharCocinaValidada(&kitchen, std::move(args));
    Q_UNUSED(dispatch);
}

} // namespace

HistorialVentasController::HistorialVentasController(HistorialContext context, QObject* parent)
    : QObject(parent), m_context(context) {}

HistorialVentasController::~HistorialVentasController() {
    // The list may be large; handing it to a worker keeps its destruction from holding up the
    // closing of the screen.
    releaseOnWorker(std::move(m_ventas));
}

void HistorialVentasController::setDias(int dias) {
    // A value outside 1 to 3 is ignored without a signal. An accepted one changes only the
    // setting: the list stays as it is until cargarHistorial runs.
    if (dias < 1 || dias > 3)
        return;
    m_dias = dias;
    emit changed();
}

void HistorialVentasController::setFiltroEstado(const QString& filtro) {
    // Unknown texts are refused here because estadoDe would map them to no filter at all and so
    // list every state.
    if (filtro != kTodas && filtro != kPendientes && filtro != kCompletadas && filtro != kAnuladas)
        return;
    m_filtroEstado = filtro;
    emit changed();
}

std::optional<QString> HistorialVentasController::estadoDe(const QString& filtro) {
    if (filtro == kPendientes)
        return QStringLiteral("8");
    if (filtro == kCompletadas)
        return QStringLiteral("emitidas");
    if (filtro == kAnuladas)
        return QStringLiteral("9");
    // No value means the query is not narrowed by state, which is the case for kTodas.
    return std::nullopt;
}

bool HistorialVentasController::isBusy(Operacion op, qint64 ventaId) const {
    switch (op) {
    case Operacion::Reimprimir:
        return m_reimprimiendo.contains(ventaId);
    case Operacion::Anular:
        return m_anulando.contains(ventaId);
    case Operacion::Validar:
        return m_validando.contains(ventaId);
    }
    return false;
}

void HistorialVentasController::mark(Operacion op, qint64 id, bool busy) {
    // Each operation has its own set, so a sale being reprinted is not blocked for voiding. A set
    // does not count: with two runs on one sale the first to finish would release it for both, so
    // callers test isBusy before marking.
    QSet<qint64>& set = op == Operacion::Reimprimir ? m_reimprimiendo
                        : op == Operacion::Anular   ? m_anulando
                                                    : m_validando;
    if (busy)
        set.insert(id);
    else
        set.remove(id);
    emit changed();
}

void HistorialVentasController::say(Outcome& outcome, const Notice& notice) {
    // The notice is both stored for the caller and emitted, so listeners see it at once while the
    // operation may still be running.
    outcome.notices.append(notice);
    emit notified(notice);
}

std::optional<qint64> HistorialVentasController::sucursalId() const {
    if (m_context.auth && m_context.auth->selectedSucursal())
        return m_context.auth->selectedSucursal()->id;
    return std::nullopt;
}

QString HistorialVentasController::cajero(const QString& fallback) const {
    if (m_context.auth && m_context.auth->user() && !m_context.auth->user()->name.isEmpty())
        return m_context.auth->user()->name;
    return fallback;
}

QString HistorialVentasController::documentoDe(const VentaHistorialModel& v) {
    // The courtesy payment is tested first and overrides the name of the document type.
    if (v.medio == MedioPago::Cortesia)
        return QStringLiteral("Ticket Cortesía");
    return documento::fila(v.tipoDte).nombreHistorial;
}

VentaCard HistorialVentasController::cardOf(const VentaHistorialModel& v) {
    VentaCard c;
    const bool anulada = v.esAnulada();
    const bool pendiente = v.esEfectivoPendiente();
    // Voided is tested before pending, here and in the status text below, so a sale that is both
    // shows as voided.
    c.look = anulada     ? VentaCard::Look::Anulada
             : pendiente ? VentaCard::Look::Pendiente
                         : VentaCard::Look::Normal;
    c.numero = QStringLiteral("#") + QString::number(v.id);
    c.estado = anulada                ? QStringLiteral("ANULADA")
               : pendiente            ? QStringLiteral("EFECT. PEND.")
               : v.esEfectivoPagado() ? QStringLiteral("PAGADA")
                                      : QStringLiteral("EMITIDA");
    c.documento = documentoDe(v);
    c.documentoInterno = !esDocumentoTributario(v.tipoDte);
    if (notEmpty(v.folioDte))
        c.folio = QStringLiteral("FOLIO #") + *v.folioDte;
    c.porCobrar = pendiente;
    if (notEmpty(v.dteNcFolio))
        c.notaCredito = QStringLiteral("NC #") + *v.dteNcFolio;
    c.cliente =
        QStringLiteral("Cliente: ") + v.comprador + QStringLiteral(" · Medio: ") + v.medioPagoNombre();
    // The count is of lines, not of units: one line with quantity 5 counts as 1.
    c.fecha = QStringLiteral("Fecha: ") + (v.createdAt ? *v.createdAt : QStringLiteral("N/A")) +
              QStringLiteral(" · ") + QString::number(v.items.size()) + QStringLiteral(" ítems vendidos");
    c.total = AppFormatters::formatCurrency(v.total);
    c.totalTachado = anulada;
    if (v.montoPropina > 0)
        c.propina = QStringLiteral("+ Propina ") + AppFormatters::formatCurrency(v.montoPropina);
    // porCobrar follows the pending state alone, but the confirmation is not offered on a voided
    // sale.
    c.validar = pendiente && !anulada;
    c.pdf = notEmpty(v.dteLinkPdf);
    c.anular = !anulada;
    return c;
}

QList<CartItemModel> HistorialVentasController::lineasDe(const VentaHistorialModel& v) {
    QList<CartItemModel> out;
    out.reserve(v.items.size());
    for (const VentaHistorialItemModel& item : v.items) {
        // The product is rebuilt from the sold line and not looked up in the catalogue, so a
        // reprint shows the name, unit and price of the sale even if the product has changed
        // since.
        ProductoModel producto(item.productoId(), item.nombre(), item.precioUnitario());
        producto.unidadMedida = item.unidadMedida();
        CartItemModel::Opciones o;
        o.indicaciones = item.indicaciones();
        o.cambios = item.cambios();
        o.adicionales = item.adicionales();
        o.nombrePersonalizado = item.nombre();
        o.unidadMedida = item.unidadMedida();
        out.append(CartItemModel(QStringLiteral("hist_%1_%2").arg(v.id).arg(item.id()), std::move(producto),
                                 item.cantidad(), item.precioUnitario(), std::move(o)));
    }
    return out;
}

bool HistorialVentasController::puedeAnular(const MozoModel& mozo) {
    // Case and surrounding spaces are ignored, so " Admin " passes; a role outside the three is
    // refused.
    const QString rol = mozo.rol.trimmed().toLower();
    return rol == QLatin1String("supervisor") || rol == QLatin1String("administrador") ||
           rol == QLatin1String("admin");
}

QCoro::Task<HistorialVentasController::Outcome> HistorialVentasController::cargarHistorial() {
    QPointer self(this);
    // The number is raised before anything can return early, so an earlier load still waiting
    // becomes outdated even when this one finds no branch.
    const quint64 generation = ++m_generation;
    m_cargando = true;
    emit changed();
    // The branch is read before the wait, so the request keeps to one branch even if the selection
    // changes meanwhile.
    const std::optional<qint64> sucursal = sucursalId();
    if (!sucursal || !m_context.pos) {
        m_cargando = false;
        emit changed();
        co_return Outcome{};
    }
    const QString texto = search.trimmed();
    const std::optional<QString> buscar = texto.isEmpty() ? std::nullopt : std::optional<QString>(texto);
    QList<VentaHistorialModel> ventas =
        co_await m_context.pos->getHistorialVentas(m_dias, estadoDe(m_filtroEstado), buscar, *sucursal);
    // Loads are never cancelled: an older one finishing late changes nothing. A month of sales takes
    // the loop a while to free: what is dropped goes on a worker.
    if (!self || !screenShown() || generation != m_generation) {
        // An outdated load also leaves m_cargando alone, since that flag now belongs to the newer
        // load.
        releaseOnWorker(std::move(ventas));
        co_return Outcome{};
    }
    // The new list is in place before changed is emitted below, and the old one is freed on the
    // worker.
    releaseOnWorker(std::exchange(m_ventas, std::move(ventas)));
    m_cargando = false;
    emit changed();
    Outcome out;
    // Set on this path alone, so a caller can tell a list that was replaced from a load that was
    // skipped or dropped.
    out.refreshed = true;
    co_return out;
}

QCoro::Task<HistorialVentasController::Outcome> HistorialVentasController::imprimir(VentaHistorialModel v,
                                                                                    bool copia) {
    Outcome out;
    // A sale already being printed is turned down silently: the outcome has no notice and no
    // impresa.
    if (!m_context.printer || !screenShown() || isBusy(Operacion::Reimprimir, v.id))
        co_return out;
    QPointer self(this);
    // The id is copied because v is moved into the outcome further down, and PrinterService
    // arguments are built from v before that.
    const qint64 id = v.id;
    const TicketIssuer issuer =
        emisorDocumentos(emisorCatalogoDe(m_context.pos), m_context.auth, emisor::kVenta);
    PrinterService::VentaArgs args = ticketConEmisor(issuer);
    args.folio = v.folioDte;
    args.items = lineasDe(v);
    args.iva = v.montoIva;
    args.neto = v.montoNeto;
    args.propina = v.montoPropina;
    args.total = v.total;
    args.medioPago = v.medio;
    args.linkPdf = v.dteLinkPdf;
    args.tipoDte = v.tipoDte;
    args.ventaId = v.id;
    args.esReimpresion = copia;
    args.esAnulada = v.esAnulada();
    args.fechaCustom = v.createdAt;

    // Marked before the wait, so a second request arriving while the printer works is stopped by
    // the isBusy test above.
    mark(Operacion::Reimprimir, id, true);
    const bool ok = co_await m_context.printer->imprimirVenta(std::move(args));
    if (!self || !screenShown())
        co_return out;
    mark(Operacion::Reimprimir, id, false);
    out.impresa = std::move(v);
    say(out,
        ok ? Notice{QStringLiteral("Ticket de reimpresión enviado a la impresora."), Palette::SuccessGreen}
           : notices::red(QStringLiteral("Error al reimprimir comprobante.")));
    co_return out;
}

QCoro::Task<HistorialVentasController::Outcome>
HistorialVentasController::reimprimirTicket(VentaHistorialModel v) {
    co_return co_await imprimir(std::move(v), true);
}

bool HistorialVentasController::abrirPdf(const QString& link) {
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Strict mode makes a malformed address invalid instead of repairing it, so what is tested
    // below is what the text really said.
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only web addresses: a link to a local file or a program never reaches the system's opener.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        qDebug().noquote() << QStringLiteral(
            "No se pudo abrir el navegador: el enlace no es una dirección web");
        return false;
    }
    // Reaching this point means a valid http or https address with a host; the result then depends
    // on the view being there and accepting it.
    if (!m_view || !m_view->openUrl(url)) {
        qDebug().noquote() << QStringLiteral("No se pudo abrir el navegador: ") + url.toDisplayString();
        return false;
    }
    return true;
}

QCoro::Task<HistorialVentasController::Outcome>
HistorialVentasController::solicitarAnulacion(VentaHistorialModel v) {
    Outcome out;
    // v is taken by value so that the sale lives in the coroutine through all the waits, even if
    // m_ventas is replaced in the meantime.
    const std::optional<qint64> sucursal = sucursalId();
    if (!m_view || !m_context.pos || !sucursal || !screenShown() || isBusy(Operacion::Anular, v.id))
        co_return out;
    QPointer self(this);
    const std::optional<MozoModel> mozo = co_await m_view->pedirPin(
        QStringLiteral("Autorización para Anular Venta"),
        QStringLiteral("Ingrese el PIN de supervisor o administrador para anular la venta #") +
            QString::number(v.id));
    // No mozo means the PIN step gave nobody, and the void ends without a notice. m_view is tested
    // again because the next question needs it.
    if (!self || !screenShown() || !mozo || !m_view)
        co_return out;
    // The server accepted the PIN; whether that person may void is decided here.
    if (!puedeAnular(*mozo)) {
        say(out, notices::red(kSinPermiso));
        co_return out;
    }
    const std::optional<QString> motivo = co_await m_view->confirmarAnulacion(v);
    if (!self || !screenShown() || !motivo)
        co_return out;
    // A second void of the same sale may have started while this one asked.
    if (isBusy(Operacion::Anular, v.id))
        co_return out;

    const qint64 id = v.id;
    PosViewModel* pos = m_context.pos;
    mark(Operacion::Anular, id, true);
    // Set before the wait, so the outcome still tells that the request went out when the screen
    // closes before the answer arrives.
    out.sent = true;
    const Json result = co_await pos->anularVenta(motivo->trimmed(), *sucursal, id);
    if (!self || !screenShown())
        co_return out;
    const Json* ok = json::find(result, "success");
    // Only a boolean true counts as success; a missing field, a number or a text such as "true"
    // takes the error branch.
    if (ok && ok->is_boolean() && ok->get<bool>()) {
        say(out,
            Notice{messageOr(result, QStringLiteral("Venta anulada con éxito.")), Palette::SuccessGreen});
        // The sale stays busy until the list shows it voided: until then it still offers the void.
        const Outcome reload = co_await cargarHistorial();
        out.refreshed = reload.refreshed;
        // The reload waited too, so self is tested again before the busy mark is removed. The mark
        // goes even if the reload was outdated.
        if (self)
            mark(Operacion::Anular, id, false);
    } else {
        mark(Operacion::Anular, id, false);
        say(out, notices::red(messageOr(result, QStringLiteral("Error al anular la venta."))));
    }
    co_return out;
}

QCoro::Task<HistorialVentasController::Outcome>
HistorialVentasController::confirmarPagoEfectivoTotem(VentaHistorialModel v) {
    Outcome out;
    const std::optional<qint64> sucursal = sucursalId();
    if (!m_view || !m_context.pos || !sucursal || !screenShown() || isBusy(Operacion::Validar, v.id))
        co_return out;
    QPointer self(this);
    const bool seguir = co_await m_view->confirmarEfectivo(v);
    // The busy test is repeated because another confirmation of this sale may have started while
    // the question was open.
    if (!self || !screenShown() || !seguir || isBusy(Operacion::Validar, v.id))
        co_return out;

    const qint64 id = v.id;
    // The services are copied to locals because the controller may be gone after the waits below,
    // when its members can no longer be read. They must themselves outlive this operation.
    PosViewModel* pos = m_context.pos;
    PrinterService* printer = m_context.printer;
    KitchenPrinterService* kitchen = m_context.kitchen;
    TurnoViewModel* turno = m_context.turno;
    // Taken now for the same reason: the kitchen tickets may be sent after the controller has
    // gone.
    const QString cajeroCocina = cajero(QStringLiteral("Caja POS"));
    std::optional<qint64> turnoId;
    // Without an open shift turnoId stays empty, and the confirmation is still sent.
    if (turno && turno->turno())
        turnoId = turno->turno()->id;

    mark(Operacion::Validar, id, true);
    out.sent = true;
    const Json result = co_await pos->confirmarPagoEfectivo(*sucursal, turnoId, id);
    if (!self || !screenShown())
        co_return out;
    const Json* ok = json::find(result, "success");
    if (!ok || !ok->is_boolean() || !ok->get<bool>()) {
        // A refusal releases the sale at once, so the user can try again without a reload.
        mark(Operacion::Validar, id, false);
        say(out, notices::red(messageOr(result, QStringLiteral("No se pudo validar el pago en efectivo."))));
        co_return out;
    }

    // The dialog may go while the drawer opens or the list reloads: the payment is taken, so the
    // shift and the kitchen still hear of it; only what the dialog shows is skipped.
    auto closed = [&] { return !self || !screenShown(); };
    // One pulse: a cash ticket printed by itself opens the drawer, so the drawer is opened apart
    // only when no such ticket follows (or when it is not printed after all, below).
    const bool gaveta = printer && printer->config().enabled && printer->config().autoDrawer;
    // With drawer and automatic printing on, a cash sale waits for its ticket's pulse. With
    // automatic printing off, or another payment method, the drawer is opened right here.
    const bool ticketAbre = gaveta && printer->config().autoPrint && v.medio == MedioPago::Efectivo;
    if (gaveta && !ticketAbre)
        co_await printer->abrirGavetaDinero();
    if (turno) {
        // Started without waiting, so a slow shift check does not delay the notice or the kitchen.
        auto refresh = turno->verificarTurnoActivo(*sucursal);
        Q_UNUSED(refresh);
    }
    if (!closed())
        say(out, Notice{messageOr(result, QStringLiteral("Pago en efectivo validado con éxito.")),
                        Palette::SuccessGreen});

    // The sale stays busy until the list shows it paid: until then it still offers its confirmation.
    VentaHistorialModel venta = v;
    if (!closed()) {
        const Outcome reload = co_await cargarHistorial();
        out.refreshed = reload.refreshed;
        if (self) {
            // The reloaded entry replaces the copy when it is there. The active filter may leave
            // it out, for example when pending sales are listed and this one is now paid; venta
            // then stays as it was passed in.
            for (const VentaHistorialModel& fresh : m_ventas)
                if (fresh.id == id)
                    venta = fresh;
        }
    }
    if (self)
        mark(Operacion::Validar, id, false);
    // The ticket shows the document the confirmation just issued.
    if (const std::optional<QString> folio = answerText(result, "folio_dte"))
        venta.folioDte = folio;
    // A value from the answer wins over the reloaded one, while an empty or missing one leaves
    // what venta already holds.
    if (const std::optional<QString> link = answerText(result, "link_pdf"))
        venta.dteLinkPdf = link;

    // This comes before the closed test on purpose: the kitchen must get the order of a paid sale
    // even when the dialog has gone.
    if (kitchen)
        enviarACocina(*kitchen, venta, pos->impresoras(), cajeroCocina);

    if (closed()) {
        // No ticket will follow now, so the pulse that was left to it is given here.
        if (ticketAbre)
            co_await printer->abrirGavetaDinero();
        co_return out;
    }
    if (printer && printer->config().enabled && printer->config().autoPrint) {
        // The first ticket of this payment: printed as an original, not as a copy.
        Outcome printed = co_await imprimir(venta, false);
        // impresa is empty when imprimir turned the sale down, for instance because a reprint of
        // it was running. The ticket's pulse is then missing and the drawer is opened apart.
        if (ticketAbre && !printed.impresa)
            co_await printer->abrirGavetaDinero();
        // imprimir has already emitted these notices; they are only added to the outcome here, so
        // that listeners do not get them twice.
        out.notices.append(printed.notices);
        out.impresa = std::move(printed.impresa);
    }
    co_return out;
}

} // namespace orvia
