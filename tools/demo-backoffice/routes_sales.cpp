#include "demo_server.h"

namespace orvia::demo {

void registerSalesRoutes(DemoServer& s) {
    (void)s;
}

} // namespace orvia::demo
