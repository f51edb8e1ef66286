#pragma once

#include "ui/common/scrolling_dialog.h"
#include "viewmodels/checkout/ticket_success_controller.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orvia {

class Shell;
class Spinner;

// Closes a counter sale: what was sold and how it was paid, the receipt's print (by itself when
// the printer prints automatically) and "NUEVA VENTA". A tap outside does not close it.
class TicketSuccessDialog : public ScrollingDialog {
    Q_OBJECT
public:
    TicketSuccessDialog(Shell& shell, TicketSuccessArgs args, QWidget* parent = nullptr);

    static TicketSuccessDialog* open(Shell& shell, TicketSuccessArgs args);

    TicketSuccessController* controller() const { return m_ctl; }
    QCoro::Task<> _imprimirTicket();

    static constexpr int kWidth = 480;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildHeader();
    QWidget* buildResumen();
    QWidget* buildPdfAviso();
    QWidget* buildProgreso();
    void buildFooter();
    void refresh();

    Shell& m_shell;
    TicketSuccessController* m_ctl;
    bool m_shown = false;
    QWidget* m_progress = nullptr;
    QPushButton* m_print = nullptr;
    Spinner* m_printSpinner = nullptr;
};

} // namespace orvia
