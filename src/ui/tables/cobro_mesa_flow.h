#pragma once

// The charge of a table's order, run from the order sheet's "COBRAR" button: the gate, the charge
// modal, the terminal dialogs, the post and the receipt. It belongs to one sheet and keeps an approved
// terminal result until the sale is posted, so a failed post is retried without charging again. The
// logic lives in CobroMesaController; this wires it to the window's dialogs and notices.

#include "data/models/mesa_model.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace orvia {

class CobroMesaController;
class Shell;

// What the order sheet lends the charge.
struct CobroMesaSheetHooks {
    MesaModel mesa;                    // the sheet's table as it was when the sheet opened
    QPointer<QWidget> sheet;           // null once the sheet is gone
    std::function<void(bool)> setBusy; // the sheet's busy flag
    std::function<void()> closeSheet;  // closes the order sheet after a successful charge
    std::function<void()> onRefresh;   // the floor plan's silent reload
};

class CobroMesaFlow : public QObject {
    Q_OBJECT
public:
    CobroMesaFlow(Shell& shell, CobroMesaSheetHooks hooks, QObject* parent = nullptr);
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
    bool sheetShown() const;

    Shell& m_shell;
    CobroMesaSheetHooks m_hooks;
    QPointer<CobroMesaController> m_controller; // leaves when abandoned with an approval
};

} // namespace orvia
