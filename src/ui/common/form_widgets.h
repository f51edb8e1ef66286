#pragma once

// Pieces the forms of several dialogs share.

#include <QString>

class QColor;
class QIcon;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace orvia {

// The label above a form field: 13 px semibold, slate 800.
QLabel* formLabel(const QString& text, QWidget* parent);

// Style sheet of a form's text field: light fill, slate border, amber when focused.
QString formFieldStyle();

// A touch-high text field on white, 15 px, its border in `border` and amber when focused.
QLineEdit* touchLineEdit(const QString& name, const QString& hint, const QColor& border, QWidget* parent);

// A dialog's flat close button: a 22 px icon on a touch-sized square that takes no focus, so a tap does
// not pull the keyboard away from the field being typed in.
QToolButton* dialogCloseButton(const QIcon& icon, const QString& name, QWidget* parent);

} // namespace orvia
