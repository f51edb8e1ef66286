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
#include "support_load.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <simdjson.h>

using namespace orvia;

namespace {

const QByteArray& answer(int productos) {
    static std::map<int, QByteArray> cache;
    auto it = cache.find(productos);
    if (it == cache.end())
        it = cache.emplace(productos, catalog_gen::generateCatalogAnswer(productos)).first;
    return it->second;
}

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
    const QByteArray& bytes = answer(int(state.range(0)));
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A parser per read, as the terminal's read has.
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(bytes.constData(), std::size_t(bytes.size())).get(root) != simdjson::SUCCESS)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
    domParseSeconds()[int(state.range(0))] = spent.count() / double(state.iterations());
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void BM_FullRead(benchmark::State& state) {
    const QByteArray& bytes = answer(int(state.range(0)));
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
    const QByteArray& bytes = answer(int(state.range(0)));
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

// Console output, then for each size the medians of the full read and of the bare parse side by side.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            Sizes& s = m_runs[std::atoi(r.run_name.args.c_str())];
            const double ms = r.GetAdjustedRealTime();
            if (r.run_name.function_name == "BM_DomParse")
                s.parse.push_back(ms);
            else if (r.run_name.function_name == "BM_FullRead") {
                s.read.push_back(ms);
                if (const auto it = r.counters.find("mem_ratio"); it != r.counters.end())
                    s.memRatio.push_back(it->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (auto& [productos, s] : m_runs) {
            if (s.parse.empty() || s.read.empty())
                continue;
            const double read = median(s.read);
            const double parse = median(s.parse);
            std::printf("%d products, medians of %zu and %zu runs: full read %.1f ms, bare parse %.1f ms, "
                        "%.2f times; memory kept %.2f times the answer\n",
                        productos, s.read.size(), s.parse.size(), read, parse, read / parse,
                        s.memRatio.empty() ? 0.0 : median(s.memRatio));
        }
    }

private:
    struct Sizes {
        std::vector<double> parse;
        std::vector<double> read;
        std::vector<double> memRatio;
    };
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    std::map<int, Sizes> m_runs;
};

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
    MedianReporter reporter;
    return orvia::bench::runPlain(argc, argv, &reporter);
}
