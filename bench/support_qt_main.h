#pragma once

#include <functional>

namespace benchmark {
class BenchmarkReporter;
}

namespace orvia::bench {

// Runs the benchmarks named on the command line inside a Qt application (for what needs the event
// loop: sockets, coroutines). With quietLog the debug and info lines are dropped, so a chatty client
// does not bury the figures. tearDown runs before the application ends (what holds sockets goes there).
int runInQtApplication(int argc, char** argv, bool quietLog = false,
                       const std::function<void()>& tearDown = {});

// The same inside a widget application, on the offscreen platform unless another one is asked for
// (benchmarks that paint screens). setUp runs once the application exists; a null reporter prints
// to the console. tearDown runs before the application ends (what holds widgets goes there).
int runInWidgetApplication(int argc, char** argv, const std::function<void()>& setUp,
                           benchmark::BenchmarkReporter* reporter = nullptr, bool quietLog = true,
                           const std::function<void()>& tearDown = {});

} // namespace orvia::bench
