// Reading a catalogue answer into a CatalogResult, against the fast parser's bare DOM parse of the
// same bytes in the same run, at 1,000, 10,000 and 50,000 products, three repetitions each.
//
// BM_DomParse: the bytes parsed into the fast parser's document, nothing read (the baseline).
// BM_FullRead: the bytes parsed and read into the catalogue (what the terminal does off the loop);
// "vs_dom_parse" is its time over BM_DomParse's at the same size, and it reports the memory the
// loaded catalogue keeps once the parsed document is gone ("mem_bytes", and "mem_ratio" against
// the answer's size).
// BM_FullReadOurParser: the same read over our own parser's document, for comparison.
// At the end each size's medians are given side by side, with the load average before and after.

#include "catalog_gen.h"
#include "core/utils/json_view.h"
#include "data/models/catalog_result.h"
#include "data/models/catalog_view_readers.h"
#include "support_catalog_answer.h"
#include "support_load.h"
#include "support_medians.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <simdjson.h>

using namespace orvia;

namespace {

// Seconds per bare parse, by size, as BM_DomParse measured them.
std::map<int, double>& domParseSeconds() {
    static std::map<int, double> seconds;
    return seconds;
}

std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

CatalogResult fullRead(const QByteArray& bytes) {
    const std::optional<json::Document> document = json::Document::parse(bytes);
    if (!document)
        throw std::runtime_error("the generated answer is no JSON");
    return catalog_read::catalogo(document->root());
}

void BM_DomParse(benchmark::State& state) {
    const QByteArray& bytes = bench::catalogAnswer(int(state.range(0)));
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bench::bareParse(state, bytes);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
    domParseSeconds()[int(state.range(0))] = spent.count() / double(state.iterations());
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void BM_FullRead(benchmark::State& state) {
    const QByteArray& bytes = bench::catalogAnswer(int(state.range(0)));
    double seconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        CatalogResult result = fullRead(bytes);
        benchmark::DoNotOptimize(result);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.PauseTiming();
        result = CatalogResult();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
    if (const auto it = domParseSeconds().find(int(state.range(0))); it != domParseSeconds().end())
        state.counters["vs_dom_parse"] = seconds / double(state.iterations()) / it->second;

    malloc_trim(0);
    const std::size_t before = heapInUse();
    CatalogResult kept = fullRead(bytes);
    malloc_trim(0);
    const std::size_t after = heapInUse();
    const double held = after > before ? double(after - before) : 0.0;
    state.counters["answer_bytes"] = double(bytes.size());
    state.counters["mem_bytes"] = held;
    state.counters["mem_ratio"] = held / double(bytes.size());
    benchmark::DoNotOptimize(kept);
}

void BM_FullReadOurParser(benchmark::State& state) {
    const QByteArray& bytes = bench::catalogAnswer(int(state.range(0)));
    for (auto _ : state) {
        CatalogResult result;
        {
            const Json document = Json::parse(bytes.constBegin(), bytes.constEnd());
            result = CatalogResult::fromJson(document);
        }
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        result = CatalogResult();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

// For each size, the medians of the full read and of the bare parse side by side.
void printMedians(const bench::MedianReporter& runs) {
    for (int productos : runs.args("BM_FullRead")) {
        const std::vector<double> reads = runs.times("BM_FullRead", productos);
        const std::vector<double> parses = runs.times("BM_DomParse", productos);
        if (parses.empty() || reads.empty())
            continue;
        const std::vector<double> memRatio = runs.counter("BM_FullRead", productos, "mem_ratio");
        const double read = bench::MedianReporter::median(reads);
        const double parse = bench::MedianReporter::median(parses);
        std::printf("%d products, medians of %zu and %zu runs: full read %.1f ms, bare parse %.1f ms, "
                    "%.2f times; memory kept %.2f times the answer\n",
                    productos, reads.size(), parses.size(), read, parse, read / parse,
                    memRatio.empty() ? 0.0 : bench::MedianReporter::median(memRatio));
    }
}

} // namespace

BENCHMARK(BM_DomParse)->Arg(1000)->Arg(10000)->Arg(50000)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRead)->Arg(1000)->Arg(10000)->Arg(50000)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullReadOurParser)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bench::MedianReporter reporter(printMedians);
    return orvia::bench::runPlain(argc, argv, &reporter);
}
