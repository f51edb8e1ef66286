/*
 * Holds the counter's state: the loaded catalogue with its filter, the cart, and the sale being
 * charged for that cart. A load builds a new catalogue on a worker and swaps it in whole, and
 * product pointers lead into the current one. Cart changes first ask whether the sale has frozen
 * the cart, then change the lines and emit cartChanged, which also lets go of a sale that no
 * longer fits. Charging copies the lines, posts them through the sale object and afterwards takes
 * only the sold amounts out. Each coroutine that touches the state after a wait first checks that
 * the object still exists and, for loads, that no newer one has started.
 */
#include "viewmodels/counter/pos_view_model.h"

#include "core/config/app_config.h"
#include "core/utils/app_formatters.h"
#include "core/utils/search_fold.h"
#include "core/utils/worker.h"
#include "data/models/modo_impresion.h"
#include "data/repositories/catalog_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/services/device_service.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "data/services/storage_service.h"
#include "viewmodels/common/ui_format.h"
#include "viewmodels/counter/catalog_index.h"
#include "viewmodels/counter/weighed_label.h"
#include "viewmodels/payments/venta_en_curso.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QPointer>
#include <cmath>
#include <exception>
#include <utility>

namespace orvia {

namespace {
// Prices include the tax, so dividing a sum by this gives its net part.
constexpr double kIva = 1.19;
// A sale line posted while the cart kept changing: what is left of it after the posted amount.
constexpr double kCantidadMinima = 1e-9;

// A sale result for failures found on this side. It is marked as a local ticket, so the document
// fields are filled even though nothing was issued.
VentaResultModel fallida(const QString& error) {
    VentaResultModel r;
    r.success = false;
    r.tipoDte = TipoDte::Ticket;
    r.modoImpresionDte = textoDe(ModoImpresion::TicketLocal);
    r.error = error;
    return r;
}

Json fallo(const QString& mensaje) {
    return Json{{"success", false}, {"message", json::fromQString(mensaje)}};
}

// Used to make line keys. Two lines made within one millisecond get the same stamp, which is why
// lines are addressed by LineId and not by key.
qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

Json lineasJson(const QList<CartItemModel>& cart) {
    Json out = Json::array();
    for (const CartItemModel& item : cart)
        out.push_back(item.toJson());
    return out;
}
} // namespace

// One catalogue as a load delivered it; never changed afterwards, so the index may point into it.
struct Catalogo {
    std::optional<ConfigModel> config;
    QList<CategoriaModel> categorias;
    KitchenPrinterList impresoras;
    std::optional<Json> datosEmisor;
    // The branch the catalogue was loaded for; empty until a load succeeds and again after a
    // session reset.
    std::optional<qint64> sucursalId;
    CatalogIndex index;
};

namespace {
// Runs on a worker: the download's result becomes the immutable catalogue with its index there,
// on its own copy, so a large catalogue never stops the screen.
std::shared_ptr<const Catalogo> buildCatalogo(CatalogResult result, qint64 sucursalId) {
    auto nuevo = std::make_shared<Catalogo>();
    nuevo->config = std::move(result.config);
    nuevo->categorias = std::move(result.categorias);
    nuevo->impresoras = KitchenPrinterList(std::move(result.impresoras));
    nuevo->datosEmisor = std::move(result.user);
    nuevo->sucursalId = sucursalId;
    // Built last, once the categories sit in the object they stay in, because the index keeps the
    // addresses of their products.
    nuevo->index = CatalogIndex(std::as_const(nuevo->categorias));
    return nuevo;
}
} // namespace

struct PosViewModel::Impl {
    // These pointers are borrowed: nothing here deletes them, so their objects must outlive the
    // view model.
    CatalogRepository* catalog = nullptr;
    PosRepository* pos = nullptr;
    StorageService* storage = nullptr;
    DeviceService* device = nullptr;
    const AppConfig* serverAddress = nullptr;

    // Never null: it starts as an empty catalogue and a reset puts an empty one back, so the
    // methods read through it without a test.
    std::shared_ptr<const Catalogo> catalogo = std::make_shared<const Catalogo>();
    quint64 revision = 0;
    // Position in the current catalogue's categories, -1 for none. It means nothing in another
    // catalogue, so whoever swaps the catalogue sets it again.
    int seleccionada = -1;
    // Points into the current catalogue and must be refilled or cleared whenever that is replaced.
    QList<const ProductoModel*> filtrados;
    QString searchQuery;

    QList<CartItemModel> cart;
    // Runs parallel to the cart: the id at a row belongs to the line at that row. Adding, removing
    // and clearing have to touch both lists.
    QList<LineId> lineIds;
    // Only ever goes up, even across a session reset. A sale still being posted looks its lines up
    // by id when it ends, so a reused id could make it take away a line it never sold.
    LineId nextLineId = 1;
    // The number of a list a caller passed; 0 is the shared empty list of lines added without.
    quint64 nextListNumber = 1;

