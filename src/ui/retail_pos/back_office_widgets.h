#pragma once

// Small pieces the accounts and history dialogs share: choice chips, labels, square icon buttons
// and the way a notice reaches the window's snack bars.

#include "ui/retail_pos/back_office_notice.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace orvia::backoffice {

// A checkable chip; the checked one shows filled in `accent`.
QPushButton* chip(const QString& text, const QString& name, const QColor& accent, QWidget* parent);
QLabel* label(const QString& text, int px, int weight, const QColor& color, QWidget* parent);
// A square tool button with an icon and a tooltip.
QToolButton* iconButton(const QIcon& icon, const QString& tooltip, const QString& name,
                        const QColor& background, QWidget* parent, int side = 40);
void showNotice(QWidget* context, const Notice& notice);
// A rounded text field 48 high with a search glass before the text.
QLineEdit* searchField(const QString& placeholder, const QString& name, QWidget* parent);

} // namespace orvia::backoffice
