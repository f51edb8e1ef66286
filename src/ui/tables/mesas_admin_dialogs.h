#pragma once

// The table and zone forms of the floor plan's administration.

#include "ui/common/modal_host.h"
#include "viewmodels/tables/mesa_form_state.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvia {

// Create or edit a table; answers the filled MesaFormState when saved.
class MesaFormDialog : public ModalDialog {
    Q_OBJECT
public:
    MesaFormDialog(MesaFormState state, QList<ZonaMesaModel> zonas, QWidget* parent = nullptr);
    const MesaFormState& state() const { return m_state; }
    QSize sizeHint() const override;

private:
    void buildZona(QVBoxLayout* col);
    void buildFormas(QVBoxLayout* col);
    void buildCapacidad(QVBoxLayout* col);
    void refreshChips();
    void guardar();

    MesaFormState m_state;
    QList<ZonaMesaModel> m_zonas;
    QLineEdit* m_numero = nullptr;
    QComboBox* m_zona = nullptr;
    QList<QPushButton*> m_formas;
    QLabel* m_capacidad = nullptr;
};

// A new zone's name; answers the trimmed name.
class ZonaFormDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit ZonaFormDialog(QWidget* parent = nullptr);
    QSize sizeHint() const override;

private:
    QLineEdit* m_nombre = nullptr;
};

} // namespace orvia