    TipoDte tipoDte = TipoDte::Boleta;
    std::optional<QString> lastError;

    // Catalogue loads: each takes a number; only the newest applies its answer and ends the
    // loading state. A session reset takes a number too, so older loads change nothing.
    quint64 loadGeneration = 0;
    bool catalogLoading = false;
    // At most 1 in practice, because procesarCobro refuses to start while it is above 0.
    int postings = 0;
    // The cart's sale being made; it alone knows its key, its request and its state.
    std::shared_ptr<VentaEnCurso> venta;

    bool congelado() const { return venta && venta->congelada(); }

    // A search text wins over the selected category and looks through the whole catalogue. Without
    // a text the category's products are listed, and with no valid category the list is empty.
    void applyFilters() {
        if (!searchQuery.isEmpty()) {
            catalogo->index.search(searchQuery, filtrados);
            return;
        }
        filtrados.clear();
        if (seleccionada < 0 || seleccionada >= catalogo->categorias.size())
            return;
        const QList<ProductoModel>& productos = catalogo->categorias.at(seleccionada).productos;
        filtrados.reserve(productos.size());
        for (const ProductoModel& p : productos)
            filtrados.append(&p);
    }

    // Id 0 stands for "no line" and gives -1, as does the id of a line that has left the cart.
    int rowOf(LineId id) const { return id == 0 ? -1 : int(lineIds.indexOf(id)); }

    LineId append(CartItemModel item) {
        const LineId id = nextLineId++;
        cart.append(std::move(item));
        lineIds.append(id);
        return id;
    }

    void removeAt(int row) {
        cart.removeAt(row);
        lineIds.removeAt(row);
    }

    bool dteOn() const { return catalogo->config && catalogo->config->moduloDte; }

