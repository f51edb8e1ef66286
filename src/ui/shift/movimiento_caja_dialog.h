#pragma once

// A petty-cash movement of the open shift: a withdrawal from the drawer or an income into it, with
// its amount and reason.

#include "ui/common/modal_host.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvia {

class BusyButton;
class MovimientoCajaController;
class ScrollingContent;
class Shell;

class MovimientoCajaDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit MovimientoCajaDialog(Shell& shell, QWidget* parent = nullptr);
    ~MovimientoCajaDialog() override;

    // Shown as a dialog that a tap outside closes; one at a time.
    static MovimientoCajaDialog* open(Shell& shell);
    static inline const QString kObjectName = QStringLiteral("movimientoCajaDialog");

    MovimientoCajaController& controller() const { return *m_form; }
    QSize sizeHint() const override;

private:
    void buildTitle(QVBoxLayout* col, QWidget* content);
    void buildKinds(QVBoxLayout* col, QWidget* content);
    QCoro::Task<> _guardarMovimiento();
    void refresh();

    Shell& m_shell;
    MovimientoCajaController* m_form;
    ScrollingContent* m_scroll = nullptr;
    QLabel* m_icon = nullptr;
    QPushButton* m_retiro = nullptr;
    QPushButton* m_ingreso = nullptr;
    QLineEdit* m_monto = nullptr;
    QLineEdit* m_motivo = nullptr;
    BusyButton* m_submit = nullptr;
};

} // namespace orvia
