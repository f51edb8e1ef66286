#pragma once

// A raw-socket receipt/kitchen printer on 127.0.0.1 that keeps what each connection sent.
//   Accept     : reads everything; a job is the bytes of one connection, complete when the client closes.
//   Refuse     : the port is held but nothing listens on it, so connecting is refused at once.
//   Stall      : accepts the connection and never reads; its receive buffer is made as small as the
//                system allows, so a job larger than a few kilobytes cannot be delivered.
//   CloseEarly : accepts, reads up to closeAfterBytes bytes (0 by default) and closes the connection,
//                closeDelayMs after the last of them (closeAfterBytes -1: reads everything and closes
//                once nothing more has come for closeDelayMs); its receive buffer is as small as for
//                Stall, so a close before the end of a job of more than a few kilobytes leaves bytes
//                untaken.
//   Unanswered : a listener whose queue is full, so a connection attempt is never answered and only
//                the client's connect time-out ends it.
//   Flood      : sends floodBytes back at once, reading nothing meanwhile (its receive buffer as small
//                as for Stall, so a job of more than a few kilobytes waits until then), then reads the
//                job as Accept does.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace orvia::test {

class TcpPrinterFake : public QObject {
    Q_OBJECT
public:
    enum class Mode { Accept, Refuse, Stall, CloseEarly, Unanswered, Flood };

    explicit TcpPrinterFake(Mode mode = Mode::Accept, QObject* parent = nullptr);
    ~TcpPrinterFake() override;

    // Listens on 127.0.0.1 (port 0 picks a free one); answers the port, 0 on failure.
    quint16 start(quint16 port = 0);
    void stop();
    quint16 port() const { return m_port; }
    static QString host() { return QStringLiteral("127.0.0.1"); }

    Mode mode() const { return m_mode; }
    void setCloseAfterBytes(qint64 n) { m_closeAfter = n; }
    void setCloseDelayMs(int ms) { m_closeDelayMs = ms; }
    void setFloodBytes(qint64 n) { m_floodBytes = n; }
    // Flood: bytes sent back so far, over every connection.
    qint64 floodSent() const { return m_floodSent; }

    // Bytes of every connection the client has closed, in the order they ended.
    const QList<QByteArray>& jobs() const { return m_jobs; }
    QByteArray lastJob() const { return m_jobs.isEmpty() ? QByteArray() : m_jobs.last(); }
    int connectionCount() const { return m_connections; }
    // Bytes received so far on connections still open (Accept) or before closing (CloseEarly).
    QByteArray pendingBytes() const;

    // Spins the event loop until n jobs have ended (or n connections arrived) or timeoutMs passed; the
    // bound is one no busy machine reaches, as a wait that ends early returns at once.
    bool waitForJobs(int n = 1, int timeoutMs = 30000);
    bool waitForConnections(int n = 1, int timeoutMs = 30000);

signals:
    void jobReceived(const QByteArray& bytes);
    void connectionArrived();

private:
    class Server;
    void onConnection(qintptr descriptor);
    void flood(qintptr descriptor);
    void receive(qintptr descriptor);

    Mode m_mode;
    qint64 m_closeAfter = 0;
    int m_closeDelayMs = 0;
    qint64 m_floodBytes = 0;
    qint64 m_floodSent = 0;
    quint16 m_port = 0;
    Server* m_server = nullptr;
    QList<QByteArray> m_jobs;
    QList<QTcpSocket*> m_open;
    QHash<QTcpSocket*, QByteArray> m_received;
    QList<qintptr> m_stalled;
    QList<int> m_raw; // Refuse: the bound port; Unanswered: the listener and what fills its queue
    int m_connections = 0;
};

} // namespace orvia::test
