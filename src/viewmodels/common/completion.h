#pragma once

// A value that arrives once and can be awaited by any number of coroutines. Waiters are resumed from
// the event loop, never inside the call that completes it, so a dialog or reply being torn down never
// runs the waiter's code in the middle of its own destruction.

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace orvia {

template <typename T> class Completion {
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completion() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->value.has_value(); }
    const std::optional<T>& value() const { return m_state->value; }

    // Only the first completion counts.
    void complete(T value) const {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (std::coroutine_handle<> h : waiters)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() const { return *state->value; }
    };

    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace orvia
