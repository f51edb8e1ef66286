#pragma once

#include <QString>
#include <QStringView>

namespace orvia {

// Text as the searches compare it: lower case and without accents or other marks ("Sándwich
// Ñandú" -> "sandwich nandu"), so a cashier finds a name however its accents were typed. Letters
// with no plain form (ß, æ) stay as they are; the result may be shorter than the text.
QString foldForSearch(QStringView text);

} // namespace orvia
