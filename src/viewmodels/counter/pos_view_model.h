#pragma once

#include "data/models/cart_item_model.h"
#include "data/models/categoria_model.h"
#include "data/models/config_model.h"
#include "data/models/producto_model.h"
#include "data/models/tipo_dte.h"
#include "data/models/venta_historial_model.h"
#include "data/models/venta_result_model.h"
#include "data/repositories/pos_repository.h"
#include "data/services/kitchen_printer_list.h"
#include "viewmodels/common/emisor.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace orvia {

class AppConfig;
class CatalogRepository;
class PaymentService;
class VentaEnCurso;
class DeviceService;
class StorageService;

// What a scanned or typed code did: a line was added (ok, with the product) or why not.
struct BarcodeScanResult {
    bool ok = false;
    std::optional<ProductoModel> producto;
    QString mensaje;
    quint64 linea = 0; // the line added or increased, when ok
};

// Named values of PosViewModel::addToCart. A list left absent is the one shared empty list (such
// lines may merge); every list given makes a line of its own.
struct PosAddOptions {
    double cantidad = 1.0;
    std::optional<QString> indicaciones;
    std::optional<Json> cambios;
    std::optional<Json> adicionales;
    std::optional<double> precioFinal;
};

// The counter sale: the branch catalogue with its category and search, the open ticket, the
// document type, the totals and the posting of the sale. One instance for the whole program; the
// cart lives only here, in memory.
class PosViewModel : public QObject {
    Q_OBJECT
public:
    // Identifies one cart line for as long as it is in the cart. Line keys do not: two weighed
    // lines added within one millisecond share their key.
    using LineId = quint64;

    using AddOptions = PosAddOptions;

    // Named values of procesarCobro: the branch, shift, payment mean (1 cash, 2 card, 3 transfer,
    // 4 customer account, 5 cheque, 6 courtesy), tip, buyer, receiver, account, worker, cheque and
    // courtesy reason. The lines, total, document type and device id are the view model's own:
    // whatever the caller puts there is replaced.
    using CobroArgs = PosRepository::VentaArgs;

    // The device service holds the kitchen printer list every catalogue load replaces; the address
    // is the server the catalogue's pictures come from.
    PosViewModel(CatalogRepository* catalog, PosRepository* pos, StorageService* storage,
                 DeviceService* device, const AppConfig* serverAddress, QObject* parent = nullptr);
    ~PosViewModel() override;

    // --- Catalogue -------------------------------------------------------------------------
    const std::optional<ConfigModel>& config() const;
    const QList<CategoriaModel>& categorias() const;
    // The selected category, or nullptr; it points into categorias() until the next change.
    const CategoriaModel* categoriaSeleccionada() const;
    // Its row in categorias(), -1 when none is selected.
    int categoriaSeleccionadaIndex() const;
    // The products the grid shows, pointing into categorias(); valid until the next
    // productosFiltradosChanged() (a product listed in two categories may appear twice).
    const QList<const ProductoModel*>& productosFiltrados() const;
    // Always stored trimmed and folded (lower case, no accents: foldForSearch).
    const QString& searchQuery() const;
    // The branch the shown catalogue belongs to, absent before the first successful load.
    std::optional<qint64> catalogSucursalId() const;
    // Grows with every catalogue that replaces the previous one.
    quint64 catalogRevision() const;

    // True while a catalogue load or a sale posting runs.
    bool isLoading() const;
    // Why the newest catalogue load failed; absent after a success and before any load.
    const std::optional<QString>& lastError() const;

    // Downloads the branch's catalogue. Answers whether this download succeeded; only the newest
    // load started applies its answer and sets lastError.
    QCoro::Task<bool> loadCatalog(qint64 sucursalId);
    void search(const QString& text);
    // Every product of every category in order (a product listed in two categories twice) whose
    // name, folded as the search folds it, contains the text folded; all of them for an empty text.
    // They point into categorias() until the next catalogue.
    QList<const ProductoModel*> productosPorNombre(const QString& text) const;
    void selectCategory(int index);
    void selectCategory(const CategoriaModel& categoria);

    // --- Cart ------------------------------------------------------------------------------
    const QList<CartItemModel>& cart() const;
    // The id of the line at a row of cart(); 0 outside the cart.
    LineId lineIdAt(int row) const;
    // The row of a line, -1 when it is no longer in the cart.
    int rowOfLine(LineId id) const;
    const CartItemModel* line(LineId id) const;

    // Adds a line or merges into an equal one; answers the line's id.
    LineId addToCart(const ProductoModel& producto, AddOptions opciones = {});
    LineId addGenericItemToCart(const QString& descripcion, const QString& unidadMedida, double cantidad,
                                double precio);
    void increaseQuantity(LineId id);
    void decreaseQuantity(LineId id);
    void removeFromCart(LineId id);
    // Empties the cart, but not while it is frozen (carritoCongelado). Answers whether it emptied it.
    bool clearCart();
    void updateItemIndicaciones(LineId id, std::optional<QString> indicaciones);

