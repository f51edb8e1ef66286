#pragma once

// What a back-office dialog tells the cashier after an operation, as data: the dialog shows it as a
// snack bar, tests read it.

#include "viewmodels/common/palette.h"

#include <QColor>
#include <QList>
#include <QString>

namespace orvia {

struct Notice {
    QString text;
    QColor background = Palette::SnackBackground;
    int durationMs = 4000;

    bool operator==(const Notice&) const = default;
};

namespace notices {
// The red of failures and the green of successes of the accounts and history dialogs.
inline const QColor kRed = Palette::RedDark;
inline const QColor kGreen = Palette::BrightGreen;

inline Notice red(const QString& text) {
    return Notice{text, kRed, 4000};
}
inline Notice green(const QString& text) {
    return Notice{text, kGreen, 4000};
}
} // namespace notices

} // namespace orvia
