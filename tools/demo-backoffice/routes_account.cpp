#include "demo_server.h"

namespace orvia::demo {

void registerAccountRoutes(DemoServer& s) {
    (void)s;
}

} // namespace orvia::demo
