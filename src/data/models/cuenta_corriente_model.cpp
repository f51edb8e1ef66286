#include "data/models/cuenta_corriente_model.h"

#include <stdexcept>

namespace orvia {

namespace {
// The few values a kind or a state takes are one text each, not one per account: a month's list
// holds thousands of accounts.
QString known(QString text) {
    static const QString kKnown[] = {QStringLiteral("activo"), QStringLiteral("inactivo"),
                                     QStringLiteral("particular"), QStringLiteral("empresa")};
    for (const QString& k : kKnown)
        if (text == k)
            return k;
    return text;
}
} // namespace

BeneficiarioModel BeneficiarioModel::fromJson(const Json& j) {
    if (!j.is_object())
        throw std::runtime_error("un beneficiario de la cuenta no es un objeto JSON");
    BeneficiarioModel b;
    b.id = json::whole(j, {"id"});
    b.nombre = json::text(j, {"nombre"});
    b.rut = json::optText(j, {"rut"});
    b.estado = known(json::text(j, {"estado"}, QStringLiteral("activo")));
    return b;
}

CuentaCorrienteModel CuentaCorrienteModel::fromJson(const Json& j) {
    if (!j.is_object())
        throw std::runtime_error("una cuenta corriente no es un objeto JSON");
    CuentaCorrienteModel c;
    c.id = json::whole(j, {"id"});
    c.nombre = json::text(j, {"nombre"});
    c.tipo = known(json::text(j, {"tipo"}, QStringLiteral("particular")));
    c.rut = json::optText(j, {"rut"});
    c.telefono = json::optText(j, {"telefono"});
    c.limiteCredito = json::decimal(j, {"limite_credito"});
    c.saldoDeudor = json::decimal(j, {"saldo_deudor"});
    c.cupoDisponible = json::decimal(j, {"cupo_disponible"});
    c.estado = known(json::text(j, {"estado"}, QStringLiteral("activo")));
    // In one block of its size: a month's list holds thousands of accounts.
    const Json& beneficiarios = json::list(j, "beneficiarios");
    c.beneficiarios.reserve(qsizetype(beneficiarios.size()));
    for (const Json& b : beneficiarios)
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
