// The counter's product grid showing one category of 1,000, 10,000 and 50,000 products (downloaded
// from a loopback server into the real view model), painted with the category column into a
// 1366x768 picture, the cart panel's room left free.
//
// BM_GridFrame: one frame of the grid at the top of the category, its pictures in memory.
// BM_GridScroll: a scroll by one screen (down and back up in turns) and the frame that shows it, every
// tile painted afresh (as on a screen not seen before; the pictures are in memory).
// BM_GridCreate: building the grid and the sidebar over the loaded category and painting the first
// frame; "widgets" counts the widgets the grid holds, the same whatever the number of products.
// At the end the 50,000-product figures are given as ratios to the 1,000-product ones.
// Each runs three times; the ratios take the medians.

#include "catalog_gen.h"
#include "core/config/app_config.h"
#include "data/repositories/catalog_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/services/api_service.h"
#include "data/services/device_service.h"
#include "data/services/storage_service.h"
#include "loopback_http_server.h"
#include "support_counter.h"
#include "support_qt_main.h"
#include "ui/common/navigator.h"
#include "ui/common/network_image.h"
#include "ui/common/theme.h"
#include "ui/counter/categories_sidebar.h"
#include "ui/counter/product_grid.h"
#include "ui/counter/product_grid_view.h"
#include "viewmodels/counter/pos_view_model.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <qcorotask.h>

using namespace orvia;

namespace {

// The generated catalogue with every product moved into its first category.
QByteArray oneCategory(int productos) {
    const QByteArray bytes = catalog_gen::generateCatalogAnswer(productos);
    Json answer = Json::parse(bytes.constBegin(), bytes.constEnd());
    Json& categorias = answer["categorias"];
    Json all = Json::array();
    for (Json& c : categorias)
        for (Json& p : c["productos"])
            all.push_back(std::move(p));
    Json first = categorias.at(0);
    first["productos"] = std::move(all);
    categorias = Json::array({std::move(first)});
    const std::string text = answer.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

QByteArray picture() {
    QImage img(320, 240, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), QColor::fromRgba(0xFFFDE68A));
    p.setBrush(QColor::fromRgba(0xFFB45309));
    p.drawEllipse(img.rect().adjusted(60, 40, -60, -40));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

QTemporaryDir& tempDir() {
    static QTemporaryDir dir;
    return dir;
}

struct Catalogue : bench::CounterStack {
    httpkit::LoopbackHttpServer server;
    std::unique_ptr<NetworkImageLoader> loader;
};

// Kept across the benchmarks, and emptied while the application still exists: widgets and sockets
// cannot outlive it.
std::map<int, std::unique_ptr<Catalogue>> g_catalogues;

Catalogue& catalogue(int productos) {
    auto& slot = g_catalogues[productos];
    if (slot)
        return *slot;
    auto c = std::make_unique<Catalogue>();
    const QByteArray answer = oneCategory(productos);
    const QByteArray png = picture();
    c->server.setHandler([answer, png](const httpkit::Request& r) {
        if (r.path.startsWith(QStringLiteral("/img/")))
            return httpkit::Reply::text(png, 200, "image/png");
        return httpkit::Reply::text(answer, 200, "application/json");
    });
    c->server.start();
    c->build(c->server.baseUrl(), tempDir().path() + QStringLiteral("/store"));
    c->loader = std::make_unique<NetworkImageLoader>(tempDir().path() + QStringLiteral("/pictures-") +
                                                     QString::number(productos));
    if (!QCoro::waitFor(c->vm->loadCatalog(1)) || c->vm->productosFiltrados().size() != productos)
        qFatal("the catalogue did not load as one category");
    slot = std::move(c);
    return *slot;
}

// The counter's left part at the screen's size.
struct Screen {
    Navigator window;
    ProductGrid* grid;
    QImage frame{bench::kScreen, QImage::Format_ARGB32_Premultiplied};

    explicit Screen(Catalogue& c) : grid(bench::showCounterLeftPart(window, c.vm.get(), c.loader.get())) {}
    void paint() { window.render(&frame); }
    // Paints until every tile in view has its picture (they arrive over the loopback).
    void settle() {
        QElapsedTimer t;
        t.start();
        do {
            paint();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (grid->view()->cardDelegate()->paintedLoading() && t.elapsed() < 20000);
    }
    QScrollBar* bar() const { return grid->view()->verticalScrollBar(); }
};

std::map<int, std::unique_ptr<Screen>> g_screens;

Screen& screen(int productos) {
    auto& slot = g_screens[productos];
    if (!slot) {
        slot = std::make_unique<Screen>(catalogue(productos));
        // Pictures of the first two screens, as a cashier who has looked at them has them.
        slot->bar()->setValue(slot->bar()->pageStep());
        slot->settle();
        slot->bar()->setValue(0);
        slot->settle();
    }
    return *slot;
}

void BM_GridFrame(benchmark::State& state) {
    Screen& s = screen(int(state.range(0)));
    s.bar()->setValue(0);
    for (auto _ : state) {
        s.paint();
        benchmark::DoNotOptimize(s.frame.constBits());
    }
    const auto [first, last] = s.grid->view()->visibleRows();
    state.counters["tiles"] = double(last - first + 1);
}

void BM_GridScroll(benchmark::State& state) {
    Screen& s = screen(int(state.range(0)));
    const int page = s.bar()->pageStep();
    bool down = true;
    for (auto _ : state) {
        s.grid->view()->cardDelegate()->clearTiles();
        s.bar()->setValue(down ? page : 0);
        s.paint();
        benchmark::DoNotOptimize(s.frame.constBits());
        down = !down;
    }
    s.bar()->setValue(0);
}

void BM_GridCreate(benchmark::State& state) {
    Catalogue& c = catalogue(int(state.range(0)));
    qsizetype widgets = 0;
    for (auto _ : state) {
        auto s = std::make_unique<Screen>(c);
        s->paint();
        widgets = s->grid->findChildren<QWidget*>().size();
        benchmark::DoNotOptimize(s->frame.constBits());
        // Taking the screen down is not part of building it.
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["widgets"] = double(widgets);
}

// Console output, then each benchmark's 50,000-product time as a ratio to its 1,000-product time
// (medians of the repetitions), in wall-clock and in processor time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median)
                continue;
            const int count = std::atoi(r.run_name.args.c_str());
            Times& t = m_times[r.run_name.function_name][count];
            if (median || !t.median) {
                t = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime(), median};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, byCount] : m_times) {
            const auto small = byCount.find(1000);
            const auto large = byCount.find(50000);
            if (small == byCount.end() || large == byCount.end() || small->second.real <= 0 ||
                small->second.cpu <= 0)
                continue;
            std::printf("%s: 50000 / 1000 = %.2f (wall), %.2f (cpu)\n", name.c_str(),
                        large->second.real / small->second.real, large->second.cpu / small->second.cpu);
        }
    }

private:
    struct Times {
        double real = 0;
        double cpu = 0;
        bool median = false;
    };
    std::map<std::string, std::map<int, Times>> m_times;
};

} // namespace

BENCHMARK(BM_GridFrame)->Arg(1000)->Arg(10000)->Arg(50000)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScroll)->Arg(1000)->Arg(10000)->Arg(50000)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridCreate)->Arg(1000)->Arg(10000)->Arg(50000)->Repetitions(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    RatioReporter reporter;
    return bench::runInWidgetApplication(
        argc, argv, [] { Theme::apply(*qApp); }, &reporter, true,
        [] {
            g_screens.clear();
            g_catalogues.clear();
        });
}
