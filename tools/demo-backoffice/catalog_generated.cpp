/*
 * Builds the generated catalogue answer once at registration and serves those bytes to each
 * authorised request on the branch catalogue route.
 */
#include "catalog_gen.h"
#include "demo_generated_catalog.h"
#include "route_helpers.h"

#include <QDebug>
#include <memory>

namespace orvia::demo {

void registerGeneratedCatalog(DemoServer& s, int productos) {
    // Generated once; every download answers the same bytes.
    auto answer = std::make_shared<const QByteArray>(catalog_gen::generateCatalogAnswer(productos));
    // Megabytes are decimal here: 2340000 bytes print as 2.3.
    qInfo().noquote() << QStringLiteral("Catálogo generado: %1 productos (%2 MB)")
                             .arg(productos)
                             .arg(double(answer->size()) / 1e6, 0, 'f', 1);
    // The handler shares ownership of the answer but holds the server by reference.
    s.route("POST", "/api/refreshProductosPorSucursal", [&s, answer](const Request& req) {
        if (!routes::authorized(s, req))
            return routes::refused(401, "No autenticado");
        return Reply::text(*answer, 200, "application/json");
    });
}

} // namespace orvia::demo
