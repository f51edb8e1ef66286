#pragma once

// The petty-cash dialog without its widgets: the kind of movement, the amount and reason as typed,
// the checks in their order, and what the dialog does with the answer.

#include "viewmodels/common/screen_presence.h"
#include "viewmodels/shift/turno_dialog_outcome.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace orvia {

class TurnoViewModel;

class MovimientoCajaController : public QObject, public ScreenPresence {
    Q_OBJECT
public:
    explicit MovimientoCajaController(TurnoViewModel& turno, QObject* parent = nullptr);

    QString monto;
    QString motivo;

    // "retiro" (at start) or "ingreso"; changing it keeps the amount and the reason.
    const QString& tipo() const { return m_tipo; }
    void setTipo(const QString& tipo);
    bool esRetiro() const { return m_tipo == kRetiro; }

    // What follows the kind: the reason's hint and the submit button's colour.
    QString pistaMotivo() const;
    QColor colorTipo() const;

    bool isBusy() const;

    QCoro::Task<TurnoDialogOutcome> guardarMovimiento();

    static inline const QString kRetiro = QStringLiteral("retiro");
    static inline const QString kIngreso = QStringLiteral("ingreso");
    static inline const QString kMontoInvalido = QStringLiteral("Ingrese un monto válido mayor a 0.");
    static inline const QString kSinMotivo = QStringLiteral("Por favor indique el motivo del movimiento.");
    static inline const QString kErrorRegistrar = QStringLiteral("Error al registrar movimiento");

signals:
    void changed();

private:
    TurnoViewModel& m_turno;
    QString m_tipo = kRetiro;
    bool m_submitting = false;
};

} // namespace orvia
