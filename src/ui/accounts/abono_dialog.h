#pragma once

#include "data/models/cuenta_corriente_model.h"
#include "ui/common/modal_host.h"
#include "viewmodels/accounts/cuentas_corrientes_controller.h"

#include <QCoroTask>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvia {

class ScrollingContent;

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
