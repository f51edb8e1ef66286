/*
 * Builds pre-styled Qt controls and passes notices to the snack bar. The builders are independent
 * and keep no shared state: each allocates a widget, sets its look and returns it with no signals
 * connected, so behaviour is left to the caller. The parent passed in owns the widget; with a null
 * parent, the caller must place or delete it.
 */
#include "ui/retail_pos/back_office_widgets.h"

#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"
#include "ui/retail_pos/back_office_icons.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace orvia::backoffice {

// Checking one chip does not uncheck its neighbours, since no exclusivity is set here; a
// one-of-many choice has to be kept by the caller.
QPushButton* chip(const QString& text, const QString& name, const QColor& accent, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    // Tapping a chip leaves keyboard focus where it was, for instance in a field being edited.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setFont(Theme::textFont(13, QFont::DemiBold));
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                    " border-radius: 20px; padding: 4px 14px; }"
                                    "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
                         .arg(Theme::rgba(Theme::White), Theme::rgba(Theme::Slate800),
                              Theme::rgba(Theme::Slate200), Theme::rgba(accent), Theme::rgba(Theme::White)));
    return b;
}

QLabel* label(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Theme::textFont(px, QFont::Weight(weight)));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::rgba(color)));
    return l;
}

QToolButton* iconButton(const QIcon& icon, const QString& tooltip, const QString& name,
                        const QColor& background, QWidget* parent, int side) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setToolTip(tooltip);
    // Icon and corners scale with the side, in whole pixels: a side of 48 gives a 24 px icon and a
    // 12 px radius.
    b->setIconSize(QSize(side / 2, side / 2));
    b->setFixedSize(side, side);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    // The disabled rule comes last so that it wins over the earlier ones, which have equal or
    // lower specificity.
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }"
                                    "QToolButton:pressed { background: %3; }"
                                    "QToolButton:disabled { background: %4; }")
                         .arg(Theme::rgba(background))
                         .arg(side / 4)
                         .arg(Theme::rgba(background.darker(115)), Theme::rgba(Theme::Slate200)));
    return b;
}

void showNotice(QWidget* context, const Notice& notice) {
    // Without a host for this context the notice is dropped silently.
    if (SnackBarHost* snacks = SnackBarHost::of(context))
        snacks->show(notice.text, notice.background, notice.durationMs);
}

QLineEdit* searchField(const QString& placeholder, const QString& name, QWidget* parent) {
    constexpr int kHeight = 48;
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setFixedHeight(kHeight);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px;"
                       " padding: 0 8px 0 40px; color: %3; font-size: 15px; }"
                       "QLineEdit:focus { border: 2px solid %4; }")
            .arg(Theme::rgba(QColor::fromRgba(0xFFF8FAFC)), Theme::rgba(Theme::Slate200),
                 Theme::rgba(Theme::Navy), Theme::rgba(Theme::Amber)));
    auto* glass = new QLabel(field);
    glass->setPixmap(backOfficeIcon(BackOfficeIcon::Search, Theme::Slate500, 20).pixmap(20, 20));
    // Clicks on the icon reach the field beneath, so tapping it still places the cursor.
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    glass->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // Centred vertically at y = (48 - 20) / 2 = 14, which relies on the fixed height. The icon
    // ends at x = 34, so the 40 px left padding keeps text clear of it; change them together.
    glass->setGeometry(14, (kHeight - 20) / 2, 20, 20);
    return field;
}

} // namespace orvia::backoffice
