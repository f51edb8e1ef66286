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

// An icon inside `field`, at its start (a picture) or at its end (a flat button, returned; nullptr
// for a picture), `inset` from that edge and centred on the text's line whatever the field's
// height. The text keeps clear of it.
QToolButton* fieldIcon(QLineEdit* field, const QIcon& icon, bool atEnd, const QString& name,
                       int iconSize = 18, int inset = 12);

} // namespace orvia
