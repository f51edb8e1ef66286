#include "data/repositories/catalog_repository.h"

#include "core/config/app_config.h"
#include "data/services/api_service.h"

namespace orvia {

QCoro::Task<CatalogResult> CatalogRepository::getCatalog(qint64 sucursalId) {
    Json body = Json::object();
    body["IdSucursal"] = sucursalId;
    body["origen"] = "pos";
    const ApiResponse response = co_await m_api->post(AppConfig::refreshCatalogUrl(), std::move(body));
    // A 2xx answer of JSON null has no body: the fallback text applies.
    if (response.success && response.data && !response.data->is_null())
        co_return CatalogResult::fromJson(*response.data);
    co_return CatalogResult::failure(response.error.value_or(kErrorCatalogo));
}

} // namespace orvia
