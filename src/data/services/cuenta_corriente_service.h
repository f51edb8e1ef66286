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
};

// The customer credit accounts on the server.
class CuentaCorrienteService {
public:
    explicit CuentaCorrienteService(ApiService* api) : m_api(api) {}

    // Empty on any failure.
    QCoro::Task<QList<CuentaCorrienteModel>> getCuentas(std::optional<qint64> sucursalId);
    // None on any failure.
    QCoro::Task<std::optional<CuentaCorrienteModel>>
    crearCuentaRapida(QString nombre, std::optional<QString> rut, std::optional<qint64> sucursalId,
                      std::optional<QString> telefono, QString tipo, double limiteCredito);
    QCoro::Task<AbonoResult> registrarAbono(qint64 cuentaId, double monto, QString medioPago,
                                            std::optional<qint64> turnoId, std::optional<qint64> sucursalId,
                                            std::optional<QString> descripcion);

private:
    ApiService* m_api;
};

} // namespace orvia
