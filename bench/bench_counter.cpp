// The counter's per-keystroke and per-scan work over a loaded catalogue of 1,000, 10,000 and
// 50,000 products (downloaded once from a loopback server into the real view model).
//
// BM_SearchKeystroke: one keystroke of the search field: PosViewModel::search with the field's new
// text, the grid's rows (productosFiltrados) ready. BM_SearchBaseline: the same queries scanned
// over the same names already folded (lower case, no accents), counting the hits.
// BM_ScanToCart: a product code and a scale label looked up and added to the cart.

#include "catalog_gen.h"
#include "core/config/app_config.h"
#include "core/utils/search_fold.h"
#include "data/repositories/catalog_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/services/api_service.h"
#include "data/services/device_service.h"
#include "data/services/storage_service.h"
#include "loopback_http_server.h"
#include "support_counter.h"
#include "support_qt_main.h"
#include "viewmodels/counter/pos_view_model.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <qcorotask.h>
#include <vector>

using namespace orvia;

namespace {

struct Counter : bench::CounterStack {
    httpkit::LoopbackHttpServer server;
    std::vector<QString> lowered; // the baseline's names, in catalogue order
    QString lastCode;             // code of the catalogue's last product
    QString label;                // a weight label of its last weighed product
};

QTemporaryDir& storageDir() {
    static QTemporaryDir dir;
    return dir;
}

// Emptied while the application still exists: sockets cannot outlive it.
std::map<int, std::unique_ptr<Counter>> g_counters;

Counter& counter(int productos) {
    auto& slot = g_counters[productos];
    if (slot)
        return *slot;
    auto c = std::make_unique<Counter>();
    const QByteArray answer = catalog_gen::generateCatalogAnswer(productos);
    c->server.setHandler(
        [answer](const httpkit::Request&) { return httpkit::Reply::text(answer, 200, "application/json"); });
    c->server.start();
    c->build(c->server.baseUrl(), storageDir().path());
    if (!QCoro::waitFor(c->vm->loadCatalog(1)))
        qFatal("the catalogue did not load");
    for (const CategoriaModel& cat : c->vm->categorias()) {
        for (const ProductoModel& p : cat.productos) {
            c->lowered.push_back(foldForSearch(p.nombre));
            if (p.codigo)
                c->lastCode = *p.codigo;
            if (p.esPesable && p.codigoPlu && p.codigoPlu->size() == 5)
                c->label = QStringLiteral("20") + *p.codigoPlu + QStringLiteral("005000");
        }
    }
    slot = std::move(c);
    return *slot;
}

// Keystroke pairs: the field's text before and after one more letter.
const std::vector<std::pair<QString, QString>>& queries() {
    static const std::vector<std::pair<QString, QString>> q{
        {QStringLiteral("lech"), QStringLiteral("leche")},         // a word: about one name in twenty
        {QStringLiteral("andina 4"), QStringLiteral("andina 49")}, // narrowing to a few
        {QStringLiteral("a"), QStringLiteral("an")},               // broad: most names
    };
    return q;
}

void BM_SearchKeystroke(benchmark::State& state) {
    Counter& c = counter(int(state.range(0)));
    const auto& [before, after] = queries()[std::size_t(state.range(1))];
    bool flip = false;
    for (auto _ : state) {
        c.vm->search(flip ? before : after);
        benchmark::DoNotOptimize(c.vm->productosFiltrados().size());
        flip = !flip;
    }
    c.vm->search(after);
    state.counters["rows"] = double(c.vm->productosFiltrados().size());
    c.vm->search(QString());
}

void BM_SearchBaseline(benchmark::State& state) {
    Counter& c = counter(int(state.range(0)));
    const auto& [before, after] = queries()[std::size_t(state.range(1))];
    auto count = [&c](const QString& q) {
        qsizetype hits = 0;
        for (const QString& name : c.lowered)
            hits += name.contains(q) ? 1 : 0;
        return hits;
    };
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(count(flip ? before : after));
        flip = !flip;
    }
    state.counters["rows"] = double(count(after));
}

void BM_ScanToCart(benchmark::State& state) {
    Counter& c = counter(int(state.range(0)));
    if (c.label.isEmpty() || c.lastCode.isEmpty()) {
        state.SkipWithError("no weighed product or code in the catalogue");
        return;
    }
    for (auto _ : state) {
        const BarcodeScanResult code = c.vm->onBarcodeScanned(c.lastCode);
        const BarcodeScanResult label = c.vm->onBarcodeScanned(c.label);
        if (!code.ok || !label.ok) {
            state.SkipWithError("a scan found nothing");
            break;
        }
        c.vm->clearCart();
    }
}

void searchArgs(benchmark::internal::Benchmark* b) {
    for (int n : {1000, 10000, 50000})
        for (int q = 0; q < int(queries().size()); ++q)
            b->Args({n, q});
}

} // namespace

BENCHMARK(BM_SearchKeystroke)->Apply(searchArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBaseline)->Apply(searchArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanToCart)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // The REST client logs every request and answer.
    return bench::runInQtApplication(argc, argv, true, [] { g_counters.clear(); });
}
