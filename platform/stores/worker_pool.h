#pragma once

// Runs work on a given thread pool and lets a coroutine await its outcome (its value or
// the exception it threw). With a pool of one thread, work runs in the order it was given.

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

namespace kestalunid {

template <typename Work>
QFuture<std::invoke_result_t<Work>> submitTo(QThreadPool &pool, Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

template <typename Work>
auto runOnPool(QThreadPool &pool, Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    auto future = submitTo(pool, std::move(work));
    if constexpr (std::is_void_v<std::invoke_result_t<Work>>)
        co_await future;
    else
        co_return co_await future;
}

// A pool of one thread that never expires, so thread-bound resources (a database
// connection) stay valid between tasks.
inline void makeSerialPool(QThreadPool &pool)
{
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1);
}

} // namespace kestalunid
