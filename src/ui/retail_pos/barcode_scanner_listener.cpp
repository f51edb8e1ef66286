/*
 * Passes events through to the QObject base filter and answers false for codes, keys and repeat
 * checks, so nothing is consumed here and each event still reaches its target.
 */
#include "ui/retail_pos/barcode_scanner_listener.h"

#include <QKeyEvent>

namespace orvia {

BarcodeScannerListener::BarcodeScannerListener(QObject* parent) : QObject(parent) {}
BarcodeScannerListener::~BarcodeScannerListener() {
    uninstall();
}
void BarcodeScannerListener::install() {}
void BarcodeScannerListener::uninstall() {}
bool BarcodeScannerListener::processCode(const QString&) {
    return false;
}
bool BarcodeScannerListener::handleKeyPress(QKeyEvent*) {
    return false;
}
QString BarcodeScannerListener::cleanCode(const QString& code) {
    // Strips whitespace at both ends but keeps inner spaces: " 12 34\r" becomes "12 34".
    return code.trimmed();
}
bool BarcodeScannerListener::eventFilter(QObject* watched, QEvent* event) {
    return QObject::eventFilter(watched, event);
}
bool BarcodeScannerListener::isRepeatDelivery(QObject*, QKeyEvent*) {
    return false;
}

} // namespace orvia