    // The default covers a missing issuer, one that is not a JSON object, and one that has none of
    // the keys.
    QString emisor(JsonKeys keys, const QString& def) const {
        if (!catalogo->datosEmisor || !catalogo->datosEmisor->is_object())
            return def;
        if (!json::firstPresent(*catalogo->datosEmisor, keys))
            return def;
        return json::text(*catalogo->datosEmisor, keys, def);
    }
};

PosViewModel::PosViewModel(CatalogRepository* catalog, PosRepository* pos, StorageService* storage,
                           DeviceService* device, const AppConfig* serverAddress, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()) {
    d->catalog = catalog;
    d->pos = pos;
    d->storage = storage;
    d->device = device;
    d->serverAddress = serverAddress;
    // Another cart (changed, cleared, sold) is another sale, unless the sale holds money or doubt,
    // and then nothing changes the cart. A post on its way owns its sale too: a reload that emits
    // the change meanwhile (a sync, a new login's catalogue) must not let go of an outcome about to
    // be unknown.
    connect(this, &PosViewModel::cartChanged, this, [this] {
        // This is the first connection made to the signal, and Qt calls slots in the order they
        // were connected. Later listeners therefore find a stale sale already gone when they ask
        // for it.
        if (d->venta && !d->venta->congelada() && !d->venta->posteando())
            d->venta.reset();
    });
}

PosViewModel::~PosViewModel() = default;

// A frozen cart refuses the change and says why.
bool PosViewModel::rechazaCambio() {
    if (!d->congelado())
        return false;
    emit cambioRechazado(motivoCongelado());
    return true;
}

// --- Catalogue -----------------------------------------------------------------------------

const std::optional<ConfigModel>& PosViewModel::config() const {
    return d->catalogo->config;
}

// The reference leads into the current catalogue, which a load or a session reset may free. Take
// it again after catalogChanged rather than keeping it.
const QList<CategoriaModel>& PosViewModel::categorias() const {
    return d->catalogo->categorias;
}

const CategoriaModel* PosViewModel::categoriaSeleccionada() const {
    if (d->seleccionada < 0 || d->seleccionada >= d->catalogo->categorias.size())
        return nullptr;
    return &d->catalogo->categorias.at(d->seleccionada);
}

int PosViewModel::categoriaSeleccionadaIndex() const {
    return categoriaSeleccionada() ? d->seleccionada : -1;
}

const QList<const ProductoModel*>& PosViewModel::productosFiltrados() const {
    return d->filtrados;
}

const QString& PosViewModel::searchQuery() const {
    return d->searchQuery;
}

std::optional<qint64> PosViewModel::catalogSucursalId() const {
    return d->catalogo->sucursalId;
}

quint64 PosViewModel::catalogRevision() const {
    return d->revision;
}

// Covers both kinds of work, so the end of a catalogue load does not clear the state while a sale
// is still being posted.
bool PosViewModel::isLoading() const {
    return d->catalogLoading || d->postings > 0;
}

// Set by catalogue loads alone; a failed sale reports its error in its own result.
const std::optional<QString>& PosViewModel::lastError() const {
    return d->lastError;
}

QCoro::Task<bool> PosViewModel::loadCatalog(qint64 sucursalId) {
    // Turns null when the view model is destroyed. It is tested after each wait and before `d` is
    // touched, since `d` goes with the object.
    QPointer self(this);
    const quint64 generation = ++d->loadGeneration;
    d->catalogLoading = true;
    emit loadingChanged();
    emit changed();

    bool ok = false;
    std::optional<CatalogResult> result;
    std::optional<QString> error;
    try {
        CatalogResult r = co_await d->catalog->getCatalog(sucursalId);
        if (!self)
            co_return false;
        ok = r.success;
        if (ok)
            result = std::move(r);
        else
            error = r.error.value_or(CatalogRepository::kErrorCatalogo);
    } catch (const std::exception& e) {
        if (!self)
            co_return false;
        // A thrown error is only logged; what is kept for the screen is the general catalogue
        // message.
        qDebug().noquote() << QStringLiteral("Error al cargar catálogo: ") + whatText(e);
        error = CatalogRepository::kErrorCatalogo;
    }

    // A newer load (or another session) has started since: this answer changes nothing.
    if (generation != d->loadGeneration)
        co_return ok;

    // The catalogue this load replaces; freeing a large one takes a while too.
    std::shared_ptr<const Catalogo> previous;
    if (result) {
        QFuture<std::shared_ptr<const Catalogo>> building =
            runOnWorker([r = std::move(*result), sucursalId]() mutable {
                return buildCatalogo(std::move(r), sucursalId);
            });
        std::shared_ptr<const Catalogo> nuevo = co_await building;
        if (!self)
            co_return false;
        if (generation != d->loadGeneration)
            co_return ok;
        // The old catalogue is held in `previous` because `filtrados`, and whatever the screens
        // took from it, still point there until the filter has run and the signals have gone out.
        previous = std::exchange(d->catalogo, std::move(nuevo));
        ++d->revision;
        d->device->setLatestImpresoras(d->catalogo->impresoras);
        // A frozen cart keeps its document type: the sale went out with it.
        if (!d->congelado())
            d->tipoDte = d->dteOn() ? TipoDte::Boleta : TipoDte::Ticket;
        // A catalogue without categories shows nothing of the previous one.
        d->seleccionada = d->catalogo->categorias.isEmpty() ? -1 : 0;
        // The search text outlives a reload, so it is run again on the new catalogue. This has to
        // come before the signals, whose listeners read the list.
        d->applyFilters();
        d->lastError.reset();
    } else {
        // A failed load leaves the catalogue, the filter and the cart as they were; only the error
        // changes.
        d->lastError = error;
    }
    d->catalogLoading = false;
    // Moving the value out did not empty the optional, so it still tells that the load succeeded.
    if (result) {
        emit catalogChanged();
        emit productosFiltradosChanged();
        if (!d->congelado())
            emit cartChanged();
    }
    emit loadingChanged();
    emit changed();
    // Every listener has moved to the new catalogue by now: the old one goes on a worker.
    if (previous && previous.use_count() == 1)
        releaseOnWorker(std::move(previous));
    co_return ok;
}

// The text is kept trimmed and folded, the form the index expects. Typing a trailing space
// therefore changes nothing and emits nothing, and clearing the field brings the selected category
// back.
void PosViewModel::search(const QString& text) {
    const QString query = foldForSearch(text.trimmed());
    if (query == d->searchQuery)
        return;
    d->searchQuery = query;
    d->applyFilters();
    emit productosFiltradosChanged();
    emit changed();
}

// Works beside the screen's filter and leaves it alone. An empty text gives every product, with
// one listed in two categories appearing twice; other text is folded but not trimmed.
QList<const ProductoModel*> PosViewModel::productosPorNombre(const QString& text) const {
    QList<const ProductoModel*> out;
    if (text.isEmpty()) {
        for (const CategoriaModel& c : d->catalogo->categorias)
            for (const ProductoModel& p : c.productos)
                out.append(&p);
        return out;
    }
    d->catalogo->index.searchNames(foldForSearch(text), out);
    return out;
}

void PosViewModel::selectCategory(int index) {
    if (index < 0 || index >= d->catalogo->categorias.size())
        return;
    d->seleccionada = index;
    // While a search text is there applyFilters ignores the category, so the choice would not show
    // without this.
    d->searchQuery.clear();
    d->applyFilters();
    emit catalogChanged();
    emit productosFiltradosChanged();
    emit changed();
}

void PosViewModel::selectCategory(const CategoriaModel& categoria) {
    const QList<CategoriaModel>& list = d->catalogo->categorias;
    for (int i = 0; i < list.size(); ++i) {
        // Compared by address first, so that of two categories with the same id the one actually
        // passed is selected.
        if (&list.at(i) == &categoria) {
            selectCategory(i);
            return;
        }
    }
    // A copy of a category: the first one with its id.
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).id == categoria.id) {
            selectCategory(i);
            return;
        }
    }
}

