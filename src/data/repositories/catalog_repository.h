#pragma once

#include "data/models/catalog_result.h"

#include <QCoroTask>

namespace orvia {

class ApiService;

// Downloads the branch's catalogue and configuration.
class CatalogRepository {
public:
    explicit CatalogRepository(ApiService* api) : m_api(api) {}

    // A failed request gives a failure result; an answer that cannot be read throws
    // std::runtime_error to the caller.
    QCoro::Task<CatalogResult> getCatalog(qint64 sucursalId);

    static inline const QString kErrorCatalogo = QStringLiteral("Error al cargar catálogo.");

private:
    ApiService* m_api;
};

} // namespace orvia
