#pragma once

#include "core/utils/json_reader.h"
#include "core/utils/shared_optional.h"
#include "data/models/mozo_model.h"
#include "data/models/producto_model.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace orvia {

struct ComandaModel;
struct MesaModel;

// A line of a table order.
struct DetalleComandaModel {
    qint64 id = 0;
    std::optional<qint64> idComanda;
    qint64 idProducto = 0;
    std::optional<qint64> cocinaId;
    qint64 cantidad = 1;
    std::optional<QString> indicaciones;
    // Kept as they come (JSON text decoded); normally the shapes of a cart line's values.
    std::optional<Json> cambios;
    std::optional<Json> adicionales;
    double monto = 0;
    QString estadoCocina = QStringLiteral("pendiente");
    bool impresoCocina = false;
    std::optional<qint64> mozoId;
    // Shared, not inline: most lines of a plan come without their product.
    SharedOptional<ProductoModel> producto;

    // Throws std::runtime_error when json is not an object, or when the product reader does.
    static DetalleComandaModel fromJson(const Json& json);
    Json toJson() const;
};

// The open order of a table.
struct ComandaModel {
    qint64 id = 0;
    qint64 idSucursal = 0;
    std::optional<qint64> mesaId;
    qint64 userId = 1;
    std::optional<QString> codigo;
    std::optional<QString> nombreCliente;
    qint64 comensales = 1;
    QString estado = QStringLiteral("abierta");
    double subtotal = 0;
    double descuento = 0;
    double propinaSugerida = 0;
    double propinaPagada = 0;
    double total = 0;
    std::optional<QDateTime> fechaApertura;
    std::optional<QDateTime> fechaCierre;
    std::optional<QString> notas;
    QList<DetalleComandaModel> detalles;
    std::shared_ptr<const MesaModel> mesa;
    std::optional<MozoModel> garzon;

    // Throws std::runtime_error when json or an element of "detalles" is not an object.
    static ComandaModel fromJson(const Json& json);
    Json toJson() const;
};

// A table with its place on the floor plan and its state.
struct MesaModel {
    qint64 id = 0;
    qint64 idSucursal = 0;
    std::optional<qint64> zonaId;
    QString numero = QStringLiteral("Mesa");
    qint64 capacidad = 4;
    double posX = 0;
    double posY = 0;
    QString forma = QStringLiteral("cuadrada");
    // Already rewritten: a table reported free that has an open order reads as taken.
    QString estado = QStringLiteral("disponible");
    std::shared_ptr<const ComandaModel> comandaActiva;

    // Throws std::runtime_error when json is not an object or its active order cannot be read.
    static MesaModel fromJson(const Json& json);
    Json toJson() const;

    // Independent tests, not one classification.
    bool isDisponible() const;
    bool isOcupada() const;
    bool isPrecuenta() const;
    bool isReservada() const;
};

// A zone of the dining room with its tables.
struct ZonaMesaModel {
    qint64 id = 0;
    qint64 idSucursal = 0;
    QString nombre = QStringLiteral("Zona");
    qint64 orden = 0;
    bool activo = false;
    QList<MesaModel> mesas;

    // Throws std::runtime_error when json or an element of "mesas" is not an object.
    static ZonaMesaModel fromJson(const Json& json);
    Json toJson() const;
};

} // namespace orvia
