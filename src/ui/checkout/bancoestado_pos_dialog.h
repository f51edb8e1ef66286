#pragma once

#include "data/services/payment_service.h"
#include "ui/common/modal_host.h"
#include "viewmodels/payments/bancoestado_pos_controller.h"

#include <QCoroTask>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace orvia {

class Navigator;
class ScrollingContent;
class Spinner;

// A card charge on the BancoEstado card terminal on the till's serial port. Opened by the checkout
// and the table charge; a tap outside does not close it.
class BancoEstadoPosDialog : public ModalDialog {
    Q_OBJECT
public:
    BancoEstadoPosDialog(PaymentService* payments, qint64 sucursalId, double monto, QString puerto,
                         int baudRate, BancoEstadoPosController::Timings timings = {},
                         QWidget* parent = nullptr);
    ~BancoEstadoPosDialog() override;

    // Charges `monto` (tip included) on the terminal of the gateway entry; anything but an approved
    // result is a payment that did not happen.
    static QCoro::Task<PaymentStatusResult> show(Navigator& navigator, PaymentService& payments,
                                                 const PaymentGatewayInfo& pasarela, qint64 sucursalId,
                                                 double monto, QString origen,
                                                 BancoEstadoPosController::Timings timings = {});

    QSize sizeHint() const override;

    static constexpr int kWidth = 440;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildHeader(QWidget* content, QVBoxLayout* col);
    void buildState(QWidget* content, QVBoxLayout* col);
    void buildDetails(QWidget* content, QVBoxLayout* col);
    void refresh();

    BancoEstadoPosController* m_charge;
    bool m_started = false;
    ScrollingContent* m_scroll = nullptr;
    QLabel* m_headerIcon = nullptr;
    Spinner* m_spinner = nullptr;
    QLabel* m_approvedMark = nullptr;
    QLabel* m_failedMark = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_notice = nullptr;
    QFrame* m_details = nullptr;
    QLabel* m_authCode = nullptr;
    QLabel* m_operation = nullptr;
    QLabel* m_cardCaption = nullptr;
    QLabel* m_card = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace orvia
