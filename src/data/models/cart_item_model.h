#pragma once

#include "data/models/producto_model.h"

#include <QString>
#include <optional>

namespace orvia {

// One line of the counter cart. Kitchen tickets read nombre(), cantidad(), cambios(),
// adicionales() and indicaciones(), the same members a past sale's line offers.
class CartItemModel {
public:
    struct Opciones {
        std::optional<QString> indicaciones;
        Json cambios = Json::array();
        Json adicionales = Json::array();
        std::optional<QString> nombrePersonalizado;
        bool esGenerico = false;
        bool esPesable = false;
        QString unidadMedida = QStringLiteral("un");
    };

    CartItemModel(QString lineKey, ProductoModel producto, double cantidad, double precioUnitario);
    CartItemModel(QString lineKey, ProductoModel producto, double cantidad, double precioUnitario,
                  Opciones opciones);

    const QString& lineKey() const { return m_lineKey; }
    const ProductoModel& producto() const { return m_producto; }
    double cantidad() const { return m_cantidad; }
    double precioUnitario() const { return m_precioUnitario; }
    const std::optional<QString>& indicaciones() const { return m_opciones.indicaciones; }
    const Json& cambios() const { return m_opciones.cambios; }
    const Json& adicionales() const { return m_opciones.adicionales; }
    const std::optional<QString>& nombrePersonalizado() const { return m_opciones.nombrePersonalizado; }
    bool esGenerico() const { return m_opciones.esGenerico; }
    bool esPesable() const { return m_opciones.esPesable; }
    const QString& unidadMedida() const { return m_opciones.unidadMedida; }

    // The two values that change while the line is in the cart.
    void setCantidad(double cantidad) { m_cantidad = cantidad; }
    void setIndicaciones(std::optional<QString> indicaciones) {
        m_opciones.indicaciones = std::move(indicaciones);
    }

    QString nombre() const;
    bool esMayoreo() const;
    double precioUnitarioEfectivo() const;
    double total() const { return precioUnitarioEfectivo() * m_cantidad; }
    double ahorroTotal() const;
    std::optional<ProductoEscalaMayoreoModel> proximaEscala() const;
    std::optional<double> siguientePrecioMayoreo() const;
    double faltaParaMayoreo() const;

    // The detail line of the sale request.
    Json toDetalleVentaJson() const;

    // The line as the pending-payment store keeps a frozen cart; read back as it was written.
    Json toJson() const;
    // None for anything that is not such a line (no product object, no positive quantity).
    static std::optional<CartItemModel> fromJson(const Json& value);

private:
    QString m_lineKey;
    ProductoModel m_producto;
    double m_cantidad;
    double m_precioUnitario;
    Opciones m_opciones;
};

} // namespace orvia
