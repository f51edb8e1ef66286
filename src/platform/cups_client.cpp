/*
 * Talks IPP to the CUPS scheduler over one connection, opened when the object is built and closed
 * when it is destroyed. Listing, submitting, polling and cancelling run synchronously on it, and
 * after a failed connect each of them answers failure without sending a request. Reasons come back
 * through the error pointers, which are written unchecked and so must not be null. A caller
 * submits first, then passes the job id it got to jobState or cancel.
 */
#include "platform/cups_client.h"

#ifndef Q_OS_WIN

#include <cups/cups.h>

namespace orvia::cups {

QString lastError() {
    return QString::fromUtf8(cupsLastErrorString());
}

// Failure does not throw: m_http stays null and m_error keeps the reason. httpConnect2 takes the
// bound in milliseconds but httpSetTimeout in seconds, so 5000 becomes 5.0 there, and 0 is raised
// to 1 ms, 0.001.
Connection::Connection(int timeoutMs) {
    int cancel = 0;
    m_http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeoutMs, &cancel);
    if (!m_http) {
        m_error = QStringLiteral("no se pudo conectar con el servidor de impresión %1")
                      .arg(QString::fromUtf8(cupsServer()));
        return;
    }
    // Every later read and write on this connection gives up after the same bound.
    httpSetTimeout(m_http, std::max(1, timeoutMs) / 1000.0, nullptr, nullptr);
}

Connection::~Connection() {
    if (m_http)
        httpClose(m_http);
}

QList<QueueInfo> Connection::queues(bool* ok, QString* error) {
    QList<QueueInfo> out;
    *ok = false;
    if (!m_http) {
        *error = m_error;
        return out;
    }
    static const char* const wanted[] = {"printer-name", "device-uri", "printer-make-and-model"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    // cupsDoRequest frees the request whatever the outcome, so only the response has to be deleted
    // here.
    ipp_t* response = cupsDoRequest(m_http, request, "/");
    if (!response) {
        *error = lastError();
        return out;
    }
    // A scheduler without queues answers not-found, which counts as an empty list and not as a
    // failure.
    if (ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING &&
        ippGetStatusCode(response) != IPP_STATUS_ERROR_NOT_FOUND) {
        *error = lastError();
        ippDelete(response);
        return out;
    }
    QueueInfo current;
    auto flush = [&] {
        if (!current.name.isEmpty())
            out << current;
        current = QueueInfo();
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        // The attributes of all queues arrive as one flat list, with a separator outside the
        // printer group between two queues. Leaving the group stores the queue read so far; a
        // repeated flush adds nothing because the name is empty by then.
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER) {
            flush();
            continue;
        }
        const char* name = ippGetName(a);
        if (!name)
            continue;
        const QString value = QString::fromUtf8(ippGetString(a, 0, nullptr));
        if (qstrcmp(name, "printer-name") == 0)
            current.name = value;
        else if (qstrcmp(name, "device-uri") == 0)
            current.deviceUri = value;
        else if (qstrcmp(name, "printer-make-and-model") == 0)
            current.makeAndModel = value;
    }
    // No separator follows the last queue, so it is stored here.
    flush();
    ippDelete(response);
    *ok = true;
    return out;
}

int Connection::submit(const QString& queue, const char* format, const QByteArray& bytes, qint64* sent,
                       QString* error) {
    *sent = 0;
    if (!m_http) {
        *error = m_error;
        return 0;
    }
    const QByteArray name = queue.toUtf8();
    const int job = cupsCreateJob(m_http, name.constData(), "Ticket Orvia Pos", 0, nullptr);
    if (job <= 0) {
        *error = lastError();
        return 0;
    }
    if (cupsStartDocument(m_http, name.constData(), job, "Ticket Orvia Pos", format, 1) !=
        HTTP_STATUS_CONTINUE) {
        *error = lastError();
        cancel(queue, job);
        return 0;
    }
    // 150000 bytes go out as 65536, 65536 and 18928; an empty array skips the loop.
    constexpr qsizetype chunk = 64 * 1024;
    bool writeOk = true;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        const qsizetype n = std::min(chunk, bytes.size() - at);
        if (cupsWriteRequestData(m_http, bytes.constData() + at, size_t(n)) != HTTP_STATUS_CONTINUE) {
            writeOk = false;
            break;
        }
        *sent += n;
    }
    // Called after a failed write too, because it ends the document request and collects the
    // scheduler's answer.
    const ipp_status_t finished = cupsFinishDocument(m_http, name.constData());
    if (!writeOk || finished > IPP_STATUS_OK_CONFLICTING) {
        *error = lastError();
        cancel(queue, job);
        return 0;
    }
    return job;
}

int Connection::jobState(int jobId, QString* error) {
    if (!m_http) {
        *error = m_error;
        return 0;
    }
    char uri[HTTP_MAX_URI];
    // The host in the URI only helps to name the job; the request itself travels over m_http.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d",
                     jobId);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    ipp_t* response = cupsDoRequest(m_http, request, "/");
    if (!response) {
        *error = lastError();
        return 0;
    }
    int state = 0;
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        state = ippGetInteger(a, 0);
    else
        *error = lastError();
    ippDelete(response);
    return state;
}

bool Connection::cancel(const QString& queue, int jobId) {
    if (!m_http)
        return false;
    return cupsCancelJob2(m_http, queue.toUtf8().constData(), jobId, 0) <= IPP_STATUS_OK_CONFLICTING;
}

} // namespace orvia::cups

#endif
