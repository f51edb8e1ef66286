#pragma once

#include <QCoroTask>
#include <algorithm>
#include <chrono>
#include <qcorotimer.h>

namespace orvia {

// Resumes on the event loop after ms milliseconds (at once for none or a negative count).
inline QCoro::Task<> pauseFor(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(std::max(ms, 0)));
}

} // namespace orvia
