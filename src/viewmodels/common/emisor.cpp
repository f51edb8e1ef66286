/*
 * Resolves the shop data printed on documents, field by field: the catalogue first, then the
 * selected branch for name, address and city, and for the name a last default given by the caller.
 * The tax id and logo come from the catalogue alone.
 */
#include "viewmodels/common/emisor.h"

#include "viewmodels/auth/auth_view_model.h"

namespace orvia {

namespace {

QString primeroConTexto(const QString& propio, const std::optional<QString>& sucursal) {
    // Only an empty string gives way to the branch; blanks count as text.
    if (!propio.isEmpty())
        return propio;
    return sucursal.value_or(QString());
}

} // namespace

QString nombreEmisor(const QString& catalogo, const std::optional<QString>& sucursal,
                     const QString& porDefecto) {
    const QString nombre = primeroConTexto(catalogo, sucursal);
    // Covers a missing branch and one whose name is empty.
    return nombre.isEmpty() ? porDefecto : nombre;
}

TicketIssuer emisorDocumentos(const EmisorCatalogo& catalogo, const AuthViewModel* auth,
                              const QString& porDefecto) {
    const std::optional<SucursalModel> suc = auth ? auth->selectedSucursal() : std::nullopt;
    TicketIssuer t;
    t.nombre = nombreEmisor(catalogo.nombre, suc ? std::optional(suc->nombre) : std::nullopt, porDefecto);
    t.rut = catalogo.rut;
    t.direccion = primeroConTexto(catalogo.direccion, suc ? suc->direccion : std::nullopt);
    t.ciudad = primeroConTexto(catalogo.ciudad, suc ? suc->ciudad : std::nullopt);
    t.logoUrl = catalogo.logoUrl;
    // Tests session, user and name in that order, since each needs the one before.
    const bool conNombre = auth && auth->user() && !auth->user()->name.isEmpty();
    t.cajero = conNombre ? auth->user()->name : QStringLiteral("Cajero");
    return t;
}

} // namespace orvia
