#pragma once

#include "data/models/producto_model.h"

#include <QList>
#include <QString>

namespace orvia {

// A catalogue category with its products in the server's order.
struct CategoriaModel {
    qint64 id = 0;
    QString nombre = QStringLiteral("Categoría");
    QList<ProductoModel> productos;

    // Throws std::runtime_error when a product is not a JSON object or its reader refuses it.
    static CategoriaModel fromJson(const Json& json, json::ReadPool* pool = nullptr);
    Json toJson() const;
};

} // namespace orvia
