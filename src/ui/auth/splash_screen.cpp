/*
 * Shows the product mark while the stored login is checked, then replaces itself with the page for
 * a restored session or for a logged-out one. The constructor builds a centred group and an
 * animation that drives one graphics effect. The first paint sets everything going: it queues the
 * start of the animation and of a separate timer for the token check. The check works on guarded
 * pointers, because the page or the view model may be gone when the answer arrives.
 */
#include "ui/auth/splash_screen.h"

#include "ui/auth/scale_fade_effect.h"
#include "ui/common/navigator.h"
#include "ui/common/plain_label.h"
#include "ui/common/shell.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "viewmodels/auth/auth_view_model.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace orvia {

SplashScreen::SplashScreen(Shell& shell, Timings timings, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_timings(timings) {
    setObjectName(QStringLiteral("splashScreen"));
    setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);

    m_group = new QWidget(this);
    m_group->setObjectName(QStringLiteral("splashGroup"));
    auto* col = new QVBoxLayout(m_group);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);

    auto* logo = new PlainLabel(m_group);
    logo->setObjectName(QStringLiteral("splashLogo"));
    const QPixmap pm(QStringLiteral(":/logo.png"));
    if (!pm.isNull())
        logo->setPixmap(pm.scaledToHeight(140, Qt::SmoothTransformation));
    // The fixed height keeps the place of the logo even when the image could not be loaded.
    logo->setFixedHeight(140);
    logo->setAlignment(Qt::AlignCenter);
    col->addWidget(logo, 0, Qt::AlignHCenter);
    col->addSpacing(28);

    auto* title = new PlainLabel(QStringLiteral("ORVIA POS"), m_group);
    title->setObjectName(QStringLiteral("splashTitle"));
    title->setFont(Theme::displayFont(34, 2));
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title, 0, Qt::AlignHCenter);
    col->addSpacing(8);

    auto* subtitle =
        new PlainLabel(QStringLiteral("Punto de Venta Modular & Facturación Electrónica SII"), m_group);
    subtitle->setObjectName(QStringLiteral("splashSubtitle"));
    subtitle->setFont(Theme::textFont(14, QFont::Medium));
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate400)));
    subtitle->setAlignment(Qt::AlignCenter);
    col->addWidget(subtitle, 0, Qt::AlignHCenter);
    col->addSpacing(40);

    auto* spinner = new Spinner(m_group, 32, Theme::Amber, 3);
    spinner->setObjectName(QStringLiteral("splashSpinner"));
    col->addWidget(spinner, 0, Qt::AlignHCenter);

    outer->addStretch(1);
    outer->addWidget(m_group, 0, Qt::AlignCenter);
    outer->addStretch(1);

    m_effect = new ScaleFadeEffect(this);
    // These match the animation's values at progress 0, so the group does not jump when it starts.
    m_effect->setOpacity(0.0);
    m_effect->setScale(0.85);
    m_group->setGraphicsEffect(m_effect);

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(m_timings.animationMs);
    // Opacity eases in; the size eases out with a small overshoot.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        m_effect->setOpacity(QEasingCurve(QEasingCurve::InQuad).valueForProgress(t));
        // Runs from 0.85 at t = 0 to 0.85 + 0.15 = 1.0 at t = 1. OutBack passes 1 before it
        // settles, so the group is briefly larger than its final size.
        m_effect->setScale(0.85 + 0.15 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(t));
    });
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(rect(), Theme::Navy);
    QWidget::paintEvent(e);
    if (!m_started) {
        m_started = true;
        // The first frame is on screen once this paint has been flushed.
        QTimer::singleShot(0, this, &SplashScreen::startAfterFirstFrame);
    }
}

void SplashScreen::startAfterFirstFrame() {
    m_animation->start();
    // With the default timings the check begins 400 ms after the animation's end (1600 - 1200).
    QTimer::singleShot(m_timings.checkDelayMs, this, &SplashScreen::check);
}

void SplashScreen::check() {
    // The pointers are parameters and not captures: parameters are copied into the coroutine
    // frame, while captures would die with the lambda when check() returns.
    auto run = [](QPointer<SplashScreen> self, QPointer<AuthViewModel> auth) -> QCoro::Task<> {
        const bool restored = co_await auth->checkExistingToken();
        if (!self || !auth)
            co_return;
        Navigator& nav = self->m_shell.navigator();
        // If another page has taken over during the await, replacing it would throw the user out
        // of it.
        if (!nav.isCurrent(self))
            co_return;
        const bool sells = restored && auth->selectedSucursal();
        nav.replace(sells ? self->m_shell.pageAfterLogin() : self->m_shell.pageAfterLogout());
    }(QPointer(this), QPointer(&m_shell.authViewModel()));
    Q_UNUSED(run);
}

} // namespace orvia
