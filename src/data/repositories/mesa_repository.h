#pragma once

#include "core/utils/json_reader.h"
#include "data/models/medio_pago.h"
#include "data/models/mesa_model.h"
#include "data/models/mozo_model.h"
#include "data/models/tipo_dte.h"
#include "data/models/venta_por_confirmar.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace orvia {

class ApiService;
struct ApiResponse;

// The floor plan of a branch.
struct MapaMesasResult {
    bool success = false;
    QList<ZonaMesaModel> zonas;
    QList<MesaModel> mesasSinZona;
    QString error; // on a refusal or a failed call
    // The server said yes but its plan could not be read; the lists are empty then.
    std::optional<QString> fault;
};

// The branch's staff for the PIN dialog.
struct MozosResult {
    bool success = false;
    QList<MozoModel> mozos;
    QString error;
};

struct PinResult {
    bool success = false;
    std::optional<MozoModel> user; // always present on success
    QString error;
};

// Every order operation. The server's yes counts even when it came without a readable order: the
// change is done and the caller reloads the plan rather than trying again.
struct ComandaResult {
    bool success = false;
    std::optional<ComandaModel> comanda;
    QString error;
    // The request went out and no whole answer came: the change may have been done; error says so.
    bool outcomeUnknown = false;
};

struct SepararItemsResult {
    bool success = false;
    std::optional<ComandaModel> comandaOrigen;
    std::optional<ComandaModel> comandaDestino;
    QString error;
    bool outcomeUnknown = false; // as ComandaResult's
};

// What a table's order is charged with. The cheque and courtesy texts go as given, an empty one too;
// none leaves the key out.
struct CobroComandaArgs {
    qint64 comandaId = 0;
    MedioPago medio = MedioPago::Efectivo;
    double propina = 0;
    // What was charged, so the server records no other amount; none leaves it to the server.
    std::optional<double> monto;
    std::optional<qint64> turnoId;
    TipoDte tipoDte = TipoDte::Ticket;
    std::optional<QString> chequeNumero;
    std::optional<QString> chequeBanco;
    std::optional<QString> motivoCortesia;
};

struct CobroComandaResult {
    bool success = false;
    Json venta;                           // as received; null when the answer has none
    std::optional<Json> modoImpresionDte; // the answer's print mode as received, when it has one
    QString error;
    // The post went out and no answer came, also to the post sent again at once with its key: the
    // server may have recorded the charge.
    bool outcomeUnknown = false;
    // Then, with a key, the request as it went, to be posted again with it.
    std::optional<VentaPorConfirmar> sinConfirmar;
    int status = 0; // of the last answer; 0 without one
};

// One order as the server has it now, read from the plan.
struct ComandaServidorResult {
    bool success = false;
    std::optional<ComandaModel> comanda; // none: no table of the plan has it open
    QString error;
};

// The restaurant service's way to the server: plan, staff, PIN check, table and zone administration
// and every table order operation. A call succeeded only when the request did and the answer is an
// object whose "success" is the JSON value true. Every change goes with an Idempotency-Key (the
// charge with its caller's). Nothing here throws.
class MesaRepository {
public:
    explicit MesaRepository(ApiService* api) : m_api(api) {}

    QCoro::Task<MapaMesasResult> fetchMapa(qint64 idSucursal);
    // The open order with this id, as the server's plan has it.
    QCoro::Task<ComandaServidorResult> fetchComanda(qint64 idSucursal, qint64 comandaId);
    // Succeeds whenever the answer carries a "personal" list, whatever its "success" says.
    QCoro::Task<MozosResult> fetchMozos(qint64 idSucursal);
    // The PIN goes as text so leading zeros stay. A 401 here is an ordinary refusal.
    QCoro::Task<PinResult> validatePin(QString pin, qint64 idSucursal);

    // `mesa` keys are sent in their order after "idSucursal"; "mesa_id" last when given.
    QCoro::Task<bool> guardarMesa(Json mesa, qint64 idSucursal, std::optional<qint64> mesaId = std::nullopt);
    QCoro::Task<bool> eliminarMesa(qint64 idSucursal, qint64 mesaId);
    QCoro::Task<bool> guardarZona(QString nombre, qint64 orden, qint64 idSucursal);
    QCoro::Task<bool> eliminarZona(qint64 idSucursal, qint64 zonaId);

