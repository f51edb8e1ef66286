#pragma once

// What a closing dialog leads to (the next dialog) is not put under a finger already on its way to
// something else: it waits a moment, and a press anywhere meanwhile means the cashier chose
// otherwise, so it is not run at all.

#include <QWidget>
#include <functional>

namespace orvia {

// Runs `next` after `pauseMs` unless a mouse or touch press reaches `window` first; nothing runs
// once the window is gone.
void runUnlessTouched(QWidget* window, int pauseMs, std::function<void()> next);

} // namespace orvia