// --- Cart ----------------------------------------------------------------------------------

const QList<CartItemModel>& PosViewModel::cart() const {
    return d->cart;
}

PosViewModel::LineId PosViewModel::lineIdAt(int row) const {
    return row >= 0 && row < d->lineIds.size() ? d->lineIds.at(row) : 0;
}

int PosViewModel::rowOfLine(LineId id) const {
    return d->rowOf(id);
}

// The pointer is good until the cart next changes; keep the LineId and ask again instead.
const CartItemModel* PosViewModel::line(LineId id) const {
    const int row = d->rowOf(id);
    return row < 0 ? nullptr : &d->cart.at(row);
}

// Returns the id of the line that took the quantity, new or already there, or 0 when the cart is
// frozen. Weighed products always get a line of their own.
PosViewModel::LineId PosViewModel::addToCart(const ProductoModel& producto, AddOptions opciones) {
    if (rechazaCambio())
        return 0;
    const double precio = opciones.precioFinal.value_or(producto.precio);
    QString key;
    if (producto.esPesable) {
        key = QString::number(producto.id) + QStringLiteral("-peso-") + QString::number(nowMs());
    } else {
        // A passed list takes a fresh number, so a line with changes or extras never equals an
        // earlier one, even with the same contents. Product 12 without note or lists has the key
        // "12--0-0" and a second one joins it; with a first list of changes the key is "12--1-0"
        // and a new line starts.
        const quint64 cambiosNo = opciones.cambios ? d->nextListNumber++ : 0;
        const quint64 adicionalesNo = opciones.adicionales ? d->nextListNumber++ : 0;
        key = QString::number(producto.id) + u'-' + opciones.indicaciones.value_or(QString()) + u'-' +
              QString::number(cambiosNo) + u'-' + QString::number(adicionalesNo);
        // At most one line is raised: the method returns at the first match, so the line is
        // appended below only when the loop found none.
        for (int row = 0; row < d->cart.size(); ++row) {
            CartItemModel& item = d->cart[row];
            if (item.lineKey() == key) {
                item.setCantidad(item.cantidad() + opciones.cantidad);
                emit cartChanged();
                emit changed();
                return d->lineIds.at(row);
            }
        }
    }
    CartItemModel::Opciones o;
    o.indicaciones = opciones.indicaciones;
    o.cambios = opciones.cambios ? std::move(*opciones.cambios) : Json::array();
    o.adicionales = opciones.adicionales ? std::move(*opciones.adicionales) : Json::array();
    o.esPesable = producto.esPesable;
    o.unidadMedida = producto.unidadMedida;
    const LineId id = d->append(CartItemModel(key, producto, opciones.cantidad, precio, std::move(o)));
    emit cartChanged();
    emit changed();
    return id;
}

// The item gets product id 0 and a time-stamped key, and is appended without looking for an equal
// line, so two equal entries stay two lines.
PosViewModel::LineId PosViewModel::addGenericItemToCart(const QString& descripcion,
                                                        const QString& unidadMedida, double cantidad,
                                                        double precio) {
    if (rechazaCambio())
        return 0;
    const QString trimmed = descripcion.trimmed();
    const QString nombre = trimmed.isEmpty() ? kProductoVarios : trimmed;
    // Only these two units make the item weighed, which decides whether the plus and minus steps
    // are 0.1 or 1.
    const bool pesable = unidadMedida == QLatin1String("kg") || unidadMedida == QLatin1String("gr");
    ProductoModel producto(0, nombre, precio);
    producto.esPesable = pesable;
    producto.unidadMedida = unidadMedida;
    CartItemModel::Opciones o;
    o.nombrePersonalizado = nombre;
    o.esGenerico = true;
    o.esPesable = pesable;
    o.unidadMedida = unidadMedida;
    const LineId id = d->append(CartItemModel(QStringLiteral("generico-") + QString::number(nowMs()),
                                              std::move(producto), cantidad, precio, std::move(o)));
    emit cartChanged();
    emit changed();
    return id;
}

void PosViewModel::increaseQuantity(LineId id) {
    if (rechazaCambio())
        return;
    const int row = d->rowOf(id);
    if (row < 0)
        return;
    CartItemModel& item = d->cart[row];
    // Weighed lines move in tenths. The sum is rounded because 0.1 has no exact binary form: 0.1 +
    // 0.2 gives slightly more than 0.3.
    if (item.esPesable())
        item.setCantidad(roundQuantity(item.cantidad() + 0.1));
    else
        item.setCantidad(item.cantidad() + 1);
    emit cartChanged();
    emit changed();
}

