#pragma once

// What every fuzz target shares: the input as Qt bytes, the terminal's own JSON parse, and the
// libFuzzer entry point. The regression test (tests/core/test_fuzz_regressions.cpp) compiles the
// same targets without the entry point and feeds them the inputs kept in fuzz/regressions/.

#include "core/utils/json_reader.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace orvia::fuzz {

// The answer body as the terminal parses it; empty for what is no JSON.
inline std::optional<Json> parseAnswer(const QByteArray& bytes) {
    return json::parse(bytes);
}

// Runs a reader that may refuse its input with std::runtime_error (the readers' documented way
// to refuse); any other exception escapes and is a finding.
template <typename F> void allowingRefusal(F&& read) {
    try {
        read();
    } catch (const std::runtime_error&) {
    }
}

// A broken promise of a reader: reported as a crash.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

} // namespace orvia::fuzz

#ifdef ORVIA_FUZZ_ENTRY
#define ORVIA_FUZZ_TARGET(reader)                                                                            \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {                      \
        reader(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));               \
        return 0;                                                                                            \
    }
#else
#define ORVIA_FUZZ_TARGET(reader)
#endif

namespace orvia::fuzz {

// What the terminal keeps of a model (toJson) must read back as the same model.
template <typename Model> void expectKeptAsRead(const Model& model, const char* what) {
    const Json kept = model.toJson();
    try {
        if (Model::fromJson(kept).toJson() != kept)
            fail(what);
    } catch (const std::runtime_error&) {
        fail(what);
    }
}

// Every element of an array (or the value itself when it is none) through a reader that may
// refuse it.
template <typename F> void forEachElement(const Json& value, F&& read) {
    if (!value.is_array()) {
        allowingRefusal([&] { read(value); });
        return;
    }
    for (const Json& e : value)
        allowingRefusal([&] { read(e); });
}

} // namespace orvia::fuzz
