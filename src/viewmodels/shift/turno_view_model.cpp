/*
 * Keeps the state of the cash shift while coroutines ask the repository to check, open or close it
 * or to record a cash movement. begin() and end() bracket each request and drive isLoading() and
 * changed(). Answers may arrive late or out of order, so m_generation decides whether a check may
 * still write its result, and m_session whether an open, close or movement still belongs to the
 * current cashier and branch. A QPointer taken before the waits tells whether the object outlived
 * them.
 */
#include "viewmodels/shift/turno_view_model.h"

#include "data/repositories/turno_repository.h"
#include "data/services/storage_service.h"
#include "viewmodels/common/ui_format.h"

#include <QPointer>
#include <exception>

namespace orvia {

namespace {
// The message of a refused request, or of one that failed in an unforeseen way.
QString errorOf(const TurnoResult& r, const QString& refusal) {
    // An unexpected failure keeps its own text behind the prefix, even if that text is missing;
    // the refusal text is used just for an expected failure that brought no message.
    return r.unexpected ? QStringLiteral("Error inesperado: ") + r.error.value_or(QString())
                        : r.error.value_or(refusal);
}

// A close the server accepted without sending the shift back: the shift as the terminal knows it,
// with what the cashier declared; what only the server can tell (the cash expected) stays unknown.
TurnoModel cerradoSinCifras(TurnoModel t, const std::optional<QString>& notas, double montoDeclarado) {
    t.estado = QStringLiteral("cerrado");
    t.fechaCierre = QDateTime::currentDateTime();
    t.montoCierreDeclarado = montoDeclarado;
    t.montoCierreSistema.reset();
    t.diferencia.reset();
    t.notasCierre = notas;
    return t;
}
} // namespace

TurnoViewModel::TurnoViewModel(StorageService* storage, TurnoRepository* repository, QObject* parent)
    : QObject(parent), m_storage(storage), m_repository(repository) {}

// Requests may overlap or nest, so they are counted: registrarMovimiento() runs a check inside
// itself, the count goes 1, 2, 1, 0, and isLoading() stays true until the outer one ends. Starting
// any request clears the previous error.
void TurnoViewModel::begin() {
    ++m_running;
    m_error.reset();
    emit changed();
}

void TurnoViewModel::end() {
    if (m_running > 0)
        --m_running;
    emit changed();
}

QCoro::Task<std::optional<qint64>> TurnoViewModel::deviceId() {
    co_return co_await m_storage->getDeviceId();
}

QCoro::Task<> TurnoViewModel::verificarTurnoActivo(qint64 idSucursal) {
    QPointer self(this);
    // Taking the number before the first wait makes an earlier check stale at once. If checks 4
    // and 5 overlap, the answer to 4 is dropped whichever arrives first.
    const quint64 generation = ++m_generation;
    begin();
    try {
        const std::optional<qint64> device = co_await deviceId();
        if (!self)
            co_return;
        const TurnoActivoResult r = co_await m_repository->getTurnoActivo(idSucursal, device);
        if (!self)
            co_return;
        // A newer check (or an open/close) has spoken since this one started.
        if (generation == m_generation) {
            if (r.success)
                m_turno = r.turno;
            else
                m_error = QStringLiteral("Error al consultar turno activo: ") + r.error;
            // A failed check keeps the shift held so far but marks the state as unknown, so
            // sinTurnoAbierto() cannot report a closed till on the strength of a lost connection.
            m_estadoConocido = r.success;
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        if (generation == m_generation) {
            m_error = QStringLiteral("Error al consultar turno activo: ") + whatText(e);
            m_estadoConocido = false;
        }
    }
    // Runs for a stale check too, because its begin() was counted.
    end();
}

void TurnoViewModel::resetForSession() {
    // The first counter silences checks still under way, the second opens, closes and movements.
    // m_running is left alone: those requests still reach their own end().
    ++m_generation;
    ++m_session;
    m_turno.reset();
    m_error.reset();
    m_estadoConocido = false;
    emit changed();
}

QCoro::Task<bool> TurnoViewModel::abrirTurno(qint64 idSucursal, std::optional<QString> notas,
                                             double montoApertura) {
    QPointer self(this);
    const quint64 session = m_session;
    begin();
    bool ok = false;
    try {
        const std::optional<qint64> device = co_await deviceId();
        if (!self)
            co_return false;
        const TurnoResult r = co_await m_repository->abrirTurno(idSucursal, device, notas, montoApertura);
        if (!self)
            co_return false;
        if (session != m_session) {
            // Opened for the previous branch or cashier: not the shift of this one.
        } else if (r.success && r.turno) {
            // A check sent before the opening could still answer that there is no shift; the new
            // number makes it stale.
            ++m_generation;
            m_turno = r.turno;
            m_estadoConocido = true;
            ok = true;
        } else {
            // Also reached when the request succeeded but brought no shift, since there is then
            // nothing to hold as open.
            m_error = errorOf(r, QStringLiteral("No se pudo abrir el turno."));
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return false;
        m_error = QStringLiteral("Error inesperado: ") + whatText(e);
    }
    end();
    co_return ok;
}

QCoro::Task<std::optional<TurnoModel>> TurnoViewModel::cerrarTurno(std::optional<QString> notas,
                                                                   double montoDeclarado) {
    if (!m_turno)
        co_return std::nullopt;
    QPointer self(this);
    // A copy, because a check or a session change can replace or clear m_turno during the wait,
    // and the fallback below needs the shift as it was.
    const TurnoModel abierto = *m_turno;
    const quint64 session = m_session;
    begin();
    std::optional<TurnoModel> cerrado;
    try {
        const TurnoResult r = co_await m_repository->cerrarTurno(abierto.id, notas, montoDeclarado);
        if (!self)
            co_return std::nullopt;
        if (r.success) {
            cerrado = r.turno ? *r.turno : cerradoSinCifras(abierto, notas, montoDeclarado);
            // A shift of the previous session leaves this one's state as it is.
            if (session == m_session) {
                ++m_generation;
                m_turno.reset();
                m_estadoConocido = true;
            }
        } else {
            m_error = errorOf(r, QStringLiteral("Error al realizar el cierre Z."));
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return std::nullopt;
        m_error = QStringLiteral("Error inesperado: ") + whatText(e);
    }
    end();
    co_return cerrado;
}

QCoro::Task<bool> TurnoViewModel::registrarMovimiento(QString tipo, QString motivo, double monto) {
    if (!m_turno)
        co_return false;
    QPointer self(this);
    // The ids are taken before the wait for the same reason: m_turno may be empty afterwards.
    const qint64 turnoId = m_turno->id;
    const qint64 idSucursal = m_turno->idSucursal;
    const quint64 session = m_session;
    begin();
    bool ok = false;
    try {
        const TurnoResult r = co_await m_repository->registrarMovimiento(turnoId, tipo, motivo, monto);
        if (!self)
            co_return false;
        if (r.success && session != m_session) {
            ok = true; // recorded on the previous session's shift, which is no longer held
        } else if (r.success) {
            // Re-read the shift so its petty-cash totals are the server's.
            co_await verificarTurnoActivo(idSucursal);
            if (!self)
                co_return false;
            // The movement is recorded even if the re-read failed; that failure shows in error(),
            // not in this result.
            ok = true;
        } else {
            m_error = errorOf(r, QStringLiteral("Error al registrar movimiento."));
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return false;
        m_error = QStringLiteral("Error inesperado: ") + whatText(e);
    }
    end();
    co_return ok;
}

} // namespace orvia
