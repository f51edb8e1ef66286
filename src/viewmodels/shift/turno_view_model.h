#pragma once

#include "data/models/turno_model.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace orvia {

class StorageService;
class TurnoRepository;

// The terminal's current cash shift, shared by the whole program.
class TurnoViewModel : public QObject {
    Q_OBJECT
public:
    TurnoViewModel(StorageService* storage, TurnoRepository* repository, QObject* parent = nullptr);

    const std::optional<TurnoModel>& turno() const { return m_turno; }
    bool isLoading() const { return m_running > 0; }
    const std::optional<QString>& error() const { return m_error; }
    bool hasTurnoActivo() const { return m_turno && m_turno->isAbierto(); }
    // The server has said the branch has no open shift (a check found none, or the shift was
    // closed here) and nothing has said otherwise since. False while that is unknown: before the
    // first check and after a check that failed, when a shift may well be open on the server.
    bool sinTurnoAbierto() const { return !hasTurnoActivo() && m_estadoConocido; }

    QCoro::Task<> verificarTurnoActivo(qint64 idSucursal);
    QCoro::Task<bool> abrirTurno(qint64 idSucursal, std::optional<QString> notas, double montoApertura);
    QCoro::Task<std::optional<TurnoModel>> cerrarTurno(std::optional<QString> notas, double montoDeclarado);
    QCoro::Task<bool> registrarMovimiento(QString tipo, QString motivo, double monto);
    // Another cashier or another branch: nothing is known of its shift until its own check answers,
    // and answers still on their way for the previous one change nothing.
    void resetForSession();

signals:
    void changed();

private:
    void begin();
    void end();
    QCoro::Task<std::optional<qint64>> deviceId();

    StorageService* m_storage;
    TurnoRepository* m_repository;
    std::optional<TurnoModel> m_turno;
    std::optional<QString> m_error;
    int m_running = 0;
    bool m_estadoConocido = false;
    // Every check and every open or close takes a new number; only the newest may set the shift.
    quint64 m_generation = 0;
    // Counts session changes: an open, close or movement answered after one sets nothing.
    quint64 m_session = 0;
};

} // namespace orvia
