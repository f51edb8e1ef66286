/*
 * Waits for the owners' work by running a nested event loop in short rounds and counting again
 * after each; it asks no one to stop, so a caller that wants that calls requestStop first.
 */
#include "core/utils/owned_work.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace orvia {

bool OwnedWork::settle(std::initializer_list<const OwnedWork*> owners, std::chrono::milliseconds bound) {
    const auto busy = [&owners] {
        return std::any_of(owners.begin(), owners.end(),
                           [](const OwnedWork* o) { return o->inFlight() > 0; });
    };
    const QDeadlineTimer deadline(bound);
    while (busy() && !deadline.hasExpired()) {
        // A frame ends from the event loop (a reply, a timer, an aborted socket's signal).
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        // One owner going idle ends the round even while others are busy; the outer loop then
        // counts again.
        for (const OwnedWork* o : owners)
            QObject::connect(o->m_state.get(), &owned_work_detail::State::idle, &loop, &QEventLoop::quit);
        limit.start(std::clamp<qint64>(deadline.remainingTime(), 0, 50));
        loop.exec();
    }
    return !busy();
}

} // namespace orvia
