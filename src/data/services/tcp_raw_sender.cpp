#include "data/services/tcp_raw_sender.h"

#include "core/utils/pause.h"
#include "core/utils/signal_wait.h"
#include "platform/tcp_send_probe.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace orvia {

namespace {

QString reason(const QString& peerError) {
    return peerError.isEmpty() ? QStringLiteral("desconectada") : peerError;
}

// Waits until the connection is made or refused, or the bound is over: a printer that refuses
// fails the job at once instead of holding it for the whole bound.
QCoro::Task<> connectionSettled(QTcpSocket& socket, int boundMs) {
    QElapsedTimer waited;
    waited.start();
    while (socket.state() != QAbstractSocket::ConnectedState &&
           socket.state() != QAbstractSocket::UnconnectedState) {
        const qint64 left = boundMs - waited.elapsed();
        if (left <= 0)
            break;
        co_await waitForSignal(&socket, &QAbstractSocket::stateChanged, std::chrono::milliseconds(left));
    }
}

} // namespace

QCoro::Task<TcpRawSender::Result> TcpRawSender::send(QString host, quint16 port, QByteArray bytes,
                                                     Timings timings, StopToken stop) {
    if (stop.stopRequested())
        co_return Result{false, kStopped};
    // What the socket's connections write is declared before it: a frame ended mid-send closes the
    // socket as it goes, and the close's signals must find these still there.
    bool peerGone = false;
    QString peerError;
    qint64 handedOver = 0; // bytes the system has taken from the socket's own buffer
    qint64 largestHeldBack = 0;
    bool stopped = false;
    QTcpSocket socket;
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket, [&](QAbstractSocket::SocketError) {
        peerGone = true;
        peerError = socket.errorString();
    });
    QObject::connect(&socket, &QAbstractSocket::disconnected, &socket, [&] { peerGone = true; });
    QObject::connect(&socket, &QIODevice::bytesWritten, &socket, [&](qint64 n) { handedOver += n; });
    // A printer may send status bytes, or anything at all, while the job goes out: none of it is
    // used, so it is dropped as it arrives; reading on keeps a close by the printer noticed.
    socket.setReadBufferSize(kReadBufferBytes);
    QObject::connect(&socket, &QIODevice::readyRead, &socket, [&] {
        largestHeldBack = std::max(largestHeldBack, socket.bytesAvailable());
        socket.skip(socket.bytesAvailable());
    });

    // The abort ends every wait below at its next signal; the connection goes with the frame.
    stop.onStop(&socket, [&] {
        stopped = true;
        socket.abort();
    });

    socket.connectToHost(host, port);
    co_await connectionSettled(socket, std::max(timings.connectTimeoutMs, 1));
    if (stopped) {
        socket.abort();
        co_return Result{false, kStopped};
    }
    if (socket.state() != QAbstractSocket::ConnectedState) {
        const QString why =
            socket.error() == QAbstractSocket::UnknownSocketError || !peerGone
                ? QStringLiteral("tiempo de conexión agotado (%1 ms)").arg(timings.connectTimeoutMs)
                : socket.errorString();
        socket.abort();
        co_return Result{false, why};
    }
    peerGone = false;
    TcpSendProbe probe(socket.socketDescriptor());
    const auto fail = [&](const QString& why) {
        socket.abort();
        probe.release();
        return Result{false, why, largestHeldBack};
    };

    // The job has printed once the printer has taken every byte: what it does with the connection
    // after that (closing it at once, or a moment later) changes nothing.
    const qint64 total = bytes.size();
    socket.write(bytes);
    socket.flush();
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const std::optional<TcpSendProbe::Delivery> d = probe.delivery();
        // Where the system cannot say what the printer acknowledged, handing it everything counts.
        if (d ? d->acknowledged >= total : handedOver >= total)
            break;
        if (stopped)
            co_return fail(kStopped);
        // A printer that stops sending but keeps reading is still taking the rest.
        if (peerGone && (!d || !d->canStillSend || handedOver < total))
            co_return fail(QStringLiteral("la impresora cerró la conexión antes de recibir todo (%1)")
                               .arg(reason(peerError)));
        const qint64 left = timings.writeTimeoutMs - clock.elapsed();
        if (left <= 0)
            co_return fail(
                QStringLiteral("la impresora no recibió los datos en %1 ms (faltan %2 de %3 bytes)")
                    .arg(timings.writeTimeoutMs)
                    .arg(total - (d ? d->acknowledged : handedOver))
                    .arg(total));
        if (socket.bytesToWrite() > 0)
            co_await waitForSignal(&socket, &QIODevice::bytesWritten,
                                   std::chrono::milliseconds(std::min<qint64>(left, 50)));
        else
            co_await pauseFor(int(std::min<qint64>(left, 5)));
    }

    co_await pauseFor(timings.settleMs);
    if (socket.state() == QAbstractSocket::ConnectedState)
        socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.abort();
    probe.release();
    co_return Result{true, {}, largestHeldBack};
}

} // namespace orvia