void PosViewModel::decreaseQuantity(LineId id) {
    if (rechazaCambio())
        return;
    const int row = d->rowOf(id);
    if (row < 0)
        return;
    CartItemModel& item = d->cart[row];
    if (item.esPesable()) {
        // The limit lies halfway between one and two steps, so small binary errors cannot tip the
        // choice: 0.2 goes down to 0.1, and 0.1 removes the line instead of leaving it at 0.
        if (item.cantidad() > 0.15)
            item.setCantidad(roundQuantity(item.cantidad() - 0.1));
        else
            d->removeAt(row);
    } else {
        // A unit line at 1 or less is removed, so a fractional 0.5 goes too, while 1.5 becomes
        // 0.5.
        if (item.cantidad() > 1)
            item.setCantidad(item.cantidad() - 1);
        else
            d->removeAt(row);
    }
    emit cartChanged();
    emit changed();
}

void PosViewModel::removeFromCart(LineId id) {
    if (rechazaCambio())
        return;
    const int row = d->rowOf(id);
    if (row < 0)
        return;
    d->removeAt(row);
    emit cartChanged();
    emit changed();
}

// False means the cart was frozen and nothing was cleared; the caller must not go on as if it were
// empty.
bool PosViewModel::clearCart() {
    if (rechazaCambio())
        return false;
    d->cart.clear();
    d->lineIds.clear();
    emit cartChanged();
    emit changed();
    return true;
}

void PosViewModel::updateItemIndicaciones(LineId id, std::optional<QString> indicaciones) {
    if (rechazaCambio())
        return;
    const int row = d->rowOf(id);
    if (row < 0)
        return;
    // A blank note is stored as no note at all, which is also the way to delete one.
    std::optional<QString> nota;
    if (indicaciones && !indicaciones->trimmed().isEmpty())
        nota = indicaciones->trimmed();
    d->cart[row].setIndicaciones(std::move(nota));
    emit cartChanged();
    emit changed();
}

// --- Scanner -------------------------------------------------------------------------------

BarcodeScanResult PosViewModel::onBarcodeScanned(const QString& raw) {
    const QString code = CatalogIndex::cleanCode(raw);
    BarcodeScanResult result;
    if (code.isEmpty()) {
        result.mensaje = kCodigoVacio;
        return result;
    }
    const CatalogIndex& index = d->catalogo->index;
    const ConfigModel* config = d->catalogo->config ? &*d->catalogo->config : nullptr;

    // Checked here as well as in addToCart, because the label branch below appends its line
    // directly and would otherwise get past the freeze.
    if (d->congelado()) {
        result.mensaje = motivoCongelado();
        emit cambioRechazado(result.mensaje);
        return result;
    }
    // Tried before the plain code. A label whose PLU matches no product is not an error yet: the
    // same text goes on to the code and id lookups below.
    if (const std::optional<WeighedLabel> label = readWeighedLabel(code, config)) {
        if (const ProductoModel* p = index.byPlu(label->pluTexto, label->pluNumero)) {
            // A label is its own line: its weight or price never joins another line, and no
            // stock test applies.
            const WeighedLabelLine l = weighedLabelLine(*label, *p, *config);
            CartItemModel::Opciones o;
            o.esPesable = p->esPesable;
            o.unidadMedida = p->unidadMedida;
            const QString key = QString::number(p->id) + QStringLiteral("-peso-") + QString::number(nowMs());
            d->append(CartItemModel(key, *p, l.cantidad, l.precioFinal.value_or(p->precio), std::move(o)));
            result.linea = lineIdAt(int(cart().size()) - 1);
            emit cartChanged();
            emit changed();
            result.ok = true;
            result.producto = *p;
            return result;
        }
    }

    // A product's own code beats an id: scanning "12" finds the product with code "12" first, and
    // the one with id 12 only if there is none. Text that is not a whole number, or too large for
    // 64 bits, is never tried as an id.
    const ProductoModel* p = index.byCodigo(code);
    if (!p) {
        bool isNumber = false;
        const qint64 id = code.toLongLong(&isNumber);
        if (isNumber)
            p = index.byId(id);
    }
    if (!p) {
        result.mensaje = QStringLiteral("Código \"") + code +
                         QStringLiteral("\" no encontrado en el catálogo de esta sucursal.");
        return result;
    }
    if (!p->hasStock()) {
        result.mensaje = QStringLiteral("El producto \"") + p->nombre +
                         QStringLiteral("\" no cuenta con stock disponible en esta sucursal.");
        return result;
    }
    const ProductoModel producto = *p; // addToCart may not outlive a catalogue change
    result.linea = addToCart(producto);
    result.ok = true;
    result.producto = producto;
    return result;
}