    QCoro::Task<ComandaResult> abrirComanda(qint64 comensales, qint64 mesaId,
                                            std::optional<QString> nombreCliente,
                                            std::optional<QString> notas, qint64 idSucursal,
                                            std::optional<qint64> userId);
    // `items` is sent as the caller built it.
    QCoro::Task<ComandaResult> agregarItems(qint64 comandaId, Json items);
    QCoro::Task<ComandaResult> eliminarItem(qint64 comandaId, qint64 detalleId);
    // `delta` is +1 or -1.
    QCoro::Task<ComandaResult> modificarCantidadItem(qint64 comandaId, qint64 delta, qint64 detalleId);
    // An empty list sends only the order.
    QCoro::Task<bool> marcarItemsImpresos(qint64 comandaId, QList<qint64> detalleIds);
    QCoro::Task<ComandaResult> solicitarPrecuenta(qint64 comandaId);
    // idempotencyKey, when given, goes as the post's Idempotency-Key header; a post whose outcome is
    // unknown is then sent again at once with it.
    QCoro::Task<CobroComandaResult> cobrarComanda(CobroComandaArgs args, QByteArray idempotencyKey = {});
    // The charge's address, whether its 2xx answer records it, and the answer read (outcomeUnknown
    // and sinConfirmar left to the caller).
    QString cobroUrl() const;
    static bool registraCobro(const ApiResponse& r);
    static CobroComandaResult resultadoCobro(const ApiResponse& r);
    ApiService* api() const { return m_api; }
    static Json cobroBody(const CobroComandaArgs& args);
    QCoro::Task<SepararItemsResult> separarItems(qint64 comandaOrigenId, QList<qint64> detalleIds,
                                                 qint64 mesaDestinoId);
    QCoro::Task<bool> liberarMesa(qint64 mesaId);
    QCoro::Task<ComandaResult> unirMesas(qint64 mesaPrincipalId, QList<qint64> mesasAUnirIds);
    QCoro::Task<ComandaResult> cambiarMesa(qint64 mesaDestinoId, qint64 mesaOrigenId);

    static inline const QString kErrorMapa = QStringLiteral("Error al obtener el mapa de mesas.");
    static inline const QString kErrorAbrir = QStringLiteral("Error al abrir la comanda.");
    static inline const QString kErrorAgregar = QStringLiteral("Error al agregar productos a la comanda.");
    static inline const QString kErrorEliminarItem = QStringLiteral("Error al eliminar ítem.");
    static inline const QString kErrorModificar = QStringLiteral("Error al modificar cantidad.");
    static inline const QString kErrorPrecuenta = QStringLiteral("Error al generar la pre-cuenta.");
    static inline const QString kErrorCobrar = QStringLiteral("Error al cobrar la comanda.");
    static inline const QString kErrorSeparar = QStringLiteral("Error al separar los productos.");
    static inline const QString kErrorUnir = QStringLiteral("Error al unir las mesas.");
    static inline const QString kErrorCambiar = QStringLiteral("Error al trasladar la mesa.");
    static inline const QString kPinInvalido = QStringLiteral("PIN inválido o no autorizado.");
    // A table operation whose answer was lost may have been done: what the cashier reads then.
    // "No se pudo confirmar si <hecho> quedó registrad<o|a>: revise <dónde> antes de repetirl<o|a>."
    static QString sinConfirmar(const char* hecho, bool femenino, const char* donde) {
        const QString o = femenino ? QStringLiteral("a") : QStringLiteral("o");
        return QStringLiteral("No se pudo confirmar si ") + QString::fromUtf8(hecho) +
               QStringLiteral(" quedó registrad") + o + QStringLiteral(": revise ") +
               QString::fromUtf8(donde) + QStringLiteral(" antes de repetirl") + o + u'.';
    }
    static inline const QString kAbrirSinConfirmar =
        sinConfirmar("la apertura de la comanda", true, "la mesa");
    static inline const QString kAgregarSinConfirmar = sinConfirmar("el pedido", false, "la comanda");
    static inline const QString kEliminarItemSinConfirmar =
        sinConfirmar("la eliminación del producto", true, "la comanda");
    static inline const QString kModificarSinConfirmar =
        sinConfirmar("el cambio de cantidad", false, "la comanda");
    static inline const QString kPrecuentaSinConfirmar = sinConfirmar("la pre-cuenta", true, "la comanda");
    static inline const QString kSepararSinConfirmar =
        sinConfirmar("el traspaso de productos", false, "ambas mesas");
    static inline const QString kUnirSinConfirmar =
        sinConfirmar("la unión de las mesas", true, "el mapa de mesas");
    static inline const QString kCambiarSinConfirmar =
        sinConfirmar("el traslado de la mesa", false, "el mapa de mesas");

private:
    ApiService* m_api;
};

} // namespace orvia
