/*
 * Shows a centred title with branch and cashier above a logout button. The title follows the auth
 * view model: its changed signal runs refresh, which the constructor also calls once so that the
 * label starts filled. A tap on the button starts a coroutine that awaits the logout and then
 * replaces the navigation stack with the page the shell names.
 */
#include "ui/retail_pos/counter_placeholder_screen.h"

#include "ui/auth/auth_view_model.h"
#include "ui/common/navigator.h"
#include "ui/common/shell.h"
#include "ui/common/theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvia {

CounterPlaceholderScreen::CounterPlaceholderScreen(Shell& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell) {
    setObjectName(QStringLiteral("counterScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(24);
    layout->addStretch(1);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("counterTitle"));
    m_title->setFont(Theme::displayFont(34, 1));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Navy)));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);

    m_logout = new QPushButton(QStringLiteral("CERRAR SESIÓN"), this);
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    m_logout->setMinimumHeight(Theme::ButtonHeight);
    m_logout->setMinimumWidth(260);
    m_logout->setFont(Theme::displayFont(19, 1.2));
    Theme::styleFilledButton(m_logout, Theme::Navy, Theme::White);
    layout->addWidget(m_logout, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(m_logout, &QPushButton::clicked, this, &CounterPlaceholderScreen::logout);
    connect(&m_shell.authViewModel(), &AuthViewModel::changed, this, &CounterPlaceholderScreen::refresh);
    refresh();
}

void CounterPlaceholderScreen::refresh() {
    AuthViewModel* auth = &m_shell.authViewModel();
    const QString branch =
        auth->selectedSucursal() ? auth->selectedSucursal()->nombre : QStringLiteral("Sucursal");
    // A missing user and a user with an empty name both fall back to "Cajero", so with no session
    // at all the first title reads "Sucursal · Cajero".
    const QString cashier =
        auth->user() && !auth->user()->name.isEmpty() ? auth->user()->name : QStringLiteral("Cajero");
    // Cleared by a logout: keep what the cashier saw until the page goes.
    if (auth->selectedSucursal() || auth->user() || m_title->text().isEmpty())
        m_title->setText(branch + QStringLiteral(" · ") + cashier);
}

void CounterPlaceholderScreen::logout() {
    if (m_loggingOut)
        return;
    // Set before the coroutine starts, so a second call returns early while the first one is still
    // waiting.
    m_loggingOut = true;
    m_logout->setEnabled(false);
    // The pointers go in as parameters, not captures: parameters are copied into the coroutine
    // frame, while captures would die with this temporary lambda at the first suspension.
    auto run = [](QPointer<CounterPlaceholderScreen> self, QPointer<AuthViewModel> auth) -> QCoro::Task<> {
        if (auth)
            co_await auth->logout();
        // The screen may be destroyed during the wait, so it is checked before m_shell is reached
        // through it.
        if (!self)
            co_return;
        self->m_shell.navigator().clearTo(self->m_shell.pageAfterLogout());
    }(QPointer(this), QPointer(&m_shell.authViewModel()));
    // Dropping the task handle does not cancel it; a QCoro task starts at once and runs on by
    // itself.
    Q_UNUSED(run);
}

} // namespace orvia
