#pragma once

// Line icons of the counter's header and ticket, drawn in code so they take any colour and size
// (the grid's icons serve for the ones both use).

#include <QColor>
#include <QIcon>

namespace orvia {

enum class CounterIcon {
    Bag,          // the ticket's heading
    Sweep,        // empty the cart
    Lock,         // closed shift
    LockOpen,     // open the shift and charge
    CartAdd,      // empty cart
    Note,         // off-catalogue line, note dialog title
    Comment,      // a line with a note (filled)
    CommentAdd,   // a line without a note (outlined)
    Trash,        // remove a line or a note
    Bolt,         // wholesale savings
    CashRegister, // pay, counter mode
    Person,       // the cashier
    Drawer,       // open the cash drawer
    Sync,
    Logout,
    MoreVert, // the tools menu
    Warning,  // a code not read
};

QIcon counterIcon(CounterIcon kind, const QColor& color, int size = 24);

} // namespace orvia
