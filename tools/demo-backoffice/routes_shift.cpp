#include "demo_server.h"

namespace orvia::demo {

void registerShiftRoutes(DemoServer& s) {
    (void)s;
}

} // namespace orvia::demo
