#pragma once

// Watches one upload: the bytes sent so far, and a way to stop it. The upload reports through
// `progressed`; `cancel()` aborts the request that is under way (the upload then fails).
//
// A caller names the watcher right before it starts an upload (`watchNextUpload`, then
// `AppState::uploadChatAttachment` or `uploadAttachment`); the upload takes it as its first
// step, before it first waits, so the watcher never reaches any other upload. Everything runs
// on the UI thread.

#include <QObject>
#include <QPointer>

namespace kestalunid {

class TransferProgress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool cancelled() const { return m_cancelled; }
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelRequested();
    }

    static void watchNextUpload(TransferProgress *watcher) { pending() = watcher; }
    static TransferProgress *takeWatcher()
    {
        TransferProgress *watcher = pending().data();
        pending() = nullptr;
        return watcher;
    }

Q_SIGNALS:
    void progressed(qint64 sent, qint64 total);
    void cancelRequested();

private:
    static QPointer<TransferProgress> &pending()
    {
        static QPointer<TransferProgress> watcher;
        return watcher;
    }

    bool m_cancelled = false;
};

} // namespace kestalunid
