#pragma once

// Small text helpers the screens share.

#include "core/utils/app_formatters.h"

#include <QString>
#include <exception>

namespace orvia {

// An amount in pesos as the screens show it.
inline QString money(double v) {
    return AppFormatters::formatCurrency(v);
}

// The message an exception carries, for a failure a view model reports.
inline QString textOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace orvia
