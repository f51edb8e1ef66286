#include "demo_server.h"

namespace orvia::demo {

void registerPrintingRoutes(DemoServer& s) {
    (void)s;
}

} // namespace orvia::demo
