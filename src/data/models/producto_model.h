#pragma once

#include "core/utils/json_reader.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace orvia {

// A promotion on a product; only precioFinal takes part in pricing.
struct ProductoPromocionModel {
    qint64 id = 0;
    QString nombre = QStringLiteral("Promoción");
    QString tipoDescuento = QStringLiteral("porcentaje");
    double valor = 0.0;
    double precioFinal = 0.0;
    double descuento = 0.0;

    static ProductoPromocionModel fromJson(const Json& json, json::ReadPool* pool = nullptr);
    Json toJson() const;
};

// A clearance offer on a stock lot of the product.
struct ProductoRescateFlashModel {
    qint64 reglaId = 0;
    qint64 loteId = 0;
    QString nombreOferta = QStringLiteral("Oferta Inteligente");
    std::optional<QString> etiqueta;
    double precioFinal = 0.0;
    QString descuentoTexto;
    qint64 unidadesDisponibles = 0;
    std::optional<QString> colorBadge;

    // Throws std::runtime_error when "precio_final" is neither a number nor null.
    static ProductoRescateFlashModel fromJson(const Json& json, json::ReadPool* pool = nullptr);
    Json toJson() const;
};

// One wholesale tier: from desde up to hasta (open upwards when absent) at precio each.
struct ProductoEscalaMayoreoModel {
    double desde = 0.0;
    std::optional<double> hasta;
    double precio = 0.0;

    static ProductoEscalaMayoreoModel fromJson(const Json& json);
    Json toJson() const;
};

// A catalogue product with everything that decides its price. Copies are cheap: the option
// groups and variants are shared, the offers are shared immutable records.
struct ProductoModel {
    qint64 id = 0;
    QString nombre = QStringLiteral("Producto");
    std::optional<QString> descripcion;
    std::optional<QString> imagen;
    double precio = 0.0;
    std::optional<QString> codigo;
    std::optional<double> stock;
    Json cocina; // the kitchen station as sent; null when none is assigned
    SharedJson adicionales;
    SharedJson cambios;
    bool esPesable = false;
    QString unidadMedida = QStringLiteral("un");
    std::optional<QString> codigoPlu;
    std::optional<double> precioMayoreo;
    std::optional<double> cantidadMayoreo;
    QList<ProductoEscalaMayoreoModel> escalasMayoreo;
    std::shared_ptr<const ProductoPromocionModel> promocion;
    std::shared_ptr<const ProductoRescateFlashModel> rescateFlash;

    ProductoModel() = default;
    // A product made in memory (off-catalogue items, table charges, reprints).
    ProductoModel(qint64 id, QString nombre, double precio);

    // Throws std::runtime_error for a clearance offer with a "precio_final" that is no number.
    static ProductoModel fromJson(const Json& json, json::ReadPool* pool = nullptr);
    Json toJson() const;

    // The unit price for a quantity: promotion, clearance offer, tiers and threshold.
    double precioParaCantidad(double cantidad) const;
    bool tieneMayoreo() const;
    std::optional<ProductoEscalaMayoreoModel> siguienteEscala(double cantidad) const;
    bool hasStock() const;
    bool hasCustomizations() const { return !adicionales.empty() || !cambios.empty(); }
};

} // namespace orvia
