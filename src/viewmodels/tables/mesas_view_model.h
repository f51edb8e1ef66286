#pragma once

#include "core/utils/json_reader.h"
#include "data/models/mesa_model.h"
#include "data/models/mozo_model.h"
#include "data/repositories/mesa_repository.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace orvia {

class PagosPendientes;
class PaymentService;
class VentaEnCurso;

// The branch's floor plan, its staff and every table, zone and order operation of the restaurant
// screens. After each successful change the plan is reloaded silently, so the screens always draw
// the server's state.
class MesasViewModel : public QObject {
    Q_OBJECT
public:
    explicit MesasViewModel(MesaRepository* repository, QObject* parent = nullptr);

    const QList<ZonaMesaModel>& zonas() const { return m_zonas; }
    const QList<MesaModel>& mesasSinZona() const { return m_mesasSinZona; }
    const QList<MozoModel>& mozos() const { return m_mozos; }
    // Whether the staff list is known: an empty list means "no waiters" only once it was loaded.
    enum class MozosEstado { NoCargado, Cargando, Cargado, Fallido };
    MozosEstado mozosEstado() const { return m_mozosEstado; }
    const std::optional<ZonaMesaModel>& selectedZona() const { return m_selectedZona; }
    // True while any load or order operation with a busy state runs.
    bool isLoading() const { return m_busy > 0; }
    const std::optional<QString>& error() const { return m_error; }
    // The last order operation went out and no whole answer came: it may have been done, and error()
    // says so.
    bool ultimaSinConfirmar() const { return m_ultimaSinConfirmar; }

    // The tables of every zone in zone order, then those without a zone.
    QList<MesaModel> allMesas() const;
    // The selected zone's tables, or all of them.
    QList<MesaModel> displayedMesas() const;
    int totalMesas() const;
    // Diners of the active orders.
    qint64 totalComensales() const;
    int mesasLibres() const;
    int mesasOcupadas() const;
    int mesasPrecuenta() const;

    // Each load takes a number; only the newest one may change the plan or the error.
    QCoro::Task<> loadMapa(qint64 idSucursal, bool silent = false);
    QCoro::Task<> fetchMozos(qint64 idSucursal);
    void selectZona(std::optional<ZonaMesaModel> zona);
    // Another branch or user: the plan, zones and staff are forgotten, and loads still running for
    // the previous session change nothing.
    void resetForSession();
    // Called after a table was freed or charged.
    void clearSelection();
    QCoro::Task<PinResult> validatePin(QString pin, qint64 idSucursal);

    // Layout: no busy state and no error text; the server's flag is the result.
    QCoro::Task<bool> crearMesa(qint64 capacidad, QString forma, QString numero, qint64 idSucursal,
                                std::optional<qint64> zonaId);
    QCoro::Task<bool> editarMesa(qint64 capacidad, QString forma, MesaModel mesa, QString numero,
                                 qint64 idSucursal, std::optional<qint64> zonaId);
    QCoro::Task<bool> actualizarPosicionMesa(MesaModel mesa, qint64 idSucursal, double x, double y);
    QCoro::Task<bool> eliminarMesa(qint64 idSucursal, qint64 mesaId);
    QCoro::Task<bool> crearZona(QString nombre, qint64 idSucursal);
    QCoro::Task<bool> eliminarZona(qint64 idSucursal, qint64 zonaId);

    // Orders: busy while they run; a refusal leaves its text in error().
    QCoro::Task<bool> abrirComanda(qint64 comensales, qint64 mesaId, std::optional<QString> nombreCliente,
                                   std::optional<QString> notas, qint64 idSucursal,
                                   std::optional<qint64> userId);
    QCoro::Task<bool> agregarItemsAComanda(qint64 comandaId, Json items, qint64 idSucursal);
    QCoro::Task<bool> eliminarItemDeComanda(qint64 comandaId, qint64 detalleId, qint64 idSucursal);
    QCoro::Task<bool> modificarCantidadItem(qint64 comandaId, qint64 delta, qint64 detalleId,
                                            qint64 idSucursal);
    QCoro::Task<bool> solicitarPrecuenta(qint64 comandaId, qint64 idSucursal);
    QCoro::Task<bool> separarItems(qint64 comandaOrigenId, QList<qint64> detalleIds, qint64 mesaDestinoId,
                                   qint64 idSucursal);
    QCoro::Task<bool> unirMesas(qint64 mesaPrincipalId, QList<qint64> mesasAUnirIds, qint64 idSucursal);
    QCoro::Task<bool> cambiarMesa(qint64 mesaDestinoId, qint64 mesaOrigenId, qint64 idSucursal);

