#include "viewmodels/common/emisor.h"

#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/counter/pos_view_model.h"

namespace orvia {

namespace {

QString primeroConTexto(const QString& propio, const std::optional<QString>& sucursal) {
    if (!propio.isEmpty())
        return propio;
    return sucursal.value_or(QString());
}

} // namespace

QString nombreEmisor(const QString& catalogo, const std::optional<QString>& sucursal,
                     const QString& porDefecto) {
    const QString nombre = primeroConTexto(catalogo, sucursal);
    return nombre.isEmpty() ? porDefecto : nombre;
}

TicketIssuer emisorDocumentos(const PosViewModel* pos, const AuthViewModel* auth, const QString& porDefecto) {
    const std::optional<SucursalModel> suc = auth ? auth->selectedSucursal() : std::nullopt;
    TicketIssuer t;
    t.nombre = nombreEmisor(pos ? pos->empresaNombre() : QString(),
                            suc ? std::optional(suc->nombre) : std::nullopt, porDefecto);
    t.rut = pos ? pos->empresaRut() : QString();
    t.direccion =
        primeroConTexto(pos ? pos->direccionSucursal() : QString(), suc ? suc->direccion : std::nullopt);
    t.ciudad = primeroConTexto(pos ? pos->ciudadSucursal() : QString(), suc ? suc->ciudad : std::nullopt);
    if (pos)
        t.logoUrl = pos->logoUrl();
    const bool conNombre = auth && auth->user() && !auth->user()->name.isEmpty();
    t.cajero = conNombre ? auth->user()->name : QStringLiteral("Cajero");
    return t;
}

} // namespace orvia
