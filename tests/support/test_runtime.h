#pragma once

// Helpers for driving asynchronous client operations from Qt Test.

#include "base/api/api_failure.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <exception>
#include <optional>

namespace kestalunid::testing {

// Runs the task to its end in a nested event loop and returns its result or rethrows its
// exception. (QCoro::waitFor of QCoro 0.8 never returns when the task throws.)
template <typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Runs the task; returns the ApiFailure text it raised, or an empty text when it succeeded.
// Any other exception propagates.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const ApiFailure &failure) {
        return failure.message();
    }
    return {};
}

} // namespace kestalunid::testing
