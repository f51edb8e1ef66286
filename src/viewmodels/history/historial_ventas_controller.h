#pragma once

// The sales history without its widgets: the day and state chips, the search, the numbered loads,
// what each sale's card shows, and the reprint, PDF, void and cash confirmation with what follows
// each of them. The dialog supplies the staff PIN check and the two confirmations (HistorialVentasView).

#include "data/models/mozo_model.h"
#include "data/models/venta_historial_model.h"
#include "data/services/printer_service.h"
#include "viewmodels/common/back_office_notice.h"
#include "viewmodels/common/screen_presence.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace orvia {

class AuthViewModel;
class DeviceService;
class KitchenPrinterService;
class PosViewModel;
class TurnoViewModel;

struct HistorialContext {
    PosViewModel* pos = nullptr;
    AuthViewModel* auth = nullptr;
    TurnoViewModel* turno = nullptr;
    PrinterService* printer = nullptr;
    // Outlives the dialog: kitchen tickets under way go out whatever the dialog does.
    KitchenPrinterService* kitchen = nullptr;
};

// What one sale's card shows.
struct VentaCard {
    enum class Look { Normal, Pendiente, Anulada };
    Look look = Look::Normal;
    QString numero;               // "#" and the id
    QString estado;               // "ANULADA", "EFECT. PEND.", "PAGADA" or "EMITIDA"
    QString documento;            // the document label
    bool documentoInterno = true; // slate label (type 0 or less), else blue
    QString folio;                // "FOLIO #..." or empty
    bool porCobrar = false;       // the "POR COBRAR EN CAJA" tag
    QString notaCredito;          // "NC #..." or empty
    QString cliente;              // "Cliente: ... · Medio: ..."
    QString fecha;                // "Fecha: ... · N ítems vendidos"
    QString total;
    bool totalTachado = false;
    QString propina;      // "+ Propina ..." or empty
    bool validar = false; // "Validar Efectivo"
    bool pdf = false;
    bool anular = false;
};

// What the sales history asks its dialog, and awaits the answer of.
class HistorialVentasView {
public:
    virtual ~HistorialVentasView() = default;
    // The staff member the server accepted, or nothing.
    virtual QCoro::Task<std::optional<MozoModel>> pedirPin(QString titulo, QString subtitulo) = 0;
    // The void's reason, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> confirmarAnulacion(VentaHistorialModel venta) = 0;
    // Whether to go on with the cash confirmation.
    virtual QCoro::Task<bool> confirmarEfectivo(VentaHistorialModel venta) = 0;
    // Hands a document link to the system's browser or viewer; false when it could not.
    virtual bool openUrl(const QUrl& url) = 0;
};

class HistorialVentasController : public QObject, public ScreenPresence {
    Q_OBJECT
public:
    // The operations a sale's buttons run; each keeps its own set of sales under way.
    enum class Operacion { Reimprimir, Anular, Validar };

    struct Outcome {
        QList<Notice> notices;
        bool refreshed = false;                     // the list was loaded again
        bool sent = false;                          // the operation's request went to the server
        std::optional<VentaHistorialModel> impresa; // the sale as the ticket printed it
    };

    explicit HistorialVentasController(HistorialContext context, QObject* parent = nullptr);
    ~HistorialVentasController() override;

    // The dialog that answers; without one the void and the cash confirmation do nothing and no
    // link opens. It must outlive the controller, or be cleared first.
    void setView(HistorialVentasView* view) { m_view = view; }

    int dias() const { return m_dias; }
    void setDias(int dias); // 1, 2 or 3
    const QString& filtroEstado() const { return m_filtroEstado; }
    void setFiltroEstado(const QString& filtro);
    QString search;
    // The "estado" the state filter sends, or nothing.
    static std::optional<QString> estadoDe(const QString& filtro);

    const QList<VentaHistorialModel>& ventas() const { return m_ventas; }
    bool isLoading() const { return m_cargando; }
    bool isBusy(Operacion op, qint64 ventaId) const;

    static VentaCard cardOf(const VentaHistorialModel& venta);
    static QString documentoDe(const VentaHistorialModel& venta);
    // The past sale's lines as the ticket's cart lines.
    static QList<CartItemModel> lineasDe(const VentaHistorialModel& venta);
    // Who may void a sale: a supervisor or an administrator.
    static bool puedeAnular(const MozoModel& mozo);

    QCoro::Task<Outcome> cargarHistorial();
    QCoro::Task<Outcome> reimprimirTicket(VentaHistorialModel venta);
    // False when the link is empty or not a web address.
    bool abrirPdf(const QString& link);
    QCoro::Task<Outcome> solicitarAnulacion(VentaHistorialModel venta);
    QCoro::Task<Outcome> confirmarPagoEfectivoTotem(VentaHistorialModel venta);

    static inline const QString kTodas = QStringLiteral("todas");
    static inline const QString kPendientes = QStringLiteral("pendientes_efectivo");
    static inline const QString kCompletadas = QStringLiteral("completadas");
    static inline const QString kAnuladas = QStringLiteral("anuladas");
    static inline const QString kSinPermiso =
        QStringLiteral("Solo un supervisor o administrador puede anular ventas.");

signals:
    void changed();
    void notified(const Notice& notice);

private:
    void say(Outcome& outcome, const Notice& notice);
    void mark(Operacion op, qint64 id, bool busy);
    std::optional<qint64> sucursalId() const;
    QString cajero(const QString& fallback) const;
    // The ticket of a sale: a copy from the reprint button, an original after a cash confirmation.
    QCoro::Task<Outcome> imprimir(VentaHistorialModel venta, bool copia);

    HistorialContext m_context;
    HistorialVentasView* m_view = nullptr;
    int m_dias = 1;
    QString m_filtroEstado = kTodas;
    QList<VentaHistorialModel> m_ventas;
    bool m_cargando = true;
    quint64 m_generation = 0;
    QSet<qint64> m_reimprimiendo;
    QSet<qint64> m_anulando;
    QSet<qint64> m_validando;
};

} // namespace orvia
