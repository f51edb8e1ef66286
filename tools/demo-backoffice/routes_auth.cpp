#include "demo_server.h"

namespace orvia::demo {

void registerAuthRoutes(DemoServer& s) {
    (void)s;
}

} // namespace orvia::demo
