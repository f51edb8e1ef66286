/*
 * Builds the parts that the counter's item dialogs have in common: a header row added to the
 * dialog's header layout, and a cancel button that the caller places itself. Both the close and
 * the cancel button end in the dialog's dismiss().
 */
#include "ui/counter/item_dialog_head.h"

#include "ui/common/form_widgets.h"
#include "ui/common/grid_icons.h"
#include "ui/common/plain_label.h"
#include "ui/common/scrolling_dialog.h"
#include "ui/common/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvia {

void addItemDialogHead(ScrollingDialog* dialog, const QIcon& icon, int iconSize, const QColor& tint,
                       QLabel* title, QLabel* subtitle, const QString& closeName) {
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* badge = new PlainLabel(dialog);
    // The icon is rendered at its own size and centred in the fixed 44 px badge, so a 26 px icon
    // keeps 9 px on each side.
    badge->setPixmap(icon.pixmap(iconSize, iconSize));
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(Theme::rgba(tint)));
    head->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    // The texts take the spare width, which keeps the close button at the right edge.
    head->addLayout(texts, 1);
    QToolButton* close = dialogCloseButton(gridIcon(GridIcon::Close, Theme::Slate500, 22), closeName, dialog);
    // The dialog is the context object, so the connection ends with it and the captured pointer is
    // not used afterwards.
    QObject::connect(close, &QToolButton::clicked, dialog, [dialog] { dialog->dismiss(); });
    head->addWidget(close, 0, Qt::AlignTop);
    // The row has no parent until here; adding it lets the dialog's layout own it.
    dialog->headerLayout()->addLayout(head);
}

QPushButton* itemDialogCancelButton(ScrollingDialog* dialog, const QString& name) {
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(name);
    cancel->setMinimumHeight(Theme::ButtonHeight);
    cancel->setFocusPolicy(Qt::NoFocus);
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                                         " border-radius: 12px; font-weight: bold; }")
                              .arg(Theme::rgba(Theme::Slate500), Theme::rgba(Theme::Slate300)));
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->dismiss(); });
    return cancel;
}

} // namespace orvia
