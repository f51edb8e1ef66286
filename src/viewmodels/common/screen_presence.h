#pragma once

// Whether a controller's dialog is still on screen, for a controller that may outlive it: an answer
// that arrives after the dialog went (closed, or taken down with the session) changes and says nothing.
// The dialog tells `screenGone()` once, when it finishes and again in its destructor; after every
// `co_await` the controller asks `screenShown()` before it changes anything or asks the cashier. The
// sale controllers, whose dialog is a view they ask, answer the same `screenShown()` from the view.

namespace orvia {

class ScreenPresence {
public:
    // For good: a dialog that went does not come back.
    void screenGone() { m_shown = false; }
    bool screenShown() const { return m_shown; }

private:
    bool m_shown = true;
};

} // namespace orvia
