/*
 * Keeps the floor plan, staff list and charges in progress for the restaurant screens, and runs
 * their operations as coroutines over one repository. Layout changes end in finishLayout, order
 * changes in finishOrder and charges in trasCobro; after a success these await a silent loadMapa.
 * Generation numbers let only the newest load write its result, and m_session keeps work begun
 * before resetForSession from reloading the plan. Changes to an existing order first ask
 * motivoCongelada or motivoCongeladaMesa, and rechazar turns a reason into a finished false task.
 * After an await, a QPointer is checked before members are used again.
 */
#include "viewmodels/tables/mesas_view_model.h"

#include "core/utils/worker.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "viewmodels/payments/venta_en_curso.h"
#include "viewmodels/tables/tile_presentation.h"

#include <QDebug>
#include <QPointer>

namespace orvia {

MesasViewModel::MesasViewModel(MesaRepository* repository, QObject* parent)
    : QObject(parent), m_repository(repository) {}

QList<MesaModel> MesasViewModel::allMesas() const {
    QList<MesaModel> all;
    for (const ZonaMesaModel& z : m_zonas)
        all.append(z.mesas);
    all.append(m_mesasSinZona);
    return all;
}

// m_selectedZona is a copy of the zone, not a reference into m_zonas, so it shows new data only
// because loadMapa replaces it after each applied plan.
QList<MesaModel> MesasViewModel::displayedMesas() const {
    return m_selectedZona ? m_selectedZona->mesas : allMesas();
}

// Adds the list sizes instead of calling allMesas(), which would build a combined list just to
// count it.
int MesasViewModel::totalMesas() const {
    qsizetype n = m_mesasSinZona.size();
    for (const ZonaMesaModel& z : m_zonas)
        n += z.mesas.size();
    return int(n);
}

// Tables without an active order add nothing: orders with 4 and 2 diners beside a free table give
// 6.
qint64 MesasViewModel::totalComensales() const {
    qint64 sum = 0;
    for (const MesaModel& m : allMesas())
        if (m.comandaActiva)
            sum += m.comandaActiva->comensales;
    return sum;
}

// Counted as the tiles draw them: a state the till does not know is drawn, and so counted, taken.
int MesasViewModel::mesasLibres() const {
    int n = 0;
    for (const MesaModel& m : allMesas())
        n += TilePresentation::estadoOf(m) == TilePresentation::Estado::Libre ? 1 : 0;
    return n;
}

// The three state counts need not add up to totalMesas(): a reserved table is in none of them.
int MesasViewModel::mesasOcupadas() const {
    int n = 0;
    for (const MesaModel& m : allMesas())
        n += TilePresentation::estadoOf(m) == TilePresentation::Estado::Ocupada ? 1 : 0;
    return n;
}

int MesasViewModel::mesasPrecuenta() const {
    int n = 0;
    for (const MesaModel& m : allMesas())
        n += TilePresentation::estadoOf(m) == TilePresentation::Estado::Precuenta ? 1 : 0;
    return n;
}

// A counter rather than a flag, because operations overlap: two at once take it to 2, and
// isLoading() stays true until the second one ends.
void MesasViewModel::beginBusy() {
    ++m_busy;
    emit changed();
}

// Pairs with one beginBusy(). The guard keeps the count from going below zero, where a later
// beginBusy() would no longer make isLoading() true.
void MesasViewModel::endBusy() {
    if (m_busy > 0)
        --m_busy;
    emit changed();
}

QCoro::Task<> MesasViewModel::loadMapa(qint64 idSucursal, bool silent) {
    QPointer self(this);
    // Taken before the await, so a load started later makes this one old. If loads 4 and 5 overlap
    // and 4 answers last, 4 no longer equals the counter and its plan is dropped.
    const quint64 generation = ++m_mapaGeneration;
    // Only a visible load clears the previous error and counts as busy. A silent one leaves an
    // earlier error standing when it succeeds, though its own failure still replaces it.
    if (!silent) {
        ++m_busy;
        m_error.reset();
        emit changed();
    }
    const MapaMesasResult r = co_await m_repository->fetchMapa(idSucursal);
    if (!self)
        co_return;
    // A newer load has started since: this answer is out of date and changes nothing.
    const bool newest = generation == m_mapaGeneration;
    if (newest) {
        if (r.success) {
            // The plan it replaces goes on a worker: a large one takes the loop long to free.
            releaseOnWorker(std::exchange(m_zonas, r.zonas));
            releaseOnWorker(std::exchange(m_mesasSinZona, r.mesasSinZona));
            // The selection is found again by id in the new plan, so it carries the fresh tables.
            if (m_selectedZona) {
                std::optional<ZonaMesaModel> same;
                for (const ZonaMesaModel& z : m_zonas)
                    if (z.id == m_selectedZona->id) {
                        same = z;
                        break;
                    }
                // Empty when the zone is no longer in the plan, which makes displayedMesas() fall
                // back to all tables.
                m_selectedZona = same;
            }
        } else if (r.fault) {
            m_error = kErrorCargarMapa + *r.fault;
        } else {
            m_error = r.error;
        }
    }
    // Done for an outdated load too: each visible load raised the count itself, and leaving early
    // here would keep isLoading() true for good.
    if (!silent)
        --m_busy;
    // Only an outdated silent load stays quiet, as it changed neither the plan nor the busy count.
    if (newest || !silent)
        emit changed();
}

QCoro::Task<> MesasViewModel::fetchMozos(qint64 idSucursal) {
    QPointer self(this);
    const quint64 generation = ++m_mozosGeneration;
    m_mozosEstado = MozosEstado::Cargando;
    emit mozosEstadoChanged();
    const MozosResult r = co_await m_repository->fetchMozos(idSucursal);
    // An outdated load may simply leave: it holds no busy count, and the state now belongs to the
    // newer load or to resetForSession().
    if (!self || generation != m_mozosGeneration)
        co_return;
    if (!r.success) {
        qDebug().noquote() << QStringLiteral("Error al cargar mozos: ") + r.error;
        // m_mozos keeps whatever list it had, so after a failure the state, not the list, tells
        // whether the staff is current.
        m_mozosEstado = MozosEstado::Fallido;
        emit mozosEstadoChanged();
        co_return;
    }
    m_mozos = r.mozos;
    m_mozosEstado = MozosEstado::Cargado;
    emit changed();
    emit mozosEstadoChanged();
}

void MesasViewModel::resetForSession() {
    // A charge holding money or doubt stays in the pending-payment store as it is.
    for (const std::shared_ptr<VentaEnCurso>& v : std::as_const(m_ventas))
        if (v->congelada())
            v->dejarEnRegistro();
    // Comes after the loop above, which still needs the sales. A cobrarVenta() that is running
    // holds its own shared pointer, so its sale outlives this.
    m_ventas.clear();
    // The three counters cover different work: m_session is compared by operations that would
    // reload the plan, the two generations by loads already waiting for an answer. m_busy is not
    // zeroed, because operations still in flight lower it themselves when they end.
    ++m_session;
    ++m_mapaGeneration;
    ++m_mozosGeneration;
    m_zonas.clear();
    m_mesasSinZona.clear();
    m_mozos.clear();
    m_selectedZona.reset();
    m_error.reset();
    m_mozosEstado = MozosEstado::NoCargado;
    emit changed();
    emit mozosEstadoChanged();
}

// Passing no zone removes the filter, and displayedMesas() then returns the whole plan.
void MesasViewModel::selectZona(std::optional<ZonaMesaModel> zona) {
    m_selectedZona = std::move(zona);
    emit changed();
}

void MesasViewModel::clearSelection() {
    emit changed();
}

QCoro::Task<PinResult> MesasViewModel::validatePin(QString pin, qint64 idSucursal) {
    co_return co_await m_repository->validatePin(std::move(pin), idSucursal);
}

namespace {
// What a new or edited table sends first; the zone only when one is given.
Json datosMesa(const QString& numero, std::optional<qint64> zonaId, qint64 capacidad, const QString& forma) {
    Json mesa = Json::object();
    mesa["numero"] = numero.toStdString();
    // Without a zone the key is left out altogether, rather than sent with an empty value.
    if (zonaId)
        mesa["zona_id"] = *zonaId;
    mesa["capacidad"] = capacidad;
    mesa["forma"] = forma.toStdString();
    return mesa;
}
} // namespace

// A layout change is reported once the plan shows it.
QCoro::Task<bool> MesasViewModel::finishLayout(QCoro::Task<bool> call, qint64 idSucursal,
                                               std::optional<qint64> zonaEliminada) {
    QPointer self(this);
    // A QCoro task runs at once up to its first suspension, so this is the session in which the
    // change was requested, not the one in which it was answered.
    const quint64 session = m_session;
    const bool ok = co_await std::move(call);
    // The server's result is passed on even when the view model is gone or the session has
    // changed; only the reload is skipped.
    if (!ok || !self || session != m_session)
        co_return ok;
    // Dropped before the reload, so the deleted zone does not stay selected if that reload fails.
    if (zonaEliminada && m_selectedZona && m_selectedZona->id == *zonaEliminada)
        m_selectedZona.reset();
    // The outcome of the reload does not alter the result: the change was accepted even if the
    // plan cannot be read again. No member is touched after this await, so self needs no second
    // check.
    co_await loadMapa(idSucursal, true);
    co_return ok;
}

QCoro::Task<bool> MesasViewModel::crearMesa(qint64 capacidad, QString forma, QString numero,
                                            qint64 idSucursal, std::optional<qint64> zonaId) {
    Json mesa = datosMesa(numero, zonaId, capacidad, forma);
    // A new table starts at the origin and is sent without an id; editarMesa() and
    // actualizarPosicionMesa() pass the id of the table they change.
    mesa["pos_x"] = 0.0;
    mesa["pos_y"] = 0.0;
    mesa["estado"] = "disponible";
    return finishLayout(m_repository->guardarMesa(std::move(mesa), idSucursal), idSucursal);
}

QCoro::Task<bool> MesasViewModel::editarMesa(qint64 capacidad, QString forma, MesaModel mesaActual,
                                             QString numero, qint64 idSucursal,
                                             std::optional<qint64> zonaId) {
    Json mesa = datosMesa(numero, zonaId, capacidad, forma);
    // The position is sent back as the caller's copy has it, so editing the other values does not
    // move the table. An old copy would send an old position.
    mesa["pos_x"] = mesaActual.posX;
    mesa["pos_y"] = mesaActual.posY;
    return finishLayout(m_repository->guardarMesa(std::move(mesa), idSucursal, mesaActual.id), idSucursal);
}

QCoro::Task<bool> MesasViewModel::actualizarPosicionMesa(MesaModel mesaActual, qint64 idSucursal, double x,
                                                         double y) {
    // Built by hand instead of with datosMesa(): zona_id is set here even when the table has no
    // zone, and is_layout goes out with this request alone. Everything but the position repeats
    // the table's present values.
    Json mesa = Json::object();
    mesa["numero"] = mesaActual.numero.toStdString();
    mesa["zona_id"] = json::fromOpt(mesaActual.zonaId);
    mesa["capacidad"] = mesaActual.capacidad;
    mesa["forma"] = mesaActual.forma.toStdString();
    mesa["pos_x"] = x;
    mesa["pos_y"] = y;
    mesa["is_layout"] = true;
    return finishLayout(m_repository->guardarMesa(std::move(mesa), idSucursal, mesaActual.id), idSucursal);
}

QCoro::Task<bool> MesasViewModel::eliminarMesa(qint64 idSucursal, qint64 mesaId) {
    return finishLayout(m_repository->eliminarMesa(idSucursal, mesaId), idSucursal);
}

QCoro::Task<bool> MesasViewModel::crearZona(QString nombre, qint64 idSucursal) {
    // The number sent is one more than the zones now loaded: with three zones in m_zonas it is 4.
    // It therefore depends on the plan having been loaded.
    return finishLayout(m_repository->guardarZona(std::move(nombre), qint64(m_zonas.size()) + 1, idSucursal),
                        idSucursal);
}

QCoro::Task<bool> MesasViewModel::eliminarZona(qint64 idSucursal, qint64 zonaId) {
    // The zone id is also given to finishLayout so that a selection of that zone is dropped once
    // the deletion succeeds.
    return finishLayout(m_repository->eliminarZona(idSucursal, zonaId), idSucursal, zonaId);
}

// The busy state is already on and the request on its way; this waits for it and ends it.
template <typename Result>
QCoro::Task<bool> MesasViewModel::finishOrder(QCoro::Task<Result> call, qint64 idSucursal) {
    QPointer self(this);
    // Recorded before the request is awaited, so a resetForSession() in between shows as a
    // difference below.
    const quint64 session = m_session;
    const Result r = co_await std::move(call);
    if (!self)
        co_return r.success;
    bool ok = false;
    // Set on each answer, so a later success or a definite refusal clears the doubt left by an
    // earlier operation.
    m_ultimaSinConfirmar = !r.success && r.outcomeUnknown;
    if (r.success) {
        // The plan of a session that ended is not brought back.
        if (session == m_session)
            co_await loadMapa(idSucursal, true);
        if (!self)
            co_return true;
        ok = true;
    } else if (session == m_session) {
        m_error = r.error;
    }
    // Comes after the reload, so the screens stay busy until the new plan is in. It runs for
    // failures and for an ended session as well, since the caller's beginBusy() has to be matched.
    endBusy();
    co_return ok;
}

QCoro::Task<bool> MesasViewModel::abrirComanda(qint64 comensales, qint64 mesaId,
                                               std::optional<QString> nombreCliente,
                                               std::optional<QString> notas, qint64 idSucursal,
                                               std::optional<qint64> userId) {
    // Must come before the repository call, whose task starts running when it is created.
    // finishOrder() does the matching endBusy().
    beginBusy();
    return finishOrder<ComandaResult>(
        m_repository->abrirComanda(comensales, mesaId, nombreCliente, notas, idSucursal, userId), idSucursal);
}

QCoro::Task<bool> MesasViewModel::agregarItemsAComanda(qint64 comandaId, Json items, qint64 idSucursal) {
    // Refusing comes before beginBusy(): a refused operation never reaches finishOrder(), so a
    // count raised earlier would not be lowered. The same order holds in the operations below.
    if (auto no = rechazar(motivoCongelada(comandaId)))
        return std::move(*no);
    beginBusy();
    return finishOrder<ComandaResult>(m_repository->agregarItems(comandaId, std::move(items)), idSucursal);
}

QCoro::Task<bool> MesasViewModel::eliminarItemDeComanda(qint64 comandaId, qint64 detalleId,
                                                        qint64 idSucursal) {
    if (auto no = rechazar(motivoCongelada(comandaId)))
        return std::move(*no);
    beginBusy();
    return finishOrder<ComandaResult>(m_repository->eliminarItem(comandaId, detalleId), idSucursal);
}

QCoro::Task<bool> MesasViewModel::modificarCantidadItem(qint64 comandaId, qint64 delta, qint64 detalleId,
                                                        qint64 idSucursal) {
    if (auto no = rechazar(motivoCongelada(comandaId)))
        return std::move(*no);
    beginBusy();
    return finishOrder<ComandaResult>(m_repository->modificarCantidadItem(comandaId, delta, detalleId),
                                      idSucursal);
}

QCoro::Task<bool> MesasViewModel::solicitarPrecuenta(qint64 comandaId, qint64 idSucursal) {
    if (auto no = rechazar(motivoCongelada(comandaId)))
        return std::move(*no);
    beginBusy();
    return finishOrder<ComandaResult>(m_repository->solicitarPrecuenta(comandaId), idSucursal);
}

QCoro::Task<bool> MesasViewModel::separarItems(qint64 comandaOrigenId, QList<qint64> detalleIds,
                                               qint64 mesaDestinoId, qint64 idSucursal) {
    // Both ends are checked, since the items leave one order and may join another. If both are
    // frozen, the reason of the origin is the one shown.
    QString motivo = motivoCongelada(comandaOrigenId);
    if (motivo.isEmpty())
        motivo = motivoCongeladaMesa(mesaDestinoId);
    if (auto no = rechazar(motivo))
        return std::move(*no);
    beginBusy();
    return finishOrder<SepararItemsResult>(
        m_repository->separarItems(comandaOrigenId, std::move(detalleIds), mesaDestinoId), idSucursal);
}

QCoro::Task<bool> MesasViewModel::unirMesas(qint64 mesaPrincipalId, QList<qint64> mesasAUnirIds,
                                            qint64 idSucursal) {
    QString motivo = motivoCongeladaMesa(mesaPrincipalId);
    // Keeps the first reason found, the main table's before those being joined, so one frozen
    // table is enough to refuse the whole union.
    for (qint64 id : std::as_const(mesasAUnirIds))
        if (motivo.isEmpty())
            motivo = motivoCongeladaMesa(id);
    if (auto no = rechazar(motivo))
        return std::move(*no);
    beginBusy();
    return finishOrder<ComandaResult>(m_repository->unirMesas(mesaPrincipalId, std::move(mesasAUnirIds)),
                                      idSucursal);
}

QCoro::Task<bool> MesasViewModel::cambiarMesa(qint64 mesaDestinoId, qint64 mesaOrigenId, qint64 idSucursal) {
    // Either table's order may be frozen; a destination without an active order gives an empty
    // reason and does not block the move.
    QString motivo = motivoCongeladaMesa(mesaOrigenId);
    if (motivo.isEmpty())
        motivo = motivoCongeladaMesa(mesaDestinoId);
    if (auto no = rechazar(motivo))
        return std::move(*no);
    beginBusy();
    return finishOrder<ComandaResult>(m_repository->cambiarMesa(mesaDestinoId, mesaOrigenId), idSucursal);
}

QCoro::Task<bool> MesasViewModel::marcarItemsImpresos(qint64 comandaId, QList<qint64> detalleIds,
                                                      qint64 idSucursal) {
    // Goes through finishLayout, so marking items as printed shows no busy state, leaves no error
    // text and is not refused while the order is frozen.
    return finishLayout(m_repository->marcarItemsImpresos(comandaId, std::move(detalleIds)), idSucursal);
}

// Handles its own ending because the repository answers with a plain bool: a failure brings no
// text, so error() stays as it was.
QCoro::Task<bool> MesasViewModel::liberarMesa(qint64 idSucursal, qint64 mesaId) {
    QPointer self(this);
    const quint64 session = m_session;
    beginBusy();
    const bool ok = co_await m_repository->liberarMesa(mesaId);
    if (!self)
        co_return ok;
    // After a session change the reload is skipped, but endBusy() below still runs.
    if (ok && session == m_session) {
        clearSelection();
        co_await loadMapa(idSucursal, true);
        if (!self)
            co_return ok;
    }
    endBusy();
    co_return ok;
}

QCoro::Task<ComandaServidorResult> MesasViewModel::leerComanda(qint64 comandaId, qint64 idSucursal) {
    return m_repository->fetchComanda(idSucursal, comandaId);
}

QCoro::Task<CobroComandaResult> MesasViewModel::cobrarComanda(CobroComandaArgs args, qint64 idSucursal,
                                                              QByteArray idempotencyKey) {
    QPointer self(this);
    const quint64 session = m_session;
    beginBusy();
    // The answer returns to the caller whole, even if the view model is destroyed during the wait;
    // trasCobro() then has nothing to update.
    CobroComandaResult r = co_await m_repository->cobrarComanda(std::move(args), std::move(idempotencyKey));
    if (!self)
        co_return r;
    co_return co_await trasCobro(std::move(r), idSucursal, session);
}

QCoro::Task<CobroComandaResult> MesasViewModel::cobrarVenta(CobroComandaArgs args, qint64 idSucursal,
                                                            std::shared_ptr<VentaEnCurso> venta) {
    QPointer self(this);
    const quint64 session = m_session;
    beginBusy();
    ApiService* api = m_repository->api();
    // The URL, body and api pointer are obtained before the wait. Afterwards only static functions
    // and the sale, kept alive by this coroutine's own pointer, are used until self is checked.
    const ApiResponse answer = co_await venta->postear(
        api, m_repository->cobroUrl(), MesaRepository::cobroBody(args), &MesaRepository::registraCobro);
    CobroComandaResult r = MesaRepository::resultadoCobro(answer);
    // The sale decides whether the outcome is in doubt, replacing what was read from this single
    // answer. Only then is the request it sent attached to the result.
    r.outcomeUnknown = venta->desconocida();
    if (venta->desconocida())
        r.sinConfirmar = venta->envio();
    if (!self)
        co_return r;
    co_return co_await trasCobro(std::move(r), idSucursal, session);
}

// A charge recorded reloads the plan; an answer that comes after a change of branch or user leaves
// the new session's plan alone.
QCoro::Task<CobroComandaResult> MesasViewModel::trasCobro(CobroComandaResult r, qint64 idSucursal,
                                                          quint64 session) {
    QPointer self(this);
    // The session comes from the caller, taken before the charge was posted. Read here, it would
    // already be the new one and the comparison would always hold.
    if (r.success && session == m_session) {
        clearSelection();
        co_await loadMapa(idSucursal, true);
        if (!self)
            co_return r;
    }
    endBusy();
    co_return r;
}

// An order with no entry yields a null pointer, and a sale that is over is treated the same even
// while it is still in the map.
std::shared_ptr<VentaEnCurso> MesasViewModel::ventaDeComanda(qint64 comandaId) const {
    const std::shared_ptr<VentaEnCurso> v = m_ventas.value(comandaId);
    return v && !v->terminada() ? v : nullptr;
}

// Replaces an entry the order already had. The sweep runs after the insertion, so a sale that is
// already over does not stay either.
void MesasViewModel::iniciarVenta(qint64 comandaId, std::shared_ptr<VentaEnCurso> venta) {
    m_ventas.insert(comandaId, std::move(venta));
    // Those over are let go.
    m_ventas.removeIf([](const auto& e) { return e.value()->terminada(); });
}

std::shared_ptr<VentaEnCurso> MesasViewModel::retomarVenta(qint64 comandaId, PaymentService* payments,
                                                           qint64 sucursalId) {
    // A sale still in progress wins over the store, so one order does not get two sale objects for
    // the same charge.
    if (std::shared_ptr<VentaEnCurso> v = ventaDeComanda(comandaId))
        return v;
    if (!payments)
        return nullptr;
    // Stays empty when the order is not in the loaded plan; then only records that name their
    // order can match.
    QString numero;
    for (const MesaModel& m : allMesas())
        if (m.comandaActiva && m.comandaActiva->id == comandaId)
            numero = m.numero;
    PagosPendientes& store = payments->pendientes();
    const QList<PagoPendienteModel> pagos = store.lista();
    // The newest first: only one charge can be the order's.
    for (auto it = pagos.crbegin(); it != pagos.crend(); ++it) {
        const PagoPendienteModel& p = *it;
        if (!VentaEnCurso::retomable(p, store, sucursalId))
            continue;
        // The order it charged, as its form says; a record without one goes by its table.
        const Json* formulario = json::object(*p.enCurso, "formulario");
        const std::optional<qint64> comanda =
            formulario ? json::optWhole(*formulario, {"comanda_id"}) : std::nullopt;
        // A named order settles it alone: a record with comanda_id 7 is passed over for order 9
        // even if its table matches. The table number counts only when no order is named, and an
        // empty number matches nothing.
        if (comanda ? *comanda != comandaId : (numero.isEmpty() || p.origen != numero))
            continue;
        std::shared_ptr<VentaEnCurso> venta = VentaEnCurso::retomar(payments, p);
        if (!venta)
            continue;
        // Registered before it is returned, so the next call finds it through ventaDeComanda() and
        // motivoCongelada() sees it too.
        iniciarVenta(comandaId, venta);
        return venta;
    }
    return nullptr;
}

// Asks the sale held in memory first, then the store. The store is searched by table number, so
// that part finds nothing for an order missing from the loaded plan.
QString MesasViewModel::motivoCongelada(qint64 comandaId) const {
    if (const std::shared_ptr<VentaEnCurso> v = m_ventas.value(comandaId);
        v && !v->motivoCongelada().isEmpty())
        return v->motivoCongelada();
    if (!m_pendientes)
        return QString();
    for (const MesaModel& m : allMesas()) {
        if (!m.comandaActiva || m.comandaActiva->id != comandaId)
            continue;
        for (const PagoPendienteModel& p : m_pendientes->lista()) {
            using Estado = PagoPendienteModel::Estado;
            if (p.origen != m.numero)
                continue;
            // The first record of this table in one of the four blocking states decides the text;
            // records in other states are passed over and the search goes on.
            if (p.estado == Estado::Dudoso || p.estado == Estado::EnCurso)
                return VentaEnCurso::kCongeladaDudosa;
            if (p.estado == Estado::Aprobado || p.estado == Estado::PorAnular)
                return VentaEnCurso::kCongeladaPago;
        }
    }
    return QString();
}

// A table that is unknown or has no active order gives an empty reason, which callers take as
// permission.
QString MesasViewModel::motivoCongeladaMesa(qint64 mesaId) const {
    for (const MesaModel& m : allMesas())
        if (m.id == mesaId && m.comandaActiva)
            return motivoCongelada(m.comandaActiva->id);
    return QString();
}

// An empty optional means go on. Otherwise the caller moves the task out and returns it, since a
// task cannot be copied.
std::optional<QCoro::Task<bool>> MesasViewModel::rechazar(const QString& motivo) {
    if (motivo.isEmpty())
        return std::nullopt;
    m_error = motivo;
    emit changed();
    // The lambda captures nothing, so the coroutine does not depend on the closure object, which
    // is gone once this statement ends.
    return []() -> QCoro::Task<bool> { co_return false; }();
}

} // namespace orvia