// --- Document type and totals --------------------------------------------------------------

TipoDte PosViewModel::tipoDte() const {
    return d->tipoDte;
}

void PosViewModel::setTipoDte(TipoDte tipo) {
    if (rechazaCambio())
        return;
    // With the module off the choice is overruled and the sale stays a ticket, whatever the caller
    // asked for.
    d->tipoDte = d->dteOn() ? tipo : TipoDte::Ticket;
    emit cartChanged();
    emit changed();
}

double PosViewModel::subtotal() const {
    double sum = 0.0;
    for (const CartItemModel& item : d->cart)
        sum += item.total();
    return sum;
}

double PosViewModel::neto() const {
    // For a subtotal of 1000, 1000 / 1.19 is about 840.34, so the net is 840 and the tax is 160.
    // Taking the tax as the difference keeps the two adding up to the total, which rounding each
    // on its own would not ensure.
    return double(AppFormatters::roundPesos(subtotal() / kIva));
}

double PosViewModel::iva() const {
    // The net is whole pesos, so this is the whole-peso total less the net.
    return double(AppFormatters::roundPesos(subtotal() - neto()));
}

double PosViewModel::totalDescuentoMayoreo() const {
    double sum = 0.0;
    for (const CartItemModel& item : d->cart)
        sum += item.ahorroTotal();
    return sum;
}

// --- Sale ----------------------------------------------------------------------------------

std::shared_ptr<VentaEnCurso> PosViewModel::ventaEnCurso() const {
    return d->venta;
}

void PosViewModel::iniciarVenta(std::shared_ptr<VentaEnCurso> venta) {
    // Replaces any sale the cart had, and null simply lets go of it. The cart is recorded in the
    // sale only while it has no request yet, since a request already made stands for the lines it
    // was made with.
    d->venta = std::move(venta);
    if (d->venta && !d->venta->envio())
        d->venta->setCarrito(lineasJson(d->cart));
    emit changed();
}

bool PosViewModel::retomarVenta(PaymentService* payments, qint64 sucursalId) {
    // Only an untouched cart may take up a stored sale; otherwise its lines would mix with ones
    // that sale never covered.
    if (!payments || d->venta || !d->cart.isEmpty())
        return false;
    PagosPendientes& store = payments->pendientes();
    const QList<PagoPendienteModel> pagos = store.lista();
    // The newest first: only one sale can be the cart's.
    for (auto it = pagos.crbegin(); it != pagos.crend(); ++it) {
        const PagoPendienteModel& p = *it;
        if (!VentaEnCurso::retomable(p, store, sucursalId) || p.origen != VentaEnCurso::kMostrador)
            continue;
        if (const Json* apartada = json::find(*p.enCurso, "apartada");
            apartada && apartada->is_boolean() && apartada->get<bool>())
            continue;
        // The lines are gathered aside and join the cart only once the sale has been taken up. An
        // entry that fails on the way is passed over without leaving anything in the cart.
        QList<CartItemModel> lineas;
        try {
            if (const Json* carrito = json::find(*p.enCurso, "carrito"); carrito && carrito->is_array())
                for (const Json& l : *carrito)
                    if (std::optional<CartItemModel> item = CartItemModel::fromJson(l))
                        lineas.append(std::move(*item));
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Venta] No se pudo leer el carrito del pago pendiente:" << whatText(e);
            continue;
        }
        std::shared_ptr<VentaEnCurso> venta = VentaEnCurso::retomar(payments, p);
        if (!venta)
            continue;
        // Put in place before cartChanged goes out, so listeners see the lines together with the
        // sale they belong to.
        d->venta = std::move(venta);
        for (CartItemModel& item : lineas)
            d->append(std::move(item));
        emit cartChanged();
        emit changed();
        return true;
    }
    return false;
}

bool PosViewModel::puedeApartarVenta() const {
    // Needs a sale with an unknown outcome, no post running, and an entry in the store; without
    // that entry, emptying the cart would lose track of the sale.
    return d->venta && d->venta->desconocida() && !d->venta->posteando() && d->postings == 0 &&
           !d->venta->registro().isEmpty();
}

bool PosViewModel::apartarVenta() {
    if (!puedeApartarVenta())
        return false;
    // The sale is detached first, so when cartChanged goes out the cart is no longer frozen and
    // its listeners see an ordinary empty one. The value returned by exchange keeps the sale alive
    // during the call.
    std::exchange(d->venta, nullptr)->apartar();
    d->cart.clear();
    d->lineIds.clear();
    emit cartChanged();
    emit changed();
    return true;
}

