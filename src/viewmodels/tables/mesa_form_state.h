#pragma once

// The table form of the create and edit dialogs, without widgets.

#include "data/models/mesa_model.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

namespace orvia {

struct MesaFormState {
    bool editing = false;
    QString numero;     // what the field holds
    QString sugerencia; // the create dialog's hint: "Mesa " + (all tables + 1)
    std::optional<qint64> zonaId;
    QString forma = QStringLiteral("cuadrada");
    qint64 capacidad = 4;

    static MesaFormState crear(int totalMesas, const QList<ZonaMesaModel>& zonas,
                               const std::optional<ZonaMesaModel>& selected);
    static MesaFormState editar(const MesaModel& mesa, const QList<ZonaMesaModel>& zonas);

    void menos() {
        if (capacidad > 1)
            --capacidad;
    }
    void mas() { ++capacidad; }
    // The number to save: trimmed text, or the suggestion when creating; none keeps the dialog open.
    std::optional<QString> numeroAGuardar() const;
};

} // namespace orvia

Q_DECLARE_METATYPE(orvia::MesaFormState)
