// Reading a catalogue answer into a CatalogResult, next to parsing the same bytes alone.
// The full-read benchmark also reports the memory the loaded catalogue keeps once the parsed
// document is gone ("mem_bytes", and "mem_ratio" against the answer's size).

#include "catalog_gen.h"
#include "data/models/catalog_result.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <map>

using namespace orvia;

namespace {

const QByteArray& answer(int productos) {
    static std::map<int, QByteArray> cache;
    auto it = cache.find(productos);
    if (it == cache.end())
        it = cache.emplace(productos, catalog_gen::generateCatalogAnswer(productos)).first;
    return it->second;
}

Json parse(const QByteArray& bytes) {
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_ParseOnly(benchmark::State& state) {
    const QByteArray& bytes = answer(int(state.range(0)));
    for (auto _ : state) {
        Json document = parse(bytes);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void BM_FullRead(benchmark::State& state) {
    const QByteArray& bytes = answer(int(state.range(0)));
    for (auto _ : state) {
        CatalogResult result;
        {
            const Json document = parse(bytes);
            result = CatalogResult::fromJson(document);
        }
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        result = CatalogResult();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());

    malloc_trim(0);
    const std::size_t before = heapInUse();
    CatalogResult kept;
    {
        const Json document = parse(bytes);
        kept = CatalogResult::fromJson(document);
    }
    const std::size_t after = heapInUse();
    const double held = after > before ? double(after - before) : 0.0;
    state.counters["answer_bytes"] = double(bytes.size());
    state.counters["mem_bytes"] = held;
    state.counters["mem_ratio"] = held / double(bytes.size());
    benchmark::DoNotOptimize(kept);
}

} // namespace

BENCHMARK(BM_ParseOnly)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRead)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
