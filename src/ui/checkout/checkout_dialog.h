#pragma once

#include "ui/checkout/terminal_dialogs.h"
#include "ui/common/scrolling_dialog.h"
#include "viewmodels/checkout/checkout_controller.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QPushButton>

class QComboBox;
class QLabel;
class QLineEdit;
class QHBoxLayout;
class QVBoxLayout;

namespace orvia {

class Shell;
class Spinner;

// A payment-mean card: its label centred in at most two lines, shrunk to fit the card's width.
class MedioPagoCard : public QPushButton {
    Q_OBJECT
public:
    explicit MedioPagoCard(const QString& text, QWidget* parent = nullptr);
    // The label as it shows (text() holds it with its "&" doubled).
    QString label() const { return m_label; }
    void setInk(const QColor& ink);
    // Whether the whole label shows at the current width.
    bool textoCompleto() const;
    // The label fits whatever width the line gives, so the card asks for none of its own.
    QSize sizeHint() const override { return {kMinWidth, kHeight}; }
    QSize minimumSizeHint() const override { return {kMinWidth, kHeight}; }

    static constexpr int kHeight = 64;
    static constexpr int kMinWidth = 72;
    static constexpr int kMaxPx = 13;
    static constexpr int kMinPx = 10;
    static constexpr int kPadding = 6;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QRect textRect() const;
    QString m_label;
    QColor m_ink;
};

// The modal dialog in which the cashier takes the payment of the counter's cart. A tap outside
// does not close it; "Cancelar" or a stored sale does.
class CheckoutDialog : public ScrollingDialog, private CheckoutView {
    Q_OBJECT
public:
    CheckoutDialog(Shell& shell, PosViewModel& pos, std::optional<ConfigModel> config,
                   QWidget* parent = nullptr);
    ~CheckoutDialog() override;

    // Shows it over the navigator and starts its two loads.
    static CheckoutDialog* open(Shell& shell, PosViewModel& pos, std::optional<ConfigModel> config);

    CheckoutController* controller() const { return m_form; }

    // The confirm button's action.
    QCoro::Task<> _completarVenta();
    // "Cancelar": with a payment approved and not stored, asks first and cancels it.
    QCoro::Task<> cancelar();

    // What the terminal dialogs opened from here are given.
    using Timings = TerminalDialogTimings;
    Timings timings;

    static constexpr int kWidth = 700;
    // Cards on one line at most; a longer row wraps onto lines of nearly equal length.
    static constexpr int kCardsPerLine = 5;
    static constexpr qreal kMaxHeightFraction = 0.9;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool screenShown() const override { return !isDone(); }
    QCoro::Task<std::optional<PaymentStatusResult>> abrirTerminal(TerminalRequest req) override;
    QCoro::Task<bool> confirmarCierre(bool sinConfirmar, QString texto) override;
    QCoro::Task<> _dialogNuevoClienteRapido();
    QCoro::Task<> elegirFechaCheque();

    void buildHeader();
    void buildBody();
    QWidget* textChips(QWidget* parent, const QString& namePrefix, std::initializer_list<const char*> texts,
                       void (CheckoutController::*setter)(const QString&));
    QWidget* buildChequePane(QWidget* parent);
    QWidget* buildCortesiaPane(QWidget* parent);
    QWidget* buildPropinaPane(QWidget* parent);
    QWidget* buildMaquinaPane(QWidget* parent);
    QWidget* buildEfectivoPane(QWidget* parent);
    QWidget* buildCreditoPane(QWidget* parent);
    QWidget* buildReceptorPane(QWidget* parent);
    void buildFooter();
    void rebuildCards();
    void refresh();
    void refreshCards(MedioPago medio);
    void refreshPropina(MedioPago medio);
    void refreshCredito(MedioPago medio);
    void snack(const QString& text, const QColor& color);

    Shell& m_shell;
    QPointer<CheckoutController> m_form; // an abandoned one outlives the dialog and deletes itself
    bool m_started = false;
    bool m_cancelando = false;
    QString m_cardsKey;

    QLabel* m_titulo = nullptr;
    QLabel* m_documento = nullptr;
    QLabel* m_leyenda = nullptr;
    QLabel* m_monto = nullptr;

    QWidget* m_cards = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    QList<QPair<MedioPagoCard*, checkout::MedioCard>> m_cardButtons;
    QLabel* m_aviso = nullptr;
    QLabel* m_pagoAprobado = nullptr;
    QLabel* m_sinConfirmar = nullptr; // the sale post went out unanswered

    QWidget* m_cheque = nullptr;
    QLineEdit* m_chequeNumero = nullptr;
    QLineEdit* m_chequeBanco = nullptr;
    QLineEdit* m_chequeFecha = nullptr;

    QWidget* m_cortesia = nullptr;
    QLineEdit* m_motivo = nullptr;

    QWidget* m_propina = nullptr;
    QLabel* m_propinaBadge = nullptr;
    QList<QPair<QPushButton*, int>> m_propinaChips;
    QWidget* m_propinaManualRow = nullptr;
    QLineEdit* m_propinaManual = nullptr;
    QLabel* m_propinaError = nullptr;

    QWidget* m_maquina = nullptr;
    QLabel* m_maquinaTexto = nullptr;

    QWidget* m_efectivo = nullptr;
    QLineEdit* m_recibido = nullptr;
    QLabel* m_recibidoError = nullptr;
    QLabel* m_vuelto = nullptr;

    QWidget* m_credito = nullptr;
    Spinner* m_cuentasSpinner = nullptr;
    QWidget* m_creditoBody = nullptr;
    QComboBox* m_cuenta = nullptr;
    QWidget* m_beneficiarioBox = nullptr;
    QComboBox* m_beneficiario = nullptr;
    QWidget* m_cifras = nullptr;
    QLabel* m_deuda = nullptr;
    QLabel* m_limite = nullptr;
    QLabel* m_cupo = nullptr;
    QLabel* m_cupoAviso = nullptr;

    QWidget* m_receptor = nullptr;
    QLineEdit* m_rut = nullptr;
    QLineEdit* m_razon = nullptr;
    QLineEdit* m_giro = nullptr;
    QLineEdit* m_direccion = nullptr;
    QLineEdit* m_comuna = nullptr;
    QLineEdit* m_correo = nullptr;

    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    Spinner* m_confirmSpinner = nullptr;

    QWidget* m_overlay = nullptr;
    QLabel* m_overlayLinea = nullptr;
};

} // namespace orvia
