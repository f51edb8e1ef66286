#pragma once

// Who issues every customer document (sale ticket, reprint, table receipt, pre-bill, Z report,
// account payment receipt): one rule, so no two documents of the same shop name it differently;
// only the name a document falls back to is its own.

#include <QString>
#include <optional>

namespace orvia {

class AuthViewModel;

namespace emisor {
// The name each document prints when nothing else names the shop.
inline const QString kVenta = QStringLiteral("ORVIA POS");        // counter ticket, reprint, Z report
inline const QString kMesa = QStringLiteral("ORVIA RESTAURANTE"); // table receipt, pre-bill
inline const QString kAbono = QStringLiteral("QUENDA");           // account payment receipt
} // namespace emisor

// The issuer data a document carries, resolved when it is printed.
struct TicketIssuer {
    QString nombre;
    QString rut;
    QString direccion;
    QString ciudad;
    std::optional<QString> logoUrl;
    QString cajero;
};

// What the loaded catalogue says of the shop (the counter's view model reads it); empty where it says
// nothing.
struct EmisorCatalogo {
    QString nombre;
    QString rut;
    QString direccion;
    QString ciudad;
    std::optional<QString> logoUrl;
};

// The catalogue's issuer name when it has one, else the selected branch's name, else the document's
// own `porDefecto`.
QString nombreEmisor(const QString& catalogo, const std::optional<QString>& sucursal,
                     const QString& porDefecto);

// The catalogue's issuer data with the selected branch filling what it leaves empty, the name
// falling back to `porDefecto`; the cashier is the logged-in user, else "Cajero". The session may be
// missing (nobody logged in), the catalogue empty: without it the branch alone speaks.
TicketIssuer emisorDocumentos(const EmisorCatalogo& catalogo, const AuthViewModel* auth,
                              const QString& porDefecto);

} // namespace orvia
