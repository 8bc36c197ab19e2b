#pragma once

// Work that outlives its owner. A coroutine of an object waits on things the object does not
// own: a store's worker, the network, a worker thread. If the object has gone by the time the
// answer comes, the coroutine must not go on with freed members: after such a wait it passes
// `co_await token.checkpoint()`, which leaves it suspended for good once the owner has ended.
// Its frame (and the frames waiting on it) is then only reclaimed with the process, which is
// what closing the program, or a test that drops its client, needs. Unwinding it instead would
// run the handlers of every caller up the chain, and a caller may have gone too.

#include <atomic>
#include <coroutine>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define KESTALUNID_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTALUNID_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(KESTALUNID_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace kestalunid {

// Frames left suspended for good since the program started. The leak checker of instrumented
// builds is told they are kept on purpose; what they hold is still counted as reachable, and
// every other allocation is still checked.
inline std::atomic<long> &parkedFrameCount()
{
    static std::atomic<long> count{0};
    return count;
}

inline void parkForGood(std::coroutine_handle<> frame)
{
    parkedFrameCount().fetch_add(1, std::memory_order_relaxed);
#if defined(KESTALUNID_ADDRESS_SANITIZER)
    __lsan_ignore_object(frame.address());
#else
    (void)frame;
#endif
}

class LifetimeToken {
public:
    // Without an owner: always alive (objects used on their own, as in tests).
    LifetimeToken() = default;
    explicit LifetimeToken(std::shared_ptr<const std::atomic<bool>> alive) : m_alive(std::move(alive)) {}

    bool alive() const { return !m_alive || m_alive->load(); }

    struct Checkpoint {
        bool live;
        bool await_ready() const noexcept { return live; }
        void await_suspend(std::coroutine_handle<> frame) const noexcept { parkForGood(frame); } // never resumed
        void await_resume() const noexcept {}
    };
    Checkpoint checkpoint() const { return Checkpoint{alive()}; }

private:
    std::shared_ptr<const std::atomic<bool>> m_alive;
};

class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;
    ~Lifetime() { end(); }

    // From now on every checkpoint of this owner's work stops there.
    void end() { m_alive->store(false); }
    LifetimeToken token() const { return LifetimeToken(m_alive); }
    LifetimeToken::Checkpoint checkpoint() const { return token().checkpoint(); }

private:
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace kestalunid
