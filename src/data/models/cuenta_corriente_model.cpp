#include "data/models/cuenta_corriente_model.h"

#include <stdexcept>

namespace orvia {

BeneficiarioModel BeneficiarioModel::fromJson(const Json& j) {
    if (!j.is_object())
        throw std::runtime_error("un beneficiario de la cuenta no es un objeto JSON");
    BeneficiarioModel b;
    b.id = json::whole(j, {"id"});
    b.nombre = json::text(j, {"nombre"});
    b.rut = json::optText(j, {"rut"});
    b.estado = json::text(j, {"estado"}, QStringLiteral("activo"));
    return b;
}

CuentaCorrienteModel CuentaCorrienteModel::fromJson(const Json& j) {
    if (!j.is_object())
        throw std::runtime_error("una cuenta corriente no es un objeto JSON");
    CuentaCorrienteModel c;
    c.id = json::whole(j, {"id"});
    c.nombre = json::text(j, {"nombre"});
    c.tipo = json::text(j, {"tipo"}, QStringLiteral("particular"));
    c.rut = json::optText(j, {"rut"});
    c.telefono = json::optText(j, {"telefono"});
    c.limiteCredito = json::decimal(j, {"limite_credito"});
    c.saldoDeudor = json::decimal(j, {"saldo_deudor"});
    c.cupoDisponible = json::decimal(j, {"cupo_disponible"});
    c.estado = json::text(j, {"estado"}, QStringLiteral("activo"));
    for (const Json& b : json::list(j, "beneficiarios"))
        c.beneficiarios.append(BeneficiarioModel::fromJson(b));
    return c;
}

bool CuentaCorrienteModel::puedeComprar(double monto) const {
    if (!esActivo())
        return false;
    if (limiteCredito <= 0)
        return true;
    return saldoDeudor + monto <= limiteCredito;
}

} // namespace orvia
