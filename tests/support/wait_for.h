#pragma once

// QCoro's waitFor never returns when the task throws: the exception ends the task that would have
// quit its loop, and the loop turns on forever. This one hands the exception back, so a caller fails
// at once with the reason instead of waiting for the run's time-out.

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace orvia::test {

template <typename T> T waitFor(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto guarded = [](QCoro::Task<T> t, std::exception_ptr& e) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
                e = std::current_exception();
            }
        };
        QCoro::waitFor(guarded(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        auto guarded = [](QCoro::Task<T> t, std::exception_ptr& e) -> QCoro::Task<std::optional<T>> {
            try {
                co_return co_await std::move(t);
            } catch (...) {
                e = std::current_exception();
                co_return std::nullopt;
            }
        };
        std::optional<T> result = QCoro::waitFor(guarded(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// A task kept by its caller, awaited in place.
template <typename T> T waitFor(QCoro::Task<T>& task) {
    return orvia::test::waitFor<T>(std::move(task));
}

} // namespace orvia::test
