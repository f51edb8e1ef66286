#pragma once

// Small text helpers the screens share.

#include "core/utils/app_formatters.h"
#include "core/utils/error_text.h"

#include <QString>

namespace orvia {

// An amount in pesos as the screens show it.
inline QString money(double v) {
    return AppFormatters::formatCurrency(v);
}

} // namespace orvia
