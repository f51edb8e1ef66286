#pragma once

// The cash-recycling machine's middleware on the local network, over HTTPS with JSON bodies: login,
// a cash sale polled until the machine finishes it, cancel with refund, and opening the machine's
// cash register. Every call stands alone with a client of its own; the machine's certificate must
// pass the ordinary checks for the address used, against the system's authorities plus the extra
// ones the terminal is told to trust for the machine.

#include "core/utils/json_reader.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace orvia {

class StorageService;

struct ProsegurSaleResult {
    bool success = false; // the machine finished the sale with "OK"
    qint64 totalDeposited = 0;
    qint64 totalDispensed = 0;
    qint64 totalNotDispensed = 0;
    QString operationId;
    std::optional<QString> message; // why the sale failed; none on success
    std::optional<Json> raw;        // the machine's last answer
    // The machine took the sale (or its answer never came, so it may have): a failure then leaves
    // a sale that must be cancelled with refund. False when the machine refused it outright.
    bool started = false;
};

struct ProsegurSaleStatus {
    QString result;
    QString statusSale;
    std::optional<QString> resultSale;
    qint64 totalDeposited = 0;
    qint64 totalDispensed = 0;
    qint64 totalNotDispensed = 0;
    std::optional<QString> operationId;
    Json raw;

    bool finished() const { return statusSale.toUpper() == QLatin1String("FINISHED"); }
    // The finished sale's own result: "resultSale", else "result", trimmed.
    QString finalResult() const { return (resultSale ? *resultSale : result).trimmed(); }
    // A status of another operation than the one asked about says nothing about it.
    bool isFor(const QString& sentOperationId) const;
};

// What the machine said to a CancelSale.
enum class ProsegurCancel {
    Cancelled,     // "OK" or "CANCELLED": it stopped the sale and gives the money back
    NoTransaction, // "NO_TRANSACTION_IN_PROGRESS": nothing runs, so the sale may have finished
    Refused,       // any other result
    Failed,        // no answer, another status than 200, or an answer that cannot be read
};

struct ProsegurCashRegisterResult {
    bool success = false;
};

// What the machine's login raises, with the Spanish text as its message.
class ProsegurError : public std::runtime_error {
public:
    explicit ProsegurError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

struct ProsegurCashTimings {
    int connectTimeoutMs = 15000;
    int idleTimeoutMs = 600000;
    int loginTimeoutMs = 15000;
    int saleTimeoutMs = 30000;
    int statusTimeoutMs = 10000;
    int cancelTimeoutMs = 20000;
    int cashRegisterTimeoutMs = 30000;
    int pollIntervalMs = 800;
    int saleDeadlineMs = 300000;
};

// How the calls reach the machine; copied into every call, so a caller may go away while one runs.
struct ProsegurCashOptions {
    ProsegurCashTimings timings;
    // Authorities trusted for the machine on top of the system's (a shop's own CA).
    QList<QSslCertificate> extraCaCertificates;
    // The local clock of operation ids.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // A larger answer is a failed call; the machine's answers are a few kilobytes.
    qint64 maxAnswerBytes = 16ll * 1024 * 1024;
};

class ProsegurCashService {
public:
    ProsegurCashService() = delete;

    using Timings = ProsegurCashTimings;
    using Options = ProsegurCashOptions;

    // Where the terminal is told which extra authority to trust for the machine: a PEM file named
    // by this environment variable, and one named by the "prosegur_ca_file" setting; both are
    // trusted when both are given.
    static inline const char* kExtraCaEnv = "ORVIA_EXTRA_CA_FILE";
    static QList<QSslCertificate> readCaFile(const QString& path);
    static QCoro::Task<Options> terminalOptions(StorageService& storage);

    // Token text; throws ProsegurError.
    static QCoro::Task<QString> login(QString address, int port, QString user, QString password,
                                      Options options = {});

    static QCoro::Task<ProsegurSaleResult>
    procesarVenta(qint64 amount, QString deviceId, QString address, int port, QString posId, QString token,
                  QString operationId, std::function<bool()> isCancelled,
                  std::function<void(qint64, qint64)> onProgress, std::function<void(QString)> onStatus,
                  std::function<void()> onSaleAnswered, Options options = {});

    static QCoro::Task<std::optional<ProsegurSaleStatus>> consultarEstadoVenta(QString deviceId,
                                                                               QString address, int port,
                                                                               QString posId, QString token,
                                                                               Options options = {});

    // CancelSale with refund. Only Cancelled is a cancel: every other answer leaves the sale's
    // fate to its status.
    static QCoro::Task<ProsegurCancel> cancelarVenta(QString deviceId, QString address, QString operationId,
                                                     int port, QString posId, QString token,
                                                     Options options = {});

    static QCoro::Task<ProsegurCashRegisterResult> _postCashRegisterCommand(QString deviceId, QString address,
                                                                            int port, QString posId,
                                                                            QString token,
                                                                            Options options = {});

    // Local date and time as "yyMMddHHmmss".
    static QString generateOperationId(const Options& options = {});

    static qint64 _parseInt(const Json& value);
    static ProsegurSaleStatus readStatus(const Json& answer);
    static QString authorizationOf(const QString& token);

    static inline const QString kInsertMoney =
        QStringLiteral("Por favor inserte el dinero en la máquina de efectivo...");
    static inline const QString kCancelledByCashier = QStringLiteral("Operación cancelada por el cajero.");
    static inline const QString kTimeout =
        QStringLiteral("Tiempo de espera agotado en la máquina de efectivo.");
    static inline const QString kNotApproved = QStringLiteral("Operación no aprobada por la máquina: ");
    static inline const QString kInvalidLogin =
        QStringLiteral("Respuesta inválida de autenticación en máquina Prosegur");
};

} // namespace orvia
