#include "demo_server.h"

namespace orvia::demo {

void registerCatalogRoutes(DemoServer& s) {
    (void)s;
}

} // namespace orvia::demo
