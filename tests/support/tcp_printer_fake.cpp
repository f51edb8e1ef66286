/*
 * Plays a network printer on raw sockets, because several modes need what a toolkit server hides:
 * a port bound without listening, a full accept queue, a connection that stays unread. start()
 * builds the socket for the mode, and onConnection() then parks the descriptor, floods it or hands
 * it to receive(), which gathers the bytes until the connection ends and they become a job. Each
 * descriptor has one owner at a time, m_raw, m_stalled, the server or a QTcpSocket, and stop()
 * releases them all.
 */
#include "tcp_printer_fake.h"

#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvia::test {

// Hands over the bare descriptor instead of letting QTcpServer wrap it in a QTcpSocket, which
// would read ahead on its own and so drain the connections that Stall and Flood must leave unread.
// From then on the fake has to close the descriptor.
class TcpPrinterFake::Server : public QTcpServer {
public:
    explicit Server(TcpPrinterFake* owner) : QTcpServer(owner), m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner->onConnection(descriptor); }

private:
    TcpPrinterFake* m_owner;
};

namespace {

// A socket bound to 127.0.0.1, listening unless told otherwise, with an optional tiny receive buffer
// that accepted connections inherit.
int boundSocket(quint16 port, bool tinyBuffer, quint16* bound, int backlog = 16, bool listen = true) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // Lets a test stop the printer and start it again on the same port while old connections still
    // linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (tinyBuffer) {
        const int small = 1; // the kernel raises it to its minimum
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // For port 0 the kernel chooses the port during bind, so getsockname reads the real one back
    // into addr. On failure *bound keeps its value and the descriptor is closed here.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (listen && ::listen(fd, backlog) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *bound = ntohs(addr.sin_port);
    return fd;
}

} // namespace

TcpPrinterFake::TcpPrinterFake(Mode mode, QObject* parent) : QObject(parent), m_mode(mode) {}

TcpPrinterFake::~TcpPrinterFake() {
    stop();
}

quint16 TcpPrinterFake::start(quint16 port) {
    stop();
    quint16 bound = 0;
    if (m_mode == Mode::Unanswered) {
        const int fd = boundSocket(port, false, &bound, 0);
        if (fd < 0)
            return 0;
        m_raw << fd;
        // Fill the accept queue; later attempts get no answer at all.
        for (int i = 0; i < 2; ++i) {
            // Non-blocking, since a backlog of 0 leaves room for one connection: the first client
            // takes it, and a blocking connect would hang start() on the second. Both stay in
            // m_raw so that the queue remains full until stop().
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(bound);
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            m_raw << c;
        }
        // The queue is full once the first of them is connected.
        pollfd first{m_raw.at(1), POLLOUT, 0};
        ::poll(&first, 1, 10000);
        m_port = bound;
        return m_port;
    }
    const bool refuse = m_mode == Mode::Refuse;
    const int fd =
        boundSocket(port, m_mode == Mode::Stall || m_mode == Mode::CloseEarly || m_mode == Mode::Flood,
                    &bound, 16, !refuse);
    if (fd < 0)
        return 0;
    if (refuse) {
        m_raw << fd;
        m_port = bound;
        return m_port;
    }
    m_server = new Server(this);
    // Once this succeeds the server owns the listening descriptor and closes it itself, which is
    // why it is not put in m_raw; after a failure it is still ours to close.
    if (!m_server->setSocketDescriptor(fd)) {
        ::close(fd);
        delete m_server;
        m_server = nullptr;
        return 0;
    }
    m_port = bound;
    return m_port;
}

// Signals are cut before abort(), because abort() emits disconnected and finish would then record
// the half-received bytes as a job. Finished jobs and the connection count are kept, so they add
// up over restarts.
void TcpPrinterFake::stop() {
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    for (QTcpSocket* s : std::as_const(m_open)) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    m_open.clear();
    m_received.clear();
    for (qintptr fd : std::as_const(m_stalled))
        ::close(int(fd));
    m_stalled.clear();
    for (int fd : std::as_const(m_raw))
        ::close(fd);
    m_raw.clear();
}

void TcpPrinterFake::onConnection(qintptr descriptor) {
    ++m_connections;
    emit connectionArrived();
    if (m_mode == Mode::Stall) {
        m_stalled << descriptor; // nobody ever reads it
        return;
    }
    if (m_mode == Mode::Flood) {
        flood(descriptor);
        return;
    }
    receive(descriptor);
}

