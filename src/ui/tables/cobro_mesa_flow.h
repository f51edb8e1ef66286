#pragma once

// The charge of a table's order, run from the order sheet's "COBRAR" button: the gate, the charge
// modal, the terminal dialogs, the post and the receipt. It belongs to one sheet and keeps an approved
// terminal result until the sale is posted, so a failed post is retried without charging again. The
// logic lives in CobroMesaController; this answers its questions with the window's dialogs and shows
// its notices. The sheet follows the controller's busy, close and refresh signals itself.

#include "data/models/mesa_model.h"
#include "viewmodels/tables/cobro_mesa_controller.h"

#include <QObject>
#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace orvia {

class Shell;

class CobroMesaFlow : public QObject, private CobroMesaView {
    Q_OBJECT
public:
    // `mesa`: the sheet's table as it was when the sheet opened; `sheet` is null once it is gone.
    CobroMesaFlow(Shell& shell, MesaModel mesa, QWidget* sheet, QObject* parent = nullptr);
    ~CobroMesaFlow() override;

    // Finishes when the charge modal has closed; the charge handler goes on by itself after that.
    QCoro::Task<> cobrarMesa();

    // Whether a terminal approved a payment that no sale holds yet.
    bool hasPendingApproval() const;
    // The banner over an order bound to a kept approval; empty without one.
    QString textoBloqueo() const;
    // The sheet was closed from outside: a kept approval is cancelled where the peer can.
    void abandonar();
    // Leaving the sheet: with an approved unposted payment, asks the cashier and cancels it where the peer
    // can. Answers whether the sheet may close.
    QCoro::Task<bool> confirmLeave();

    CobroMesaController& controller() const { return *m_controller; }

private:
    bool screenShown() const override;
    QCoro::Task<std::optional<cobro_mesa::Confirmacion>> abrirModal(CobroMesaModalState* state) override;
    QCoro::Task<std::optional<PaymentStatusResult>> abrirTerminal(TerminalRequest request) override;
    QCoro::Task<bool> preguntar(QString titulo, QString texto, QString aceptar) override;

    Shell& m_shell;
    QPointer<QWidget> m_sheet;
    QPointer<CobroMesaController> m_controller; // leaves when abandoned with an approval
};

} // namespace orvia
