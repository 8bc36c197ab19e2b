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
    // The same save for a caller that does not wait for it (its failure is dropped): it joins
    // the waiting write like `save` but leaves nothing behind waiting. A burst of thousands of
    // changes then costs no waiting task each, nor waking them all when the write ends.
    void request();
    // Drops a waiting write, lets the running one end, then deletes `key` from the store.
    // With `close`, later saves write nothing until `reopen` (a signed-out user's lists
    // must not come back).
    QCoro::Task<void> discard(QString key, bool close = false);
    void reopen() { m_closed = false; }

    int writesStarted() const { return m_writesStarted; }

private:
    class Batch;
    // The write that a save asked for now will be part of: a new one when none runs, else the
    // waiting one.
    std::shared_ptr<Batch> join();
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
