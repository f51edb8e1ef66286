// Customer credit accounts: the list {"cuentas": [...]} and a new account {"cuenta": {...}}.

#include "data/models/cuenta_corriente_model.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace orvia::fuzz {

// Accounts from the list and the single account go through one lambda, so both forms meet the same
// uses; input that does not parse is dropped first.
void readCuentas(const QByteArray& bytes) {
    const std::optional<Json> doc = parseAnswer(bytes);
    if (!doc)
        return;
    const auto read = [](const Json& v) {
        const CuentaCorrienteModel cuenta = CuentaCorrienteModel::fromJson(v);
        (void)cuenta.esActivo();
        (void)cuenta.esEmpresa();
        for (const double monto : {0.0, 1.0, 1e9, -5.0})
            (void)cuenta.puedeComprar(monto);
        for (const BeneficiarioModel& b : cuenta.beneficiarios)
            (void)b.activo();
    };
    if (const Json* cuentas = json::find(*doc, "cuentas"))
        forEachElement(*cuentas, read);
    // This account is read directly, not through forEachElement, so a refusal from its reader has
    // to be allowed here.
    if (const Json* cuenta = json::firstPresent(*doc, {"cuenta"}))
        allowingRefusal([&] { read(*cuenta); });
    // The answer's own elements are tried as beneficiaries too, whether or not an account holds
    // them.
    forEachElement(*doc, [](const Json& v) { (void)BeneficiarioModel::fromJson(v); });
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readCuentas)
