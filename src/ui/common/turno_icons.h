#pragma once

// Line icons of the shift dialogs and the header's shift buttons, drawn in code so they take any
// colour and size.

#include <QColor>
#include <QIcon>

namespace orvia {

enum class TurnoIcon {
    LockOpen,    // opening the shift
    Lock,        // closing the shift
    Close,       // the dialog's close icon
    Money,       // an income
    MoneyOff,    // a withdrawal
    CheckCircle, // the Z report's heading
    Print,       // printing the Z report
    PettyCash,   // the header's petty-cash button
};

QIcon turnoIcon(TurnoIcon kind, const QColor& color, int size = 24);

} // namespace orvia
