#pragma once

// Icons of the header's accounts and history tools and of their dialogs, drawn in code.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace orvia {

enum class BackOfficeIcon {
    Accounts,  // people with a card: the customer accounts
    History,   // a receipt with a clock: the sales history
    Building,  // a company account
    Person,    // a private account
    PersonOff, // no account found
    Payment,   // a payment on account
    Print,
    Pdf,
    Void, // a crossed circle: void a sale
    Cash, // confirm a cash payment
    Search,
    Close,
    Refresh,
};

QIcon backOfficeIcon(BackOfficeIcon kind, const QColor& color, int size = 24);
QPixmap settingsGearIcon(int size, const QColor& color);

} // namespace orvia
