#pragma once

// The checkout dialog without its widgets: the form's state, its money, the two loads, and the
// sale's completion with its checks, the terminal charge and the one post. The dialog draws what
// this holds and answers its questions (CheckoutView).

#include "data/models/config_model.h"
#include "data/models/cuenta_corriente_model.h"
#include "data/services/payment_service.h"
#include "viewmodels/checkout/checkout_rules.h"
#include "viewmodels/checkout/ticket_success_controller.h"
#include "viewmodels/common/palette.h"
#include "viewmodels/payments/cobro_terminal.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <optional>

namespace orvia {

class AuthViewModel;
class CuentaCorrienteService;
class KitchenPrinterService;
class PosViewModel;
class TurnoViewModel;

// What the checkout asks its dialog, and awaits the answer of.
class CheckoutView : public TerminalView {
public:
    // Whether the dialog is still on screen (after each wait).
    virtual bool screenShown() const = 0;
    // Closing with a kept payment: whether the cashier goes on. `sinConfirmar`: the sale's post has
    // an unknown outcome, so closing cancels nothing; `texto` says what happens to the payment.
    virtual QCoro::Task<bool> confirmarCierre(bool sinConfirmar, QString texto) = 0;
};

class CheckoutController : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        enum class Kind {
            Ignored,   // a run already going, or no branch: nothing shown
            Refused,   // a check or a terminal stopped it: the form stays
            Failed,    // the server did not store the sale, or its answer is unknown: the form stays
            Completed, // stored: the dialog closes and the success dialog opens
        };
        Kind kind = Kind::Ignored;
        QString message;
        QColor color; // invalid: the default snack colour
        std::optional<TicketSuccessArgs> venta;
    };

    CheckoutController(PosViewModel& pos, std::optional<ConfigModel> config, AuthViewModel& auth,
                       TurnoViewModel& turno, PaymentService* payments, CuentaCorrienteService* cuentas,
                       KitchenPrinterService* kitchen, QObject* parent = nullptr);

    // --- State -------------------------------------------------------------------------------
    const EleccionPago& eleccion() const { return m_pago; }
    MedioPago medioPago() const { return m_pago.medio; }
    const std::optional<QString>& gatewaySeleccionado() const { return m_pago.gateway; }
    const QList<PaymentGatewayInfo>& pasarelas() const { return m_pasarelas; }
    int porcentajePropina() const { return m_pago.porcentajePropina; }
    double propinaManual() const { return m_pago.propinaManual; }
    const QString& chequeNumero() const { return m_pago.chequeNumero; }
    const QString& chequeBanco() const { return m_pago.chequeBanco; }
    const QString& motivoCortesia() const { return m_pago.motivoCortesia; }
    const QList<CuentaCorrienteModel>& cuentas() const { return m_cuentas; }
    const std::optional<CuentaCorrienteModel>& cuentaSeleccionada() const { return m_cuenta; }
    const std::optional<BeneficiarioModel>& beneficiarioSeleccionado() const { return m_beneficiario; }
    bool cargandoCuentas() const { return m_cargandoCuentas; }
    bool procesando() const { return m_procesando; }
    const QDateTime& fechaCobroCheque() const { return m_fechaCheque; }
    const std::optional<ConfigModel>& config() const { return m_config; }
    PosViewModel& pos() const { return m_pos; }

    // The form's text fields.
    const QString& recibido() const { return m_recibido; }
    const QString& propinaTexto() const { return m_propinaTexto; }
    const QString& rut() const { return m_rut; }
    const QString& razonSocial() const { return m_razonSocial; }
    const QString& giro() const { return m_giro; }
    const QString& direccion() const { return m_direccion; }
    const QString& comuna() const { return m_comuna; }
    const QString& correo() const { return m_correo; }
    const QString& fechaChequeTexto() const { return m_fechaChequeTexto; }

    // --- Changes -----------------------------------------------------------------------------
    void seleccionarMedio(MedioPago medio, std::optional<QString> gateway);
    void setPropinaPorcentaje(int porcentaje);
    void setPropinaCustom(double amount);
    void setPropinaTexto(const QString& text);
    void setRecibido(const QString& text);
    void agregarMonto(double amount);
    void exacto() { agregarMonto(totalConPropina()); }
    void seleccionarCuenta(int index);
    void seleccionarBeneficiario(std::optional<qint64> id);
    void agregarCuentaNueva(const CuentaCorrienteModel& cuenta);
    void setFechaCobroCheque(const QDateTime& when);
    // The invoice receiver's fields.
    void setRut(const QString& text);
    void setRazonSocial(const QString& text);
    void setGiro(const QString& text);
    void setDireccion(const QString& text);
    void setComuna(const QString& text);
    void setCorreo(const QString& text);
    void setChequeNumero(const QString& text);
    void setChequeBanco(const QString& text);
    void setMotivoCortesia(const QString& text);
    void formatearRut();
    void notify() { emit changed(); }

    // --- Money -------------------------------------------------------------------------------
    double subtotal() const;
    double montoPropina() const;
    double totalConPropina() const;
    double montoPagado() const;
    double vuelto() const;
    // The red line under a typed amount that does not count.
    std::optional<QString> errorPropina() const;
    std::optional<QString> errorRecibido() const;

    // --- What the dialog shows ---------------------------------------------------------------
    bool moduloDte() const { return m_config && m_config->moduloDte; }
    bool creditoVisible() const { return !m_config || m_config->moduloCredito; }
    QString titulo() const;
    QString lineaDocumento() const;
    QString leyendaMonto() const;
    QString montoTexto() const;
    QColor montoColor() const;
    QList<checkout::MedioCard> tarjetas() const;
    std::optional<QString> avisoTerminal() const;
    bool usaMaquina() const {
        return m_pago.medio == MedioPago::Efectivo && m_pago.gateway == gateway::kProsegurCash;
    }
    bool muestraReceptor() const;
    QString textoMaquina() const;
    QString etiquetaCuenta(const CuentaCorrienteModel& c) const;
    QList<BeneficiarioModel> beneficiariosActivos() const;
    std::optional<QString> advertenciaCupo() const;
    QString etiquetaConfirmar() const;
    QColor colorConfirmar() const;
    bool confirmarHabilitado() const;
    QString lineaOverlay() const;
    QString avisoPagoAprobado() const;
    // The sale's post went out and no answer settled it: what the cashier reads while the form is fixed.
    QString avisoVentaSinConfirmar() const;
    static inline const QString kAvisoSinConfirmar =
        QStringLiteral("No se pudo confirmar si la venta quedó registrada. Presione confirmar para enviarla "
                       "de nuevo: no se registrará dos veces ni se volverá a cobrar.");

    // --- Loads -------------------------------------------------------------------------------
    QCoro::Task<> cargarPasarelas();
    QCoro::Task<> cargarCuentasCredito();

    // --- Completion --------------------------------------------------------------------------
    // The dialog that answers; without one the form counts as closed and nothing is charged on a
    // terminal. It must outlive the controller, or be cleared first; an abandoned controller drops it.
    void setView(CheckoutView* view);

    QCoro::Task<Outcome> completarVenta();

    // The sale's approved terminal payment not stored yet: the next confirmation posts it again
    // without a second charge; closing asks first and then cancels it where the peer can.
    const std::optional<PagoAprobado>& pagoAprobado() const { return m_cobro->aprobado(); }
    QString textoConfirmarCierre() const;
    // The sale's outcome is unknown (the server may have recorded it): the next confirmation posts it
    // again with its key, and closing cancels nothing.
    bool ventaSinConfirmar() const;
    // Cancels the kept payment where its peer can; answers whether the peer took the cancel.
    QCoro::Task<bool> anularPagoAprobado();
    // Closing with a kept payment: asks the view first, then cancels it where the peer can.
    QCoro::Task<CobroTerminal::Salida> salir();
    // The dialog went away without the cashier closing it (the session ended) while a payment is
    // kept: the controller outlives it, lets a post still running answer, cancels the payment
    // unless that post stored the sale, and then deletes itself. Without a kept payment, nothing.
    void abandonar();
    bool abandonado() const { return m_cobro->abandonado(); }

    // --- Texts -------------------------------------------------------------------------------
    static inline const QString kMontoInsuficiente =
        QStringLiteral("El monto pagado no puede ser menor al total con propina.");
    static inline const QString kSinCuenta =
        QStringLiteral("Debe seleccionar una cuenta corriente o cliente para la venta a crédito.");
    static inline const QString kCuentaInactiva = QStringLiteral("La cuenta de crédito está inactiva.");
    static inline const QString kSinNumeroCheque = QStringLiteral("Debe ingresar el número de cheque.");
    static inline const QString kSinBancoCheque = QStringLiteral("Debe ingresar el banco emisor del cheque.");
    static inline const QString kReceptorIncompleto =
        QStringLiteral("Por favor complete todos los datos del receptor de la Factura.");
    static inline const QString kRutInvalido = QStringLiteral(
        "El RUT ingresado no es válido (verifique el dígito verificador). Formato DTE: 11111111-1");
    static inline const QString kMaquinaIncompleta =
        QStringLiteral("Configuración de Máquina de Efectivo Prosegur incompleta en la administración web.");
    static inline const QString kMaquinaCancelada = payments::kMaquinaCancelada;
    static inline const QString kErrorCobro = QStringLiteral("Error al procesar el cobro");
    static inline const QString kVentaSinConfirmar = QStringLiteral(
        "No se pudo confirmar si la venta quedó registrada. Presione confirmar para verificarla; "
        "no vuelva a cobrar.");
    static inline const QString kErrorInesperado = QStringLiteral("Error inesperado al procesar el cobro: ");
    static inline const QColor kRojo = Palette::RedDark;
    static inline const QColor kRojoAcento = Palette::RedAccent;
    static inline const QColor kNaranja = Palette::DeepOrange;

