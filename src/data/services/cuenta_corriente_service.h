#pragma once

#include "data/models/cuenta_corriente_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace orvia {

class ApiService;

// Outcome of a payment on account.
struct AbonoResult {
    bool success = false;
    QString mensaje;               // on success
    std::optional<Json> resultado; // on success: "saldo_anterior", "saldo_nuevo"; may be absent
    QString error;                 // on failure
    // The payment went out and no whole answer came: it may have been recorded; error says so.
    bool outcomeUnknown = false;
};

// A new account, as crearCuenta gives it.
struct CuentaNuevaResult {
    std::optional<CuentaCorrienteModel> cuenta; // none on any failure
    // The request went out and no whole answer came: the account may have been created.
    bool outcomeUnknown = false;
};

// The customer credit accounts on the server.
class CuentaCorrienteService {
public:
    explicit CuentaCorrienteService(ApiService* api) : m_api(api) {}

    // Empty on any failure.
    QCoro::Task<QList<CuentaCorrienteModel>> getCuentas(std::optional<qint64> sucursalId);
    // Sent with an Idempotency-Key, as the payment is.
    QCoro::Task<CuentaNuevaResult> crearCuenta(QString nombre, std::optional<QString> rut,
                                               std::optional<qint64> sucursalId,
                                               std::optional<QString> telefono, QString tipo,
                                               double limiteCredito);
    // crearCuenta's account; none on any failure.
    QCoro::Task<std::optional<CuentaCorrienteModel>>
    crearCuentaRapida(QString nombre, std::optional<QString> rut, std::optional<qint64> sucursalId,
                      std::optional<QString> telefono, QString tipo, double limiteCredito);
    QCoro::Task<AbonoResult> registrarAbono(qint64 cuentaId, double monto, QString medioPago,
                                            std::optional<qint64> turnoId, std::optional<qint64> sucursalId,
                                            std::optional<QString> descripcion);

    static inline const QString kAbonoSinConfirmar = QStringLiteral(
        "No se pudo confirmar si el abono quedó registrado: revise el saldo de la cuenta antes "
        "de repetirlo.");

private:
    ApiService* m_api;
};

} // namespace orvia
