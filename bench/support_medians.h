#pragma once

// Console output that also keeps every run's wall-clock time and counters, by benchmark and by its
// first argument, for a summary of medians printed once every benchmark has run.

#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvia::bench {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    using Summary = std::function<void(const MedianReporter&)>;
    explicit MedianReporter(Summary summary) : m_summary(std::move(summary)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // The first arguments the benchmark ran with, in order.
    std::vector<int> args(const std::string& benchmark) const;
    // Its runs' wall-clock times in its own unit: at one argument, or at every one.
    std::vector<double> times(const std::string& benchmark, int arg) const;
    std::vector<double> times(const std::string& benchmark) const;
    // A counter's values over its runs at one argument.
    std::vector<double> counter(const std::string& benchmark, int arg, const std::string& name) const;

    static double median(std::vector<double> v);

private:
    struct Runs {
        std::vector<double> times;
        std::map<std::string, std::vector<double>> counters;
    };
    const Runs* runsAt(const std::string& benchmark, int arg) const;

    Summary m_summary;
    std::map<std::string, std::map<int, Runs>> m_runs;
};

} // namespace orvia::bench
