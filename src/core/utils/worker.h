#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace orvia {

// Runs work on the shared thread pool; the future completes with its result (or its exception).
// Await it with co_await from the event loop's thread: the coroutine resumes there. The work must
// only touch what it owns (captured by value).
template <typename F> QFuture<std::invoke_result_t<std::decay_t<F>&>> runOnWorker(F&& work) {
    using T = std::invoke_result_t<std::decay_t<F>&>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::forward<F>(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// Lets a large value go on a worker: freeing a long list of small objects takes the loop tens of
// milliseconds. Whatever else still shares it keeps it; the worker only drops this hold.
template <typename T> void releaseOnWorker(T value) {
    (void)runOnWorker([held = std::move(value)]() mutable {
        held = T();
        return true;
    });
}

// Hands memory freed so far back to the system. The allocator keeps a large block freed here for
// later use by the thread that made it, where a worker's models cannot take it: without this, a
// freed answer would still count beside what is built after it. The other allocators the till
// runs on give large blocks back by themselves.
inline void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace orvia