signals:
    void changed();

private:
    // What the terminal step leaves: `stop` when the sale ends there, else the payment it took.
    struct CobroEnTerminal {
        std::optional<Outcome> stop;
        std::optional<PagoAprobado> pago;
    };

    bool screenShown() const { return m_view && m_view->screenShown(); }
    QCoro::Task<bool> preguntarCierre();
    Outcome refuse(const QString& message, QColor color = {});
    void setTexto(QString& campo, const QString& text);
    std::optional<Outcome> revisarFormulario();
    std::optional<Outcome> leerReceptor(std::optional<Json>& receptor);
    QCoro::Task<CobroEnTerminal> cobrarEnTerminal(qint64 sucursalId, double total,
                                                  std::optional<Json> receptor);
    void rewriteRecibido();
    QCoro::Task<Outcome> postear(std::optional<PagoAprobado> pago, std::optional<Json> receptor);
    struct Importes {
        double valorConsumo = 0, sub = 0, propina = 0, neto = 0, iva = 0, pagado = 0, cambio = 0;
    };
    Importes importesDe(MedioPago medio, const std::optional<PagoAprobado>& pago) const;
    void cerrarSinDialogo(const VentaResultModel& venta);
    // The form as the cart's sale was posted or approved, when it holds money or doubt.
    void retomarVenta();
    void enviarACocina(qint64 ventaId, const QList<CartItemModel>& lineas,
                       const std::optional<QString>& comprador);
    static TicketSuccessArgs ticketDe(const VentaResultModel& venta, MedioPago medio,
                                      const Importes& importes, const QList<CartItemModel>& lineas,
                                      const std::optional<Json>& receptor,
                                      const std::optional<PagoAprobado>& pago);

    PosViewModel& m_pos;
    std::optional<ConfigModel> m_config;
    AuthViewModel& m_auth;
    TurnoViewModel& m_turno;
    PaymentService* m_payments;
    CuentaCorrienteService* m_cuentasService;
    KitchenPrinterService* m_kitchen;
    CheckoutView* m_view = nullptr;

    EleccionPago m_pago;
    bool m_cajeroEligio = false;
    QList<PaymentGatewayInfo> m_pasarelas;
    QList<CuentaCorrienteModel> m_cuentas;
    std::optional<CuentaCorrienteModel> m_cuenta;
    std::optional<BeneficiarioModel> m_beneficiario;
    bool m_cargandoCuentas = false;
    bool m_procesando = false;
    bool m_cerradoPorCajero = false; // the close question was answered and the checkout went
    QDateTime m_fechaCheque;
    QString m_recibido, m_propinaTexto;
    QString m_rut, m_razonSocial, m_giro, m_direccion, m_comuna, m_correo;
    QString m_fechaChequeTexto;
    CobroTerminal* m_cobro; // the terminal charge, for the cart's sale being made
};

} // namespace orvia
