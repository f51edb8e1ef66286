#pragma once

// The choices of the product options dialog without any widget: option groups read from the
// product's "cambios" in the answer's own key order, the variant out of its "adicionales", the
// quantity, the unit price and the values a confirmed choice hands to the cart.

#include "data/models/producto_model.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace orvia {

struct CambioOption {
    QString nombre;
    double precio = 0.0;
    // Same name and same price (a price that is not a number equals nothing).
    friend bool operator==(const CambioOption& a, const CambioOption& b) {
        return a.nombre == b.nombre && a.precio == b.precio;
    }
};

struct CambioGroup {
    QString nombre;
    bool esMultiple = false;
    QList<CambioOption> opciones;
};

struct Variante {
    QString nombre;
    double valor = 0.0;
};

// What a confirmed choice hands to the cart line.
struct CustomizationResult {
    int cantidad = 1;
    std::optional<QString> indicaciones;
    Json cambios = Json::array();
    Json adicionales = Json::array();
    double precioFinal = 0.0;
};

class ProductCustomizationState {
public:
    static inline const QString kVarianteRequerida =
        QStringLiteral("Debes seleccionar una variante antes de agregar el producto.");

    explicit ProductCustomizationState(const ProductoModel& producto);

    const ProductoModel& producto() const { return m_producto; }
    const QList<CambioGroup>& grupos() const { return m_grupos; }
    const QList<Variante>& variantes() const { return m_variantes; }
    bool tieneVariantes() const { return !m_variantes.isEmpty(); }

    // Variant chips: the chosen one again clears the choice, another one takes its place.
    void tocarVariante(const QString& nombre);
    const std::optional<QString>& varianteSeleccionada() const { return m_varianteSeleccionada; }

    // Single choice: a chip always leaves one option chosen.
    void elegir(const QString& grupo, const CambioOption& opcion);
    std::optional<CambioOption> elegida(const QString& grupo) const;

    // Multiple choice: ticked options keep the order in which they were ticked.
    void marcar(const QString& grupo, const CambioOption& opcion, bool marcada);
    bool estaMarcada(const QString& grupo, const CambioOption& opcion) const;

    int cantidad() const { return m_cantidad; }
    void aumentar() { ++m_cantidad; }
    void disminuir();
    bool puedeDisminuir() const { return m_cantidad > 1; }

    // The unit price with every choice: the list price (or a chosen variant's value above 0) plus
    // the chosen options.
    double calcularPrecioFinal() const;
    double total() const { return m_cantidad * calcularPrecioFinal(); }

    // The values to hand on, or the refusal text when a required variant is missing.
    std::variant<CustomizationResult, QString> confirmar(const QString& notas) const;

private:
    void parseCambios();
    void parseVariantes();

    struct Marcadas {
        QString grupo;
        QList<CambioOption> opciones;
    };

    ProductoModel m_producto;
    QList<CambioGroup> m_grupos;
    QList<Variante> m_variantes;
    // Both keyed by group name in the order the names first appeared: groups of the same name share
    // one choice.
    QList<std::pair<QString, CambioOption>> m_seleccionUnica;
    QList<Marcadas> m_seleccionMultiple;
    std::optional<QString> m_varianteSeleccionada;
    int m_cantidad = 1;
};

} // namespace orvia
