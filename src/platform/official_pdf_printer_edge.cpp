#include "platform/official_pdf_printer.h"

#ifdef Q_OS_WIN

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <optional>
#include <qcoroprocess.h>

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
        process.setArguments({QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
                              QStringLiteral("--print-to-printer=") + printerName, filePath});
        const bool started = co_await qCoro(process).start();
        if (!started)
            co_return Result{Outcome::Failed, process.errorString()};
        const bool finished = co_await qCoro(process).waitForFinished(std::chrono::milliseconds(timeoutMs));
        if (!finished) {
            // A late Edge would print the PDF after the local ticket: stop it.
            process.kill();
            process.waitForFinished(1000);
            co_return Result{Outcome::TimedOut, QStringLiteral("Edge no terminó en %1 ms").arg(timeoutMs)};
        }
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
