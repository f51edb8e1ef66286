#include "ui/retail_pos/counter_placeholder_screen.h"

#include "app/app_context.h"
#include "app/navigator.h"
#include "ui/auth/auth_view_model.h"
#include "ui/auth/login_screen.h"
#include "ui/common/theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvia {

QWidget* makeCounterScreen() {
    return new CounterPlaceholderScreen();
}

CounterPlaceholderScreen::CounterPlaceholderScreen(QWidget* parent) : QWidget(parent) {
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
    if (AppContext* ctx = AppContext::instance()) {
        if (AuthViewModel* auth = ctx->authViewModel())
            connect(auth, &AuthViewModel::changed, this, &CounterPlaceholderScreen::refresh);
    }
    refresh();
}

QString CounterPlaceholderScreen::title() const {
    return m_title->text();
}

void CounterPlaceholderScreen::refresh() {
    AppContext* ctx = AppContext::instance();
    AuthViewModel* auth = ctx ? ctx->authViewModel() : nullptr;
    if (!auth)
        return;
    const QString branch =
        auth->selectedSucursal() ? auth->selectedSucursal()->nombre : QStringLiteral("Sucursal");
    const QString cashier =
        auth->user() && !auth->user()->name.isEmpty() ? auth->user()->name : QStringLiteral("Cajero");
    // Cleared by a logout: keep what the cashier saw until the page goes.
    if (auth->selectedSucursal() || auth->user() || m_title->text().isEmpty())
        m_title->setText(branch + QStringLiteral(" · ") + cashier);
}

void CounterPlaceholderScreen::logout() {
    if (m_loggingOut)
        return;
    AppContext* ctx = AppContext::instance();
    AuthViewModel* auth = ctx ? ctx->authViewModel() : nullptr;
    if (!auth)
        return;
    m_loggingOut = true;
    m_logout->setEnabled(false);
    auto run = [](QPointer<CounterPlaceholderScreen> self, QPointer<AuthViewModel> auth) -> QCoro::Task<> {
        if (auth)
            co_await auth->logout();
        if (!self)
            co_return;
        if (Navigator* nav = Navigator::of(self))
            nav->clearTo(new LoginScreen());
    }(QPointer(this), QPointer(auth));
    Q_UNUSED(run);
}

} // namespace orvia
