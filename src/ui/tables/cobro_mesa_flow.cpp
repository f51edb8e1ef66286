#include "ui/tables/cobro_mesa_flow.h"

#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/shell.h"
#include "ui/common/snack_bar_host.h"
#include "ui/tables/cobro_mesa_modal.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/tables/cobro_mesa_controller.h"

#include <QWidget>

namespace orvia {

CobroMesaFlow::CobroMesaFlow(Shell& shell, CobroMesaSheetHooks hooks, QObject* parent)
    : QObject(parent), m_shell(shell), m_hooks(std::move(hooks)) {
    CobroMesaController::Deps deps{shell.mesasViewModel(), shell.authViewModel(), shell.turnoViewModel(),
                                   shell.posViewModel(),   &shell.payments(),     shell.printer()};
    m_controller = new CobroMesaController(deps, m_hooks.mesa, this);
    CobroMesaController* c = m_controller;
    QPointer<CobroMesaFlow> self(this);

    c->isShown = [this] { return sheetShown(); };
    c->setBusy = [this](bool on) {
        if (m_hooks.setBusy)
            m_hooks.setBusy(on);
    };
    c->closeSheet = [this] {
        if (m_hooks.closeSheet)
            m_hooks.closeSheet();
    };
    c->onRefresh = [this] {
        if (m_hooks.onRefresh)
            m_hooks.onRefresh();
    };
    c->snack = [&shell](QString text, QColor color) {
        if (SnackBarHost* s = shell.navigator().snackBars())
            s->show(text, color, 4000);
    };
    c->abrirModal = [this](CobroMesaModalState* state) { return CobroMesaModal::show(m_hooks.sheet, state); };
    c->abrirTerminal = [this, &shell](TerminalRequest req) {
        return shell.chargeOnTerminal(m_hooks.sheet, std::move(req));
    };
    c->preguntar = [this](QString title, QString text, QString accept) -> QCoro::Task<bool> {
        QList<AlertButton> buttons;
        buttons.append(AlertButton{QStringLiteral("Volver"), QVariant(false), QColor(), Theme::Slate500,
                                   QStringLiteral("cobroSalidaVolver")});
        buttons.append(AlertButton{accept, QVariant(true), Theme::RedDark, Theme::White,
                                   QStringLiteral("cobroSalidaAnular")});
        QWidget* context = m_hooks.sheet;
        if (!context)
            co_return true;
        const QVariant answer = co_await AlertDialog::ask(context, title, text, buttons, false);
        co_return answer.toBool();
    };
    Q_UNUSED(self);
}

CobroMesaFlow::~CobroMesaFlow() = default;

bool CobroMesaFlow::sheetShown() const {
    if (!m_hooks.sheet)
        return false;
    if (auto* d = qobject_cast<ModalDialog*>(m_hooks.sheet.data()))
        return !d->isDone();
    return true;
}

QCoro::Task<> CobroMesaFlow::cobrarMesa() {
    if (QPointer<CobroMesaController> c = m_controller)
        co_await c->cobrarMesa();
}

bool CobroMesaFlow::hasPendingApproval() const {
    return m_controller && m_controller->pagoAprobado();
}

QString CobroMesaFlow::textoBloqueo() const {
    return m_controller ? m_controller->textoBloqueo() : QString();
}

void CobroMesaFlow::abandonar() {
    if (m_controller)
        m_controller->abandonar();
}

QCoro::Task<bool> CobroMesaFlow::confirmLeave() {
    QPointer<CobroMesaController> c = m_controller;
    if (!c)
        co_return true;
    co_return co_await c->confirmLeave();
}

} // namespace orvia
