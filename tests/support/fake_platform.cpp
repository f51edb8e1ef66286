/*
 * Puts the given spooler in WindowsPrinterService for the scope's life, and the one setSpooler
 * returned back afterwards.
 */
#include "fake_platform.h"

#include "data/services/windows_printer_service.h"

namespace orvia::test {

SpoolerScope::SpoolerScope(std::shared_ptr<PrintSpooler> spooler)
    : m_previous(WindowsPrinterService::setSpooler(std::move(spooler))) {}

SpoolerScope::~SpoolerScope() {
    WindowsPrinterService::setSpooler(m_previous);
}

} // namespace orvia::test
