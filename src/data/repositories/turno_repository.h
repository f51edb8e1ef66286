#pragma once

#include "core/utils/json_reader.h"
#include "data/models/turno_model.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace orvia {

class ApiService;

// The answer of the open-shift check. A failed check (no connection, an error status, an answer
// that cannot be read) is not the same as "no open shift": the caller keeps what it holds then.
struct TurnoActivoResult {
    bool success = false;
    std::optional<TurnoModel> turno; // none with success: the branch has no open shift
    QString error;                   // on failure
};

// Result of opening, closing or a petty-cash movement.
struct TurnoResult {
    bool success = false;
    std::optional<TurnoModel> turno; // opening and closing (a close accepted bare: none)
    std::optional<Json> data;        // movement: the server's answer
    std::optional<QString> error;    // the server's or connection error text; may be absent
    // The server said yes but its answer lacks what the operation needs.
    bool unexpected = false;
    // The request went out and no whole answer came: it may have been done; error says so.
    bool outcomeUnknown = false;
};

// The four cash-shift endpoints. Opening, closing and a movement go with an Idempotency-Key.
class TurnoRepository {
public:
    explicit TurnoRepository(ApiService* api) : m_api(api) {}

    QCoro::Task<TurnoActivoResult> getTurnoActivo(qint64 idSucursal, std::optional<qint64> deviceId);
    QCoro::Task<TurnoResult> abrirTurno(qint64 idSucursal, std::optional<qint64> deviceId,
                                        std::optional<QString> notas, double montoApertura);
    QCoro::Task<TurnoResult> cerrarTurno(qint64 turnoId, std::optional<QString> notas, double montoDeclarado);
    QCoro::Task<TurnoResult> registrarMovimiento(qint64 turnoId, QString tipo, QString motivo, double monto);

    static inline const QString kSinTurnoEnRespuesta =
        QStringLiteral("La respuesta del servidor no trae el turno.");
    static inline const QString kAperturaSinConfirmar =
        QStringLiteral("No se pudo confirmar si la apertura del turno quedó registrada: revise el turno de "
                       "caja antes de repetirla.");
    static inline const QString kCierreSinConfirmar = QStringLiteral(
        "No se pudo confirmar si el cierre del turno quedó registrado: revise el turno de caja "
        "antes de repetirlo.");
    static inline const QString kMovimientoSinConfirmar =
        QStringLiteral("No se pudo confirmar si el movimiento de caja quedó registrado: revise el informe de "
                       "caja antes de repetirlo.");

private:
    ApiService* m_api;
};

} // namespace orvia
