#pragma once

// A one-time wake-up for one waiting coroutine. `fire` resumes the waiter at once, inside the
// call (not through the event loop), so even an object that is being destroyed can still end
// the wait on its way out, when no later turn of the event loop may come. Firing twice, or
// before anybody waits, is harmless; a wait after the fire does not suspend. Copies share one
// wake-up: the waiter keeps one, whoever ends the wait keeps another.
//
// The waiter is resumed in the middle of whatever fired it: after the wait it must not delete
// the object that fired (it may schedule that with deleteLater).

#include <coroutine>
#include <memory>
#include <utility>

namespace kestalunid {

class Wake {
    struct State {
        bool fired = false;
        std::coroutine_handle<> waiter;
    };

public:
    bool fired() const { return m_state->fired; }

    void fire() const
    {
        if (m_state->fired)
            return;
        m_state->fired = true;
        // Held for the resume: the waiter's frame may hold the last other copy and end in it.
        const std::shared_ptr<State> state = m_state;
        if (std::coroutine_handle<> waiter = std::exchange(state->waiter, {}))
            waiter.resume();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->fired; }
        void await_suspend(std::coroutine_handle<> waiter) const noexcept { state->waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace kestalunid
