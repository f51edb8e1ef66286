#pragma once

// Tests end with their services quiet: the caller stops what is still in flight, and it must end
// while the test still runs. A frame left suspended would otherwise leak at exit, or resume on a
// service already destroyed.

#include "core/utils/owned_work.h"

#include <QTest>
#include <chrono>
#include <initializer_list>

namespace orvia::test {

// Long, so that only work that would never end fails it on a busy machine.
inline constexpr std::chrono::milliseconds kQuietBound{60000};

inline void expectQuiet(std::initializer_list<const OwnedWork*> work, const char* file, int line) {
    if (!OwnedWork::settle(work, kQuietBound))
        QTest::qFail("work was still in flight when the test ended", file, line);
}

} // namespace orvia::test
