/*
 * Brackets a benchmark run with two readings of the system's load average and judges from them
 * whether the figures can stand. The first reading is kept in a function's static variable, where
 * the closing report finds it, so the two reports must run in that order. runPlain does this
 * around the benchmark library's own start, run and shutdown.
 */
#include "support_load.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace orvia::bench {

namespace {

struct Load {
    double one = 0;
    double five = 0;
    double fifteen = 0;
};

std::optional<Load> loadNow() {
    Load l;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        const int read = std::fscanf(f, "%lf %lf %lf", &l.one, &l.five, &l.fifteen);
        std::fclose(f);
        // Fewer than three numbers count as no reading, and getloadavg is tried next, as it is
        // where /proc does not exist.
        if (read == 3)
            return l;
    }
    double values[3];
    if (getloadavg(values, 3) == 3)
        return Load{.one = values[0], .five = values[1], .fifteen = values[2]};
    return std::nullopt;
}

unsigned cores() {
    // hardware_concurrency may answer 0 when the count is unknown; one core then keeps the limit
    // at 1.0.
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string describe(const std::optional<Load>& l) {
    if (!l)
        return "unknown";
    char text[96];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f (1, 5, 15 min; %u cores)", l->one, l->five, l->fifteen,
                  cores());
    return text;
}

std::optional<Load>& before() {
    static std::optional<Load> load;
    return load;
}

} // namespace

void reportLoadBefore() {
    before() = loadNow();
    const std::string text = describe(before());
    benchmark::AddCustomContext("load_average_before", text);
    std::printf("Load average before: %s\n", text.c_str());
    std::fflush(stdout);
}

void reportLoadAfter() {
    const std::optional<Load> after = loadNow();
    std::printf("Load average after: %s\n", describe(after).c_str());
    const double limit = double(cores());
    // Only the one-minute figures count. On 8 cores the limit is 8.0: a load of 8.0 still passes,
    // 8.1 does not.
    const bool busy = (before() && before()->one > limit) || (after && after->one > limit);
    // Tested before busy, so one missing reading gives unknown even when the other is above the
    // limit.
    if (!before() || !after)
        std::printf("Representative: unknown (no load average)\n");
    else if (busy)
        std::printf("NOT REPRESENTATIVE: the load average was above 1.0 per core (%u cores); other work "
                    "shared the processors\n",
                    cores());
    else
        std::printf("Representative: the load average stayed at or below 1.0 per core\n");
    std::fflush(stdout);
}

int runPlain(int argc, char** argv, benchmark::BenchmarkReporter* reporter) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so what is left is a mistake and ends
    // the run before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    reportLoadBefore();
    if (reporter)
        benchmark::RunSpecifiedBenchmarks(reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    reportLoadAfter();
    benchmark::Shutdown();
    return 0;
}

} // namespace orvia::bench
