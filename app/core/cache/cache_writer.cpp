#include "cache_writer.h"
#include "platform/stores/secure_store.h"
#include "base/async/off_thread.h"
#include "platform/stores/worker_pool.h"

#include <QCoroSignal>
#include <QPointer>
#include <stdexcept>

namespace kestalunid {

// One write and everybody waiting for it.
class CacheWriter::Batch : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    std::exception_ptr error;

    QCoro::Task<void> wait()
    {
        if (!finished)
            co_await qCoro(this, &Batch::done);
        if (error)
            std::rethrow_exception(error);
    }
    void finish(std::exception_ptr failure)
    {
        finished = true;
        error = std::move(failure);
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

CacheWriter::CacheWriter(SecureStore &store, SnapshotSource snapshot, QObject *parent)
    : QObject(parent), m_store(store), m_snapshot(std::move(snapshot))
{
    makeSerialPool(m_builder);
}

CacheWriter::~CacheWriter()
{
    m_builder.waitForDone();
    // Whoever still waits for a write hears that it will not come; otherwise their wait would
    // never end and stay allocated. The writer goes with its owner, whose work stops at its
    // lifetime checkpoint after the wait.
    const auto gone = std::make_exception_ptr(std::runtime_error("the offline copy's writer has gone"));
    if (auto waiting = std::exchange(m_waiting, nullptr))
        waiting->finish(gone);
    if (auto running = std::exchange(m_running, nullptr))
        running->finish(gone);
}

QCoro::Task<void> CacheWriter::save()
{
    if (m_closed)
        co_return;
    const std::shared_ptr<Batch> batch = join();
    co_await batch->wait();
}

void CacheWriter::request()
{
    if (!m_closed)
        join();
}

std::shared_ptr<CacheWriter::Batch> CacheWriter::join()
{
    if (!m_running) {
        auto batch = std::make_shared<Batch>();
        startWrite(batch);
        return batch;
    }
    if (!m_waiting)
        m_waiting = std::make_shared<Batch>();
    return m_waiting;
}

void CacheWriter::startWrite(std::shared_ptr<Batch> batch)
{
    m_running = batch;
    ++m_writesStarted;
    runWrite(std::move(batch));
}

QCoro::Task<void> CacheWriter::runWrite(std::shared_ptr<Batch> batch)
{
    // The worker's answer may come back after this writer has gone (its owner ended).
    const QPointer<CacheWriter> alive(this);
    std::exception_ptr failure;
    try {
        // Taken now, on the UI thread: the document holds every change made so far.
        std::optional<CacheSnapshot> snapshot = m_snapshot();
        if (snapshot) {
            const QString key = snapshot->key;
            // GCC 12 destroys a capturing lambda written inside a co_await expression twice:
            // the work and its task are named first.
            // The snapshot goes with the work and the document is moved out of the worker's
            // future: the store's worker then holds the last reference and frees the megabytes
            // of text there, not here.
            auto build = [taken = std::move(*snapshot), builder = m_documents]() { return builder->build(taken); };
            snapshot.reset();
            auto building = takeOffThreadResult(submitTo(m_builder, std::move(build)));
            QString document = co_await std::move(building);
            if (!alive)
                co_return;
            co_await m_store.write(key, std::move(document));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    batch->finish(failure);
    if (m_running == batch) {
        m_running.reset();
        if (m_waiting)
            startWrite(std::exchange(m_waiting, nullptr));
    }
}

QCoro::Task<void> CacheWriter::discard(QString key, bool close)
{
    if (close)
        m_closed = true;
    if (auto dropped = std::exchange(m_waiting, nullptr))
        dropped->finish(nullptr); // its document is deleted on purpose
    if (auto running = m_running) {
        const QPointer<CacheWriter> alive(this);
        try {
            co_await running->wait();
        } catch (...) {
        }
        if (!alive)
            co_return; // went with its owner while the write ended: its store is no longer there
    }
    co_await m_store.remove(key);
}

} // namespace kestalunid

#include "cache_writer.moc"
