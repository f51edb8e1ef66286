#pragma once

// The generated catalogue answers the catalogue benchmarks read, and the fast parser's bare parse they
// are measured against. Inline: only the benchmarks that link the fast parser include this.

#include "catalog_gen.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <map>
#include <simdjson.h>

namespace orvia::bench {

// The answer for a catalogue of that many products, made once per run.
inline const QByteArray& catalogAnswer(int productos) {
    static std::map<int, QByteArray> cache;
    auto it = cache.find(productos);
    if (it == cache.end())
        it = cache.emplace(productos, catalog_gen::generateCatalogAnswer(productos)).first;
    return it->second;
}

// One DOM parse of bytes with a parser of its own, as the terminal's read has; nothing is read.
inline void bareParse(benchmark::State& state, const QByteArray& bytes) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(bytes.constData(), std::size_t(bytes.size())).get(root) != simdjson::SUCCESS)
        state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
}

} // namespace orvia::bench
