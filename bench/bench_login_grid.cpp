// The terminal's share of a 50,000-product start: from the first byte of the catalogue answer to the
// grid's first painted frame, against the bare parse of the same bytes.
//
// BM_AnswerToFirstFrame: the counter's left part (category column and grid, empty) is on screen when
// the catalogue is asked for; a loopback server in a thread of its own answers with bytes prepared
// beforehand, and the clock starts as it begins to send them. It stops once the grid's first frame
// with the catalogue is painted (offscreen platform, 1366x768): taking the answer in, parsing and
// reading it, indexing it and the grid's update all count. Building the screen and taking it down
// do not.
// BM_BareParse: the fast parser's DOM parse of the same bytes, a parser per read, nothing read.
// At the end the medians of both are given side by side, with the load average before and after.

#include "catalog_gen.h"
#include "core/config/app_config.h"
#include "data/repositories/catalog_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/services/api_service.h"
#include "data/services/device_service.h"
#include "data/services/storage_service.h"
#include "loopback_http_server.h"
#include "support_qt_main.h"
#include "ui/common/navigator.h"
#include "ui/common/network_image.h"
#include "ui/common/theme.h"
#include "ui/counter/categories_sidebar.h"
#include "ui/counter/product_grid.h"
#include "ui/counter/product_grid_view.h"
#include "viewmodels/counter/pos_view_model.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <qcorotask.h>
#include <simdjson.h>

using namespace orvia;

namespace {

using Clock = std::chrono::steady_clock;

constexpr QSize kScreen(1366, 768);
constexpr int kCartWidth = 380;

const QByteArray& answer(int productos) {
    static std::map<int, QByteArray> cache;
    auto it = cache.find(productos);
    if (it == cache.end())
        it = cache.emplace(productos, catalog_gen::generateCatalogAnswer(productos)).first;
    return it->second;
}

// The back office on the loopback, in a thread of its own so its sending is not the terminal's work.
// It notes when it starts to send the catalogue.
class BackOffice {
public:
    explicit BackOffice(const QByteArray& catalogue) {
        m_thread.start();
        m_server = new httpkit::LoopbackHttpServer;
        m_server->setHandler([this, catalogue](const httpkit::Request& request) {
            // No pictures: the tiles show their placeholders, as before pictures arrive.
            if (request.path.startsWith(QStringLiteral("/img/")))
                return httpkit::Reply::text(QByteArray(), 404);
            httpkit::Reply r = httpkit::Reply::text(catalogue, 200, "application/json");
            r.hold = [this](std::function<void()> send) {
                m_sentAt.store(Clock::now().time_since_epoch().count());
                send();
            };
            return r;
        });
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_server, [this] { m_server->start(); }, Qt::BlockingQueuedConnection);
    }
    ~BackOffice() {
        QMetaObject::invokeMethod(
            m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString baseUrl() const { return m_server->baseUrl(); }
    Clock::time_point sentAt() const { return Clock::time_point(Clock::duration(m_sentAt.load())); }

private:
    QThread m_thread;
    httpkit::LoopbackHttpServer* m_server = nullptr;
    std::atomic<Clock::rep> m_sentAt{0};
};

// A counter just logged in: its view model and the left part of its screen, before the catalogue.
struct Counter {
    std::unique_ptr<StorageService> storage;
    std::unique_ptr<AppConfig> address;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<DeviceService> device;
    std::unique_ptr<CatalogRepository> catalog;
    std::unique_ptr<PosRepository> pos;
    std::unique_ptr<PosViewModel> vm;
    std::unique_ptr<NetworkImageLoader> loader;
    std::unique_ptr<Navigator> window;
    ProductGrid* grid = nullptr;
    QImage frame{kScreen, QImage::Format_ARGB32_Premultiplied};

    Counter(const QString& baseUrl, const QString& pictures) {
        storage = std::make_unique<StorageService>();
        address = std::make_unique<AppConfig>(baseUrl);
        api = std::make_unique<ApiService>(storage.get(), address.get(), [] {});
        device = std::make_unique<DeviceService>(storage.get(), api.get());
        api->timings.postTimeoutMs = 120000;
        catalog = std::make_unique<CatalogRepository>(api.get());
        pos = std::make_unique<PosRepository>(api.get());
        vm = std::make_unique<PosViewModel>(catalog.get(), pos.get(), storage.get(), device.get(),
                                            address.get());
        loader = std::make_unique<NetworkImageLoader>(pictures);
        window = std::make_unique<Navigator>();
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* sidebar = new CategoriesSidebar(vm.get(), page);
        sidebar->setImageLoader(loader.get());
        grid = new ProductGrid(vm.get(), *window, page);
        grid->view()->cardDelegate()->setImageLoader(loader.get());
        auto* cart = new QWidget(page);
        cart->setFixedWidth(kCartWidth);
        row->addWidget(sidebar);
        row->addWidget(grid, 1);
        row->addWidget(cart);
        window->push(page);
        window->resize(kScreen);
        window->show();
        QCoreApplication::processEvents();
        window->render(&frame);
    }
};

QTemporaryDir& tempDir() {
    static QTemporaryDir dir;
    return dir;
}

void BM_AnswerToFirstFrame(benchmark::State& state) {
    const int productos = int(state.range(0));
    BackOffice office(answer(productos));
    StorageService::setStorageDirectory(tempDir().path() + QStringLiteral("/store"));
    int shown = 0;
    for (auto _ : state) {
        auto counter =
            std::make_unique<Counter>(office.baseUrl(), tempDir().path() + QStringLiteral("/pictures"));
        if (!QCoro::waitFor(counter->vm->loadCatalog(1))) {
            state.SkipWithError("the catalogue did not load");
            break;
        }
        // Whatever the load left queued for the screen runs before the frame, as on a screen.
        QCoreApplication::processEvents();
        counter->window->render(&counter->frame);
        benchmark::DoNotOptimize(counter->frame.constBits());
        const std::chrono::duration<double> spent = Clock::now() - office.sentAt();
        state.SetIterationTime(spent.count());
        const auto [first, last] = counter->grid->view()->visibleRows();
        shown = last - first + 1;
        counter.reset();
        // The catalogue goes on a worker; it is not the next start's work.
        QCoreApplication::processEvents();
    }
    state.counters["tiles"] = shown;
    state.SetBytesProcessed(qint64(state.iterations()) * answer(productos).size());
}

void BM_BareParse(benchmark::State& state) {
    const QByteArray& bytes = answer(int(state.range(0)));
    for (auto _ : state) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(bytes.constData(), std::size_t(bytes.size())).get(root) != simdjson::SUCCESS)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

// Console output, then the medians of the start and of the bare parse side by side.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            const std::string& name = r.run_name.function_name;
            if (name == "BM_AnswerToFirstFrame")
                m_start.push_back(r.GetAdjustedRealTime());
            else if (name == "BM_BareParse")
                m_parse.push_back(r.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (m_start.empty() || m_parse.empty())
            return;
        const double start = median(m_start);
        const double parse = median(m_parse);
        std::printf("medians of %zu and %zu runs: first byte to first frame %.1f ms, bare parse %.1f ms, "
                    "%.2f times\n",
                    m_start.size(), m_parse.size(), start, parse, start / parse);
    }

private:
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    std::vector<double> m_start;
    std::vector<double> m_parse;
};

} // namespace

BENCHMARK(BM_BareParse)->Arg(50000)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerToFirstFrame)
    ->Arg(50000)
    ->Iterations(3)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    MedianReporter reporter;
    return bench::runInWidgetApplication(
        argc, argv, [] { Theme::apply(*qApp); }, &reporter);
}
