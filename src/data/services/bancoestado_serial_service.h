#pragma once

// One card sale on the BancoEstado card terminal (Nexgo UN20) on a serial port: open, probe, send
// the sale request, acknowledge the terminal's frames until its sale answer comes or the time runs
// out, close. Progress goes out as Spanish status texts; failures are thrown as BancoEstadoError
// with the Spanish text as message. The server is not contacted here.

#include "data/services/bancoestado_protocol.h"
#include "platform/serial_link.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace orvia {

class BancoEstadoError : public std::runtime_error {
public:
    enum class Kind {
        Port,      // the port could not be opened
        LinkLost,  // the port went away during the sale
        Timeout,   // no sale answer in time
        Cancelled, // stopped before the terminal was asked to charge
    };
    BancoEstadoError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message) {}
    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

class BancoEstadoSerialService : public BancoEstadoProtocol {
public:
    struct Timings {
        int probeWaitMs = 150;      // after the probe, before looking for its ACK
        int probeRetryWaitMs = 200; // after the one resend of the probe
        int saleTimeoutMs = 120000; // from the sale request to the answer
    };
    using LinkFactory = std::function<std::unique_ptr<SerialLink>()>;

    struct Venta {
        QString puerto;
        int baudRate = 115200;
        qint64 monto = 0; // whole pesos
        QString ticket;
        std::function<void(const QString&)> onEstado;
        // Asked just before the sale request goes out: true stops the sale there, when the terminal
        // has not been asked to charge anything yet.
        std::function<bool()> cancelada;
        // The terminal has the sale request: from here on only its answer or the time-out ends it.
        std::function<void()> onSolicitudEnviada;
    };

    // The decoded first "0210" answer, approved or not. Throws BancoEstadoError. The port is closed
    // on every way out. Nothing in the sale refers to a caller's object, so whoever started it may
    // go away while it runs.
    static QCoro::Task<BancoEstadoSaleResult> procesarVenta(Venta venta, Timings timings,
                                                            LinkFactory linkFactory = {});
    static QCoro::Task<BancoEstadoSaleResult> procesarVenta(Venta venta) {
        return procesarVenta(std::move(venta), Timings());
    }

    static QString mensajePuerto(const QString& puerto);
    static QString mensajeConexionPerdida(const QString& puerto);
    static inline const QString kTiempoAgotado =
        QStringLiteral("Tiempo de espera agotado (2 min). No se completó la transacción en el UN20.");
    static inline const QString kCancelada = QStringLiteral("Operación cancelada por el usuario.");
};

} // namespace orvia
