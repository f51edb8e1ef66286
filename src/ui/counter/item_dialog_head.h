#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QPushButton;

namespace orvia {

class ScrollingDialog;

// The head of the counter's item dialogs: the icon on its tint, the title over the subtitle (each
// made and styled by the dialog) and the close button named `closeName`.
void addItemDialogHead(ScrollingDialog* dialog, const QIcon& icon, int iconSize, const QColor& tint,
                       QLabel* title, QLabel* subtitle, const QString& closeName);

// Their "Cancelar" button named `name`, which closes the dialog without effect.
QPushButton* itemDialogCancelButton(ScrollingDialog* dialog, const QString& name);

} // namespace orvia
