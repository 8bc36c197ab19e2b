#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <exception>
#include <memory>

namespace kestalunid {

// One operation in flight that any number of callers may wait for (a QCoro task can be
// awaited only once). The operation starts at construction; `wait` resumes every waiter
// with its outcome, an exception included.
class SharedOperation : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<SharedOperation> start(QCoro::Task<void> task)
    {
        auto operation = std::shared_ptr<SharedOperation>(new SharedOperation());
        operation->run(std::move(task), operation);
        return operation;
    }

    bool isFinished() const { return m_finished; }

    QCoro::Task<void> wait()
    {
        if (!m_finished)
            co_await qCoro(this, &SharedOperation::finished);
        if (m_error)
            std::rethrow_exception(m_error);
    }

Q_SIGNALS:
    void finished();

private:
    SharedOperation() = default;

    // Keeps itself alive until the task ends, even when every holder let go.
    static QCoro::Task<void> runTask(QCoro::Task<void> task, std::shared_ptr<SharedOperation> self)
    {
        try {
            co_await std::move(task);
        } catch (...) {
            self->m_error = std::current_exception();
        }
        self->m_finished = true;
        Q_EMIT self->finished();
    }
    void run(QCoro::Task<void> task, const std::shared_ptr<SharedOperation> &self) { runTask(std::move(task), self); }

    bool m_finished = false;
    std::exception_ptr m_error;
};

} // namespace kestalunid
