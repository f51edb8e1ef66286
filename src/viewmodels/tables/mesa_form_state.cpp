/*
 * Builds the starting values of the table form, for a new table or from an existing one, and later
 * turns the typed text into the number to save.
 */
#include "viewmodels/tables/mesa_form_state.h"

namespace orvia {

MesaFormState MesaFormState::crear(int totalMesas, const QList<ZonaMesaModel>& zonas,
                                   const std::optional<ZonaMesaModel>& selected) {
    MesaFormState s;
    // With 7 tables the hint reads "Mesa 8"; numero stays empty, so numeroAGuardar falls back to
    // this hint until something is typed.
    s.sugerencia = QStringLiteral("Mesa ") + QString::number(totalMesas + 1);
    if (selected)
        s.zonaId = selected->id;
    else if (!zonas.isEmpty())
        s.zonaId = zonas.first().id;
    return s;
}

MesaFormState MesaFormState::editar(const MesaModel& mesa, const QList<ZonaMesaModel>& zonas) {
    MesaFormState s;
    s.editing = true;
    s.numero = mesa.numero;
    if (mesa.zonaId)
        s.zonaId = mesa.zonaId;
    else if (!zonas.isEmpty())
        s.zonaId = zonas.first().id;
    s.forma = mesa.forma;
    s.capacidad = mesa.capacidad;
    return s;
}

std::optional<QString> MesaFormState::numeroAGuardar() const {
    const QString t = numero.trimmed();
    if (!t.isEmpty())
        return t;
    // An edited table has no hint to fall back on, so blank text yields nothing to save.
    if (editing)
        return std::nullopt;
    return sugerencia;
}

} // namespace orvia
