#include "ui/common/form_widgets.h"

#include "ui/common/theme.h"

#include <QLabel>

namespace orvia {

QLabel* formLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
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

} // namespace orvia
