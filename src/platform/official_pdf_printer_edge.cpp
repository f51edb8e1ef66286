/*
 * Prints a PDF by running Edge headless as a child process and judging the job by how that process
 * ends. The coroutine first waits for the start, then for the end, and returns to the event loop
 * during both waits. The process lives in the coroutine's frame, so it is gone once a result is
 * returned.
 */
#include "platform/official_pdf_printer.h"

#ifdef Q_OS_WIN

#include "core/utils/signal_wait.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <optional>

namespace orvia {

namespace {

class EdgePdfPrinter : public OfficialPdfPrinter {
public:
    QCoro::Task<Result> printPdf(QString filePath, QString printerName, int timeoutMs) override {
        const std::optional<QString> edge = OfficialPdfPrinter::findEdgeExecutable();
        if (!edge)
            co_return Result{Outcome::Unavailable, QStringLiteral("Microsoft Edge no está instalado")};
        qDebug().noquote() << QStringLiteral("[Feature Flag] Imprimiendo PDF con Edge headless en \"%1\"...")
                                  .arg(printerName);
        QProcess process;
        process.setProgram(*edge);
        // Arguments go as a list, so a printer name or path with spaces remains one argument
        // without quoting.
        process.setArguments({QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
                              QStringLiteral("--print-to-printer=") + printerName, filePath});
        process.start();
        // The state is checked before each wait, since a signal already emitted would never come
        // again. This wait has its own 30 seconds; timeoutMs counts only from the end of the start
        // phase.
        if (process.state() == QProcess::Starting)
            co_await waitForSignal(&process, &QProcess::stateChanged, std::chrono::seconds(30));
        // An Edge that has already ended did start.
        if (process.state() == QProcess::Starting || process.error() == QProcess::FailedToStart)
            co_return Result{Outcome::Failed, process.errorString()};
        if (process.state() != QProcess::NotRunning)
            co_await waitForSignal(&process, &QProcess::finished, std::chrono::milliseconds(timeoutMs));
        if (process.state() != QProcess::NotRunning) {
            // A late Edge would print the PDF after the local ticket: stop it.
            process.kill();
            // Gives the killed process up to one second to end before the result is returned.
            process.waitForFinished(1000);
            co_return Result{Outcome::TimedOut, QStringLiteral("Edge no terminó en %1 ms").arg(timeoutMs)};
        }
        // The exit code means something only after a normal exit, so a crash is Failed whatever
        // the code says.
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            co_return Result{Outcome::Printed, {}};
        co_return Result{Outcome::Failed,
                         QStringLiteral("Edge terminó con código %1").arg(process.exitCode())};
    }
};

} // namespace

std::shared_ptr<OfficialPdfPrinter> OfficialPdfPrinter::createSystem() {
    return std::make_shared<EdgePdfPrinter>();
}

} // namespace orvia

#endif