// Driven by the socket becoming writable, so the event loop keeps running while the client is slow
// to read. The shared counter carries the progress from one activation to the next: for 100000
// bytes the first send offers 65536 and, if all are taken, the second offers 34464.
void TcpPrinterFake::flood(qintptr descriptor) {
    const int fd = int(descriptor);
    m_stalled << descriptor; // closed by stop() unless the flood ends first
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto* writable = new QSocketNotifier(descriptor, QSocketNotifier::Write, this);
    auto sent = std::make_shared<qint64>(0);
    connect(writable, &QSocketNotifier::activated, this, [this, writable, descriptor, fd, sent] {
        static const QByteArray chunk(64 * 1024, 'S');
        while (*sent < m_floodBytes) {
            const qint64 n =
                ::send(fd, chunk.constData(), size_t(std::min<qint64>(chunk.size(), m_floodBytes - *sent)),
                       MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    return;              // the client has not taken it yet
                writable->deleteLater(); // the client went away
                return;
            }
            *sent += n;
            m_floodSent += n;
        }
        writable->setEnabled(false);
        writable->deleteLater();
        // Ownership moves to the QTcpSocket made in receive(); left in m_stalled, the descriptor
        // would be closed a second time by stop().
        m_stalled.removeOne(descriptor);
        receive(descriptor);
    });
}

void TcpPrinterFake::receive(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    m_open << socket;
    m_received.insert(socket, {});
    // Whatever the toolkit reads ahead counts as taken by the printer: keep that small.
    if (m_mode == Mode::CloseEarly)
        socket->setReadBufferSize(4096);

    // Runs once per connection, though several paths lead here: abort() and disconnectFromHost()
    // emit disconnected, which calls it too. Membership in m_open is the guard, so whichever call
    // comes first records the job and the others return. CloseEarly leaves out what is still
    // buffered, as the printer never took those bytes.
    auto finish = [this, socket] {
        if (!m_open.contains(socket))
            return;
        m_open.removeOne(socket);
        QByteArray bytes = m_received.take(socket);
        if (socket->isOpen() && m_mode != Mode::CloseEarly)
            bytes += socket->readAll();
        m_jobs << bytes;
        socket->deleteLater();
        emit jobReceived(bytes);
    };
    auto closeNow = [socket, finish] {
        socket->abort(); // unread data makes this a reset, as a printer that gives up would
        finish();
    };
    auto readSome = [this, socket, closeNow] {
        if (!socket->isOpen() || !m_open.contains(socket))
            return;
        QByteArray& got = m_received[socket];
        if (m_mode == Mode::CloseEarly && m_closeAfter < 0) {
            // Closes once nothing more has come for the delay, as a printer with an idle limit.
            got += socket->readAll();
            // The timer is a child of the socket, found again by its name, so each connection has
            // one and it dies with the socket. Starting it again on every arrival pushes the close
            // back.
            auto* idle = socket->findChild<QTimer*>(QStringLiteral("idle"));
            if (!idle) {
                idle = new QTimer(socket);
                idle->setObjectName(QStringLiteral("idle"));
                idle->setSingleShot(true);
                connect(idle, &QTimer::timeout, socket, closeNow);
            }
            idle->start(m_closeDelayMs);
            return;
        }
        if (m_mode == Mode::CloseEarly) {
            if (got.size() >= m_closeAfter)
                return; // already closing
            // Reads no more than is missing: with a limit of 10 and 6 bytes already here, at most
            // 4 are taken and the rest stay unread. closeNow() removes the entry that got refers
            // to, so got must not be touched after it.
            got += socket->read(m_closeAfter - got.size());
            if (got.size() >= m_closeAfter) {
                if (m_closeDelayMs > 0)
                    QTimer::singleShot(m_closeDelayMs, socket, closeNow);
                else
                    closeNow();
            }
            return;
        }
        got += socket->readAll();
    };
    connect(socket, &QTcpSocket::readyRead, this, readSome);
    connect(socket, &QTcpSocket::disconnected, this, finish);
    // A client that half-closes (as the spooler's socket backend does) has finished its job.
    connect(socket, &QTcpSocket::readChannelFinished, this, [socket, readSome, finish] {
        readSome();
        finish();
        socket->disconnectFromHost();
    });
    // With a limit of 0 there is nothing to wait for: the connection is closed without a byte
    // being read and leaves an empty job.
    if (m_mode == Mode::CloseEarly && m_closeAfter == 0) {
        closeNow();
        return;
    }
    if (socket->bytesAvailable() > 0)
        readSome();
}

// Joins the open connections in the order they were accepted. A connection in Stall, or one whose
// flood is still going out, is not in m_open and adds nothing.
QByteArray TcpPrinterFake::pendingBytes() const {
    QByteArray out;
    for (QTcpSocket* s : m_open)
        out += m_received.value(s);
    return out;
}

// n is a total since construction: after one finished job, waiting for the next one takes n = 2.
bool TcpPrinterFake::waitForJobs(int n, int timeoutMs) {
    return QTest::qWaitFor([&] { return m_jobs.size() >= n; }, timeoutMs);
}

bool TcpPrinterFake::waitForConnections(int n, int timeoutMs) {
    return QTest::qWaitFor([&] { return m_connections >= n; }, timeoutMs);
}

} // namespace orvia::test
