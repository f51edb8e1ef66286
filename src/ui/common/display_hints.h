#pragma once

// What the till asks of the display at start: landscape only, and an immersive window whose system
// bars are hidden. A desktop has no orientation lock or bar colours, so those requests do nothing
// there; the immersive mode is a full-screen window, which hides the task bar.

class QWidget;

namespace orvia {

class DisplayHints {
public:
    // True when the platform took the request; false where it has no such notion.
    static bool requestLandscapeOrientations();
    static bool setTransparentSystemBars();
    // Shows the window in the immersive mode (full screen) or, with immersive false, maximised.
    static void showImmersive(QWidget* window, bool immersive = true);
};

} // namespace orvia
