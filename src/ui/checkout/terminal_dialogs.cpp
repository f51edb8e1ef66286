/*
 * Picks the dialog that matches the request's kind, passes it the request's fields with the
 * timings for that kind, and waits for its answer.
 */
#include "ui/checkout/terminal_dialogs.h"

#include "ui/checkout/bancoestado_pos_dialog.h"
#include "ui/checkout/prosegur_cash_dialog.h"
#include "ui/checkout/transbank_c2c_dialog.h"
#include "ui/common/navigator.h"
#include "ui/common/shell.h"

namespace orvia {

QCoro::Task<std::optional<PaymentStatusResult>>
abrirDialogoTerminal(Shell& shell, QWidget* context, TerminalRequest req, TerminalDialogTimings timings) {
    switch (req.kind) {
    case TerminalRequest::Kind::Maquina: {
        // This dialog answers with a plain result, which co_return wraps, so this branch never
        // yields an empty optional.
        const PaymentStatusResult r =
            co_await ProsegurCashDialog::show(context, shell.payments(), shell.storage(), req.entry,
                                              req.sucursalId, req.monto, req.origen, timings.maquina);
        co_return r;
    }
    case TerminalRequest::Kind::Serial: {
        const PaymentStatusResult r =
            co_await BancoEstadoPosDialog::show(shell.navigator(), shell.payments(), req.entry,
                                                req.sucursalId, req.monto, req.origen, timings.serial);
        co_return r;
    }
    // Leaves the switch so that the cloud dialog's return ends the function on every remaining
    // path. That dialog already answers with an optional, which is passed on unchanged, empty
    // included.
    case TerminalRequest::Kind::Nube:
        break;
    }
    co_return co_await TransbankC2CDialog::show(shell.navigator(), shell.payments(), req.gateway,
                                                req.sucursalId, req.monto, req.terminalId, req.origen,
                                                timings.nube);
}

} // namespace orvia
