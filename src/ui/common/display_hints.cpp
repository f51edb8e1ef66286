#include "ui/common/display_hints.h"

#include <QWidget>

namespace orvia {

bool DisplayHints::requestLandscapeOrientations() {
    return false; // a desktop screen does not rotate with the device; the till's screen is landscape
}

bool DisplayHints::setTransparentSystemBars() {
    return false; // no system bars drawn over a desktop window
}

void DisplayHints::showImmersive(QWidget* window, bool immersive) {
    if (!window)
        return;
    if (immersive)
        window->showFullScreen();
    else
        window->showMaximized();
}

} // namespace orvia
