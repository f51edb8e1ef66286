#pragma once

#include "core/utils/json_reader.h"
#include "core/utils/json_view.h"
#include "data/models/medio_pago.h"
#include "data/models/tipo_dte.h"

#include <QList>
#include <QString>
#include <optional>

namespace orvia {

// One line of a past sale. Kitchen tickets read nombre(), cantidad(), cambios(), adicionales()
// and indicaciones(), the same members a cart line offers; cocinaId() is its kitchen station.
class VentaHistorialItemModel {
public:
    VentaHistorialItemModel() = default;

    // Throws std::runtime_error when the line is not a JSON object. Either document reads the same.
    // With a pool, equal lists and the texts that repeat (names, units) are one shared value.
    static VentaHistorialItemModel fromJson(json::JsonView json, json::ReadPool* pool = nullptr);
    static VentaHistorialItemModel fromJson(const Json& json) { return fromJson(json::JsonView(&json)); }
    Json toJson() const;

    qint64 id() const { return m_id; }
    qint64 productoId() const { return m_productoId; }
    std::optional<qint64> cocinaId() const { return m_cocinaId; }
    const QString& nombre() const { return m_nombre; }
    double cantidad() const { return m_cantidad; }
    double precioUnitario() const { return m_precioUnitario; }
    const QString& unidadMedida() const { return m_unidadMedida; }
    const std::optional<QString>& indicaciones() const { return m_indicaciones; }
    const Json& cambios() const { return m_cambios.get(); }
    const Json& adicionales() const { return m_adicionales.get(); }

private:
    qint64 m_id = 0;
    qint64 m_productoId = 0;
    std::optional<qint64> m_cocinaId;
    QString m_nombre = QStringLiteral("Producto");
    double m_cantidad = 0.0;
    double m_precioUnitario = 0.0;
    QString m_unidadMedida = QStringLiteral("un");
    std::optional<QString> m_indicaciones;
    // Kept as sent and shared: a month of lines holds mostly empty or repeated lists.
    SharedJson m_cambios;
    SharedJson m_adicionales;
};

// A past sale of the branch as the history lists it.
struct VentaHistorialModel {
    qint64 id = 0;
    double total = 0.0;
    double montoNeto = 0.0;
    double montoIva = 0.0;
    double montoPropina = 0.0;
    QString estado = QStringLiteral("0");
    QString comprador = QStringLiteral("Cliente General");
    qint64 servirLlevar = 1;
    MedioPago medio = MedioPago::Efectivo;
    TipoDte tipoDte = TipoDte::Ticket;
    std::optional<QString> folioDte;
    std::optional<QString> dteLinkPdf;
    std::optional<QString> dteNcFolio;
    std::optional<QString> dteEstado;
    std::optional<QString> createdAt;
    QList<VentaHistorialItemModel> items;

    // Throws std::runtime_error when the sale or one of its lines is not a JSON object. Either
    // document reads the same; a pool shares what repeats between the sales of one read.
    static VentaHistorialModel fromJson(json::JsonView json, json::ReadPool* pool = nullptr);
    static VentaHistorialModel fromJson(const Json& json) { return fromJson(json::JsonView(&json)); }
    Json toJson() const;

    bool esEfectivoPagado() const { return estado == QLatin1String("7"); }
    bool esEfectivoPendiente() const { return estado == QLatin1String("8"); }
    bool esAnulada() const;
    QString medioPagoNombre() const;
};

} // namespace orvia
