#pragma once

// Work that outlives its owner. A coroutine of an object waits on things the object does not
// own: a store's worker, the network, a worker thread. If the object has gone by the time the
// answer comes, the coroutine must not go on with freed members: after such a wait it passes
// `co_await token.checkpoint()`, which leaves it suspended for good once the owner has ended.
// Its frame (and the frames waiting on it) is then only reclaimed with the process, which is
// what closing the program, or a test that drops its client, needs.

#include <atomic>
#include <coroutine>
#include <memory>

namespace kestalunid {

class LifetimeToken {
public:
    // Without an owner: always alive (objects used on their own, as in tests).
    LifetimeToken() = default;
    explicit LifetimeToken(std::shared_ptr<const std::atomic<bool>> alive) : m_alive(std::move(alive)) {}

    bool alive() const { return !m_alive || m_alive->load(); }

    struct Checkpoint {
        bool live;
        bool await_ready() const noexcept { return live; }
        void await_suspend(std::coroutine_handle<>) const noexcept {} // never resumed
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
