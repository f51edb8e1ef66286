/*
 * Puts together a working counter in two steps, data first and screen second. The data objects
 * hold plain pointers to those made before them, so the order of building matters and the stack
 * must outlive the widgets laid over its view model. The screen step returns after one round of
 * events, with the grid ready to be rendered by the caller.
 */
#include "support_counter.h"

#include "ui/common/navigator.h"
#include "ui/common/network_image.h"
#include "ui/counter/categories_sidebar.h"
#include "ui/counter/product_grid.h"
#include "ui/counter/product_grid_view.h"

#include <QCoreApplication>
#include <QHBoxLayout>

namespace orvia::bench {

// Call it once per stack: a second call would replace the storage while the earlier client still
// points to it.
void CounterStack::build(const QString& baseUrl, const QString& storageDir) {
    storage = std::make_unique<StorageService>(storageDir);
    address = std::make_unique<AppConfig>(baseUrl);
    api = std::make_unique<ApiService>(storage.get(), address.get(), [] {});
    device = std::make_unique<DeviceService>(storage.get(), api.get());
    api->timings.postTimeoutMs = 120000;
    catalog = std::make_unique<CatalogRepository>(api.get());
    pos = std::make_unique<PosRepository>(api.get());
    vm = std::make_unique<PosViewModel>(catalog.get(), pos.get(), storage.get(), device.get(), address.get());
}

ProductGrid* showCounterLeftPart(Navigator& window, PosViewModel* vm, NetworkImageLoader* loader) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* sidebar = new CategoriesSidebar(vm, page);
    sidebar->setImageLoader(loader);
    auto* grid = new ProductGrid(vm, window, page);
    grid->view()->cardDelegate()->setImageLoader(loader);
    auto* cart = new QWidget(page);
    cart->setFixedWidth(kCartWidth);
    row->addWidget(sidebar);
    // Only the grid stretches, so it takes what the sidebar and the fixed 380 pixels of the cart
    // leave of the 1366.
    row->addWidget(grid, 1);
    row->addWidget(cart);
    window.push(page);
    window.resize(kScreen);
    window.show();
    // Lets the pending show and layout events run, so the grid has its real size before the caller
    // paints.
    QCoreApplication::processEvents();
    return grid;
}

} // namespace orvia::bench
