#pragma once

// Who issues every customer document (sale ticket, reprint, table receipt, pre-bill, Z report,
// account payment receipt): one rule, so no two documents of the same shop name it differently.

#include <QString>
#include <optional>

namespace orvia {

class AuthViewModel;
class PosViewModel;

// The issuer data a document carries, resolved when it is printed.
struct TicketIssuer {
    QString nombre;
    QString rut;
    QString direccion;
    QString ciudad;
    std::optional<QString> logoUrl;
    QString cajero;
};

// The catalogue's issuer name when it has one, else the selected branch's name, else the product's.
QString nombreEmisor(const QString& catalogo, const std::optional<QString>& sucursal);

// The catalogue's issuer data with the selected branch filling what it leaves empty; the cashier is
// the logged-in user, else "Cajero". Either object may be missing (nothing loaded, nobody logged in).
TicketIssuer emisorDocumentos(const PosViewModel* pos, const AuthViewModel* auth);

} // namespace orvia
