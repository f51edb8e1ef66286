#pragma once

#include "demo_server.h"

namespace orvia::demo {

// Serves a generated catalogue of the given number of products (categories of 250, every kind of
// product) to every branch in place of the demo one, for trying the counter at scale. Call after
// registerCatalogRoutes; the pictures it names are served like the demo's.
void registerGeneratedCatalog(DemoServer& s, int productos);

} // namespace orvia::demo
