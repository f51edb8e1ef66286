#pragma once

// The colours the accounts dialog and its payment dialog share.

#include "ui/common/theme.h"

#include <QColor>

namespace orvia::cuentas_palette {

inline const QColor kDebtRed = Theme::Red600;
inline const QColor kDebtBorder = Theme::Red300;
inline const QColor kOkGreen = Theme::BrightGreen;
inline const QColor kFieldBg = Theme::Slate50;

} // namespace orvia::cuentas_palette
