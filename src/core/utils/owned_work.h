#pragma once

#include <QObject>
#include <chrono>
#include <initializer_list>
#include <memory>

namespace orvia {

namespace owned_work_detail {

// What the owner and its work in flight share: the work's frames may outlive the owner.
class State : public QObject {
    Q_OBJECT
public:
    int running = 0;
    bool stopRequested = false;
signals:
    void stopAsked();
    void idle();
};

} // namespace owned_work_detail

// Lets work in flight see that its owner stopped. Copies share one state; an empty token never asks.
class StopToken {
public:
    StopToken() = default;
    bool stopRequested() const { return m_state && m_state->stopRequested; }
    // Calls onStop on context's thread once a stop is asked (at once when it already was), unless
    // context is gone first: an abort of a socket the waiting frame holds, say.
    template <class F> void onStop(const QObject* context, F onStop) const {
        if (!m_state)
            return;
        if (m_state->stopRequested) {
            onStop();
            return;
        }
        QObject::connect(m_state.get(), &owned_work_detail::State::stopAsked, context, std::move(onStop));
    }

private:
    friend class OwnedWork;
    explicit StopToken(std::shared_ptr<owned_work_detail::State> state) : m_state(std::move(state)) {}
    std::shared_ptr<owned_work_detail::State> m_state;
};

// The work an object starts without awaiting it (a timer's cycle, a job a click started, a retry
// after a login) is still that object's. Every coroutine of that work holds a Hold in its frame, so
// the owner knows what is in flight; when it stops it asks that work to give up at its next step
// (waits on peers aborted) and lets the event loop run until every frame has ended. Nothing is left
// suspended when the program or a test ends, and nothing resumes on an owner already gone.
class OwnedWork {
public:
    OwnedWork() : m_state(std::make_shared<owned_work_detail::State>()) {}
    // Asks for a stop: what is still in flight gives up when it next runs.
    ~OwnedWork() { requestStop(); }
    Q_DISABLE_COPY_MOVE(OwnedWork)

    // Counts a frame as in flight for as long as it lives; named in the frame before its first wait.
    class [[nodiscard]] Hold {
    public:
        explicit Hold(std::shared_ptr<owned_work_detail::State> state) : m_state(std::move(state)) {
            ++m_state->running;
        }
        ~Hold() {
            if (--m_state->running == 0)
                emit m_state->idle();
        }
        Q_DISABLE_COPY_MOVE(Hold)
        StopToken token() const { return StopToken(m_state); }
        bool stopRequested() const { return m_state->stopRequested; }

    private:
        std::shared_ptr<owned_work_detail::State> m_state;
    };

    Hold hold() const { return Hold(m_state); }
    StopToken token() const { return StopToken(m_state); }
    int inFlight() const { return m_state->running; }
    bool stopRequested() const { return m_state->stopRequested; }

    // For good: work started later gives up at its first step.
    void requestStop() {
        if (m_state->stopRequested)
            return;
        m_state->stopRequested = true;
        emit m_state->stopAsked();
    }

    // Runs the event loop until none of these owners has work in flight, or bound has passed. True
    // when none is left.
    static bool settle(std::initializer_list<const OwnedWork*> owners, std::chrono::milliseconds bound);
    bool settle(std::chrono::milliseconds bound) const { return settle({this}, bound); }

private:
    std::shared_ptr<owned_work_detail::State> m_state;
};

} // namespace orvia
