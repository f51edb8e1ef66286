#pragma once

// The charge of a table's order without any widget: the charge modal's state with every text and
// colour it shows, and the run from the gate through the terminal, the post and the receipt. The
// modal and the flow draw what these hold; the flow answers the charge's questions (CobroMesaView)
// and follows its signals.

#include "data/models/cart_item_model.h"
#include "data/models/medio_pago.h"
#include "data/models/mesa_model.h"
#include "data/models/tipo_dte.h"
#include "data/repositories/mesa_repository.h"
#include "data/services/payment_service.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/payments/cobro_terminal.h"
#include "viewmodels/payments/payment_rules.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <optional>

namespace orvia {

class AuthViewModel;
class MesasViewModel;
class PosViewModel;
class PrinterService;
class TurnoViewModel;

namespace cobro_mesa {

// One chip of the modal: what it reads, what it sets and whether it is the chosen one. The value is
// the mean, the document type, the tip percentage (-1 typed) or the amount a tip chip adds.
template <typename Valor> struct Chip {
    QString label;
    Valor valor{};
    std::optional<QString> gateway;
    bool selected = false;
    QString objectName;
    bool operator==(const Chip&) const = default;
};

// What the modal hands the charge: the payment chosen (its cheque texts trimmed, a courtesy's reason
// given), the tip it comes to and the document type.
struct Confirmacion {
    EleccionPago pago;
    double propina = 0;
    TipoDte tipoDte = TipoDte::Ticket;
};

// The receipt's lines: the unit price is the line's amount over its quantity (options and variant
// included), never the product's list, wholesale or offer price.
QList<CartItemModel> lineasRecibo(const ComandaModel& comanda);

inline const QString kSinProductos = QStringLiteral("No hay productos en la comanda para cobrar.");
inline const QString kSinCaja = QStringLiteral("Debe abrir la caja antes de cobrar la mesa.");
inline const QString kMaquinaIncompleta =
    QStringLiteral("Configuración de Máquina de Efectivo Prosegur incompleta.");
inline const QString kMaquinaCancelada = payments::kMaquinaCancelada;
inline const QString kErrorCobro = QStringLiteral("Error al cobrar mesa.");
inline const QString kExito = QStringLiteral("¡Mesa cobrada exitosamente! La mesa ahora está disponible.");
inline const QString kMotivoPorDefecto = QStringLiteral("Atención de la Casa");
inline const QString kAnuladoCobrarDeNuevo =
    QStringLiteral("Pago anulado en el terminal. Presione COBRAR para cobrar el total actual.");
inline const QString kCobroPorConfirmar =
    QStringLiteral("El servidor no respondió: se está verificando si el cobro de la mesa quedó registrado. "
                   "Presione COBRAR para verificarlo.");
inline const QString kTotalNoVerificado =
    QStringLiteral("No se pudo leer la comanda en el servidor para confirmar el total. Presione COBRAR para "
                   "reintentar.");
QString textoPendientes(int pendientes);
QString textoRechazoPos(const QString& etiqueta);

inline const QColor kNaranja = Palette::Orange;
inline const QColor kAmbarOscuro = Palette::AmberDeep;
inline const QColor kAmbar = Palette::AmberBright;
inline const QColor kRojo = Palette::Red;
inline const QColor kRojoAcento = Palette::RedAccent;
inline const QColor kVerde = Palette::Green;
inline const QColor kAzul = Palette::BlueDeep;
inline const QColor kVerdeCortesia = Palette::GreenDeep;
inline const QColor kTeal = Palette::TealDeep;
inline const QColor kPizarra = Palette::Slate800;

} // namespace cobro_mesa

// The modal's state. Every figure stands on one base, the order's total: what the modal shows is what
// the terminal is asked to charge and what the receipt prints.
class CobroMesaModalState : public QObject {
    Q_OBJECT
public:
    CobroMesaModalState(MesaModel mesa, ComandaModel comanda, QList<PaymentGatewayInfo> pasarelas,
                        bool moduloDte, QObject* parent = nullptr);