bool PosViewModel::carritoCongelado() const {
    return d->congelado();
}

QString PosViewModel::motivoCongelado() const {
    if (!d->congelado())
        return QString();
    // An unknown outcome takes precedence over money already received when choosing the message.
    return d->venta->desconocida() ? kNoVaciarSinConfirmar : kNoCambiarConPago;
}

QCoro::Task<VentaResultModel> PosViewModel::procesarCobro(CobroArgs args) {
    if (d->cart.isEmpty())
        co_return fallida(kCarritoVacio);
    // The lines of a sale being posted are still in the cart: a second posting would sell them twice.
    if (d->postings > 0)
        co_return fallida(kVentaEnCurso);
    // A sale left over from an earlier failed attempt is used again, with the request it may
    // already hold. A fresh one is made only when there is none or the last one has ended.
    if (!d->venta || d->venta->terminada())
        d->venta = std::make_shared<VentaEnCurso>(nullptr, VentaEnCurso::kMostrador, args.sucursalId);
    // Held here while it runs: the cart may let go of it meanwhile.
    const std::shared_ptr<VentaEnCurso> venta = d->venta;

    QPointer self(this);
    // Counted before the first wait, so a second call made while this one is suspended meets the
    // refusal above. Once past this line, each way out with the object still alive must reach the
    // decrement.
    ++d->postings;
    emit loadingChanged();
    emit changed();

    // The request is fixed now; lines added while it runs are not part of it.
    const QList<CartItemModel> lineas = d->cart;
    // Ids are copied along with the lines because rows may shift while the request runs; position
    // i in both copies is the same line.
    const QList<LineId> ids = d->lineIds;
    if (!venta->envio())
        venta->setCarrito(lineasJson(lineas));
    const bool cortesia = args.medioPago == MedioPago::Cortesia;

    VentaResultModel result;
    try {
        Json body;
        // A sale posted before goes as it went: the sale owns that request.
        if (!venta->envio()) {
            const std::optional<qint64> deviceId = co_await d->storage->getDeviceId();
            if (!self)
                co_return fallida(kErrorCobroPrefijo + QStringLiteral("cancelado"));
            PosRepository::VentaArgs v = std::move(args);
            v.items = lineas;
            double total = 0.0;
            // Summed from the copied lines rather than taken from subtotal(), which by now may
            // include lines added during the wait for the device id.
            for (const CartItemModel& item : lineas)
                total += item.total();
            v.total = total;
            // A courtesy sale is a ticket even with the module on, and the line below takes its
            // tip away.
            v.tipoDte = cortesia || !d->dteOn() ? TipoDte::Ticket : d->tipoDte;
            if (cortesia)
                v.propina = 0.0;
            v.deviceId = deviceId;
            body = PosRepository::ventaBody(v);
        }
        ApiService* api = d->pos->api();
        const ApiResponse r = co_await venta->postear(api, api->config().storeVentaUrl(), std::move(body),
                                                      &PosRepository::registraVenta);
        // The view model is gone but the answer is real, so the caller still gets it; only the
        // cart is left alone.
        if (!self)
            co_return PosRepository::resultadoVenta(r);
        result = PosRepository::resultadoVenta(r);
        // With the outcome unknown the caller is handed the request as it was sent.
        if (venta->desconocida())
            result.sinConfirmar = venta->envio();
    } catch (const std::exception& e) {
        if (!self)
            co_return fallida(kErrorCobroPrefijo + whatText(e));
        // The error becomes a result, so the code below still runs and the loading state ends. The
        // cart and its sale stay for another try.
        result = fallida(kErrorCobroPrefijo + whatText(e));
    }

    if (result.success) {
        // Only what was sold leaves the cart: a line added meanwhile stays, and a line that grew
        // meanwhile keeps what it grew by.
        for (int i = 0; i < ids.size(); ++i) {
            const int row = d->rowOf(ids.at(i));
            if (row < 0)
                continue;
            CartItemModel& item = d->cart[row];
            // Sold 2 and now 3 leaves 1 in the cart; an unchanged line gives 0 and goes. The
            // comparison with a tiny amount instead of 0 keeps a binary remainder from surviving
            // as a line.
            const double resto = item.cantidad() - lineas.at(i).cantidad();
            if (resto > kCantidadMinima)
                item.setCantidad(item.esPesable() ? roundQuantity(resto) : resto);
            else
                d->removeAt(row);
        }
        // Sent on success only. It also makes the slot set up in the constructor drop the finished
        // sale, so lines left over start a new one.
        emit cartChanged();
    }
    --d->postings;
    emit loadingChanged();
    emit changed();
    co_return result;
}

bool PosViewModel::ventaSinConfirmar() const {
    return d->venta && d->venta->desconocida();
}

// --- Printing support ----------------------------------------------------------------------

