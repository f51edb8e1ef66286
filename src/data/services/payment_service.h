#pragma once

// The terminal's client for the back office's payment endpoints: the gateways configured for a
// branch, charges the server drives on a cloud card terminal, and the outcome of the serial card
// terminal and of the cash machine reported back. Also the records every terminal dialog exchanges.

#include "core/utils/json_reader.h"
#include "data/models/estado_cobro_nube.h"
#include "data/models/payment_gateway.h"

#include <QCoroTask>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace orvia {

class ApiService;
class PagosPendientes;
class StorageService;

// One entry of the "pasarelas" list, kept as the server sent it. Every value is read through its
// text form; the accessors apply the defaults the checkout and the table charge share. The cash
// machine's login ("usuario", "password") lives only here, in memory, and is never logged.
class PaymentGatewayInfo {
public:
    PaymentGatewayInfo() : m_raw(Json::object()) {}
    // A non-object gives an empty entry.
    static PaymentGatewayInfo fromJson(const Json& value);

    const Json& raw() const { return m_raw; }
    bool isEmpty() const { return m_raw.empty(); }

    // The gateway id; none when absent or null (the caller picks its own default).
    std::optional<QString> gateway() const;
    // Only the JSON boolean true marks the default entry.
    bool esDefault() const;
    std::optional<QString> terminalId() const;
    // Blanks trimmed; the platform's default port when absent or empty.
    QString puertoCom() const;
    int baudRate() const;
    QString middlewareIp() const;
    int puerto() const;
    QString usuario() const;
    QString password() const;
    QString posId() const;
    QString deviceIdProsegur() const;
    // A cash machine entry needs its address, user and password.
    bool cashMachineComplete() const;

#ifdef Q_OS_WIN
    static inline const QString kDefaultSerialPort = QStringLiteral("COM3");
#else
    static inline const QString kDefaultSerialPort = QStringLiteral("/dev/ttyUSB0");
#endif
    static constexpr int kDefaultBaudRate = 115200;
    static constexpr int kDefaultCashPort = 15601;
    static inline const QString kDefaultPosId = QStringLiteral("POS001");
    static inline const QString kDefaultDeviceIdProsegur = QStringLiteral("CashRecycler");

private:
    std::optional<QString> textOf(std::string_view key) const;
    std::optional<qint64> wholeOf(std::string_view key) const;
    Json m_raw;
};

// Whether some entry's "gateway" is the id.
bool tieneGateway(const QList<PaymentGatewayInfo>& pasarelas, const QString& id);
// The first entry marked default, else the first entry, else an empty entry.
PaymentGatewayInfo gatewayPorDefecto(const QList<PaymentGatewayInfo>& pasarelas);
// The first entry whose "gateway" is the id, if any.
std::optional<PaymentGatewayInfo> gatewayConId(const QList<PaymentGatewayInfo>& pasarelas, const QString& id);

// The result of starting a server-driven charge.
struct PaymentInitResult {
    bool success = false;
    std::optional<QString> traceId;
    std::optional<QString> terminalId;
    std::optional<QString> error;
};

// What the server answered to a cancel. `success`: it took the cancel ("success" true) and the charge
// it names, if it names one, is cancelled; anything else leaves the charge's state to be read.
struct PaymentCancelResult {
    bool success = false;
    // The request went out and no whole answer came: the cancel may have been taken.
    bool outcomeUnknown = false;
    std::optional<QString> estado; // the charge's state as the answer gave it
    std::optional<QString> error;  // the server's words when not cancelled, else ours
};

// The outcome of a terminal payment: what every terminal dialog answers. Only `isApproved` true
// means the money was taken.
struct PaymentStatusResult {
    bool success = false;          // the server's answer was read
    std::optional<QString> estado; // as it came; estadoCobro() names it
    bool isApproved = false;
    std::optional<QString> codigoRespuesta;
    std::optional<QString> glosaRespuesta;
    std::optional<QString> codigoAutorizacion;
    std::optional<QString> ultimosDigitos;
    std::optional<QString> medioPago;
    std::optional<QString> numeroOperacion;
    std::optional<QString> voucher;
    std::optional<Json> payloadResponse; // an object
    std::optional<QString> error;
    // The cloud terminal's charge this approval belongs to, as the terminal itself started it: its
    // trace id and the terminal the server chose. Never read from the answer.
    std::optional<QString> cobroTraceId;
    std::optional<QString> cobroTerminalId;

