#pragma once

// Runs pure, heavy work (sealing a large file, serialising a big document) on a worker of
// the global thread pool; a coroutine on the UI thread awaits the future (`co_await`, QCoro).
// The work must not touch objects of the UI thread; exceptions it throws reach the awaiting
// side. (A plain function on purpose: GCC 12 mishandles closures passed by value to
// coroutines and destroys their captures twice.)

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
auto runOffThread(Work work) -> QFuture<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    static_assert(!std::is_void_v<Result>, "off-thread work yields a value");
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// Awaits off-thread work and moves its result out of the future, so that no copy stays in
// the future's result store (a buffer the work produced is then not shared, and a later
// in-place step on it needs no copy).
template <typename Result>
QCoro::Task<Result> takeOffThreadResult(QFuture<Result> future)
{
    QFuture<void> done(future);
    co_await done; // rethrows what the work threw
    co_return future.takeResult();
}

} // namespace kestalunid
