#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <atomic>

namespace orvia::test {

// Answers every request with the given head and then a body without end, written as fast as the
// connection takes it from a thread of its own, as another program would, up to maxBytes; then it holds
// the connection open. Counts what it has handed to the connection and sees the till close it.
class FloodingServer {
public:
    FloodingServer(QByteArray head, qint64 maxBytes);
    ~FloodingServer();
    FloodingServer(const FloodingServer&) = delete;
    FloodingServer& operator=(const FloodingServer&) = delete;

    QString baseUrl() const;
    qint64 bytesSent() const { return m_sent.load(); }
    bool closedByTheTill() const { return m_closed.load(); }

    // Holds the calling thread (the till's event loop, as a busy screen would) until the server has sent
    // `enough` bytes or has stopped getting rid of them: the till has stopped reading.
    void holdWhileItSends(qint64 enough) const;

private:
    QThread m_thread;
    QByteArray m_head;
    qint64 m_max;
    std::atomic<int> m_port{0};
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_closed{false};
};

} // namespace orvia::test
