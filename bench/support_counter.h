#pragma once

// The counter as the benchmarks build it over a back office on the loopback: its data side, as the
// shell builds it, and the left part of its screen.

#include "core/config/app_config.h"
#include "data/repositories/catalog_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/services/api_service.h"
#include "data/services/device_service.h"
#include "data/services/storage_service.h"
#include "viewmodels/counter/pos_view_model.h"

#include <QSize>
#include <QString>
#include <memory>

namespace orvia {
class Navigator;
class NetworkImageLoader;
class ProductGrid;
} // namespace orvia

namespace orvia::bench {

// The screen the counter is measured on, and the room the cart panel takes at its right.
constexpr QSize kScreen(1366, 768);
constexpr int kCartWidth = 380;

// Stores, client, device, repositories and the view model over one back office.
struct CounterStack {
    std::unique_ptr<StorageService> storage;
    std::unique_ptr<AppConfig> address;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<DeviceService> device;
    std::unique_ptr<CatalogRepository> catalog;
    std::unique_ptr<PosRepository> pos;
    std::unique_ptr<PosViewModel> vm;

    // Builds them all against the back office at baseUrl, the stores in storageDir. The client waits
    // as long as the largest catalogue answer takes.
    void build(const QString& baseUrl, const QString& storageDir);
};

// The category column and the product grid over vm, the cart panel's room left free, pushed on
// window at the screen's size and shown. Answers the grid.
ProductGrid* showCounterLeftPart(Navigator& window, PosViewModel* vm, NetworkImageLoader* loader);

} // namespace orvia::bench
