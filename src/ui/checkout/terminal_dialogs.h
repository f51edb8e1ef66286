#pragma once

// The terminal dialogs as every charge opens them (the counter checkout and the table charge): one
// call per request.

#include "viewmodels/checkout/checkout_controller.h"
#include "viewmodels/payments/bancoestado_pos_controller.h"
#include "viewmodels/payments/prosegur_cash_controller.h"
#include "viewmodels/payments/transbank_c2c_controller.h"

#include <QCoroTask>
#include <optional>

class QWidget;

namespace orvia {

class Shell;

// What the terminal dialogs are given (tests shorten it).
struct TerminalDialogTimings {
    TransbankC2CController::Timings nube;
    BancoEstadoPosController::Timings serial;
    ProsegurCashController::Timings maquina;
};

// Opens the dialog of the request's kind over `context`'s window and answers its result; nothing when
// it was closed without one.
QCoro::Task<std::optional<PaymentStatusResult>>
abrirDialogoTerminal(Shell& shell, QWidget* context, TerminalRequest req, TerminalDialogTimings timings = {});

} // namespace orvia
