// The event loop while the counter loads a catalogue of 50,000 products through
// PosViewModel::loadCatalog from a loopback server. The server runs in a thread of its own, so its
// sending is not counted as the terminal's. A 10 ms timer ticks throughout; "max_late_ms" is the
// largest delay of a tick past its due time over every load, "ticks" how many there were.
// BM_TimerIdle runs the same timer with nothing else to do, as the baseline.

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
#include "viewmodels/counter/pos_view_model.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <qcorotask.h>

using namespace orvia;

namespace {

constexpr int kTickMs = 10;

// The largest lateness of a 10 ms timer's ticks while it runs.
class TickProbe {
public:
    TickProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double late = double(now - m_last) / 1e6 - kTickMs;
            m_maxLateMs = std::max(m_maxLateMs, late);
            m_last = now;
            ++m_ticks;
        });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double maxLateMs() const { return m_maxLateMs; }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_maxLateMs = 0;
    int m_ticks = 0;
};

struct Counter : bench::CounterStack {
    QThread serverThread;
    httpkit::LoopbackHttpServer* server = nullptr;
    QTemporaryDir dir;

    explicit Counter(int productos) {
        serverThread.start();
        server = new httpkit::LoopbackHttpServer;
        server->moveToThread(&serverThread);
        // The answer is made on the server's thread too: a peer's work, whose many small blocks
        // freed on this thread would leave its allocator a heap to tidy in the middle of a load.
        QMetaObject::invokeMethod(
            server,
            [this, productos] {
                const QByteArray answer = catalog_gen::generateCatalogAnswer(productos);
                server->setHandler([answer](const httpkit::Request&) {
                    return httpkit::Reply::text(answer, 200, "application/json");
                });
                server->start();
            },
            Qt::BlockingQueuedConnection);
        build(server->baseUrl(), dir.path());
    }
    ~Counter() {
        vm.reset();
        pos.reset();
        catalog.reset();
        api.reset();
        QMetaObject::invokeMethod(
            server, [this] { delete server; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
        // The stores go before their folder.
        device.reset();
        storage.reset();
    }
};

void BM_LoadCatalogLatency(benchmark::State& state) {
    Counter c(int(state.range(0)));
    TickProbe probe;
    int loaded = 0;
    for (auto _ : state) {
        probe.start();
        if (QCoro::waitFor(c.vm->loadCatalog(1)))
            ++loaded;
        probe.stop();
    }
    if (loaded != state.iterations())
        state.SkipWithError("a load failed");
    state.counters["max_late_ms"] = probe.maxLateMs();
    state.counters["ticks"] = probe.ticks();
    state.counters["products"] = double(c.vm->productosFiltrados().size());
}

void BM_TimerIdle(benchmark::State& state) {
    TickProbe probe;
    for (auto _ : state) {
        probe.start();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        probe.stop();
    }
    state.counters["max_late_ms"] = probe.maxLateMs();
    state.counters["ticks"] = probe.ticks();
}

} // namespace

BENCHMARK(BM_TimerIdle)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCatalogLatency)->Arg(50000)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runInQtApplication(argc, argv, true);
}
