/*
 * Wraps the plain benchmark run in a Qt application, with or without widgets. Both ways install
 * the log filter first, build the application, run, and call tearDown while the application still
 * exists, then pass on the run's exit code.
 */
#include "support_qt_main.h"

#include "support_load.h"

#include <QApplication>
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace orvia::bench {

namespace {

void installQuietLog() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        // The offscreen platform's notice about window hints is noise here too.
        if (type != QtDebugMsg && type != QtInfoMsg && !msg.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
}

} // namespace

int runInQtApplication(int argc, char** argv, bool quietLog, const std::function<void()>& tearDown) {
    if (quietLog)
        installQuietLog();
    QCoreApplication app(argc, argv);
    const int rc = runPlain(argc, argv, nullptr);
    // Runs after a refused command line too, since runPlain returns its code and does not exit.
    if (tearDown)
        tearDown();
    return rc;
}

int runInWidgetApplication(int argc, char** argv, const std::function<void()>& setUp,
                           benchmark::BenchmarkReporter* reporter, bool quietLog,
                           const std::function<void()>& tearDown) {
    // Must come before QApplication, which picks its platform while being built. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (quietLog)
        installQuietLog();
    QApplication app(argc, argv);
    if (setUp)
        setUp();
    const int rc = runPlain(argc, argv, reporter);
    if (tearDown)
        tearDown();
    return rc;
}

} // namespace orvia::bench
