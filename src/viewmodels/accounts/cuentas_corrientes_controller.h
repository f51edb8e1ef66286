#pragma once

// The customer accounts dialog and its payment dialog without their widgets: the loaded accounts,
// the filter and search, the figures, the payment's amount rules, the request, the receipt and
// what each dialog shows or does afterwards.

#include "data/models/cuenta_corriente_model.h"
#include "data/models/medio_pago.h"
#include "viewmodels/common/back_office_notice.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/common/screen_presence.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace orvia {

class AuthViewModel;
class CuentaCorrienteService;
class PosViewModel;
class PrinterService;
class TurnoViewModel;

// The shared objects both dialogs read.
struct CuentasContext {
    CuentaCorrienteService* cuentas = nullptr;
    AuthViewModel* auth = nullptr;
    TurnoViewModel* turno = nullptr;
    PrinterService* printer = nullptr;
    PosViewModel* pos = nullptr; // the issuer of the payment receipt
};

// What one account's card shows.
struct CuentaCard {
    bool empresa = false;
    QString tipoBadge;    // the kind in capitals
    QString identidad;    // tax id (or "Sin RUT"), " • Tel: ", phone (or "S/N")
    QString trabajadores; // empty unless a company has registered workers
    QString limite;       // the limit as money, or "ILIMITADO"
    QString disponible;   // "Disp: " and the available credit, or "Disp: Ilimitado"
    QString deuda;
    bool conDeuda = false; // red debt, light red border, "ABONAR" enabled
};

// What the accounts ask their dialog, and await the answer of.
class CuentasCorrientesView {
public:
    virtual ~CuentasCorrientesView() = default;
    // The payment dialog: whether it registered a payment. `trasCerrar` is to run for a payment
    // registered after the dialog closed.
    virtual QCoro::Task<bool> pedirAbono(CuentaCorrienteModel cuenta, std::function<void()> trasCerrar) = 0;
    // The quick account form: the account created, or nothing.
    virtual QCoro::Task<std::optional<CuentaCorrienteModel>> pedirNuevaCuenta() = 0;
};

class CuentasCorrientesController : public QObject, public ScreenPresence {
    Q_OBJECT
public:
    struct Outcome {
        QList<Notice> notices;
        bool refreshed = false; // the list was loaded again
    };

    explicit CuentasCorrientesController(CuentasContext context, QObject* parent = nullptr);

    // The dialog that opens the payment dialog and the quick form; without one "ABONAR" and
    // "NUEVO CLIENTE / FIADO" do nothing. It must outlive the controller, or be cleared first.
    void setView(CuentasCorrientesView* view) { m_view = view; }

    const QList<CuentaCorrienteModel>& cuentas() const { return m_cuentas; }
    bool isLoading() const { return m_loading; }
    const QString& filtro() const { return m_filtro; }
    void setFiltro(const QString& filtro); // "todos", "deudores", "particular" or "empresa"
    const QString& search() const { return m_search; }
    void setSearch(const QString& text);

    // Filter then search over the loaded accounts, in their order.
    QList<CuentaCorrienteModel> cuentasFiltradas() const;
    // Over every loaded account, whatever the filter and the search.
    double totalDeudaAcumulada() const;
    int cantidadDeudores() const;

    static CuentaCard cardOf(const CuentaCorrienteModel& cuenta);
    std::optional<qint64> sucursalId() const;
    const CuentasContext& context() const { return m_context; }

    QCoro::Task<Outcome> cargarCuentas();
    // "ABONAR": the payment dialog, then on a registered payment the reload and its message.
    QCoro::Task<Outcome> registrarAbono(CuentaCorrienteModel cuenta);
    // "NUEVO CLIENTE / FIADO": the quick form, then on a created account the reload and its message.
    QCoro::Task<Outcome> crearNuevoCliente();

    static inline const QString kTodos = QStringLiteral("todos");
    static inline const QString kDeudores = QStringLiteral("deudores");
    static inline const QString kParticular = QStringLiteral("particular");
    static inline const QString kEmpresa = QStringLiteral("empresa");
    static inline const QString kAbonoRegistrado =
        QStringLiteral("¡Abono registrado con éxito en el sistema y caja!");

signals:
    void changed();
    void notified(const Notice& notice);

private:
    Outcome say(Outcome outcome, const Notice& notice);

    CuentasContext m_context;
    CuentasCorrientesView* m_view = nullptr;
    QList<CuentaCorrienteModel> m_cuentas;
    bool m_loading = true;
    QString m_filtro = kTodos;
    QString m_search;
    // Loads may overlap (a payment and a new account); only the newest one sets the list.
    quint64 m_generation = 0;
};

// The payment on account of one account, for the debt as loaded.
class AbonoController : public QObject, public ScreenPresence {
    Q_OBJECT
public:
    struct Chip {
        QString label;
        QString value; // what the chip writes into the amount field
    };
    struct Outcome {
        enum class Kind {
            Ignored, // a payment is already on its way
            Stay,    // refused or failed: the dialog stays with its entries
            Close,   // registered: the dialog closes answering true
        };
        Kind kind = Kind::Ignored;
        std::optional<Notice> notice;
    };

    AbonoController(CuentasContext context, CuentaCorrienteModel cuenta, QObject* parent = nullptr);

    const CuentaCorrienteModel& cuenta() const { return m_cuenta; }
    double deuda() const { return m_cuenta.saldoDeudor; }

    QString monto;
    QString nota;
    MedioPago medio = MedioPago::Efectivo; // cash, card or transfer
    bool imprimir = true;

    // The debt's integer part in plain digits: the field's hint and what "Total Deuda" writes.
    QString deudaEntera() const;
    QList<Chip> chips() const;
    // What the amount field means now: empty the whole debt, unreadable 0.
    double montoIngresado() const;
    double nuevoSaldo() const; // never below 0
    QColor nuevoSaldoColor() const;
    bool isSubmitting() const { return m_submitting; }

    QCoro::Task<Outcome> confirmar();
    // Run when a payment is registered after the dialog closed: the debt shown is no longer true.
    // Not a signal: it runs once this controller is gone.
    std::function<void()> alRegistrarTrasCerrar;

    QString montoExcedeDeuda() const;

    static inline const QString kMontoInvalido = QStringLiteral("El monto debe ser mayor a 0.");
    static inline const QColor kSaldoCero = Palette::BrightGreen;
    static inline const QColor kSaldoPendiente = Palette::Rose600;

signals:
    void changed();

private:
    std::optional<Notice> leerMonto(double& amount) const;
    CuentasContext m_context;
    CuentaCorrienteModel m_cuenta;
    bool m_submitting = false;
};

} // namespace orvia
