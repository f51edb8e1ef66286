#pragma once

#include "data/services/payment_service.h"
#include "ui/common/modal_host.h"
#include "viewmodels/payments/transbank_c2c_controller.h"

#include <QCoroTask>
#include <optional>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace orvia {

class Navigator;
class ScrollingContent;
class Spinner;

// A card charge on a cloud card terminal (Transbank, Getnet, BCI Pagos, Mercado Pago Point), driven
// by the back office. Opened by the checkout and the table charge; a tap outside does not close it.
class TransbankC2CDialog : public ModalDialog {
    Q_OBJECT
public:
    TransbankC2CDialog(PaymentService* service, QString gatewayId, qint64 sucursalId, double monto,
                       std::optional<QString> terminalId, TransbankC2CController::Timings timings = {},
                       QWidget* parent = nullptr);
    // Closed by the host (the session ended): a charge without its answer is kept as pending.
    ~TransbankC2CDialog() override;

    // The approved state, or nothing when the charge was cancelled, failed or the dialog was closed.
    static QCoro::Task<std::optional<PaymentStatusResult>>
    show(Navigator& navigator, PaymentService& service, QString gatewayId, qint64 sucursalId, double monto,
         std::optional<QString> terminalId, QString origen, TransbankC2CController::Timings timings = {});

    QSize sizeHint() const override;

    static constexpr int kWidth = 440;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildHeader(QVBoxLayout* col);
    void buildState(QVBoxLayout* col);
    void buildButtons(QVBoxLayout* col);
    void refresh();

    TransbankC2CController* m_charge;
    bool m_started = false;
    ScrollingContent* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_terminal = nullptr;
    QLabel* m_elapsed = nullptr;
    Spinner* m_spinner = nullptr;
    QLabel* m_bigCheck = nullptr;
    QLabel* m_errorIcon = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_authCode = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_unlock = nullptr;
    QPushButton* m_retry = nullptr;
    Spinner* m_unlockSpinner = nullptr;
};

} // namespace orvia
