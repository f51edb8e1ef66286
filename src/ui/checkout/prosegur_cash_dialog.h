#pragma once

#include "ui/common/modal_host.h"
#include "viewmodels/payments/prosegur_cash_controller.h"

#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;
class QWidget;

namespace orvia {

class ScrollingContent;
class StorageService;

// A cash payment through the cash-recycling machine: the customer puts the money into the machine,
// which keeps it and pays out the change. Opened by the checkout and the table charge as a modal
// dialog that a tap outside does not close; always answers a PaymentStatusResult.
class ProsegurCashDialog : public ModalDialog {
    Q_OBJECT
public:
    ProsegurCashDialog(PaymentService* payments, ProsegurCashInputs inputs,
                       ProsegurCashService::Options machine = {},
                       ProsegurCashController::Timings timings = {}, QWidget* parent = nullptr);
    ~ProsegurCashDialog() override;

    // Opens the dialog over `context`'s window with the machine settings of a "prosegur_cash"
    // entry (its defaults applied) and the terminal's extra authority for the machine, and answers
    // its result. Without a dialog host it answers a failure at once.
    static QCoro::Task<PaymentStatusResult> show(QWidget* context, PaymentService& payments,
                                                 StorageService& storage, PaymentGatewayInfo entry,
                                                 qint64 sucursalId, double monto, QString origen,
                                                 ProsegurCashController::Timings timings = {});
    static QCoro::Task<PaymentStatusResult> show(QWidget* context, PaymentService& payments,
                                                 ProsegurCashInputs inputs,
                                                 ProsegurCashService::Options machine,
                                                 ProsegurCashController::Timings timings = {});

    QSize sizeHint() const override;

    static constexpr int kWidth = 450;
    static constexpr qreal kMaxHeightFraction = 0.9;
    static inline const QString kTitulo = QStringLiteral("Máquina de Efectivo Prosegur");
    static inline const QString kInterrumpido =
        QStringLiteral("El cobro en la máquina de efectivo se interrumpió.");

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildHeader(QVBoxLayout* col, const ProsegurCashInputs& in);
    void buildAmount(QVBoxLayout* col, const ProsegurCashInputs& in);
    void buildState(QVBoxLayout* col);
    void buildProgress(QVBoxLayout* col);
    void buildResult(QVBoxLayout* col);
    void buildRefund(QVBoxLayout* col);
    void buildError(QVBoxLayout* col);
    void buildButtons(QVBoxLayout* col);
    void refresh();

    ProsegurCashController* m_run;
    ScrollingContent* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_headerIcon = nullptr;
    QWidget* m_turning = nullptr;
    QLabel* m_bigMark = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_detail = nullptr;
    QWidget* m_progressBox = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QWidget* m_resultPanel = nullptr;
    QLabel* m_depositado = nullptr;
    QLabel* m_vuelto = nullptr;
    QWidget* m_noEntregadoRow = nullptr;
    QLabel* m_noEntregado = nullptr;
    QLabel* m_changeOwed = nullptr;
    QWidget* m_refundPanel = nullptr;
    QLabel* m_refundAmount = nullptr;
    QLabel* m_refundNote = nullptr;
    QLabel* m_errorPanel = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_continue = nullptr;
    QVariantAnimation* m_rotation = nullptr;
    bool m_started = false;
    // Shared with show(), which reads it after the dialog has ended.
    std::shared_ptr<std::optional<PaymentStatusResult>> m_answer;
};

} // namespace orvia
