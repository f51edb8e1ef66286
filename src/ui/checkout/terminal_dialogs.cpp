#include "ui/checkout/terminal_dialogs.h"

#include "data/services/prosegur_cash_service.h"
#include "data/services/storage_service.h"
#include "ui/checkout/bancoestado_pos_dialog.h"
#include "ui/checkout/prosegur_cash_dialog.h"
#include "ui/checkout/transbank_c2c_dialog.h"
#include "ui/common/navigator.h"
#include "ui/common/shell.h"

#include <QDebug>

namespace orvia {

QCoro::Task<std::optional<PaymentStatusResult>>
abrirDialogoTerminal(Shell& shell, QWidget* context, TerminalRequest req, TerminalDialogTimings timings) {
    switch (req.kind) {
    case TerminalRequest::Kind::Maquina: {
        const PaymentStatusResult r =
            co_await ProsegurCashDialog::show(context, shell.payments(), shell.storage(), req.entry,
                                              req.sucursalId, req.monto, timings.maquina);
        co_return r;
    }
    case TerminalRequest::Kind::Serial: {
        const PaymentStatusResult r = co_await BancoEstadoPosDialog::show(
            shell.navigator(), shell.payments(), req.entry, req.sucursalId, req.monto, timings.serial);
        co_return r;
    }
    case TerminalRequest::Kind::Nube:
        break;
    }
    co_return co_await TransbankC2CDialog::show(shell.navigator(), shell.payments(), req.gateway,
                                                req.sucursalId, req.monto, req.terminalId, timings.nube);
}

QCoro::Task<bool> cancelarPagoEnMaquina(StorageService& storage, PagoAprobado p) {
    try {
        const ProsegurCashService::Options options = co_await ProsegurCashService::terminalOptions(storage);
        const PaymentGatewayInfo& e = p.request.entry;
        QString operationId = p.result.codigoAutorizacion.value_or(QString());
        if (p.result.payloadResponse && p.result.payloadResponse->is_object()) {
            const auto it = p.result.payloadResponse->find("operationId");
            if (it != p.result.payloadResponse->end() && it->is_string())
                operationId = QString::fromStdString(it->get<std::string>());
        }
        if (operationId.isEmpty())
            co_return false;
        const QString token = co_await ProsegurCashService::login(e.middlewareIp(), e.puerto(), e.usuario(),
                                                                  e.password(), options);
        co_return co_await ProsegurCashService::cancelarVenta(
            e.deviceIdProsegur(), e.middlewareIp(), operationId, e.puerto(), e.posId(), token, options);
    } catch (const std::exception& ex) {
        qWarning().noquote() << "No se pudo anular la venta en la máquina de efectivo:" << ex.what();
        co_return false;
    }
}

} // namespace orvia