KitchenPrinterList PosViewModel::impresoras() const {
    // The device's list comes first and the catalogue's serves when that is empty. A load hands
    // its printers to the device, so the two start out equal.
    KitchenPrinterList latest = d->device->latestImpresoras();
    if (!latest.empty())
        return latest;
    return d->catalogo->impresoras;
}

std::optional<QString> PosViewModel::logoUrl() const {
    const auto& config = d->catalogo->config;
    if (!config || !config->logo || config->logo->isEmpty())
        return std::nullopt;
    return d->serverAddress->getLogoUrl(config->logo);
}

const AppConfig& PosViewModel::serverAddress() const {
    return *d->serverAddress;
}

QString PosViewModel::empresaNombre() const {
    return d->emisor({"rzn_soc_emisor", "Nombre", "nombre"}, kEmpresaPorDefecto);
}

QString PosViewModel::empresaRut() const {
    return d->emisor({"rut_emisor", "Rut", "rut"}, QString());
}

QString PosViewModel::direccionSucursal() const {
    return d->emisor({"dir_origen", "DireccionSucursal", "Direccion"}, QString());
}

QString PosViewModel::ciudadSucursal() const {
    return d->emisor({"ciudad_origen", "CiudadSucursal", "Ciudad"}, QString());
}

EmisorCatalogo PosViewModel::emisorCatalogo() const {
    return {empresaNombre(), empresaRut(), direccionSucursal(), ciudadSucursal(), logoUrl()};
}

const std::optional<Json>& PosViewModel::datosEmisor() const {
    return d->catalogo->datosEmisor;
}

// --- Sales history -------------------------------------------------------------------------

QCoro::Task<QList<VentaHistorialModel>> PosViewModel::getHistorialVentas(int dias,
                                                                         std::optional<QString> estado,
                                                                         std::optional<QString> search,
                                                                         qint64 sucursalId) {
    // After the wait only this local copy and the arguments are used, never the view model, so no
    // check for its existence is needed here or in the two calls below.
    PosRepository* repo = d->pos;
    try {
        PosRepository::HistorialArgs args;
        args.sucursalId = sucursalId;
        args.dias = dias;
        args.estado = std::move(estado);
        args.search = std::move(search);
        // Awaited inside the try so that its exceptions are caught here. A failure gives an empty
        // list, which the caller cannot tell from a period without sales.
        co_return co_await repo->getHistorialVentas(std::move(args));
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error en getHistorialVentas: ") + whatText(e);
    }
    co_return QList<VentaHistorialModel>{};
}

QCoro::Task<Json> PosViewModel::anularVenta(QString motivo, qint64 sucursalId, qint64 ventaId) {
    PosRepository* repo = d->pos;
    try {
        co_return co_await repo->anularVenta(ventaId, sucursalId, std::move(motivo));
    } catch (const std::exception& e) {
        // Exceptions come back as a Json with "success" false and a message, so callers have one
        // form of failure to handle.
        co_return fallo(QStringLiteral("Error de comunicación: ") + whatText(e));
    }
}

QCoro::Task<Json> PosViewModel::confirmarPagoEfectivo(qint64 sucursalId, std::optional<qint64> turnoId,
                                                      qint64 ventaId) {
    PosRepository* repo = d->pos;
    try {
        co_return co_await repo->confirmarPagoEfectivo(ventaId, sucursalId, turnoId);
    } catch (const std::exception& e) {
        co_return fallo(QStringLiteral("Error de comunicación: ") + whatText(e));
    }
}

// --- Session -------------------------------------------------------------------------------

void PosViewModel::resetForSession() {
    // A sale holding money or doubt stays in the pending-payment store as it is; the new session
    // starts a cart of its own.
    if (d->congelado())
        d->venta->dejarEnRegistro();
    // Dropped only after it was told to stay in the store. A post still running holds its own
    // reference and finishes without the cart.
    d->venta.reset();
    // Loads already running see a newer number and leave without ending the loading state, so that
    // is done here for them.
    ++d->loadGeneration;
    d->catalogLoading = false;
    // From here `filtrados` may point into freed products; it is cleared below, before the first
    // signal lets anyone read it.
    d->catalogo = std::make_shared<const Catalogo>();
    ++d->revision;
    d->seleccionada = -1;
    d->searchQuery.clear();
    d->filtrados.clear();
    d->cart.clear();
    d->lineIds.clear();
    d->tipoDte = TipoDte::Boleta;
    d->lastError.reset();
    // Sent once everything is reset, so no listener sees the old cart beside the new, empty
    // catalogue.
    emit catalogChanged();
    emit productosFiltradosChanged();
    emit cartChanged();
    emit loadingChanged();
    emit sessionReset();
    emit changed();
}

} // namespace orvia
