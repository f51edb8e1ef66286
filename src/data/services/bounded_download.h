#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace orvia {

// The one GET of a picture or document from outside (logo, official PDF, stamp, product pictures):
// http and https only, a limit on the whole transfer and on the body's size, and a body cut short is
// a failure. Sends no credentials and never throws.
class BoundedDownload {
public:
    struct Limits {
        int timeoutMs = 4000;               // the whole transfer, however steadily bytes arrive
        qint64 maxBytes = 16 * 1024 * 1024; // a larger body is refused, announced or not
    };

    struct Result {
        int status = 0;   // HTTP status of a whole answer; 0 when none came
        QString error;    // Spanish reason when no whole answer came; empty otherwise
        QByteArray bytes; // the body, whatever the status

        bool failed() const { return !error.isEmpty(); }
        bool ok() const { return !failed() && status >= 200 && status < 300; }
    };

    // The manager carries the request; when it goes away first, the download ends as failed.
    static QCoro::Task<Result> get(QNetworkAccessManager* manager, QUrl url, Limits limits);
    static QCoro::Task<Result> get(QNetworkAccessManager* manager, QUrl url);
};

} // namespace orvia
