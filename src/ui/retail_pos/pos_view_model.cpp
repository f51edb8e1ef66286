/*
 * Keeps the till's state in a private Impl and gives callers read access to it. Several readers
 * return references into that Impl, so they stay valid only as long as the view model does. The
 * others answer with fixed neutral values, such as zero, null, -1 or an empty JSON value. The
 * coroutines finish without suspending, so their result is ready when the call returns.
 */
#include "ui/retail_pos/pos_view_model.h"

#include "data/repositories/catalog_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/services/storage_service.h"

namespace orvia {

struct PosViewModel::Impl {
    // Raw pointers that Impl does not delete; ownership stays with whoever passes them to the
    // constructor.
    CatalogRepository* catalog = nullptr;
    PosRepository* pos = nullptr;
    StorageService* storage = nullptr;
    std::optional<ConfigModel> config;
    QList<CategoriaModel> categorias;
    // Holds addresses, not copies, so a product listed here must stay alive and unmoved while the
    // list refers to it.
    QList<const ProductoModel*> filtrados;
    QList<CartItemModel> cart;
    QString searchQuery;
    std::optional<QString> lastError;
    std::optional<Json> datosEmisor;
    int tipoDte = 39;
};

PosViewModel::PosViewModel(CatalogRepository* catalog, PosRepository* pos, StorageService* storage,
                           QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()) {
    d->catalog = catalog;
    d->pos = pos;
    d->storage = storage;
}

// Defaulted here, where Impl is a complete type, because the smart pointer needs the full
// definition to delete it.
PosViewModel::~PosViewModel() = default;

// Empty until a configuration is held, so test the optional before reading through it.
const std::optional<ConfigModel>& PosViewModel::config() const {
    return d->config;
}
const QList<CategoriaModel>& PosViewModel::categorias() const {
    return d->categorias;
}
const CategoriaModel* PosViewModel::categoriaSeleccionada() const {
    return nullptr;
}
// -1 means no category, in step with the null pointer from categoriaSeleccionada.
int PosViewModel::categoriaSeleccionadaIndex() const {
    return -1;
}
const QList<const ProductoModel*>& PosViewModel::productosFiltrados() const {
    return d->filtrados;
}
const QString& PosViewModel::searchQuery() const {
    return d->searchQuery;
}
std::optional<qint64> PosViewModel::catalogSucursalId() const {
    return std::nullopt;
}
quint64 PosViewModel::catalogRevision() const {
    return 0;
}
bool PosViewModel::isLoading() const {
    return false;
}
const std::optional<QString>& PosViewModel::lastError() const {
    // An empty optional means no error, which differs from an error whose text is empty.
    return d->lastError;
}
QCoro::Task<bool> PosViewModel::loadCatalog(qint64) {
    co_return false;
}
void PosViewModel::search(const QString&) {}
void PosViewModel::selectCategory(int) {}
void PosViewModel::selectCategory(const CategoriaModel&) {}
const QList<CartItemModel>& PosViewModel::cart() const {
    return d->cart;
}
PosViewModel::LineId PosViewModel::lineIdAt(int) const {
    return 0;
}
// Rows count from 0, so "not found" has to be -1; line gives null for the same case.
int PosViewModel::rowOfLine(LineId) const {
    return -1;
}
const CartItemModel* PosViewModel::line(LineId) const {
    return nullptr;
}
PosViewModel::LineId PosViewModel::addToCart(const ProductoModel&, AddOptions) {
    return 0;
}
PosViewModel::LineId PosViewModel::addGenericItemToCart(const QString&, const QString&, double, double) {
    return 0;
}
void PosViewModel::increaseQuantity(LineId) {}
void PosViewModel::decreaseQuantity(LineId) {}
void PosViewModel::removeFromCart(LineId) {}
void PosViewModel::clearCart() {}
void PosViewModel::updateItemIndicaciones(LineId, std::optional<QString>) {}
BarcodeScanResult PosViewModel::onBarcodeScanned(const QString&) {
    return {};
}
int PosViewModel::tipoDte() const {
    return d->tipoDte;
}
void PosViewModel::setTipoDte(int) {}
double PosViewModel::subtotal() const {
    return 0;
}
double PosViewModel::neto() const {
    return 0;
}
double PosViewModel::iva() const {
    return 0;
}
double PosViewModel::totalDescuentoMayoreo() const {
    return 0;
}
QCoro::Task<VentaResultModel> PosViewModel::procesarCobro(CobroArgs) {
    co_return VentaResultModel{};
}
Json PosViewModel::impresoras() const {
    // An empty array, not null, so a caller can loop over it without a check.
    return Json::array();
}
std::optional<QString> PosViewModel::logoUrl() const {
    return std::nullopt;
}
QString PosViewModel::empresaNombre() const {
    return kEmpresaPorDefecto;
}
QString PosViewModel::empresaRut() const {
    return {};
}
QString PosViewModel::direccionSucursal() const {
    return {};
}
QString PosViewModel::ciudadSucursal() const {
    return {};
}
const std::optional<Json>& PosViewModel::datosEmisor() const {
    return d->datosEmisor;
}
QCoro::Task<QList<VentaHistorialModel>> PosViewModel::getHistorialVentas(int, std::optional<QString>,
                                                                         std::optional<QString>, qint64) {
    // The braces build an empty QList, so a caller sees no sales and not an error.
    co_return {};
}
QCoro::Task<Json> PosViewModel::anularVenta(QString, qint64, qint64) {
    co_return Json::object();
}
QCoro::Task<Json> PosViewModel::confirmarPagoEfectivo(qint64, std::optional<qint64>, qint64) {
    co_return Json::object();
}
void PosViewModel::resetForSession() {}

} // namespace orvia
