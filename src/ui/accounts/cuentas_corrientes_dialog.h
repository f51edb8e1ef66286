#pragma once

#include "data/models/cuenta_corriente_model.h"
#include "ui/common/modal_host.h"
#include "viewmodels/accounts/cuentas_corrientes_controller.h"

#include <QCoroTask>
#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orvia {

class Shell;
class Spinner;
namespace backoffice {
class CardList;
}

// The branch's customer credit accounts: figures, filters and search, payments on account with
// their receipt, and new accounts through the quick form.
class CuentasCorrientesDialog : public ModalDialog, private CuentasCorrientesView {
    Q_OBJECT
public:
    explicit CuentasCorrientesDialog(Shell& shell, QWidget* parent = nullptr);
    ~CuentasCorrientesDialog() override;

    // Shows the dialog (a tap outside closes it) without waiting for it.
    static void open(Shell& shell);
    static ModalOptions modalOptions();

    QSize sizeHint() const override;
    // As tall as the window lets it be; the list scrolls inside.
    bool hasHeightForWidth() const override { return false; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFigures(QVBoxLayout* col);
    void buildFilters(QVBoxLayout* col);
    void refresh();
    void rebuildCards();
    QWidget* card(const CuentaCorrienteModel& cuenta);
    QCoro::Task<bool> pedirAbono(CuentaCorrienteModel cuenta, std::function<void()> trasCerrar) override;
    QCoro::Task<std::optional<CuentaCorrienteModel>> pedirNuevaCuenta() override;

    Shell& m_shell;
    CuentasCorrientesController* m_ctrl;
    bool m_loadedOnce = false;
    QLabel* m_total = nullptr;
    QLabel* m_deudores = nullptr;
    QLabel* m_deuda = nullptr;
    QLineEdit* m_search = nullptr;
    QList<QPushButton*> m_filtros;
    backoffice::CardList* m_cards = nullptr;
};

} // namespace orvia
