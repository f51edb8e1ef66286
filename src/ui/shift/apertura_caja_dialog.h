#pragma once

// The dialog with which the cashier opens the terminal's cash shift: the opening fund (a quick
// amount or a typed one) and an optional note.

#include "ui/common/modal_host.h"

#include <QList>
#include <functional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvia {

class AperturaCajaController;
class BusyButton;
class ScrollingContent;
class Shell;

class AperturaCajaDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit AperturaCajaDialog(Shell& shell, QWidget* parent = nullptr);
    ~AperturaCajaDialog() override;

    // Opens the dialog unless one is open already, so the cashier never sees two; answers the one
    // shown. `dismissible`: whether a tap outside closes it. `onRefresh` follows the new one's
    // refreshRequested.
    static AperturaCajaDialog* open(Shell& shell, std::function<void()> onRefresh, bool dismissible = true);
    static inline const QString kObjectName = QStringLiteral("aperturaCajaDialog");

    AperturaCajaController& controller() const { return *m_form; }
    QSize sizeHint() const override;

signals:
    // After a successful opening, once the dialog has closed.
    void refreshRequested();

private:
    void buildChips(QVBoxLayout* col, QWidget* content);
    QCoro::Task<> _abrirCaja();
    void refresh();

    Shell& m_shell;
    AperturaCajaController* m_form;
    ScrollingContent* m_scroll = nullptr;
    QList<QPushButton*> m_chips;
    QLineEdit* m_monto = nullptr;
    QLineEdit* m_notas = nullptr;
    BusyButton* m_submit = nullptr;
};

} // namespace orvia
