#pragma once

#include <QCoroTask>

namespace kestalunid {

// Lets an operation run on without anybody waiting for it; its failure is dropped (the
// caller has decided that nobody is shown it).
inline void startDetached(QCoro::Task<void> task)
{
    [](QCoro::Task<void> running) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (...) {
        }
    }(std::move(task));
}

} // namespace kestalunid
