/*
 * Runs the sheet of one table's order: it works out the amounts and texts the sheet shows and
 * carries the cashier's actions to the server, the kitchen and the pre-bill printer. The static
 * functions are pure formatting and routing rules, while the coroutines share one pattern: check
 * the preconditions, raise the busy flag, await the call, check that the controller and its screen
 * are still there, then lower the flag, ask for a refresh and show a notice. The order is looked
 * up again through comandaActual() at the start of an action, because the floor plan's view model
 * holds the newer copy. The busy and locked flags are the shared state that keeps actions from
 * overlapping or changing an order that must stand still.
 */
#include "viewmodels/tables/comanda_sheet_controller.h"

#include "core/utils/app_formatters.h"
#include "data/services/printer_service.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/common/emisor.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/tables/mesas_view_model.h"

#include <QPointer>
#include <QStringList>

namespace orvia {

namespace {

// An absent value and a JSON null mean the same here: the line has no modifier.
bool isNone(const std::optional<Json>& v) {
    return !v || v->is_null();
}

// Gives "key: value" pairs joined by commas, so {"Papas": "Arroz"} reads "Papas: Arroz". An empty
// object gives an empty string.
QString entriesText(const Json& map) {
    QStringList parts;
    for (auto it = map.begin(); it != map.end(); ++it)
        parts.append(QString::fromStdString(it.key()) + QStringLiteral(": ") + json::toText(it.value()));
    return parts.join(QStringLiteral(", "));
}

// Drops the keys and keeps the values, separated by blanks. formatAdicionales uses it for an extra
// that has neither "nombre" nor "titulo".
QString valuesText(const Json& map) {
    QStringList parts;
    for (auto it = map.begin(); it != map.end(); ++it)
        parts.append(json::toText(it.value()));
    return parts.join(QStringLiteral(" "));
}

QString joined(const QStringList& parts, const QString& sep) {
    return parts.join(sep);
}

// The pre-bill's paper for `comanda` of `mesa`.
PrinterService::PrecuentaArgs precuentaDe(const ComandaModel& comanda, const TicketIssuer& issuer,
                                          const MesaModel& mesa) {
    // Line amounts are copied as the order holds them and not recomputed from prices. The three
    // totals all derive from the order's subtotal through totales(), so the paper and whatever
    // else uses that function agree.
    PrinterService::PrecuentaArgs p;
    Json items = Json::array();
    for (const auto& d : comanda.detalles) {
        Json l = Json::object();
        l["cantidad"] = d.cantidad;
        l["nombre"] = d.producto ? d.producto->nombre.toStdString() : std::string("Ítem Comanda");
        l["monto"] = d.monto;
        // Modifiers that are not set are written as explicit nulls, so each item carries the same
        // six keys.
        l["cambios"] = d.cambios ? *d.cambios : Json(nullptr);
        l["adicionales"] = d.adicionales ? *d.adicionales : Json(nullptr);
        l["indicaciones"] = json::fromOpt(d.indicaciones);
        items.push_back(std::move(l));
    }
    p.items = std::move(items);
    const ComandaSheetController::Totales t = ComandaSheetController::totales(comanda.subtotal);
    p.propinaSugerida = t.propina;
    // The paper's total is the amount without the tip; the suggested tip travels beside it and is
    // added only in totalConPropina. For a subtotal of 11900 they are 11900, 1190 and 13090.
    p.total = t.subtotal;
    p.totalConPropina = t.totalConPropina;
    p.empresaNombre = issuer.nombre;
    p.empresaRut = issuer.rut;
    p.direccion = issuer.direccion;
    p.ciudad = issuer.ciudad;
    p.logoUrl = issuer.logoUrl;
    p.mesaNumero = mesa.numero;
    p.cliente = comanda.nombreCliente;
    return p;
}

} // namespace

ComandaSheetController::ComandaSheetController(Deps deps, MesaModel mesa, QObject* parent)
    : QObject(parent), m_deps(deps), m_mesa(std::move(mesa)) {
    // The sheet reads the order from this view model each time it asks, so passing the signal on
    // is enough to make it redraw with current data.
    if (m_deps.mesas)
        connect(m_deps.mesas, &MesasViewModel::changed, this, &ComandaSheetController::changed);
}

// --- Amounts and texts -------------------------------------------------------------------------

ComandaSheetController::Totales ComandaSheetController::totales(double subtotal) {
    // The subtotal already includes the 19% tax. Only the net is rounded and the tax is what
    // remains, so the two always add up to the subtotal: 10000 / 1.19 is 8403.36, giving a net of
    // 8403 and a tax of 1597. Rounding both separately could leave them a peso apart from the
    // total. The tip is 10% of the tax-included amount, here 1000, for 11000 in all.
    Totales t;
    t.subtotal = subtotal;
    t.neto = double(AppFormatters::roundPesos(subtotal / 1.19));
    t.iva = subtotal - t.neto;
    t.propina = double(AppFormatters::roundPesos(subtotal * 0.10));
    t.totalConPropina = subtotal + t.propina;
    return t;
}

// Seconds are dropped and hours appear only from the first full one: 7530 seconds are 125 minutes,
// shown as "2h 5 min", while 300 seconds show "5 min". A missing or invalid opening time gives an
// empty text.
QString ComandaSheetController::elapsedText(const std::optional<QDateTime>& apertura, const QDateTime& now) {
    if (!apertura || !apertura->isValid())
        return {};
    const qint64 secs = apertura->secsTo(now);
    // Whole units towards minus infinity, so the minutes stay a non-negative remainder.
    const qint64 totalMin = secs >= 0 ? secs / 60 : -((-secs + 59) / 60);
    const qint64 h = totalMin >= 0 ? totalMin / 60 : -((-totalMin + 59) / 60);
    const qint64 m = totalMin - h * 60;
    if (h >= 1)
        return QStringLiteral("%1h %2 min").arg(h).arg(m);
    return QStringLiteral("%1 min").arg(m);
}

// Accepts the shapes a change may come in: a list, a single object or a plain value. In a list, an
// object with both "nombre" and "cambio" becomes "nombre: cambio", another object lists all its
// entries, and anything else is shown as text. For example, [{"nombre": "Papas", "cambio":
// "Arroz"}, "Sin sal"] reads "Papas: Arroz • Sin sal".
QString ComandaSheetController::formatCambios(const std::optional<Json>& value) {
    if (isNone(value))
        return {};
    const Json& v = *value;
    if (v.is_array()) {
        QStringList parts;
        for (const Json& e : v) {
            if (e.is_object() && e.contains("nombre") && e.contains("cambio"))
                parts.append(json::toText(e["nombre"]) + QStringLiteral(": ") + json::toText(e["cambio"]));
            else if (e.is_object())
                parts.append(entriesText(e));
            else
                parts.append(json::toText(e));
        }
        return joined(parts, QStringLiteral(" • "));
    }
    if (v.is_object())
        return entriesText(v);
    return json::toText(v);
}

// Reads the same shapes as formatCambios but shows names only. A list's object is named by
// "nombre", then by "titulo", and failing both by its values.
QString ComandaSheetController::formatAdicionales(const std::optional<Json>& value) {
    if (isNone(value))
        return {};
    const Json& v = *value;
    if (v.is_array()) {
        QStringList parts;
        for (const Json& e : v) {
            if (e.is_object()) {
                if (e.contains("nombre"))
                    parts.append(json::toText(e["nombre"]));
                else if (e.contains("titulo"))
                    parts.append(json::toText(e["titulo"]));
                else
                    parts.append(valuesText(e));
            } else {
                parts.append(json::toText(e));
            }
        }
        return joined(parts, QStringLiteral(", "));
    }
    // For a single object the keys are the names and the values are left out: {"Queso": 500,
    // "Palta": 800} shows the two words without their figures.
    if (v.is_object()) {
        QStringList keys;
        for (auto it = v.begin(); it != v.end(); ++it)
            keys.append(QString::fromStdString(it.key()));
        return keys.join(QStringLiteral(", "));
    }
    return json::toText(v);
}

// Takes the raw value together with its formatted text. An empty list or object already formats to
// an empty string; the two literals catch a value that arrives as the text "[]" or "{}" and would
// otherwise be drawn as a modifier.
bool ComandaSheetController::showsModifier(const std::optional<Json>& value, const QString& text) {
    return !isNone(value) && !text.isEmpty() && text != QLatin1String("[]") && text != QLatin1String("{}");
}

// A line whose product was not loaded is still identifiable by its product id.
QString ComandaSheetController::lineName(const DetalleComandaModel& d) {
    if (d.producto)
        return d.producto->nombre;
    return QStringLiteral("Ítem #") + QString::number(d.idProducto);
}

// A line is pending while impresoCocina is false. This list decides what enviarACocina marks and
// whether solicitarPrecuenta may go on, so both follow the same rule.
QList<qint64> ComandaSheetController::pendingIds(const ComandaModel& c) {
    QList<qint64> ids;
    for (const auto& d : c.detalles)
        if (!d.impresoCocina)
            ids.append(d.id);
    return ids;
}

// The text holds %1 twice and a single arg() fills both places, so the count and the button's
// label quoted in the warning cannot differ.
QString ComandaSheetController::pendingWarning(int n) {
    return QStringLiteral("Hay %1 plato(s) sin enviar a la cocina. Debe presionar \"Cocina (%1)\" antes de "
                          "pedir la pre-cuenta o cobrar.")
        .arg(n);
}

QString ComandaSheetController::kitchenButtonText(int n) {
    return n > 0 ? QStringLiteral("Cocina (%1)").arg(n) : QStringLiteral("Reimprimir Cocina");
}

// "monto" is the amount of the whole line, not the unit price: 2 units at 3500 give 7000. A given
// precioUnitario replaces the product's own price, even when it is 0.
Json ComandaSheetController::dishItem(const ProductoModel& producto, int cantidad,
                                      const std::optional<QString>& indicaciones,
                                      const std::optional<Json>& cambios,
                                      const std::optional<Json>& adicionales,
                                      std::optional<double> precioUnitario) {
    const double unit = precioUnitario.value_or(producto.precio);
    Json item = Json::object();
    item["idProducto"] = producto.id;
    item["cantidad"] = cantidad;
    item["monto"] = unit * cantidad;
    item["indicaciones"] = json::fromOpt(indicaciones);
    item["cambios"] = cambios ? *cambios : Json(nullptr);
    item["adicionales"] = adicionales ? *adicionales : Json(nullptr);
    return item;
}

// The "solo_kds" mode wins whatever printers exist. With the screen merely enabled, it takes the
// order only when there are no printers at all; otherwise the printers do. Without a config the
// answer is the printers.
ComandaSheetController::KitchenRoute ComandaSheetController::kitchenRoute(const ConfigModel* c,
                                                                          bool sinImpresoras) {
    if (c && c->kdsModo == QLatin1String("solo_kds"))
        return KitchenRoute::Kds;
    if (c && c->kdsHabilitado && sinImpresoras)
        return KitchenRoute::Kds;
    return KitchenRoute::Printers;
}

// The checks run from the worst outcome to the mildest reading of the result and the first match
// wins, so their order matters. r.failed holds every station that did not print, including those
// listed in r.unaddressed; the two are told apart further down, because only lines of the former
// kind stay pending.
SheetNotice ComandaSheetController::kitchenNotice(const KitchenDispatchResult& r, bool kds,
                                                  bool huboQueMarcar, bool marcado) {
    const QString printed = r.printed.join(QStringLiteral(", "));
    const QString failed = r.failed.join(QStringLiteral(", "));
    // What printed is on paper in the kitchen, but the order still counts it as pending: say so in red.
    if (huboQueMarcar && !marcado) {
        QString text =
            QStringLiteral("Error al registrar el envío a cocina en el servidor: los platos siguen "
                           "pendientes.");
        if (!printed.isEmpty())
            text += QStringLiteral(" Impreso en: ") + printed + QStringLiteral(".");
        return {text, Palette::Red};
    }
    if (!r.printed.isEmpty() && r.failed.isEmpty())
        return {QStringLiteral("✅ Comanda impresa en: ") + printed +
                    (kds ? QStringLiteral(" y enviada a KDS") : QString()),
                Palette::Green};
    // Nothing printed and nothing failed: no station had work to do, and enviarACocina has marked
    // all the pending lines in that case.
    if (r.failed.isEmpty())
        return {QStringLiteral("✅ Pedido registrado como enviado a cocina."), Palette::Green};

    // A station without a printer address is recorded as sent; one whose printer did not answer is not.
    QStringList caidas;
    // With failed stations Bar and Cocina, and Bar without an address, only Cocina remains here.
    // Bar is mentioned at the end of the text as recorded.
    for (const QString& f : r.failed)
        if (!r.unaddressed.contains(f))
            caidas.append(f);
    // Every failed station lacked an address, so its lines were recorded. These texts may
    // therefore say the order is registered, which the ones after this block must not.
    if (caidas.isEmpty()) {
        if (!r.printed.isEmpty())
            return {QStringLiteral("⚠️ Impreso en ") + printed + QStringLiteral(", pero falló en: ") +
                        failed + QStringLiteral(". Pedido registrado como enviado a cocina."),
                    Palette::Orange};
        if (kds)
            return {QStringLiteral("📺 Enviado a Pantalla KDS (Impresora física no disponible: ") + failed +
                        QStringLiteral("). Pedido registrado."),
                    kDarkBlue};
        return {QStringLiteral("⚠️ Impresora no disponible (") + failed +
                    QStringLiteral("). Pedido registrado como enviado a cocina."),
                Palette::DeepOrange};
    }
    const QString caida = caidas.join(QStringLiteral(", "));
    // Added to each of the remaining notices, and empty when all the failures were printers that
    // did not answer.
    const QString sinDireccion = r.unaddressed.isEmpty()
                                     ? QString()
                                     : QStringLiteral(" ") + r.unaddressed.join(QStringLiteral(", ")) +
                                           QStringLiteral(": registrado como enviado a cocina.");
    if (!r.printed.isEmpty())
        return {QStringLiteral("⚠️ Impreso en ") + printed + QStringLiteral(", pero falló en: ") + caida +
                    QStringLiteral(". Los platos de esa cocina quedan pendientes para reenviar.") +
                    sinDireccion,
                Palette::Orange};
    if (kds)
        return {QStringLiteral("📺 Impresora física no disponible (") + caida +
                    QStringLiteral("). Los platos quedan pendientes y no llegan a la Pantalla KDS.") +
                    sinDireccion,
                kDarkBlue};
    return {QStringLiteral("⚠️ Impresora no disponible (") + caida +
                QStringLiteral("). Los platos quedan pendientes para reenviar.") + sinDireccion,
            Palette::DeepOrange};
}

// --- Moves -------------------------------------------------------------------------------------

QString ComandaSheetController::splitSubtitle(const DetalleComandaModel& d) {
    // The amount is written without decimals or thousands separators, as in "2x  •  $7000 CLP".
    return QString::number(d.cantidad) + QStringLiteral("x  •  $") + QString::number(d.monto, 'f', 0) +
           QStringLiteral(" CLP");
}

// Only two states are told apart: a reserved table or one in pre-bill also reads "Ocupada" here,
// unlike in mergeStateLabel.
QString ComandaSheetController::splitTargetLabel(const MesaModel& m) {
    return m.numero + QStringLiteral(" (") +
           (m.isDisponible() ? QStringLiteral("Disponible") : QStringLiteral("Ocupada")) +
           QStringLiteral(")");
}

QString ComandaSheetController::mergeStateLabel(const MesaModel& m) {
    if (m.isOcupada())
        return QStringLiteral("Ocupada (se fusionarán consumos)");
    // A table waiting for its bill has an order of its own: it is not free.
    if (m.isPrecuenta())
        return QStringLiteral("En pre-cuenta (se fusionarán consumos)");
    if (m.isDisponible())
        return QStringLiteral("Disponible");
    if (m.isReservada())
        return QStringLiteral("Reservada");
    // A state none of the checks recognises is shown as it came, rather than hidden.
    return m.estado;
}

// Returns an index into the given list: the first free table, or the first one when none is free.
// The -1 for an empty list must be checked before indexing.
int ComandaSheetController::defaultSplitTarget(const QList<MesaModel>& c) {
    for (int i = 0; i < c.size(); ++i)
        if (c[i].isDisponible())
            return i;
    return c.isEmpty() ? -1 : 0;
}

// Leaves out this sheet's own table, which cannot be the target of its own split, merge or move.
QList<MesaModel> ComandaSheetController::otrasMesas() const {
    QList<MesaModel> out;
    if (!m_deps.mesas)
        return out;
    for (const MesaModel& m : m_deps.mesas->allMesas())
        if (m.id != m_mesa.id)
            out.append(m);
    return out;
}

QList<MesaModel> ComandaSheetController::mesasLibres() const {
    QList<MesaModel> out;
    for (const MesaModel& m : otrasMesas())
        if (m.isDisponible())
            out.append(m);
    return out;
}

// --- State -------------------------------------------------------------------------------------

std::shared_ptr<const ComandaModel> ComandaSheetController::comandaActual() const {
    // The plan's copy is preferred because it follows reloads, while m_mesa stays as it was when
    // the sheet opened. If the plan does not list the table, or lists it without an active order,
    // the order the sheet opened with is used. The result may be null.
    if (m_deps.mesas)
        for (const MesaModel& m : m_deps.mesas->allMesas())
            if (m.id == m_mesa.id) {
                if (m.comandaActiva)
                    return m.comandaActiva;
                break;
            }
    return m_mesa.comandaActiva;
}

// The operations that call the server need a branch and end at once when this is empty.
std::optional<qint64> ComandaSheetController::sucursalId() const {
    if (!m_deps.auth || !m_deps.auth->selectedSucursal())
        return std::nullopt;
    return m_deps.auth->selectedSucursal()->id;
}

// Does nothing once the sheet is off screen, so a late answer neither changes the flag nor
// triggers a redraw. The signal goes out only on a real change.
void ComandaSheetController::setBusy(bool busy) {
    if (!screenShown() || m_busy == busy)
        return;
    m_busy = busy;
    emit changed();
}

// While locked, changeLines, agregarPlato, separarItems, unirMesas and trasladarMesa refuse to
// start. Sending to the kitchen and asking for the pre-bill do not look at this flag, as they
// leave the lines and amounts alone.
void ComandaSheetController::setOrderLocked(bool locked) {
    if (m_locked == locked)
        return;
    m_locked = locked;
    emit changed();
}

void ComandaSheetController::refresh() {
    emit refreshRequested();
}

void ComandaSheetController::show(const SheetNotice& n) {
    emit notice(n);
}

// Speaks only when the view model marks its last call as unconfirmed and has a text for it. After
// any other failure this shows nothing.
void ComandaSheetController::sayIfUnknown() {
    if (m_deps.mesas && m_deps.mesas->ultimaSinConfirmar() && m_deps.mesas->error())
        show({*m_deps.mesas->error(), Palette::Amber});
}

// --- Operations --------------------------------------------------------------------------------

QCoro::Task<> ComandaSheetController::changeLines(LineChange change) {
    // The common frame for changes to existing lines: the caller supplies the request and this
    // adds the checks, the busy flag and the refresh. Taking `change` by value keeps the callable
    // and its captures in this coroutine's frame for the whole wait.
    const auto suc = sucursalId();
    const auto comanda = comandaActual();
    if (!suc || !comanda || !m_deps.mesas || m_busy || m_locked)
        co_return;
    // The controller may be deleted during the wait. The pointer then turns null, and no member
    // may be touched before checking it.
    QPointer self(this);
    setBusy(true);
    const qint64 comandaId = comanda->id;
    const qint64 sucursal = *suc;
    const bool ok = co_await change(comandaId, sucursal);
    if (!self || !screenShown())
        co_return;
    setBusy(false);
    if (!ok)
        sayIfUnknown();
    // Also asked for after a failure: an unconfirmed change may have been stored, and only a
    // reload shows which it was.
    refresh();
}

QCoro::Task<> ComandaSheetController::modificarCantidad(DetalleComandaModel linea, int delta) {
    // This may be null. changeLines returns before calling the change in that case, so the lambda
    // needs no check of its own.
    MesasViewModel* mesas = m_deps.mesas;
    const qint64 detalleId = linea.id;
    const qint64 d = delta;
    LineChange change = [mesas, detalleId, d](qint64 comandaId, qint64 sucursal) {
        return mesas->modificarCantidadItem(comandaId, d, detalleId, sucursal);
    };
    co_await changeLines(std::move(change));
}

QCoro::Task<> ComandaSheetController::eliminarItem(DetalleComandaModel linea) {
    MesasViewModel* mesas = m_deps.mesas;
    const qint64 detalleId = linea.id;
    LineChange change = [mesas, detalleId](qint64 comandaId, qint64 sucursal) {
        return mesas->eliminarItemDeComanda(comandaId, detalleId, sucursal);
    };
    co_await changeLines(std::move(change));
}

// Sends the pending lines to the kitchen by screen or by printer and then marks on the server
// those that count as sent. The marking follows the dispatch, so a line whose printer was down
// keeps its pending state and can be sent again.
QCoro::Task<> ComandaSheetController::enviarACocina() {
    const auto suc = sucursalId();
    const auto comanda = comandaActual();
    if (!suc || !comanda || !m_deps.mesas || m_busy)
        co_return;
    // Fixed before any wait: a line added while the printers work is not in this list and so is
    // not marked as sent by accident.
    const QList<qint64> pendientes = pendingIds(*comanda);
    if (pendientes.isEmpty()) {
        show({kTodosEnviados, kSlateGrey});
        co_return;
    }
    QPointer self(this);
    // Held apart from `self` because the marking after the dispatch must go on even if the
    // controller is gone by then.
    QPointer<MesasViewModel> mesas = m_deps.mesas;
    setBusy(true);

    const ConfigModel* config = nullptr;
    std::optional<ConfigModel> configCopy;
    KitchenPrinterList impresoras;
    if (m_deps.pos) {
        configCopy = m_deps.pos->config();
        impresoras = m_deps.pos->impresoras();
    }
    // Points into the local copy. It stays null without a config, which kitchenRoute reads as the
    // printers.
    if (configCopy)
        config = &*configCopy;
    const bool kds = config && config->kdsHabilitado;
    const qint64 comandaId = comanda->id;

    // On the screen route nothing is printed: marking the lines is the whole dispatch, and its
    // result alone decides the notice.
    if (kitchenRoute(config, !impresoras.hasEntries()) == KitchenRoute::Kds) {
        const bool ok = co_await mesas->marcarItemsImpresos(comandaId, pendientes, *suc);
        if (!self || !screenShown())
            co_return;
        setBusy(false);
        refresh();
        show(ok ? SheetNotice{kKdsOk, Palette::Green} : SheetNotice{kKdsError, Palette::Red});
        co_return;
    }

    // The name on the kitchen paper is the order's waiter, else the signed-in user, else the plain
    // word "Mozo". An empty name counts as missing at each step.
    QString mozo;
    if (comanda->garzon)
        mozo = comanda->garzon->name;
    if (mozo.isEmpty() && m_deps.auth && m_deps.auth->user())
        mozo = m_deps.auth->user()->name;
    if (mozo.isEmpty())
        mozo = QStringLiteral("Mozo");

    KitchenPrinterService* const kitchen = m_deps.kitchen;
    KitchenPrinterService::ComandaArgs args;
    args.comandaId = comandaId;
    // All the order's lines are handed over, not only the pending ones; the result is matched
    // against `pendientes` below before anything is marked.
    args.detalles = comanda->detalles;
    args.mesaNumero = m_mesa.numero;
    args.mozoNombre = mozo;
    args.impresoras = impresoras;
    const KitchenDispatchResult r = co_await kitchen->despacharComanda(std::move(args));
    // A sheet closed meanwhile still records what the kitchen got; only the notice is dropped.
    if (!mesas)
        co_return;

    // What reached a kitchen is recorded, and what no printer could ever take (a station without a
    // printer address); only a station whose printer could not be reached keeps its lines pending.
    QList<qint64> marcar;
    // With no station printed or failed, nothing is left to wait for and all the lines are marked.
    // Otherwise it goes line by line: of pending 11, 12 and 13, with 11 printed and 12 at a
    // station without an address, 11 and 12 are marked and 13 stays pending.
    if (r.printed.isEmpty() && r.failed.isEmpty())
        marcar = pendientes;
    else
        for (qint64 id : pendientes)
            if (r.printedLineIds.contains(id) || r.unaddressedLineIds.contains(id))
                marcar.append(id);
    // Stays false when there is nothing to mark as well. That is why kitchenNotice also receives
    // whether there was something to mark: it must not report a server error for a call never
    // made.
    bool marcado = false;
    if (!marcar.isEmpty())
        marcado = co_await mesas->marcarItemsImpresos(comandaId, marcar, *suc);
    if (!self || !screenShown())
        co_return;
    setBusy(false);
    refresh();
    show(kitchenNotice(r, kds, !marcar.isEmpty(), marcado));
}

// Asks the server for the pre-bill first and prints only after it agrees. An order without dishes,
// or with lines the kitchen has not received, is turned away before any call, so the paper does
// not list dishes nobody is preparing.
QCoro::Task<> ComandaSheetController::solicitarPrecuenta() {
    const auto suc = sucursalId();
    const auto comanda = comandaActual();
    if (!suc || !comanda || !m_deps.mesas || m_busy)
        co_return;
    if (comanda->detalles.isEmpty()) {
        show({kSinPlatos, Palette::Orange});
        co_return;
    }
    const int n = int(pendingIds(*comanda).size());
    if (n > 0) {
        show({QStringLiteral("⚠️ Debe enviar primero el pedido a la cocina (%1 plato(s) pendiente(s)). "
                             "Presione \"Cocina\".")
                  .arg(n),
              Palette::Amber});
        co_return;
    }
    QPointer self(this);
    QPointer<MesasViewModel> mesas = m_deps.mesas;
    setBusy(true);
    const qint64 comandaId = comanda->id;
    const bool ok = co_await mesas->solicitarPrecuenta(comandaId, *suc);
    if (!self || !mesas)
        co_return;
    // Nothing is printed after a refusal. The view model's own error text is preferred, with a
    // general one when it is empty.
    if (!ok) {
        if (screenShown()) {
            const QString e = mesas->error().value_or(QString());
            show({e.isEmpty() ? kPrecuentaError : e, Palette::Red});
            setBusy(false);
        }
        co_return;
    }

    // The paper shows the order as the cashier saw it before asking.
    PrinterService::PrecuentaArgs p = precuentaDe(
        *comanda, emisorDocumentos(emisorCatalogoDe(m_deps.pos), m_deps.auth, emisor::kMesa), m_mesa);
    // The screen is not checked before printing: if only the sheet was closed, the paper still
    // comes out and just the notice is dropped. Without a printer this stays false and the notice
    // says it was not printed, though the server has already accepted the request.
    bool impreso = false;
    if (m_deps.printer)
        impreso = co_await m_deps.printer->imprimirPrecuenta(std::move(p));
    if (!self || !screenShown())
        co_return;
    show(impreso ? SheetNotice{kPrecuentaOk, Palette::Purple}
                 : SheetNotice{kPrecuentaSinImprimir, Palette::Orange});
    refresh();
    setBusy(false);
}

// The answer tells whether the sheet was still on screen when the wait ended; false also covers a
// call that never started.
QCoro::Task<bool> ComandaSheetController::liberarMesa() {
    const auto suc = sucursalId();
    if (!suc || !m_deps.mesas || m_busy)
        co_return false;
    QPointer self(this);
    setBusy(true);
    const qint64 mesaId = m_mesa.id;
    co_await m_deps.mesas->liberarMesa(*suc, mesaId);
    if (!self || !screenShown())
        co_return false;
    refresh();
    co_return true;
}

// Answers its caller with the outcome and a text instead of showing a notice. It neither checks
// nor raises the busy flag, and the order's id comes from the caller rather than from
// comandaActual().
QCoro::Task<ComandaSheetController::AddOutcome> ComandaSheetController::agregarPlato(qint64 comandaId,
                                                                                     Json item) {
    const auto suc = sucursalId();
    if (!suc || !m_deps.mesas)
        co_return AddOutcome{false, kAgregarError};
    if (m_locked)
        co_return AddOutcome{false, kComandaBloqueada};
    QPointer self(this);
    QPointer<MesasViewModel> mesas = m_deps.mesas;
    Json items = Json::array();
    items.push_back(std::move(item));
    const bool ok = co_await mesas->agregarItemsAComanda(comandaId, std::move(items), *suc);
    AddOutcome out{ok, QString()};
    if (!ok) {
        // The view model may have gone during the wait, in which case the general text stands in
        // for its error.
        const QString e = mesas ? mesas->error().value_or(QString()) : QString();
        out.error = e.isEmpty() ? kAgregarError : e;
    }
    // Runs after a failure too, so the sheet catches up with whatever the server kept. The outcome
    // is returned even when the controller is gone, since it lives in the coroutine's frame.
    if (self && screenShown()) {
        emit changed();
        refresh();
    }
    co_return out;
}

// Moves the chosen lines of this order to another table. `ids` and `destino` are taken by value,
// so the table's number is still at hand for the notice after the wait. An empty selection makes
// no call.
QCoro::Task<> ComandaSheetController::separarItems(QList<qint64> ids, MesaModel destino) {
    const auto suc = sucursalId();
    const auto comanda = comandaActual();
    if (!suc || !comanda || !m_deps.mesas || ids.isEmpty() || m_busy || m_locked || !screenShown())
        co_return;
    QPointer self(this);
    setBusy(true);
    const qint64 comandaId = comanda->id;
    const qint64 destinoId = destino.id;
    const bool ok = co_await m_deps.mesas->separarItems(comandaId, ids, destinoId, *suc);
    if (!self || !screenShown())
        co_return;
    setBusy(false);
    if (ok) {
        refresh();
        show({QStringLiteral("✅ Ítems transferidos exitosamente a ") + destino.numero + QStringLiteral("."),
              Palette::Green});
    } else {
        sayIfUnknown();
    }
}

QCoro::Task<> ComandaSheetController::unirMesas(MesaModel otra) {
    const auto suc = sucursalId();
    if (!suc || !m_deps.mesas || m_busy || m_locked || !screenShown())
        co_return;
    QPointer self(this);
    setBusy(true);
    // This sheet's table is the one that remains, and the other is joined to it. The call takes a
    // list, here with a single table.
    const qint64 principal = m_mesa.id;
    const QList<qint64> unir{otra.id};
    const bool ok = co_await m_deps.mesas->unirMesas(principal, unir, *suc);
    if (!self || !screenShown())
        co_return;
    setBusy(false);
    if (ok) {
        refresh();
        show({QStringLiteral("✅ ") + otra.numero + QStringLiteral(" unida exitosamente a ") + m_mesa.numero +
                  QStringLiteral("."),
              Palette::Green});
    } else {
        sayIfUnknown();
    }
}

// True only when the move succeeded with the sheet still on screen. m_mesa keeps the table of
// origin, so this controller does not follow the order to its new place.
QCoro::Task<bool> ComandaSheetController::trasladarMesa(MesaModel destino) {
    const auto suc = sucursalId();
    if (!suc || !m_deps.mesas || m_busy || m_locked || !screenShown())
        co_return false;
    QPointer self(this);
    setBusy(true);
    const qint64 destinoId = destino.id;
    const qint64 origenId = m_mesa.id;
    // The destination goes first and the origin second. Both are plain ids, so swapping them would
    // compile and ask for the opposite move.
    const bool ok = co_await m_deps.mesas->cambiarMesa(destinoId, origenId, *suc);
    if (!self || !screenShown())
        co_return false;
    setBusy(false);
    if (!ok) {
        sayIfUnknown();
        co_return false;
    }
    refresh();
    show({QStringLiteral("✅ Mesa trasladada exitosamente a ") + destino.numero + QStringLiteral("."),
          Palette::Green});
    co_return true;
}

} // namespace orvia