    // --- Scanner ---------------------------------------------------------------------------
    // A scale label, a product code or a product id; adds the line itself when found.
    BarcodeScanResult onBarcodeScanned(const QString& code);

    // --- Document type and totals ----------------------------------------------------------
    TipoDte tipoDte() const;
    void setTipoDte(TipoDte tipo);
    double subtotal() const;
    double neto() const;
    double iva() const;
    double totalDescuentoMayoreo() const;

    // --- Sale ------------------------------------------------------------------------------
    // The sale being made of this cart, from the checkout's first confirmation: none before, and none
    // once it is over or the cart changed while nothing held it.
    std::shared_ptr<VentaEnCurso> ventaEnCurso() const;
    // The checkout began a sale of this cart.
    void iniciarVenta(std::shared_ptr<VentaEnCurso> venta);
    // A restart or a new login: the counter's sale the pending-payment store holds for this branch
    // (money or doubt, not set aside) comes back with its cart, frozen. False when there is none, or
    // the cart already holds a sale or lines.
    bool retomarVenta(PaymentService* payments, qint64 sucursalId);
    // The cashier sets the frozen sale aside (its outcome unknown, nothing on its way): it stays in the
    // pending-payment store with its cart and a new, empty cart starts. False when there is none.
    bool puedeApartarVenta() const;
    bool apartarVenta();
    // Its sale holds money or doubt: nothing changes the cart (lines, document type, a catalogue load)
    // until it is settled; each refused change says why through cambioRechazado().
    bool carritoCongelado() const;
    QString motivoCongelado() const;
    // Posts the cart as its sale (one without a checkout's sale gets one of its own). A sale posted
    // before goes again as it was first posted, with its key, whatever `args` says now. On success
    // removes the lines it posted; never throws.
    QCoro::Task<VentaResultModel> procesarCobro(CobroArgs args);
    // The sale's outcome is unknown: the server may have recorded it.
    bool ventaSinConfirmar() const;

    // --- Printing support ------------------------------------------------------------------
    // The heartbeat's kitchen printer list when it has entries, else the last catalogue's.
    KitchenPrinterList impresoras() const;
    std::optional<QString> logoUrl() const;
    const AppConfig& serverAddress() const;
    QString empresaNombre() const;
    QString empresaRut() const;
    QString direccionSucursal() const;
    QString ciudadSucursal() const;
    // The five above, as the issuer of every document reads them.
    EmisorCatalogo emisorCatalogo() const;
    const std::optional<Json>& datosEmisor() const;

    // --- Sales history ---------------------------------------------------------------------
    QCoro::Task<QList<VentaHistorialModel>> getHistorialVentas(int dias, std::optional<QString> estado,
                                                               std::optional<QString> search,
                                                               qint64 sucursalId);
    QCoro::Task<Json> anularVenta(QString motivo, qint64 sucursalId, qint64 ventaId);
    QCoro::Task<Json> confirmarPagoEfectivo(qint64 sucursalId, std::optional<qint64> turnoId, qint64 ventaId);

    // --- Session ---------------------------------------------------------------------------
    // Another user or branch: the cart is emptied, the previous branch's catalogue is forgotten
    // and loads still running for it change nothing. The counter then loads the new branch.
    void resetForSession();

    static inline const QString kCarritoVacio = QStringLiteral("El carrito está vacío");
    static inline const QString kErrorCobroPrefijo = QStringLiteral("Error al cobrar: ");
    static inline const QString kEmpresaPorDefecto = QStringLiteral("ORVIA POS");
    static inline const QString kProductoVarios = QStringLiteral("Producto Varios");
    static inline const QString kCodigoVacio = QStringLiteral("Código vacío.");
    static inline const QString kNoVaciarSinConfirmar = QStringLiteral(
        "No se pudo confirmar si la venta quedó registrada: confírmela de nuevo para verificarla "
        "antes de vaciar el carrito.");
    static inline const QString kNoCambiarConPago = QStringLiteral(
        "Hay un pago aprobado sin registrar: confirme la venta o anule el pago antes de cambiar el "
        "carrito.");
    static inline const QString kVentaEnCurso =
        QStringLiteral("Ya se está procesando una venta. Espere a que termine.");

signals:
    // After every change of anything above; the finer signals below come first.
    void changed();
    // Configuration, categories and selection replaced (also the branch's theme).
    void catalogChanged();
    // productosFiltrados() was recomputed (category, search or a new catalogue).
    void productosFiltradosChanged();
    // Lines added, removed or changed, or the document type changed.
    void cartChanged();
    void loadingChanged();
    // resetForSession ran: the screen reloads the new branch before anything is sold.
    void sessionReset();
    // A change of the cart was refused while it is frozen: `motivo` says why.
    void cambioRechazado(const QString& motivo);

private:
    bool rechazaCambio();

    struct Impl;
    std::unique_ptr<Impl> d;
};

// The issuer the catalogue names; nothing without a view model.
inline EmisorCatalogo emisorCatalogoDe(const PosViewModel* pos) {
    return pos ? pos->emisorCatalogo() : EmisorCatalogo{};
}

} // namespace orvia
