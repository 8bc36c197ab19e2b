// AppState: the list loads that run together at the messenger start, on resume and after
// the realtime channel's "ready".

#include "../app_state.h"

#include <vector>

namespace kestalunid {

std::vector<QCoro::Task<void>> AppState::_contactAndCallLoads(bool contacts, bool calls)
{
    std::vector<QCoro::Task<void>> loads;
    if (contacts)
        loads.push_back(loadContacts());
    if (calls)
        loads.push_back(loadCalls());
    return loads;
}

QCoro::Task<void> AppState::runListLoads(bool withArchived)
{
    std::vector<QCoro::Task<void>> loads;
    loads.push_back(loadChats(false));
    if (withArchived)
        loads.push_back(loadChats(true));
    for (auto &load : _contactAndCallLoads(true, true))
        loads.push_back(std::move(load));

    // All run at once; the failure that happened first is raised once every load ended.
    auto firstFailure = std::make_shared<std::exception_ptr>();
    std::vector<QCoro::Task<void>> watched;
    for (auto &load : loads) {
        watched.push_back([](QCoro::Task<void> running, std::shared_ptr<std::exception_ptr> failure) -> QCoro::Task<void> {
            try {
                co_await std::move(running);
            } catch (...) {
                if (!*failure)
                    *failure = std::current_exception();
            }
        }(std::move(load), firstFailure));
    }
    for (auto &task : watched)
        co_await std::move(task);
    if (*firstFailure)
        std::rethrow_exception(*firstFailure);
}

} // namespace kestalunid
