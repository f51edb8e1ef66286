#include "data/services/tcp_raw_sender.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <qcoroabstractsocket.h>
#include <qcorosignal.h>
#include <qcorotimer.h>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace orvia {

namespace {

// Bytes the system still holds for the peer (sent but not acknowledged, or not sent yet).
qint64 unacknowledged(const QTcpSocket& socket) {
#ifdef Q_OS_LINUX
    int pending = 0;
    if (::ioctl(int(socket.socketDescriptor()), SIOCOUTQ, &pending) == 0)
        return pending;
#else
    Q_UNUSED(socket);
#endif
    return 0;
}

QCoro::Task<> pause(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(std::max(ms, 0)));
}

} // namespace

QCoro::Task<TcpRawSender::Result> TcpRawSender::send(QString host, quint16 port, QByteArray bytes,
                                                     Timings timings) {
    QTcpSocket socket;
    bool peerGone = false;
    QString peerError;
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket, [&](QAbstractSocket::SocketError) {
        peerGone = true;
        peerError = socket.errorString();
    });
    QObject::connect(&socket, &QAbstractSocket::disconnected, &socket, [&] { peerGone = true; });

    // Waits for the outcome of the attempt, not only for success: a printer that refuses fails at
    // once instead of after the whole connect time-out.
    socket.connectToHost(host, port);
    QDeadlineTimer deadline(std::max(timings.connectTimeoutMs, 1));
    while (socket.state() != QAbstractSocket::ConnectedState &&
           socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
        co_await qCoro(&socket, &QAbstractSocket::stateChanged,
                       std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1)));
    if (socket.state() != QAbstractSocket::ConnectedState) {
        const QString why =
            socket.error() == QAbstractSocket::UnknownSocketError || !peerGone
                ? QStringLiteral("tiempo de conexión agotado (%1 ms)").arg(timings.connectTimeoutMs)
                : socket.errorString();
        socket.abort();
        co_return Result{false, why};
    }
    peerGone = false;

    socket.write(bytes);
    socket.flush();
    QElapsedTimer clock;
    clock.start();
    while (true) {
        if (peerGone) {
            socket.abort();
            co_return Result{false,
                             QStringLiteral("la impresora cerró la conexión antes de recibir todo (%1)")
                                 .arg(peerError.isEmpty() ? QStringLiteral("desconectada") : peerError)};
        }
        const qint64 queued = socket.bytesToWrite();
        const qint64 pending =
            queued + (socket.state() == QAbstractSocket::ConnectedState ? unacknowledged(socket) : 0);
        if (pending == 0)
            break;
        const qint64 left = timings.writeTimeoutMs - clock.elapsed();
        if (left <= 0) {
            socket.abort();
            co_return Result{
                false, QStringLiteral("la impresora no recibió los datos en %1 ms (faltan %2 de %3 bytes)")
                           .arg(timings.writeTimeoutMs)
                           .arg(pending)
                           .arg(bytes.size())};
        }
        if (queued > 0)
            co_await qCoro(socket).waitForBytesWritten(std::chrono::milliseconds(std::min<qint64>(left, 50)));
        else
            co_await pause(int(std::min<qint64>(left, 5)));
    }

    co_await pause(timings.settleMs);
    if (peerGone) {
        socket.abort();
        co_return Result{false, QStringLiteral("la impresora cerró la conexión (%1)")
                                    .arg(peerError.isEmpty() ? QStringLiteral("desconectada") : peerError)};
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.abort();
    co_return Result{true, {}};
}

} // namespace orvia
