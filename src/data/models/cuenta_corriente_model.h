#pragma once

#include "core/utils/json_reader.h"

#include <QList>
#include <QString>
#include <optional>

namespace orvia {

// A worker allowed to buy on a company account.
struct BeneficiarioModel {
    qint64 id = 0;
    QString nombre;
    std::optional<QString> rut;
    QString estado = QStringLiteral("activo");

    // Throws std::runtime_error when json is not an object.
    static BeneficiarioModel fromJson(const Json& json);

    bool activo() const { return estado == QLatin1String("activo"); }

    bool operator==(const BeneficiarioModel&) const = default;
};

// A customer credit account ("fiado") of a private person or a company.
struct CuentaCorrienteModel {
    qint64 id = 0;
    QString nombre;
    QString tipo = QStringLiteral("particular");
    std::optional<QString> rut;
    std::optional<QString> telefono;
    double limiteCredito = 0; // 0 or less: no limit
    double saldoDeudor = 0;
    double cupoDisponible = 0;
    QString estado = QStringLiteral("activo");
    QList<BeneficiarioModel> beneficiarios;

    // Throws std::runtime_error when json or an element of "beneficiarios" is not an object.
    static CuentaCorrienteModel fromJson(const Json& json);

    bool esActivo() const { return estado == QLatin1String("activo"); }
    bool esEmpresa() const { return tipo == QLatin1String("empresa"); }
    // Decided on the limit and the debt; the server's available credit is not consulted.
    bool puedeComprar(double monto) const;

    bool operator==(const CuentaCorrienteModel&) const = default;
};

} // namespace orvia
