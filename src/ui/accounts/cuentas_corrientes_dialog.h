#pragma once

#include "data/models/cuenta_corriente_model.h"
#include "ui/common/modal_host.h"
#include "viewmodels/accounts/cuentas_corrientes_controller.h"

#include <QCoroTask>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orvia {

class ScrollingContent;
class Shell;
class Spinner;
namespace backoffice {
class CardList;
}

// The branch's customer credit accounts: figures, filters and search, payments on account with
// their receipt, and new accounts through the quick form.
class CuentasCorrientesDialog : public ModalDialog {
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

// The payment on account of one account.
class AbonoDialog : public ModalDialog {
    Q_OBJECT
public:
    AbonoDialog(CuentasContext context, CuentaCorrienteModel cuenta, QWidget* parent = nullptr);
    ~AbonoDialog() override;

    // True when the payment was registered; false when cancelled or dismissed. trasCerrar runs when
    // a payment sent before the dialog closed is registered afterwards.
    static QCoro::Task<bool> show(QWidget* context, CuentasContext ctx, CuentaCorrienteModel cuenta,
                                  std::function<void()> trasCerrar = {});

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _confirmar();
    void buildHead(QVBoxLayout* col);
    void buildMonto(QVBoxLayout* col);
    void buildMedios(QVBoxLayout* col);
    void buildFooter(QVBoxLayout* col);
    void refresh();

    AbonoController* m_ctrl;
    QWidget* m_content = nullptr;
    ScrollingContent* m_scroll = nullptr;
    QLineEdit* m_monto = nullptr;
    QLineEdit* m_nota = nullptr;
    QList<QPushButton*> m_medios;
    QCheckBox* m_imprimir = nullptr;
    QLabel* m_nuevoSaldo = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace orvia
