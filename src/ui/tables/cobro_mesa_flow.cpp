/*
 * Joins the controller that charges a table to the window. The constructor builds it from the
 * shell's view models and registers this object as its view; the sheet's calls then pass on to the
 * controller, which calls back through the private view methods to open a modal, a terminal dialog
 * or an alert. Sheet and controller are both held by QPointer, because either can go while a
 * coroutine waits.
 */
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

CobroMesaFlow::CobroMesaFlow(Shell& shell, MesaModel mesa, QWidget* sheet, QObject* parent)
    : QObject(parent), m_shell(shell), m_sheet(sheet) {
    CobroMesaController::Deps deps{shell.mesasViewModel(), shell.authViewModel(), shell.turnoViewModel(),
                                   shell.posViewModel(),   &shell.payments(),     shell.printer()};
    m_controller = new CobroMesaController(deps, std::move(mesa), this);
    m_controller->setView(this);
    connect(m_controller, &CobroMesaController::snackRequested, this,
            [&shell](const QString& text, const QColor& color) {
                if (SnackBarHost* s = shell.navigator().snackBars())
                    s->show(text, color, 4000);
            });
}

CobroMesaFlow::~CobroMesaFlow() {
    // The controller may outlive this object, so its view pointer is cleared here before it can
    // dangle.
    if (m_controller)
        m_controller->setView(nullptr);
}

bool CobroMesaFlow::screenShown() const {
    if (!m_sheet)
        return false;
    // A modal sheet can be done while its widget still exists, so being alive is not enough; a
    // sheet of another type counts as shown while it lives.
    if (auto* d = qobject_cast<ModalDialog*>(m_sheet.data()))
        return !d->isDone();
    return true;
}

QCoro::Task<std::optional<cobro_mesa::Confirmacion>> CobroMesaFlow::abrirModal(CobroMesaModalState* state) {
    return CobroMesaModal::show(m_sheet, state);
}

QCoro::Task<std::optional<PaymentStatusResult>> CobroMesaFlow::abrirTerminal(TerminalRequest request) {
    return m_shell.chargeOnTerminal(m_sheet, std::move(request));
}

QCoro::Task<bool> CobroMesaFlow::preguntar(QString titulo, QString texto, QString aceptar) {
    const QList<AlertButton> buttons = AlertDialog::volverO(
        aceptar, Theme::RedDark, QStringLiteral("cobroSalida"), QStringLiteral("Anular"));
    QWidget* context = m_sheet;
    // With no sheet left to ask over, the answer is yes, as if the cashier had accepted.
    if (!context)
        co_return true;
    const QVariant answer = co_await AlertDialog::ask(context, titulo, texto, buttons, false);
    co_return answer.toBool();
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
