#pragma once

namespace orvia::bench {

// Runs the benchmarks named on the command line inside a Qt application (for what needs the event
// loop: sockets, coroutines). With quietLog the debug and info lines are dropped, so a chatty client
// does not bury the figures.
int runInQtApplication(int argc, char** argv, bool quietLog = false);

} // namespace orvia::bench