    // The fields of a status answer (an object); texts in their text form, null or absent as none.
    static PaymentStatusResult fromJson(const Json& data);
    std::optional<EstadoCobroNube> estadoCobro() const { return estadoCobroDeTexto(estado); }
    static PaymentStatusResult failure(QString error) {
        PaymentStatusResult r;
        r.error = std::move(error);
        return r;
    }
};

// What the serial card terminal's dialog reports to the server.
struct BancoEstadoConfirmacion {
    std::optional<QString> codigoAutorizacion;
    std::optional<QString> tipoTarjeta;
    bool aprobado = false;
    std::optional<QString> ultimos4;
    std::optional<QString> numeroOperacion;
    std::optional<QString> codigoRespuesta;
    std::optional<QString> traceId;
    std::optional<QString> voucher;
};

// What the cash machine's dialog reports to the server.
struct ProsegurConfirmacion {
    bool aprobado = false;
    QString mensaje;
    std::optional<QString> operationId;
    std::optional<QString> traceId;
    std::optional<qint64> totalDeposited;
    std::optional<qint64> totalDispensed;
    std::optional<qint64> totalNotDispensed;
    std::optional<Json> raw; // the machine's last answer, an object
};

class PaymentService {
public:
    PaymentService(ApiService* api, StorageService* storage);
    PaymentService(const PaymentService&) = delete;
    PaymentService& operator=(const PaymentService&) = delete;
    ~PaymentService();

    // The payments terminals took that no stored sale holds, kept through this service's storage.
    PagosPendientes& pendientes() const { return *m_pendientes; }
    // The server the payments and the sales they belong to are posted to.
    ApiService* api() const { return m_api; }

    // The branch's gateways: the cached list of the same branch unless forceRefresh; on any failure
    // the cached list of this branch, else an empty list.
    QCoro::Task<QList<PaymentGatewayInfo>> obtenerPasarelasDisponibles(qint64 sucursalId,
                                                                       bool forceRefresh = false);
    QCoro::Task<PaymentInitResult> iniciarCobro(QString gatewayId, qint64 sucursalId, double monto,
                                                std::optional<QString> terminalId = std::nullopt);
    QCoro::Task<PaymentStatusResult> consultarEstado(QString traceId);
    // A trace id, or one of the cancel modes below when no charge was started.
    QCoro::Task<PaymentCancelResult> cancelarCobro(QString traceIdOrMode, QString gatewayId,
                                                   qint64 sucursalId, std::optional<QString> terminalId);
    QCoro::Task<bool> confirmarBancoEstado(BancoEstadoConfirmacion c);
    QCoro::Task<bool> confirmarProsegur(ProsegurConfirmacion c);

    static inline const QString kFlushBeforeRetry = QStringLiteral("FLUSH_BEFORE_RETRY");
    static inline const QString kForceCancel = QStringLiteral("FORCE_CANCEL");
    static inline const QString kCancelOnClose = QStringLiteral("CANCEL_ON_CLOSE");

    static inline const QString kErrorIniciar =
        QStringLiteral("No se pudo iniciar el cobro con la pasarela.");
    static inline const QString kErrorEstado = QStringLiteral("Error al consultar estado del cobro.");
    static inline const QString kErrorCancelar =
        QStringLiteral("El servidor no confirmó la anulación del cobro.");

private:
    ApiService* m_api;
    StorageService* m_storage;
    QList<PaymentGatewayInfo> m_cache;
    std::optional<qint64> m_cacheSucursal;
    // Cleared when the service goes. A request it sent may still be answered after that (the API
    // service resumes every request it drops), and then the service's own members are gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<PagosPendientes> m_pendientes;
};

} // namespace orvia

// Terminal dialogs answer it through their QVariant result.
Q_DECLARE_METATYPE(orvia::PaymentStatusResult)
