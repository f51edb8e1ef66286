#include "support_qt_main.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace orvia::bench {

int runInQtApplication(int argc, char** argv, bool quietLog) {
    if (quietLog) {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                std::fprintf(stderr, "%s\n", qPrintable(msg));
        });
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace orvia::bench
