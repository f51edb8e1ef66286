#pragma once

// Pieces the forms of several dialogs share.

#include <QString>

class QLabel;
class QWidget;

namespace orvia {

// The label above a form field: 13 px semibold, slate 800.
QLabel* formLabel(const QString& text, QWidget* parent);

// Style sheet of a form's text field: light fill, slate border, amber when focused.
QString formFieldStyle();

} // namespace orvia
