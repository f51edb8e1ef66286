#pragma once

#include "platform/print_spooler.h"

#include <QList>
#include <optional>

namespace orvia {

// Which installed printer a job goes to when the settings name none. Neither choice is stored.
class SpoolerPrinterChoice {
public:
    SpoolerPrinterChoice() = delete;

    // A raw receipt job: a receipt printer by its name, or one on a USB port that is no inkjet; else
    // the first printer on a USB port.
    static std::optional<WindowsPrinterInfo> forRawJob(const QList<WindowsPrinterInfo>& printers);
    // The official PDF: a receipt printer by its name, or any printer on a USB port.
    static std::optional<WindowsPrinterInfo> forPdf(const QList<WindowsPrinterInfo>& printers);
};

} // namespace orvia
