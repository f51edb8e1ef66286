/*
 * Files each measured run under its benchmark's name and first argument while the console output
 * goes on as usual, then hands the whole collection to the summary at the end. The lookups answer
 * with copies, empty for a name or argument that never ran, so a summary can ask about benchmarks
 * that were filtered out.
 */
#include "support_medians.h"

#include <algorithm>
#include <cstdlib>

namespace orvia::bench {

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& r : runs) {
        // Repetitions' aggregates would count twice.
        if (r.error_occurred || r.run_type != Run::RT_Iteration)
            continue;
        // atoi stops at the first character that is not a digit, so "512/8" is filed under 512 and
        // a benchmark without arguments under 0. Runs that differ only in a later argument share
        // an entry.
        Runs& kept = m_runs[r.run_name.function_name][std::atoi(r.run_name.args.c_str())];
        kept.times.push_back(r.GetAdjustedRealTime());
        for (const auto& [name, c] : r.counters)
            kept.counters[name].push_back(c.value);
    }
    // The console gets the full list, with the errors and aggregates left out above.
    ConsoleReporter::ReportRuns(runs);
}

void MedianReporter::Finalize() {
    ConsoleReporter::Finalize();
    if (m_summary)
        m_summary(*this);
}

std::vector<int> MedianReporter::args(const std::string& benchmark) const {
    std::vector<int> out;
    // The map is sorted, so arguments come out ascending, whatever order they ran in.
    if (const auto it = m_runs.find(benchmark); it != m_runs.end())
        for (const auto& [arg, runs] : it->second)
            out.push_back(arg);
    return out;
}

const MedianReporter::Runs* MedianReporter::runsAt(const std::string& benchmark, int arg) const {
    const auto it = m_runs.find(benchmark);
    if (it == m_runs.end())
        return nullptr;
    const auto at = it->second.find(arg);
    return at == it->second.end() ? nullptr : &at->second;
}

std::vector<double> MedianReporter::times(const std::string& benchmark, int arg) const {
    const Runs* runs = runsAt(benchmark, arg);
    return runs ? runs->times : std::vector<double>();
}

std::vector<double> MedianReporter::times(const std::string& benchmark) const {
    std::vector<double> out;
    // Joins the times of different arguments into one list; a median over it means little unless
    // there is one argument.
    for (int arg : args(benchmark)) {
        const std::vector<double> some = times(benchmark, arg);
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

std::vector<double> MedianReporter::counter(const std::string& benchmark, int arg,
                                            const std::string& name) const {
    const Runs* runs = runsAt(benchmark, arg);
    if (!runs)
        return {};
    const auto it = runs->counters.find(name);
    return it == runs->counters.end() ? std::vector<double>() : it->second;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty, as there
// is no middle to read. {3, 1, 2} gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double MedianReporter::median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace orvia::bench
