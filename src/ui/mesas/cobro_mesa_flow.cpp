/*
 * Keeps the shell and the hooks it is given; charging returns at once, no approval is reported as
 * pending and leaving is allowed.
 */
#include "ui/mesas/cobro_mesa_flow.h"

namespace orvia {

CobroMesaFlow::CobroMesaFlow(Shell& shell, CobroMesaSheetHooks hooks, QObject* parent)
    : QObject(parent), m_shell(shell), m_hooks(std::move(hooks)) {}

CobroMesaFlow::~CobroMesaFlow() = default;

QCoro::Task<> CobroMesaFlow::cobrarMesa() {
    co_return;
}

bool CobroMesaFlow::hasPendingApproval() const {
    return false;
}

QCoro::Task<bool> CobroMesaFlow::confirmLeave() {
    co_return true;
}

} // namespace orvia
