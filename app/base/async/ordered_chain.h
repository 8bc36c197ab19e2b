#pragma once

#include <QCoroTask>
#include <deque>
#include <functional>

namespace kestalunid {

// Runs asynchronous steps strictly one after another, in the order they were appended.
// A step's failure is its own business: it is swallowed so that it never blocks the steps
// after it. The owner must outlive the chain's last step.
class OrderedChain {
public:
    using Step = std::function<QCoro::Task<void>()>;

    void append(Step step)
    {
        m_steps.push_back(std::move(step));
        if (!m_running)
            drain();
    }
    bool idle() const { return !m_running; }

private:
    QCoro::Task<void> drain()
    {
        m_running = true;
        while (!m_steps.empty()) {
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            try {
                co_await step();
            } catch (...) {
                // this step failed; the next one still runs
            }
        }
        m_running = false;
    }

    std::deque<Step> m_steps;
    bool m_running = false;
};

} // namespace kestalunid