    const EleccionPago& eleccion() const { return m_pago; }
    MedioPago medioPago() const { return m_pago.medio; }
    int porcentajePropina() const { return m_pago.porcentajePropina; }
    double propinaManual() const { return m_pago.propinaManual; }
    TipoDte tipoDte() const { return m_tipoDte; }
    const std::optional<QString>& gatewaySeleccionado() const { return m_pago.gateway; }
    const QString& propinaTexto() const { return m_propinaTexto; }
    const ComandaModel& comanda() const { return m_comanda; }
    const QList<PaymentGatewayInfo>& pasarelas() const { return m_pasarelas; }
    bool moduloDte() const { return m_moduloDte; }

    // The cheque and courtesy fields, read at confirmation.
    void setChequeNumero(const QString& text) { m_pago.chequeNumero = text; }
    void setChequeBanco(const QString& text) { m_pago.chequeBanco = text; }
    void setMotivoCortesia(const QString& text) { m_pago.motivoCortesia = text; }

    // --- Money -------------------------------------------------------------------------------
    double base() const { return m_comanda.total; }
    double montoPropina() const;
    double totalACobrar() const;
    // The red line under a typed tip that must not count; confirming is refused while it shows.
    std::optional<QString> errorPropina() const;

    // --- What the modal shows ----------------------------------------------------------------
    QString titulo() const;
    QString consumoTexto() const;
    QString netoTexto() const;
    QString ivaTexto() const;
    QList<cobro_mesa::Chip<MedioPago>> chipsMedio() const;
    bool muestraCheque() const { return m_pago.medio == MedioPago::Cheque; }
    bool muestraCortesia() const { return m_pago.medio == MedioPago::Cortesia; }
    bool muestraDte() const { return m_moduloDte && m_pago.medio != MedioPago::Cortesia; }
    QList<cobro_mesa::Chip<TipoDte>> chipsDte() const;
    bool muestraPropina() const { return m_pago.medio != MedioPago::Cortesia; }
    std::optional<QString> badgePropina() const;
    QList<cobro_mesa::Chip<int>> chipsPropina() const;
    bool muestraCampoPropina() const { return muestraPropina() && m_pago.porcentajePropina < 0; }
    QList<cobro_mesa::Chip<int>> chipsSumaPropina() const;
    QString etiquetaTotal() const;
    std::optional<QString> detalleTotal() const;
    QString montoTotalTexto() const;
    QColor colorTotal() const;
    QString etiquetaConfirmar() const;
    QColor colorConfirmar() const;

    // --- Changes (each notifies) -------------------------------------------------------------
    void elegirMedio(MedioPago medio, std::optional<QString> gateway);
    void elegirPropina(int porcentaje);
    void sumarPropina(double monto);
    // A typed tip: "." and "$" dropped, blanks trimmed, read as a number.
    void setPropinaTexto(const QString& text);
    void elegirDte(TipoDte tipo);

    // The values for the charge; none while the typed tip is refused.
    std::optional<cobro_mesa::Confirmacion> confirmar() const;

    static constexpr int kSumas[] = {1000, 2000, 3000, 5000};

signals:
    void changed();
    // The typed-tip field must show this text (a chip rewrote the amount).
    void propinaTextoReescrito(const QString& text);

private:
    bool hay(const QString& gateway) const;

    MesaModel m_mesa;
    ComandaModel m_comanda;
    QList<PaymentGatewayInfo> m_pasarelas;
    bool m_moduloDte = false;
    EleccionPago m_pago;
    TipoDte m_tipoDte = TipoDte::Ticket;
    QString m_propinaTexto;
    std::optional<QString> m_errorPropina;
};

// A terminal approval the server has not stored as a sale yet, with the choices it was taken for.
struct CobroMesaAprobado {
    PagoAprobado pago;
    cobro_mesa::Confirmacion confirmacion;
    qint64 comandaId = 0;
};

// What the table charge asks the sheet's flow, and awaits the answer of.
class CobroMesaView : public TerminalView {
public:
    // Whether the sheet is still on screen (after each wait).
    virtual bool screenShown() const = 0;
    // Shows the modal over the sheet and answers its confirmation; none when it was cancelled.
    virtual QCoro::Task<std::optional<cobro_mesa::Confirmacion>> abrirModal(CobroMesaModalState* state) = 0;
    // Asks the cashier (title, text, the accepting button's label); true to go on.
    virtual QCoro::Task<bool> preguntar(QString titulo, QString texto, QString aceptar) = 0;
};

class CobroMesaController : public QObject {
    Q_OBJECT
public:
    struct Deps {
        MesasViewModel& mesas;
        AuthViewModel& auth;
        TurnoViewModel& turno;
        PosViewModel& pos;
        PaymentService* payments; // none: cash and card go on without terminals
        PrinterService& printer;
    };

