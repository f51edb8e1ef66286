#pragma once

// One sale being made, at the counter or at a table, from the cashier's first confirmation to its
// settlement. It alone holds what decides the money: the sale's Idempotency-Key, the request as it
// was first posted, the terminal approval taken for it and what the server said. Screens and
// controllers ask it; none keeps a copy. Whenever it holds money or doubt its record is in the
// pending-payment store, so a restart or a new login finds it there.

#include "data/models/pago_pendiente_model.h"
#include "data/models/venta_por_confirmar.h"
#include "data/services/api_service.h"
#include "data/services/respuesta_venta.h"
#include "viewmodels/payments/cobro_terminal.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace orvia {

class PagosPendientes;
class PaymentService;

class VentaEnCurso : public QObject {
    Q_OBJECT
public:
    enum class Estado {
        Nueva,       // not posted yet
        Enviada,     // its first post is on its way
        Registrada,  // the server recorded it
        Rechazada,   // its first post was refused outright
        Desconocida, // the server may have it: only a recorded answer or the cashier settles it
    };

    // `origen` names where it is made ("Mostrador", "Mesa 4"); without `payments` nothing is written
    // down.
    VentaEnCurso(PaymentService* payments, QString origen, qint64 sucursalId, QObject* parent = nullptr);
    // The sale its record in the pending-payment store describes, taken up again by a new run or a
    // new login: same key, request, approval, form and cart, and its record is its own again. An
    // outcome that was still on its way is unknown now. None when the record holds no sale.
    static std::shared_ptr<VentaEnCurso> retomar(PaymentService* payments,
                                                 const PagoPendienteModel& registro);
    // Whether a record holds a sale being made at `sucursalId` that nothing works on now and that a
    // cart or an order may take up again (retomar decides what of it can be read).
    static bool retomable(const PagoPendienteModel& registro, const PagosPendientes& store,
                          qint64 sucursalId);

    Estado estado() const { return m_estado; }
    const QByteArray& clave() const { return m_clave; }
    const QString& origen() const { return m_origen; }
    // The request as first posted: every later post sends it unchanged.
    const std::optional<VentaPorConfirmar>& envio() const { return m_envio; }
    const std::optional<PagoAprobado>& aprobado() const { return m_aprobado; }
    bool desconocida() const { return m_estado == Estado::Desconocida; }
    bool posteando() const { return m_posteando; }
    // What the screen's form chose for it, kept so a screen opened again posts the same sale.
    const Json& formulario() const { return m_formulario; }
    void setFormulario(Json formulario) { m_formulario = std::move(formulario); }
    // The cart lines it is the sale of (CartItemModel::toJson each), written down with it.
    const Json& carrito() const { return m_carrito; }
    void setCarrito(Json lineas) { m_carrito = std::move(lineas); }
    // Its cart or order must not change: the outcome is unknown, or it holds money not recorded.
    bool congelada() const;
    // Nothing left to settle: recorded, or refused with no money held. What follows is another sale.
    bool terminada() const;
    // Why its cart or order cannot change, in the cashier's words; empty when it can.
    QString motivoCongelada() const;

    // The terminal approved a payment for it: held until the sale is recorded or a cancel is taken.
    void tomarAprobacion(PagoAprobado pago);
    // The peer took the cancel of the held approval: it goes.
    void aprobacionAnulada();
    // The held approval can only be undone by hand (serial terminal, cash machine) and the cashier was
    // told so: its record stays for the cashier to read, and the sale no longer holds it.
    void pagoADeshacerAMano();
    // Adds a step to its record.
    void anotar(const QString& accion);

    // Posts it with its key; the first call fixes the request, later calls send that one whatever
    // they are handed. An answer lost after the request went out is posted once more at once.
    // `registra` reads a 2xx answer: whether it records the sale.
    QCoro::Task<ApiResponse> postear(ApiService* api, QString url, Json body,
                                     std::function<bool(const ApiResponse&)> registra);

    // The cashier checked the sales history: the sale is not there. Its approval may be cancelled.
    void noRegistrada();

    // The session ends, or the cashier sets it aside: it stays in the store as it is, for the next
    // login, and whatever it learns from now on is written there for the cashier to read.
    void dejarEnRegistro();
    bool dejada() const { return m_dejada; }
    // The cashier set it aside, its outcome unknown: it stays in the store with its cart for the
    // banner, and no cart takes it up again.
    void apartar();
    // Its record in the pending-payment store; empty when it has none.
    const QString& registro() const { return m_registro; }

    static inline const QString kMostrador = QStringLiteral("Mostrador");
    static inline const QString kVerifiqueEnHistorial = CobroTerminal::kVerifiqueEnHistorial;
    static inline const QString kCongeladaDudosa =
        QStringLiteral("No se pudo confirmar si la venta quedó registrada: no se puede modificar hasta "
                       "confirmarla.");
    static inline const QString kCongeladaPago =
        QStringLiteral("Hay un pago aprobado sin registrar: no se puede modificar hasta registrar la venta o "
                       "anular el pago.");

signals:
    void changed();

private:
    void aplicar(RespuestaVenta r);
    // Writes its record as it stands now; `final` when no screen works on it any more.
    void guardar(bool final = false);
    // Itself as its record keeps it (PagoPendienteModel::enCurso).
    Json comoRegistro() const;

    PaymentService* m_payments;
    QString m_origen;
    qint64 m_sucursalId;
    QByteArray m_clave;
    Estado m_estado = Estado::Nueva;
    std::optional<VentaPorConfirmar> m_envio;
    std::optional<PagoAprobado> m_aprobado;
    Json m_formulario = Json::object();
    Json m_carrito = Json::array();
    bool m_posteando = false;
    bool m_dejada = false;
    bool m_apartada = false;
    bool m_anulada = false; // its approval was cancelled
    QString m_registro;
};

} // namespace orvia
