#pragma once

// What the order sheet of a table does, without widgets: which order it shows, its totals and texts,
// and every operation of its buttons (quantities, deletion, kitchen, pre-bill, freeing, dishes and the
// moves). The sheet asks the cashier and draws; this decides and talks to the server.

#include "core/utils/json_reader.h"
#include "data/models/config_model.h"
#include "data/models/mesa_model.h"
#include "data/services/kitchen_printer_service.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/common/screen_presence.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace orvia {

class AuthViewModel;
class MesasViewModel;
class PosViewModel;
class PrinterService;

// A notice the sheet shows in a snack bar.
struct SheetNotice {
    QString text;
    QColor color;
    int durationMs = 4000;
};

class ComandaSheetController : public QObject, public ScreenPresence {
    Q_OBJECT
public:
    struct Deps {
        MesasViewModel* mesas = nullptr;
        AuthViewModel* auth = nullptr;
        PosViewModel* pos = nullptr;
        PrinterService* printer = nullptr;
        // Outlives the sheet: a dispatch under way ends even when the sheet closes.
        KitchenPrinterService* kitchen = nullptr;
    };

    ComandaSheetController(Deps deps, MesaModel mesa, QObject* parent = nullptr);

    // --- Colours of the notices ------------------------------------------------------------
    static inline const QColor kSlateGrey = Palette::BlueGrey;
    static inline const QColor kDarkBlue = Palette::BlueDarkest;

    // --- Amounts and texts -----------------------------------------------------------------
    struct Totales {
        double subtotal = 0;
        double neto = 0;
        double iva = 0;
        double propina = 0; // suggested 10 %
        double totalConPropina = 0;
    };
    static Totales totales(double subtotal);
    // "2h 5 min", "45 min"; empty without an opening time.
    static QString elapsedText(const std::optional<QDateTime>& apertura, const QDateTime& now);
    static QString formatCambios(const std::optional<Json>& value);
    static QString formatAdicionales(const std::optional<Json>& value);
    // Whether a changes/additions text is worth a line under the dish.
    static bool showsModifier(const std::optional<Json>& value, const QString& text);
    static QString lineName(const DetalleComandaModel& d);
    static QList<qint64> pendingIds(const ComandaModel& c);
    static QString pendingWarning(int pendientes);
    static QString kitchenButtonText(int pendientes);
    // The dish item the server takes for one added dish.
    static Json dishItem(const ProductoModel& producto, int cantidad,
                         const std::optional<QString>& indicaciones, const std::optional<Json>& cambios,
                         const std::optional<Json>& adicionales, std::optional<double> precioUnitario);

    enum class KitchenRoute { Kds, Printers };
    static KitchenRoute kitchenRoute(const ConfigModel* config, bool sinImpresoras);
    // The notice after the printers were tried. `marcado`: the marking request was answered true
    // (meaningless when there was nothing to mark).
    static SheetNotice kitchenNotice(const KitchenDispatchResult& r, bool kdsHabilitado, bool huboQueMarcar,
                                     bool marcado);

    // --- Moves -----------------------------------------------------------------------------
    static QString splitSubtitle(const DetalleComandaModel& d);
    static QString splitTargetLabel(const MesaModel& m);
    // Beneath a table of the merge list.
    static QString mergeStateLabel(const MesaModel& m);
    // The split's starting target: the first free table, else the first one; -1 for none.
    static int defaultSplitTarget(const QList<MesaModel>& candidatas);
    // Every table of the plan but this one, as loaded now.
    QList<MesaModel> otrasMesas() const;
    // The free ones among them.
    QList<MesaModel> mesasLibres() const;

    // --- State -----------------------------------------------------------------------------
    const MesaModel& mesa() const { return m_mesa; }
    // The table's order as last reloaded, else the one it carried when the sheet opened.
    std::shared_ptr<const ComandaModel> comandaActual() const;
    std::optional<qint64> sucursalId() const;
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    // While a terminal approval no sale holds yet stands for the order's amount, nothing changes the
    // order: no dish, quantity, deletion or move.
    void setOrderLocked(bool locked);
    bool orderLocked() const { return m_locked; }

    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    // --- Operations ------------------------------------------------------------------------
    QCoro::Task<> modificarCantidad(DetalleComandaModel linea, int delta);
    // After the cashier confirmed.
    QCoro::Task<> eliminarItem(DetalleComandaModel linea);
    QCoro::Task<> enviarACocina();
    QCoro::Task<> solicitarPrecuenta();
    // After the cashier confirmed; answers whether the sheet is to close.
    QCoro::Task<bool> liberarMesa();

    struct AddOutcome {
        bool ok = false;
        QString error;
    };
    // One dish to the order taken when the picker opened; no busy state, several may overlap.
    QCoro::Task<AddOutcome> agregarPlato(qint64 comandaId, Json item);

    QCoro::Task<> separarItems(QList<qint64> detalleIds, MesaModel destino);
    QCoro::Task<> unirMesas(MesaModel otra);
    // Answers whether the sheet is to close (the order left with the table).
    QCoro::Task<bool> trasladarMesa(MesaModel destino);

    static inline const QString kSinPlatos =
        QStringLiteral("No hay productos en la comanda para emitir pre-cuenta.");
    static inline const QString kTodosEnviados =
        QStringLiteral("Todos los platos de la orden ya fueron enviados a cocina.");
    static inline const QString kPrecuentaOk =
        QStringLiteral("Pre-cuenta generada e impresa con propina sugerida (10%).");
    static inline const QString kPrecuentaSinImprimir = QStringLiteral(
        "Pre-cuenta generada, pero no se pudo imprimir. Revise la impresora e intente nuevamente.");
    static inline const QString kPrecuentaError = QStringLiteral("Error al solicitar pre-cuenta.");
    static inline const QString kKdsOk = QStringLiteral("✅ Pedido despachado a la Pantalla de Cocina (KDS).");
    static inline const QString kKdsError = QStringLiteral("Error al despachar pedido a la pantalla KDS.");
    static inline const QString kAgregarError = QStringLiteral("Error al agregar productos a la comanda.");
    static inline const QString kComandaBloqueada =
        QStringLiteral("La comanda no se puede modificar mientras haya un pago aprobado sin registrar.");

signals:
    // The order or the busy flag changed: redraw.
    void changed();
    void notice(const SheetNotice& notice);
    // The floor plan is to reload silently.
    void refreshRequested();

private:
    void refresh();
    void show(const SheetNotice& n);
    // After a failed order operation: when it may have been done, the cashier is told so.
    void sayIfUnknown();
    // One change to the lines of the order shown, with the sheet busy while it runs and reloaded after.
    using LineChange = std::function<QCoro::Task<bool>(qint64 comandaId, qint64 sucursal)>;
    QCoro::Task<> changeLines(LineChange change);

    Deps m_deps;
    MesaModel m_mesa;
    bool m_busy = false;
    bool m_locked = false;
};

} // namespace orvia
