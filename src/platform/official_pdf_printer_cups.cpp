/*
 * Prints a PDF by handing the whole file to a CUPS queue and then polling the job until it ends or
 * the time bound passes. The clock starts before the file is read, so reading, connecting and
 * sending use up part of the same bound. Calls to CUPS block the thread; between two polls the
 * coroutine sleeps and lets the event loop run.
 */
#include "platform/official_pdf_printer.h"

#ifndef Q_OS_WIN

#include "platform/cups_client.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <qcorotimer.h>

namespace orvia {

namespace {

constexpr int kPollMs = 100;

class CupsPdfPrinter : public OfficialPdfPrinter {
public:
    QCoro::Task<Result> printPdf(QString filePath, QString printerName, int timeoutMs) override {
        QElapsedTimer clock;
        clock.start();
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            co_return Result{Outcome::Failed, file.errorString()};
        const QByteArray pdf = file.readAll();
        file.close();

        const int bound = std::max(timeoutMs, 1);
        cups::Connection cups(bound);
        // No connection is Unavailable, while a queue that refuses the job is Failed, so the
        // caller can tell the two apart.
        if (!cups.isOpen())
            co_return Result{Outcome::Unavailable, cups.error()};
        qDebug().noquote()
            << QStringLiteral("[Feature Flag] Imprimiendo PDF en la cola \"%1\"...").arg(printerName);
        qint64 sent = 0;
        QString error;
        const int job = cups.submit(printerName, "application/pdf", pdf, &sent, &error);
        if (job <= 0)
            co_return Result{Outcome::Failed, error};
        // Printed means the scheduler finished the job; a job still waiting at the bound is cancelled,
        // so it cannot come out after the caller has printed its own ticket.
        while (true) {
            // The state is read before the clock is checked, so a job gets at least one look, and
            // one that completed right at the bound still counts as Printed. An unreadable state
            // is 0, which matches no end state and just leads to another poll.
            const int state = cups.jobState(job, &error);
            if (state == 9) // completed
                co_return Result{Outcome::Printed, {}};
            if (state == 7 || state == 8) // canceled, aborted
                co_return Result{Outcome::Failed,
                                 QStringLiteral("trabajo %1 terminado en estado %2").arg(job).arg(state)};
            if (clock.elapsed() >= bound)
                break;
            // The last sleep is cut to the time left: with a bound of 250 and 200 ms gone it lasts
            // 50 ms, not 100.
            co_await QCoro::sleepFor(std::chrono::milliseconds(
                std::min<qint64>(kPollMs, std::max<qint64>(1, bound - clock.elapsed()))));
        }
        cups.cancel(printerName, job);
        co_return Result{
            Outcome::TimedOut,
            QStringLiteral("el trabajo %1 no terminó en %2 ms y fue cancelado").arg(job).arg(bound)};
    }
};

} // namespace

std::shared_ptr<OfficialPdfPrinter> OfficialPdfPrinter::createSystem() {
    return std::make_shared<CupsPdfPrinter>();
}

} // namespace orvia

#endif
