#pragma once

#include "data/models/categoria_model.h"
#include "data/models/config_model.h"

#include <QList>
#include <QString>
#include <optional>

namespace orvia {

// The catalogue of a branch as one download gives it to the sales screen.
struct CatalogResult {
    bool success = false;
    std::optional<ConfigModel> config;
    QList<CategoriaModel> categorias;
    Json impresoras = Json::array(); // the kitchen printer list exactly as sent
    std::optional<Json> user;        // the issuer data object
    std::optional<QString> error;

    // Reads a successful answer's body. Throws std::runtime_error when the body, a configuration,
    // a category or a product is not a JSON object, or a product's reader refuses it.
    static CatalogResult fromJson(const Json& body);
    static CatalogResult failure(const QString& error);
};

} // namespace orvia
