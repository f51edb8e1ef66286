#pragma once

// The shift-opening dialog without its widgets: the opening fund and note as typed, the quick
// amounts, the checks before the request and what the dialog does with the answer.

#include "viewmodels/common/screen_presence.h"
#include "viewmodels/shift/turno_dialog_outcome.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace orvia {

class TurnoViewModel;

class AperturaCajaController : public QObject, public ScreenPresence {
    Q_OBJECT
public:
    // `sucursalId`: the selected branch when the dialog opened; without one the submit does nothing.
    AperturaCajaController(TurnoViewModel& turno, std::optional<qint64> sucursalId,
                           QObject* parent = nullptr);

    QString monto;
    QString notas;

    // The quick amounts, in pesos, in the order the chips show them.
    static const QList<double>& montosRapidos();
    static QString chipLabel(double monto);
    // A chip shows as chosen when the field holds exactly its amount in plain digits.
    bool chipSeleccionado(double monto) const;
    // Writes the amount's whole pesos as plain digits into the field (20000 becomes "20000").
    void seleccionarMonto(double monto);

    // The submit button is off (with its progress ring) while this is true: this dialog's request,
    // or any other operation of the shared shift view model.
    bool isBusy() const;

    QCoro::Task<TurnoDialogOutcome> abrirCaja();

    static inline const QString kMontoInvalido = QStringLiteral("Por favor ingrese un monto válido.");
    static inline const QString kErrorAbrir = QStringLiteral("Error al abrir caja");

signals:
    void changed();

private:
    TurnoViewModel& m_turno;
    std::optional<qint64> m_sucursalId;
    bool m_submitting = false;
};

} // namespace orvia
