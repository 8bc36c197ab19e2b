#pragma once

// Writes the offline cache document without holding up the UI thread, coalescing saves.
//
// At most one write runs and at most one waits. A save asked for while a write runs joins
// the waiting write, which takes its snapshot only when it starts and therefore contains
// every change made before the save was asked for. A caller resumes once a document that
// contains its change is in the store (or with that write's failure). Writes run one after
// the other, so an older document never lands after a newer one.

#include "cache_document.h"

#include <QCoroTask>
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

namespace kestalunid {

class SecureStore;

class CacheWriter : public QObject {
    Q_OBJECT
public:
    // `snapshot` runs on the UI thread when a write starts; nullopt means nothing to write.
    using SnapshotSource = std::function<std::optional<CacheSnapshot>()>;
    CacheWriter(SecureStore &store, SnapshotSource snapshot, QObject *parent = nullptr);
    ~CacheWriter() override;

    QCoro::Task<void> save();
    // A save that nobody waits for: the same write, without a waiting coroutine that would
    // stay behind should the writer go before its write ran.
    void request();
    // Drops a waiting write, lets the running one end, then deletes `key` from the store.
    // With `close`, later saves write nothing until `reopen` (a signed-out user's lists
    // must not come back).
    QCoro::Task<void> discard(QString key, bool close = false);
    void reopen() { m_closed = false; }

    int writesStarted() const { return m_writesStarted; }

private:
    class Batch;
    // The write that will hold every change made so far (started now or waiting); none when closed.
    std::shared_ptr<Batch> enqueue();
    void startWrite(std::shared_ptr<Batch> batch);
    QCoro::Task<void> runWrite(std::shared_ptr<Batch> batch);

    SecureStore &m_store;
    SnapshotSource m_snapshot;
    QThreadPool m_builder;
    // Used only by the write that runs (one at a time), on the builder's thread.
    std::shared_ptr<CacheDocumentBuilder> m_documents = std::make_shared<CacheDocumentBuilder>();
    std::shared_ptr<Batch> m_running;
    std::shared_ptr<Batch> m_waiting;
    int m_writesStarted = 0;
    bool m_closed = false;
};

} // namespace kestalunid
