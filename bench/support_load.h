#pragma once

// The machine's load around a benchmark run. Figures taken while other work shares the processors say
// little (a bare parse slows far more than a read that waits on memory), so every run prints the load
// average before and after it and says when it was too busy to stand for the code.

namespace benchmark {
class BenchmarkReporter;
}

namespace orvia::bench {

// Prints the load average now and adds it to the run's context (console and JSON output).
void reportLoadBefore();
// Prints the load average now and whether the run is representative: not when the one-minute
// load average before or after it was above 1.0 per core.
void reportLoadAfter();

// Runs the benchmarks named on the command line (no Qt application) between the two reports; a null
// reporter prints to the console.
int runPlain(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr);

} // namespace orvia::bench
