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
#include "support_catalog_answer.h"
#include "support_counter.h"
#include "support_medians.h"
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
struct Counter : bench::CounterStack {
    std::unique_ptr<NetworkImageLoader> loader;
    std::unique_ptr<Navigator> window;
    ProductGrid* grid = nullptr;
    QImage frame{bench::kScreen, QImage::Format_ARGB32_Premultiplied};

    Counter(const QString& baseUrl, const QString& store, const QString& pictures) {
        build(baseUrl, store);
        loader = std::make_unique<NetworkImageLoader>(pictures);
        window = std::make_unique<Navigator>();
        grid = bench::showCounterLeftPart(*window, vm.get(), loader.get());
        window->render(&frame);
    }
};

QTemporaryDir& tempDir() {
    static QTemporaryDir dir;
    return dir;
}

void BM_AnswerToFirstFrame(benchmark::State& state) {
    const int productos = int(state.range(0));
    BackOffice office(bench::catalogAnswer(productos));
    int shown = 0;
    for (auto _ : state) {
        auto counter =
            std::make_unique<Counter>(office.baseUrl(), tempDir().path() + QStringLiteral("/store"),
                                      tempDir().path() + QStringLiteral("/pictures"));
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
    state.SetBytesProcessed(qint64(state.iterations()) * bench::catalogAnswer(productos).size());
}

void BM_BareParse(benchmark::State& state) {
    const QByteArray& bytes = bench::catalogAnswer(int(state.range(0)));
    for (auto _ : state) {
        bench::bareParse(state, bytes);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

// The medians of the start and of the bare parse side by side.
void printMedians(const bench::MedianReporter& runs) {
    const std::vector<double> starts = runs.times("BM_AnswerToFirstFrame");
    const std::vector<double> parses = runs.times("BM_BareParse");
    if (starts.empty() || parses.empty())
        return;
    const double start = bench::MedianReporter::median(starts);
    const double parse = bench::MedianReporter::median(parses);
    std::printf("medians of %zu and %zu runs: first byte to first frame %.1f ms, bare parse %.1f ms, "
                "%.2f times\n",
                starts.size(), parses.size(), start, parse, start / parse);
}

} // namespace

BENCHMARK(BM_BareParse)->Arg(50000)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerToFirstFrame)
    ->Arg(50000)
    ->Iterations(3)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bench::MedianReporter reporter(printMedians);
    return bench::runInWidgetApplication(
        argc, argv, [] { Theme::apply(*qApp); }, &reporter);
}
