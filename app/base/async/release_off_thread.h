#pragma once

// Hands the last reference to a large buffer to a worker of the global thread pool. Freeing
// tens of MiB gives their pages back to the system, which holds the freeing thread for
// milliseconds: the UI thread must not be the one that does it.

#include <QByteArray>
#include <QThreadPool>

#include <utility>

namespace kestalunid {

// Buffers under this size are freed where they are; it is not worth a worker.
inline constexpr qsizetype kReleaseOffThreadFrom = 1024 * 1024;

inline void releaseOffThread(QByteArray &&bytes)
{
    if (bytes.capacity() < kReleaseOffThreadFrom) {
        bytes = QByteArray();
        return;
    }
    QThreadPool::globalInstance()->start([held = std::move(bytes)]() mutable { held = QByteArray(); });
    bytes = QByteArray();
}

// Releases the buffer it watches off the UI thread when it goes out of scope (whichever way
// a coroutine leaves); a buffer moved away before is left alone.
class ReleasedOffThread {
public:
    explicit ReleasedOffThread(QByteArray &bytes) : m_bytes(bytes) {}
    ~ReleasedOffThread() { releaseOffThread(std::move(m_bytes)); }
    ReleasedOffThread(const ReleasedOffThread &) = delete;
    ReleasedOffThread &operator=(const ReleasedOffThread &) = delete;

private:
    QByteArray &m_bytes;
};

} // namespace kestalunid