    QCoro::Task<bool> marcarItemsImpresos(qint64 comandaId, QList<qint64> detalleIds, qint64 idSucursal);
    QCoro::Task<bool> liberarMesa(qint64 idSucursal, qint64 mesaId);
    // The order as the server has it now; neither the plan nor error() changes.
    QCoro::Task<ComandaServidorResult> leerComanda(qint64 comandaId, qint64 idSucursal);
    // The charge of an order posted by its sale being made, with the sale's key and its request as
    // first posted; a success reloads the plan, unless the session changed meanwhile.
    QCoro::Task<CobroComandaResult> cobrarVenta(CobroComandaArgs args, qint64 idSucursal,
                                                std::shared_ptr<VentaEnCurso> venta);

    // --- Charges being made --------------------------------------------------------------------
    // The sale being made of an order, while it is not over; none otherwise.
    std::shared_ptr<VentaEnCurso> ventaDeComanda(qint64 comandaId) const;
    void iniciarVenta(qint64 comandaId, std::shared_ptr<VentaEnCurso> venta);
    // The order's charge a previous run or session left in the pending-payment store, holding money
    // or doubt, taken up again as the order's sale being made (so COBRAR posts it with its key and
    // charges nothing again); none when the store holds none that nothing works on now.
    std::shared_ptr<VentaEnCurso> retomarVenta(qint64 comandaId, PaymentService* payments, qint64 sucursalId);
    // Why an order (or a table's order) cannot change now: its charge holds money or doubt. Empty
    // when it can. The order operations above refuse it with this text in error().
    QString motivoCongelada(qint64 comandaId) const;
    QString motivoCongeladaMesa(qint64 mesaId) const;
    // The pending-payment store: after a new login or a restart an order's charge that held money or
    // doubt is only there, in the record named after its table, and keeps the order frozen.
    void setPendientes(const PagosPendientes* pendientes) { m_pendientes = pendientes; }

    // The repository's answer as it came; error() is left alone.
    QCoro::Task<CobroComandaResult> cobrarComanda(CobroComandaArgs args, qint64 idSucursal,
                                                  QByteArray idempotencyKey = {});

    static inline const QString kErrorCargarMapa = QStringLiteral("Error al cargar mapa de mesas: ");

signals:
    void changed();
    // The staff list's load started, ended or failed (a failure does not notify changed()).
    void mozosEstadoChanged();

private:
    template <typename Result> QCoro::Task<bool> finishOrder(QCoro::Task<Result> call, qint64 idSucursal);
    // Waits for a change that has no busy state and reloads the plan after a success.
    QCoro::Task<bool> finishLayout(QCoro::Task<bool> call, qint64 idSucursal,
                                   std::optional<qint64> zonaEliminada = std::nullopt);
    void beginBusy();
    void endBusy();
    // Refuses an order operation with `motivo` in error(); none when it may go on.
    std::optional<QCoro::Task<bool>> rechazar(const QString& motivo);
    QCoro::Task<CobroComandaResult> trasCobro(CobroComandaResult r, qint64 idSucursal, quint64 session);

    MesaRepository* m_repository;
    QHash<qint64, std::shared_ptr<VentaEnCurso>> m_ventas; // by order
    const PagosPendientes* m_pendientes = nullptr;
    QList<ZonaMesaModel> m_zonas;
    QList<MesaModel> m_mesasSinZona;
    QList<MozoModel> m_mozos;
    std::optional<ZonaMesaModel> m_selectedZona;
    std::optional<QString> m_error;
    bool m_ultimaSinConfirmar = false;
    int m_busy = 0;
    quint64 m_mapaGeneration = 0;
    quint64 m_mozosGeneration = 0;
    quint64 m_session = 0; // counts resetForSession: what a previous session started applies nothing
    MozosEstado m_mozosEstado = MozosEstado::NoCargado;
};

} // namespace orvia
