#pragma once

#include "core/utils/owned_work.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace orvia {

// One raw TCP job to a network printer (port 9100 and the like): connect, write everything, wait
// until the printer has taken every byte, a short pause, close. Bounded in connecting and in
// writing, so a printer that accepts and then stops reading cannot hold the job. A printer that
// closes the connection after it has taken every byte has printed; only a close (or reset) before
// that fails the job. A stop asked through the token aborts the connection: the job fails at once.
class TcpRawSender {
public:
    struct Timings {
        int connectTimeoutMs = 3000;
        int writeTimeoutMs = 5000; // from the first byte written until the printer has acknowledged all
        int settleMs = 150;        // pause before closing
    };
    struct Result {
        bool ok = false;
        QString error; // Spanish reason when not ok
        // The most bytes the printer sent back that were held at once: nothing it sends is used, so
        // it is dropped as it comes and never fills the till's memory.
        qint64 largestHeldBack = 0;
    };
    // Room for what the printer sends back between two reads.
    static constexpr qint64 kReadBufferBytes = 16 * 1024;

    static QCoro::Task<Result> send(QString host, quint16 port, QByteArray bytes, Timings timings,
                                    StopToken stop = {});
    static inline const QString kStopped = QStringLiteral("envío cancelado: la caja se está cerrando");
};

} // namespace orvia
