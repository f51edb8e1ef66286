#pragma once

// What the money models do to the till itself, at the counter and at the tables alike: the model
// server's routes every sequence needs, a restart over the same data folder, a login after a 401 and
// a change of branch, each told in the server's faults when it cannot be done.

#include "checkout/checkout_fixture.h"
#include "payments/modelo_dinero.h"
#include "wait_for.h"

namespace orvia::test::modelo {

// A lost answer costs this short wait; an answer slower than it on a busy machine is one more lost
// answer, which the till must survive as well.
constexpr int kPlazoPerdidaMs = 250;

// The shift of each branch and the cancel of every trace id a sequence charges.
inline void rutasDeCaja(FakeBackOffice& office, Servidor& srv) {
    office.onHandler("POST", QStringLiteral("/api/caja/turno-activo"), &turnoDeLaSucursal);
    for (int t = 1; t <= kTrazas; ++t)
        office.onHandler("POST", QStringLiteral("/api/v1/pagos/cancelar/TR-%1").arg(t),
                         [&srv](const Request& r) { return srv.anulacion(r); });
}

// The till starts again over the same data folder, at the first branch; false when it does not.
inline bool abrirDeNuevo(CheckoutFixture& f) {
    f.app.reset();
    if (!f.open())
        return false;
    f.app->api()->timings.postTimeoutMs = kPlazoPerdidaMs;
    return true;
}

// The cashier logs in again at the branch the login offers, after the server ended the session.
inline bool volverAEntrar(CheckoutFixture& f, Servidor& srv) {
    PlazoNormal plazo(*f.app->api(), srv);
    if (f.logInAgain() && f.openShiftAtCounter())
        return true;
    srv.faltas << QStringLiteral("no se pudo volver a entrar tras la sesión expirada");
    return false;
}

// The branch changed as the settings change it.
inline bool elegirSucursal(CheckoutFixture& f, Servidor& srv, qint64 sucursal) {
    PlazoNormal plazo(*f.app->api(), srv);
    if (orvia::test::waitFor(f.auth()->selectSucursal(sucursalModelo(sucursal))))
        return true;
    srv.faltas << QStringLiteral("no se pudo cambiar a la sucursal %1").arg(sucursal);
    return false;
}

// The other branch of the two a sequence moves between.
inline qint64 otraSucursal(qint64 sucursal) {
    return sucursal == kSucursales[0] ? kSucursales[1] : kSucursales[0];
}

} // namespace orvia::test::modelo