    CobroMesaController(Deps deps, MesaModel mesa, QObject* parent = nullptr);

    // The flow that answers; without one the sheet counts as closed: no modal opens, no question is
    // asked and nothing is charged on a terminal. It must outlive the controller, or be cleared first.
    void setView(CobroMesaView* view);
    CobroMesaView* view() const { return m_view; }

    // The gate and the modal; finishes when the modal has closed. The charge handler then goes on
    // by itself and emits terminado() when it ends.
    QCoro::Task<> cobrarMesa();
    // The charge handler for a confirmed modal.
    QCoro::Task<> cobrar(ComandaModel comanda, cobro_mesa::Confirmacion c,
                         QList<PaymentGatewayInfo> pasarelas);

    bool enCurso() const { return m_enCurso; }
    // It outlives its sheet to settle a payment the session's end left it (abandonar).
    bool abandonado() const;
    std::optional<CobroMesaAprobado> pagoAprobado() const;
    QString textoConfirmarSalida() const;
    // While an approval is kept the order must not change: the banner saying so, empty without one.
    QString textoBloqueo() const;
    // Whether the order, with the kept approval's tip, still adds up to the amount approved.
    bool cubreAprobado(const ComandaModel& comanda) const;
    // Leaving with an approved unposted payment: asks, then cancels it where the peer can; while its
    // post's outcome is unknown nothing is cancelled and the payment is written down as doubtful.
    QCoro::Task<bool> confirmLeave();
    // The sheet went from outside (the session ended) with an approval no sale holds: this leaves
    // its parent, lets a post still running say whether the sale was stored, cancels the approval
    // where the peer can (never while the post's outcome is unknown: its record keeps the post for
    // the next login) and then deletes itself. It drops its view: nothing is asked of it any more.
    void abandonar();

    // The table's order now: the plan's one, else the one the sheet opened with.
    std::optional<ComandaModel> comandaActual() const;

signals:
    void terminado();
    // An approval was kept or let go.
    void aprobadoChanged();
    // The sheet's busy flag.
    void busyChanged(bool busy);
    void snackRequested(const QString& text, const QColor& color);
    // A charge was recorded: the sheet closes and the floor plan reloads quietly.
    void closeRequested();
    void refreshRequested();

private:
    // On screen, and not abandoned: the sheet is asked, closed or freed of its busy flag only then.
    bool screenShown() const;
    void avisar(const QString& text, const QColor& color);
    // The cashier's answer; false without a way to ask.
    QCoro::Task<bool> consultar(QString title, QString text, QString accept);
    // The order as the server has it now, when it still adds up to the kept approval; otherwise none,
    // the cashier told or asked to cancel.
    QCoro::Task<std::optional<ComandaModel>> comandaDelAprobado(qint64 comandaId, CobroMesaAprobado kept);
    // `ahora` is the order's total with the approval's tip; none when no table has the order open.
    QCoro::Task<> anularPorCambio(CobroMesaAprobado kept, std::optional<double> ahora);

    QCoro::Task<> correr(ComandaModel comanda, cobro_mesa::Confirmacion c,
                         QList<PaymentGatewayInfo> pasarelas);
    QCoro::Task<> postear(ComandaModel comanda, cobro_mesa::Confirmacion c, std::optional<PagoAprobado> pago);
    // Runs on copies only: it may outlive the controller.
    static QCoro::Task<> imprimir(Deps deps, ComandaModel comanda, cobro_mesa::Confirmacion c,
                                  std::optional<PagoAprobado> pago, CobroComandaResult r);
    void terminar();
    // The order's charge being made, when it holds money or doubt: this charge goes on with it.
    void retomarVenta();

    Deps m_deps;
    MesaModel m_mesa;
    CobroMesaView* m_view = nullptr;
    bool m_enCurso = false;
    bool m_salidaConfirmada = false; // the cashier answered the leaving question and the sheet goes
    CobroTerminal* m_cobro;          // the terminal charge, for the order's charge being made
};

} // namespace orvia
