#pragma once

// A bounded connection to the CUPS scheduler (CUPS_SERVER, client.conf or the local socket), shared
// by the spooler and the PDF printer on Linux.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QByteArray>
#include <QList>
#include <QString>

typedef struct _http_s http_t;

namespace orvia::cups {

struct QueueInfo {
    QString name;
    QString deviceUri;
    QString makeAndModel;
};

class Connection {
public:
    explicit Connection(int timeoutMs);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_http != nullptr; }
    QString error() const { return m_error; }

    // Every queue of the scheduler with its device URI and make and model; *ok false on failure.
    QList<QueueInfo> queues(bool* ok, QString* error);
    // Creates a job of one document in the given format and sends the bytes; answers the job id
    // (0 on failure, with the reason in *error, the job cancelled when it had been created).
    int submit(const QString& queue, const char* format, const QByteArray& bytes, qint64* sent,
               QString* error);
    // The job's IPP job-state (3 pending ... 9 completed), 0 when it cannot be read.
    int jobState(int jobId, QString* error);
    bool cancel(const QString& queue, int jobId);

private:
    http_t* m_http = nullptr;
    QString m_error;
};

QString lastError();

} // namespace orvia::cups

#endif
