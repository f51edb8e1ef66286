#pragma once

#include "data/models/cart_item_model.h"
#include "data/models/medio_pago.h"
#include "data/models/tipo_dte.h"
#include "data/models/venta_historial_model.h"
#include "data/models/venta_result_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace orvia {

class ApiService;
struct ApiResponse;

// Counter sales and the branch's sales history: the sale request, void and cash confirmation.
class PosRepository {
public:
    // Optional values are sent only when given (texts only when not empty).
    struct VentaArgs {
        qint64 sucursalId = 0;
        QList<CartItemModel> items;
        double total = 0.0;
        double propina = 0.0;
        MedioPago medioPago = MedioPago::Efectivo;
        TipoDte tipoDte = TipoDte::Ticket;
        std::optional<qint64> turnoId;
        std::optional<qint64> deviceId;
        std::optional<QString> comprador;
        std::optional<Json> receptor;
        std::optional<qint64> cuentaCorrienteId;
        std::optional<qint64> beneficiarioId;
        std::optional<QString> chequeNumero;
        std::optional<QString> chequeBanco;
        std::optional<QString> chequeFechaCobro; // ISO 8601; its date part is sent
        std::optional<QString> motivoCortesia;
    };

    // An invoice's receiver, as the sale sends it in "receptor".
    struct Receptor {
        QString rut, razonSocial, giro, direccion, comuna, correo;
    };
    static Json receptorBody(const Receptor& r);

    struct HistorialArgs {
        qint64 sucursalId = 0;
        int dias = 0;
        std::optional<QString> estado;
        std::optional<QString> search;
    };

    explicit PosRepository(ApiService* api) : m_api(api) {}

    // Posts the sale with `clave` as its Idempotency-Key (a new one when empty: another sale). When
    // the outcome is unknown (no whole answer after the request went out) it is posted again at once
    // with the same key, and the server's first answer settles it; still unknown, the failure result
    // keeps the request in `sinConfirmar`. A refused request gives a failure result; a 2xx body that
    // is not a JSON object throws std::runtime_error.
    QCoro::Task<VentaResultModel> procesarVenta(VentaArgs args, QByteArray clave = {});
    // Empty on any failed request; throws std::runtime_error for an unreadable answer.
    QCoro::Task<QList<VentaHistorialModel>> getHistorialVentas(HistorialArgs args);
    // {"success", "message", "nota_credito"}; sent with an Idempotency-Key. When it went out without a
    // whole answer: {"success": false, "sin_confirmar": true, "message"} and the message says so.
    QCoro::Task<Json> anularVenta(qint64 ventaId, qint64 sucursalId, QString motivo);
    // {"success", "message", "folio_dte", "link_pdf"}; unknown as anularVenta.
    QCoro::Task<Json> confirmarPagoEfectivo(qint64 ventaId, qint64 sucursalId, std::optional<qint64> turnoId);

    static Json ventaBody(const VentaArgs& args);
    // Whether a sale post's 2xx answer records the sale.
    static bool registraVenta(const ApiResponse& response);
    // The sale post's answer read: a success, or a failure with the server's words (sinConfirmar is
    // left to the caller). A 2xx body that is not a JSON object throws std::runtime_error.
    static VentaResultModel resultadoVenta(const ApiResponse& response);
    ApiService* api() const { return m_api; }

    static inline const QString kErrorVenta = QStringLiteral("Error al procesar la venta.");
    static inline const QString kAnulada = QStringLiteral("Venta anulada correctamente");
    static inline const QString kErrorAnular = QStringLiteral("Error al anular la venta");
    static inline const QString kEfectivoConfirmado =
        QStringLiteral("Pago en efectivo confirmado correctamente");
    static inline const QString kErrorConfirmar = QStringLiteral("Error al confirmar el pago en efectivo");
    static inline const QString kAnulacionSinConfirmar = QStringLiteral(
        "No se pudo confirmar si la anulación de la venta quedó registrada: revise el historial "
        "de ventas antes de repetirla.");
    static inline const QString kEfectivoSinConfirmar =
        QStringLiteral("No se pudo confirmar si el pago en efectivo quedó registrado: revise el historial de "
                       "ventas antes de repetirlo.");

private:
    ApiService* m_api;
};

} // namespace orvia
