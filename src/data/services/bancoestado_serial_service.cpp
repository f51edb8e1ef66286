/*
 * Runs one charge as a coroutine that keeps its request, port and frame reader to itself, so
 * nothing carries over from one sale to the next. Bytes from the link go into the reader, which
 * gives back whole frames; those with a good LRC are acknowledged, and the first that is a sale
 * answer is decoded and returned, a refusal included. A port that does not open, a cancel, a lost
 * link and a time-out leave as BancoEstadoError instead.
 */
#include "data/services/bancoestado_serial_service.h"

#include "core/utils/pause.h"
#include "core/utils/signal_wait.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <qcorotimer.h>

namespace orvia {

namespace {

// Closes the port on every way out of the sale, thrown errors included.
struct ClosesLink {
    SerialLink* link;
    ~ClosesLink() { link->close(); }
};

} // namespace

QString BancoEstadoSerialService::mensajePuerto(const QString& puerto) {
    return QStringLiteral("No se pudo abrir el puerto %1. Verifique que el cable esté conectado y que no "
                          "esté en uso por otra aplicación.")
        .arg(puerto);
}

QString BancoEstadoSerialService::mensajeConexionPerdida(const QString& puerto) {
    return QStringLiteral("Se perdió la conexión con el terminal en el puerto %1. Verifique el cable.")
        .arg(puerto);
}

QCoro::Task<BancoEstadoSaleResult> BancoEstadoSerialService::procesarVenta(Venta venta, Timings timings,
                                                                           LinkFactory linkFactory) {
    const auto estado = [&venta](const QString& text) {
        if (venta.onEstado)
            venta.onEstado(text);
    };
    estado(QStringLiteral("Conectando al terminal POS BancoEstado (%1)...").arg(venta.puerto));

    std::unique_ptr<SerialLink> link = linkFactory ? linkFactory() : SerialLink::createSystem();
    QString reason;
    if (!link->open(venta.puerto, venta.baudRate, &reason)) {
        qDebug().noquote() << "BancoEstado: no se abrió" << venta.puerto << "-" << reason;
        throw BancoEstadoError(BancoEstadoError::Kind::Port, mensajePuerto(venta.puerto));
    }
    // Declared after link, so it is destroyed first and closes a port object that still exists.
    const ClosesLink closes{link.get()};

    // The probe wakes the terminal; without its ACK it goes once more, then the sale goes anyway.
    const QByteArray sondeo = construirPaquete(kSondeo);
    link->write(sondeo);
    co_await pauseFor(timings.probeWaitMs);
    if (!link->readAll().contains(ACK)) {
        link->write(sondeo);
        co_await pauseFor(timings.probeRetryWaitMs);
        // An ACK left unread here would be taken below for the reply to the sale request and show
        // the PIN text too early.
        link->readAll(); // whatever answered the probe
    }

    if (venta.cancelada && venta.cancelada())
        throw BancoEstadoError(BancoEstadoError::Kind::Cancelled, kCancelada);
    if (link->isBroken()) // gone during the probe: the terminal never gets the request
        throw BancoEstadoError(BancoEstadoError::Kind::LinkLost, mensajeConexionPerdida(venta.puerto));
    estado(QStringLiteral("Enviando solicitud de cobro al POS (%1 CLP)...").arg(venta.monto));
    // For 15000 pesos and ticket 42 the payload is "0200|15000|42|||1|".
    link->write(construirPaquete(solicitudVenta(venta.monto, venta.ticket)));
    if (venta.onSolicitudEnviada)
        venta.onSolicitudEnviada();
    estado(QStringLiteral("Por favor acerque o inserte su tarjeta en el lector BancoEstado UN20..."));

    BancoEstadoFrameReader reader;
    // Counted from the request, not from the probe, and never extended: a frame read after 119 of
    // 120 seconds leaves one second for the rest.
    const QDeadlineTimer deadline(std::max(timings.saleTimeoutMs, 0));
    for (;;) {
        // Read before the link and the clock are checked, so an answer that has already arrived
        // still counts.
        const QByteArray chunk = link->readAll();
        if (!chunk.isEmpty()) {
            reader.append(chunk);
            // Looked for in the raw bytes, because the reader drops what lies outside a frame.
            if (chunk.contains(ACK))
                estado(QStringLiteral("Esperando lectura de tarjeta y digitación de PIN..."));
            // One chunk may hold several frames; an unfinished one stays in the reader until the
            // next chunk.
            while (const std::optional<BancoEstadoFrameReader::Frame> frame = reader.next()) {
                qDebug().noquote() << QStringLiteral("BancoEstado Trama recibida: %1 (LRC OK: %2)")
                                          .arg(frame->text, frame->lrcOk ? QStringLiteral("true")
                                                                         : QStringLiteral("false"));
                // A damaged frame is neither used nor acknowledged: the terminal sends it again.
                if (!frame->lrcOk)
                    continue;
                // Sent before the answer is returned, since returning closes the port.
                link->write(QByteArray(1, ACK));
                if (frame->text.startsWith(kRespuestaVenta))
                    co_return parsearRespuesta0210(frame->text);
            }
        }
        if (link->isBroken()) {
            qDebug().noquote() << "BancoEstado: puerto perdido" << venta.puerto << "-"
                               << link->brokenReason();
            // Unlike the same error before the request, the terminal may already be charging here.
            throw BancoEstadoError(BancoEstadoError::Kind::LinkLost, mensajeConexionPerdida(venta.puerto));
        }
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        co_await waitForSignal(link.get(), &SerialLink::readyRead, std::chrono::milliseconds(left));
    }
    qDebug().noquote() << "BancoEstado:" << kTiempoAgotado;
    throw BancoEstadoError(BancoEstadoError::Kind::Timeout, kTiempoAgotado);
}

} // namespace orvia
