#pragma once

// What the till asks of the display at start: landscape only, and an immersive window whose system
// bars are hidden. A desktop has no orientation lock or bar colours, so those requests do nothing
// there; the immersive mode is a frameless window over the whole screen, which hides the task bar.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace orvia {

class DisplayHints {
public:
    // The largest window opened for desktop use; a smaller screen gets a smaller one.
    static constexpr QSize kLargestWindow{1280, 800};

    // True when the platform took the request; false where it has no such notion.
    static bool requestLandscapeOrientations();
    static bool setTransparentSystemBars();

    // Frameless over the whole screen it is on, also where no window manager honours a full-screen
    // request.
    static void showImmersive(QWidget* window);
    // A normal window, centred, whose frame stays inside the screen's available area (clear of task
    // bars and panels), at most kLargestWindow.
    static void showWindowed(QWidget* window);

    // The window's own area (frame excluded) for showWindowed, given the available area and the frame
    // the window manager draws around it.
    static QRect windowedGeometry(const QRect& available, const QMargins& frame = {});
};

} // namespace orvia
