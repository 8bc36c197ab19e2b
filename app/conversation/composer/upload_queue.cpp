/*
 * Takes files or an image offered by the composer, holds them as one pending batch until the user
 * confirms, then uploads each and sends it as its own message. Every way in ends at offer(), which
 * accepts or refuses the batch as a whole through check(). confirm() hands a copy of the batch to
 * the uploadTask coroutine, which reports back through setCurrent(), fileDone() and finish().
 * While that task runs the busy flag blocks new batches, and a TransferProgress object shared with
 * the task carries both the byte counts and the request to stop.
 */
#include "upload_queue.h"

#include "base/api/api_failure.h"
#include "base/async/off_thread.h"
#include "core/app_state.h"
#include "core/attachments/transfer_progress.h"
#include "format/format_helpers.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QFile>
#include <QFileInfo>

namespace kestalunid::conversation {

namespace {

using format::_fileExtension;
using format::_fileSize;
using format::_mimeType;

const QString kCancelled = QStringLiteral("Отправка файлов остановлена.");

QString messageType(const QString &mimeType)
{
    if (mimeType.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (mimeType.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    return QStringLiteral("file");
}

// Differs from messageType() only in the fallback: other types give "document" here and "file"
// there.
QString iconFor(const QString &mimeType)
{
    if (mimeType.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (mimeType.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    return QStringLiteral("document");
}

// The whole file, read on a worker so that a large file does not hold up the screen.
QCoro::Task<QByteArray> readCandidate(UploadCandidate candidate)
{
    // An empty path marks a candidate held in memory, such as the PNG built by offerImage().
    if (candidate.path.isEmpty())
        co_return QByteArray(candidate.bytes);
    const QString path = candidate.path;
    // The lambda owns a copy of the path, so the worker depends on nothing in this coroutine's
    // frame.
    QFuture<QByteArray> reading = runOffThread([path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ApiFailure(QStringLiteral("Не удалось прочитать файл «%1».").arg(QFileInfo(path).fileName()));
        return file.readAll();
    });
    co_return co_await takeOffThreadResult(std::move(reading));
}

// Works on copies of the chat id and the batch, so a later change of chat does not redirect files
// already confirmed. Files go strictly one after another, and the first error ends the loop with
// the rest unsent.
QCoro::Task<void> uploadTask(QPointer<UploadQueue> self, QPointer<AppState> state, QString chatId,
                             QList<UploadCandidate> candidates, QPointer<TransferProgress> progress)
{
    QString failure;
    try {
        for (const UploadCandidate &candidate : candidates) {
            if (!self || !state || (progress && progress->cancelled()))
                break;
            self->setCurrent(candidate.name, candidate.size);
            QCoro::Task<QByteArray> reading = readCandidate(candidate);
            QByteArray bytes = co_await std::move(reading);
            // Tested again because the queue or the state may have been destroyed, or the transfer
            // cancelled, while the read was suspended.
            if (!self || !state || (progress && progress->cancelled()))
                break;
            const QString mimeType = _mimeType(candidate.extension);
            // Must stay directly before the upload call: with no suspension in between, no other
            // coroutine on this thread can start an upload first.
            TransferProgress::watchNextUpload(progress.data());
            const MessageAttachment attachment = co_await state->uploadChatAttachment(chatId, std::move(bytes), mimeType,
                                                                                      candidate.name);
            if (!state || (progress && progress->cancelled()))
                break;
            co_await state->_sendMessage(chatId, QString(), messageType(mimeType), attachment);
            if (self)
                self->fileDone();
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Cancelling may itself surface as an error from the upload; the stop message replaces
    // whatever was caught.
    if (progress && progress->cancelled())
        failure = kCancelled;
    if (self)
        self->finish(failure);
}

} // namespace

UploadQueue::UploadQueue(QObject *parent) : QObject(parent) {}

UploadQueue::~UploadQueue()
{
    // Leaving the chat stops the file under way.
    if (m_progress)
        m_progress->cancel();
}

QObject *UploadQueue::appStateObject() const
{
    return m_state.data();
}

// An object that is not an AppState casts to null and so clears the state, after which confirm()
// does nothing.
void UploadQueue::setAppState(QObject *state)
{
    auto *next = qobject_cast<AppState *>(state);
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT appStateChanged();
}

void UploadQueue::setChatId(const QString &chatId)
{
    if (chatId == m_chatId)
        return;
    m_chatId = chatId;
    // The pending batch was picked for the previous chat and must not be confirmed into the new
    // one.
    discard();
    Q_EMIT chatIdChanged();
}

QVariantList UploadQueue::pendingFiles() const
{
    QVariantList rows;
    for (const UploadCandidate &candidate : m_pending) {
        rows.append(QVariantMap{{QStringLiteral("name"), candidate.name},
                                {QStringLiteral("size"), candidate.size},
                                {QStringLiteral("sizeLabel"), _fileSize(candidate.size)},
                                {QStringLiteral("icon"), iconFor(_mimeType(candidate.extension))}});
    }
    return rows;
}

QString UploadQueue::confirmTitle() const
{
    if (m_pending.isEmpty())
        return QString();
    return m_pending.size() == 1 ? QStringLiteral("Отправить файл?")
                                 : QStringLiteral("Отправить %1 файлов?").arg(m_pending.size());
}

// Problems are encoded in the size for check() to report: -2 for a folder, -1 for a file that is
// missing or cannot be opened.
UploadCandidate UploadQueue::fromFile(const QString &path)
{
    const QFileInfo info(path);
    UploadCandidate candidate;
    candidate.name = info.fileName();
    candidate.extension = _fileExtension(candidate.name);
    candidate.path = path;
    if (info.isDir()) {
        candidate.size = -2;
    } else if (!info.exists() || !info.isReadable()) {
        candidate.size = -1;
    } else {
        // Actually opening the file catches cases where the permission flags look fine but the
        // open fails.
        QFile probe(path);
        candidate.size = probe.open(QIODevice::ReadOnly) ? info.size() : -1;
    }
    return candidate;
}

// Returns the message for the first problem, or an empty string when the batch passes. Folders are
// looked for across the whole batch before the count is tested. One bad file refuses everything:
// sizes 500 and 0 give the "empty" message for the second, and neither is queued.
QString UploadQueue::check(const QList<UploadCandidate> &candidates)
{
    for (const UploadCandidate &candidate : candidates)
        if (candidate.size == -2)
            return QStringLiteral("Перетаскивайте отдельные файлы, а не папки.");
    if (candidates.size() > kMaxFiles)
        return QStringLiteral("За один раз можно отправить до 10 файлов.");
    for (const UploadCandidate &candidate : candidates) {
        if (candidate.size < 0)
            return QStringLiteral("Не удалось прочитать файл «%1».").arg(candidate.name);
        if (candidate.size > kMaxFileBytes)
            return QStringLiteral("Файл «%1» больше %2.").arg(candidate.name, _fileSize(kMaxFileBytes));
        if (candidate.size == 0)
            return QStringLiteral("Файл «%1» пустой.").arg(candidate.name);
    }
    return QString();
}

bool UploadQueue::offerUrls(const QList<QUrl> &urls)
{
    QList<UploadCandidate> candidates;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) {
            Q_EMIT notice(QStringLiteral("Можно отправить только файлы с этого компьютера."));
            return false;
        }
        candidates.append(fromFile(url.toLocalFile()));
    }
    return offer(candidates);
}

bool UploadQueue::offerImage(const QImage &image)
{
    if (image.isNull())
        return false;
    UploadCandidate candidate;
    // The buffer writes straight into the candidate's bytes, so the size can be read only after
    // the save. A failed save that wrote nothing leaves size 0, which check() refuses.
    QBuffer buffer(&candidate.bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    candidate.name = QStringLiteral("Изображение.png");
    candidate.extension = QStringLiteral("png");
    candidate.size = candidate.bytes.size();
    return offer({candidate});
}

// True means the clipboard held files or an image, even if the batch was then refused; the refusal
// is not passed on.
bool UploadQueue::offerClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        const bool files = std::all_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
        // all_of is true for an empty list, hence the second test. Links that are not all local
        // fall through to the image test.
        if (files && !urls.isEmpty()) {
            offerUrls(urls);
            return true;
        }
    }
    if (data->hasImage()) {
        offerImage(qvariant_cast<QImage>(data->imageData()));
        return true;
    }
    return false;
}

bool UploadQueue::offer(const QList<UploadCandidate> &candidates)
{
    if (candidates.isEmpty() || m_busy)
        return false;
    const QString failure = check(candidates);
    if (!failure.isEmpty()) {
        Q_EMIT notice(failure);
        return false;
    }
    // A new batch replaces the pending one; the two are not merged.
    m_pending = candidates;
    Q_EMIT pendingChanged();
    return true;
}

void UploadQueue::discard()
{
    if (m_pending.isEmpty())
        return;
    m_pending.clear();
    Q_EMIT pendingChanged();
}

// Empties the pending batch before starting, so a second confirmation finds nothing to send.
void UploadQueue::confirm()
{
    if (m_pending.isEmpty() || m_busy || !m_state || m_chatId.isEmpty())
        return;
    const QList<UploadCandidate> candidates = m_pending;
    m_pending.clear();
    Q_EMIT pendingChanged();
    m_cancelled = false;
    m_uploaded = 0;
    m_total = int(candidates.size());
    m_sentBytes = 0;
    m_currentBytes = 0;
    m_currentName.clear();
    delete m_progress;
    m_progress = new TransferProgress(this);
    connect(m_progress.data(), &TransferProgress::progressed, this, [this](qint64 sent, qint64 total) {
        // A total of zero or less counts as unknown and keeps the size set by setCurrent(). With
        // size 2000, a report of (500, 0) gives 500 of 2000, and a repeat of it emits nothing.
        if (sent == m_sentBytes && (total <= 0 || total == m_currentBytes))
            return;
        m_sentBytes = sent;
        if (total > 0)
            m_currentBytes = total;
        Q_EMIT progressChanged();
    });
    // Set before the call because a QCoro task runs at once up to its first suspension.
    setBusy(true);
    Q_EMIT progressChanged();
    uploadTask(QPointer<UploadQueue>(this), m_state, m_chatId, candidates, m_progress);
}

// Only raises the flag; the queue stays busy until the task notices it and calls finish().
void UploadQueue::cancel()
{
    if (m_busy && m_progress)
        m_progress->cancel();
}

void UploadQueue::setCurrent(const QString &name, qint64 size)
{
    m_currentName = name;
    m_sentBytes = 0;
    m_currentBytes = size;
    Q_EMIT progressChanged();
}

void UploadQueue::fileDone()
{
    ++m_uploaded;
    // Shows the file as complete even if the last progress report fell short of its size.
    m_sentBytes = m_currentBytes;
    Q_EMIT progressChanged();
}

void UploadQueue::finish(const QString &failure)
{
    // Taken before the counters are reset. If the third of three files fails, two were sent, so
    // both sent() and the failure notice go out.
    const bool any = m_uploaded > 0;
    m_uploaded = 0;
    m_total = 0;
    m_sentBytes = 0;
    m_currentBytes = 0;
    m_currentName.clear();
    if (m_progress)
        m_progress->deleteLater();
    m_progress = nullptr;
    // Cleared before the signals below, so a handler of sent() can already offer another batch.
    setBusy(false);
    Q_EMIT progressChanged();
    if (any)
        Q_EMIT sent();
    if (!failure.isEmpty())
        Q_EMIT notice(failure);
}

void UploadQueue::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

} // namespace kestalunid::conversation
