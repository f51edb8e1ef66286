#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace orvia {

// Prints a PDF file on a named printer. Windows: headless Microsoft Edge. Linux: a PDF job on the
// CUPS queue of that name, which renders it with the queue's own driver.
class OfficialPdfPrinter {
public:
    enum class Outcome {
        Printed,     // Edge ended with exit code 0 / the job completed
        Failed,      // another exit code, or the job was refused, aborted or cancelled
        TimedOut,    // still running after the time-out: the process was killed / the job cancelled
        Unavailable, // no Edge installed / no scheduler to hand the job to
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString detail;
    };

    virtual ~OfficialPdfPrinter() = default;

    // Logs the line that announces the print itself.
    virtual QCoro::Task<Result> printPdf(QString filePath, QString printerName, int timeoutMs) = 0;

    static std::shared_ptr<OfficialPdfPrinter> createSystem();

    // The first of Edge's two install locations that holds the program, or nothing.
    static std::optional<QString> findEdgeExecutable();
};

} // namespace orvia
