#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace orvia {

namespace signal_wait_detail {

// Qt's tag on signals only their class may emit; it is found through its injected class name.
template <class T, class = void> inline constexpr bool isPrivateTag = false;
template <class T>
inline constexpr bool isPrivateTag<T, std::enable_if_t<std::is_class_v<class T::QPrivateSignal>>> = true;

template <class... A> inline constexpr bool endsWithTag = false;
template <class A> inline constexpr bool endsWithTag<A> = isPrivateTag<A>;
template <class A, class B, class... R> inline constexpr bool endsWithTag<A, B, R...> = endsWithTag<B, R...>;

template <class Tuple, std::size_t... I>
std::tuple<std::tuple_element_t<I, Tuple>...> firstOf(std::index_sequence<I...>);

template <class Tuple> struct Unwrapped { using type = Tuple; };
template <class T> struct Unwrapped<std::tuple<T>> { using type = T; };

template <class Signal> struct Traits;
template <class R, class C, class... A> struct Traits<R (C::*)(A...)> {
    using Sender = C;
    // The arguments a slot gets, the tag left out.
    using Kept = decltype(firstOf<std::tuple<std::remove_cvref_t<A>...>>(
        std::make_index_sequence<sizeof...(A) - (endsWithTag<std::remove_cvref_t<A>...> ? 1 : 0)>()));
    // One argument is answered as itself, none or several as a tuple.
    using Value = typename Unwrapped<Kept>::type;
};

} // namespace signal_wait_detail

// The arguments a wait on this signal answers.
template <class Signal> using SignalValue = typename signal_wait_detail::Traits<Signal>::Value;

// One wait for a signal, or for a bound (none when negative): whichever comes first. Both reach it
// as calls queued to an object of its own, so a call still queued when the wait is gone (answered,
// or its coroutine destroyed) goes with that object and never runs; and the waiting coroutine
// resumes from the event loop, never inside the sender's signal or the timer's, so it may destroy
// the sender. Lives as a named object in the coroutine that awaits its answer(), once: the
// compiler may copy what is awaited, so that is a plain pointer to it.
template <class Signal> class SignalWait {
public:
    using Sender = typename signal_wait_detail::Traits<Signal>::Sender;
    using Value = SignalValue<Signal>;

    SignalWait(const Sender* sender, Signal signal, std::chrono::milliseconds bound)
        : m_sender(sender), m_signal(signal), m_boundMs(bound) {
        m_bound.setSingleShot(true);
    }
    Q_DISABLE_COPY_MOVE(SignalWait)
    ~SignalWait() = default;

    struct Answer {
        SignalWait* wait;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { wait->start(waiter); }
        // The signal's arguments, or nothing when the bound came first.
        std::optional<Value> await_resume() const { return std::move(wait->m_value); }
    };
    Answer answer() { return Answer{this}; }

private:
    void start(std::coroutine_handle<> waiter) {
        m_waiter = waiter;
        // A sender already gone never fires: only the bound, if any, ends the wait.
        if (m_sender)
            m_fired = connectSignal(std::type_identity<typename signal_wait_detail::Traits<Signal>::Kept>{});
        if (m_boundMs.count() >= 0) {
            QObject::connect(
                &m_bound, &QTimer::timeout, &m_context, [this] { resume(); }, Qt::QueuedConnection);
            m_bound.start(m_boundMs);
        }
    }

    template <class... K> QMetaObject::Connection connectSignal(std::type_identity<std::tuple<K...>>) {
        return QObject::connect(
            m_sender, m_signal, &m_context,
            [this](const K&... args) {
                if (!m_waiter) // a second emission queued behind the first
                    return;
                m_value.emplace(args...);
                resume();
            },
            Qt::QueuedConnection);
    }

    void resume() {
        if (!m_waiter)
            return;
        QObject::disconnect(m_fired);
        m_bound.stop();
        // The coroutine may end and destroy this wait: nothing of it is touched after.
        std::exchange(m_waiter, {}).resume();
    }

    const Sender* m_sender;
    Signal m_signal;
    std::chrono::milliseconds m_boundMs;
    std::coroutine_handle<> m_waiter;
    std::optional<Value> m_value;
    QMetaObject::Connection m_fired;
    QTimer m_bound;
    // Declared last, so it goes first: once it is gone no queued call reaches the members above.
    QObject m_context;
};

// Resumes once sender emits signal, answering its arguments; a sender destroyed first leaves the
// caller waiting for good, as a signal that never comes would.
template <class Signal>
QCoro::Task<SignalValue<Signal>> waitForSignal(const typename SignalWait<Signal>::Sender* sender,
                                               Signal signal) {
    SignalWait<Signal> wait(sender, signal, std::chrono::milliseconds(-1));
    std::optional<SignalValue<Signal>> fired = co_await wait.answer();
    co_return std::move(*fired);
}

// Resumes once sender emits signal or the bound has passed, answering the signal's arguments, or
// nothing when the bound came first (a sender destroyed meanwhile never fires).
template <class Signal>
QCoro::Task<std::optional<SignalValue<Signal>>>
waitForSignal(const typename SignalWait<Signal>::Sender* sender, Signal signal,
              std::chrono::milliseconds bound) {
    SignalWait<Signal> wait(sender, signal, bound);
    std::optional<SignalValue<Signal>> fired = co_await wait.answer();
    co_return fired;
}

} // namespace orvia
