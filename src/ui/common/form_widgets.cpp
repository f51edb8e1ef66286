#include "ui/common/form_widgets.h"

#include "ui/common/plain_label.h"
#include "ui/common/theme.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace orvia {

QLabel* formLabel(const QString& text, QWidget* parent) {
    auto* l = new PlainLabel(text, parent);
    l->setFont(Theme::textFont(13, QFont::DemiBold));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::rgba(Theme::Slate800)));
    return l;
}

QString formFieldStyle() {
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px;"
                          " padding: 0 12px; color: %3; font-size: 15px; }"
                          "QLineEdit:focus { border: 2px solid %4; }")
        .arg(Theme::rgba(QColor::fromRgba(0xFFF8FAFC)), Theme::rgba(Theme::Slate200),
             Theme::rgba(Theme::Navy), Theme::rgba(Theme::Amber));
}

QLineEdit* touchLineEdit(const QString& name, const QString& hint, const QColor& border, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setMinimumHeight(Theme::MinTouch);
    e->setFont(Theme::textFont(15));
    e->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 10px;"
                                    " padding: 0 12px; color: %3; }"
                                    "QLineEdit:focus { border: 2px solid %4; }")
                         .arg(Theme::rgba(Theme::White), Theme::rgba(border), Theme::rgba(Theme::Navy),
                              Theme::rgba(Theme::Amber)));
    return e;
}

QToolButton* dialogCloseButton(const QIcon& icon, const QString& name, QWidget* parent) {
    auto* close = new QToolButton(parent);
    close->setObjectName(name);
    close->setIcon(icon);
    close->setIconSize(QSize(22, 22));
    close->setFixedSize(Theme::MinTouch, Theme::MinTouch);
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    return close;
}

} // namespace orvia
