/*
 * Sends a recorded clip to the current chat as one message. send() checks the request, marks the
 * sender busy and starts a coroutine, which reads the file off the calling thread, uploads the
 * bytes, posts the attachment and reports back through finish(). The coroutine works on its own
 * copies of the chat id and path, so a later change of chat does not redirect a note already under
 * way.
 */
#include "video_note_sender.h"

#include "base/api/api_failure.h"
#include "base/async/off_thread.h"
#include "core/app_state.h"
#include "format/format_helpers.h"

#include <QCoroTask>
#include <QFile>

namespace kestalunid::conversation {

namespace {

// The sender and the app state may both be deleted while the coroutine is suspended, so it holds
// them as QPointer and tests them again after waiting.
QCoro::Task<void> sendTask(QPointer<VideoNoteSender> self, QPointer<AppState> state, QString chatId, QString path,
                           qint64 durationMs, qint64 width, qint64 height)
{
    QString failure;
    try {
        QFuture<QByteArray> reading = runOffThread([path] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw ApiFailure(QStringLiteral("Не удалось прочитать видеосообщение."));
            // Checked before readAll(), so an oversized file is not loaded into memory; exactly
            // 52428800 bytes (50 * 1024 * 1024) still passes.
            if (file.size() > VideoNoteSender::kMaxBytes)
                throw ApiFailure(QStringLiteral("Видеосообщение получилось больше ") + format::_fileSize(VideoNoteSender::kMaxBytes)
                                 + QLatin1Char('.'));
            return file.readAll();
        });
        QByteArray bytes = co_await takeOffThreadResult(std::move(reading));
        if (!state)
            co_return;
        const MessageAttachment attachment = co_await state->uploadChatAttachment(
            chatId, std::move(bytes), VideoNoteSender::mimeTypeFor(path), VideoNoteSender::nameFor(path), durationMs, width, height);
        if (!state)
            co_return;
        co_await state->sendAttachment(chatId, attachment, QStringLiteral("video"));
        QFile::remove(path); // the message carries the note now
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (self)
        self->finish(failure);
}

} // namespace

VideoNoteSender::VideoNoteSender(QObject *parent) : QObject(parent) {}

QObject *VideoNoteSender::appStateObject() const
{
    return m_state.data();
}

void VideoNoteSender::setAppState(QObject *state)
{
    // An object of another type casts to null, which clears the state.
    auto *next = qobject_cast<AppState *>(state);
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT appStateChanged();
}

void VideoNoteSender::setChatId(const QString &chatId)
{
    if (chatId == m_chatId)
        return;
    m_chatId = chatId;
    Q_EMIT chatIdChanged();
}

QString VideoNoteSender::mimeTypeFor(const QString &path)
{
    // Case is ignored and MP4 is the fallback: "clip.MOV" gives video/quicktime, a path without an
    // extension video/mp4. nameFor() has to keep the same test, or name and type would disagree.
    return path.toLower().endsWith(QLatin1String(".mov")) ? QStringLiteral("video/quicktime") : QStringLiteral("video/mp4");
}

QString VideoNoteSender::nameFor(const QString &path)
{
    return path.toLower().endsWith(QLatin1String(".mov")) ? QStringLiteral("Видеосообщение.mov")
                                                          : QStringLiteral("Видеосообщение.mp4");
}

void VideoNoteSender::send(const QVariantMap &result)
{
    const QString path = result.value(QStringLiteral("path")).toString();
    if (m_busy || path.isEmpty() || !m_state || m_chatId.isEmpty())
        return;
    m_busy = true;
    Q_EMIT busyChanged();
    // Microseconds become whole milliseconds, rounded down: 2999999 gives 2999. A missing key
    // reads as 0.
    const qint64 durationMs = result.value(QStringLiteral("durationUs")).toLongLong() / 1000;
    sendTask(QPointer<VideoNoteSender>(this), m_state, m_chatId, path, durationMs, result.value(QStringLiteral("width")).toLongLong(),
             result.value(QStringLiteral("height")).toLongLong());
}

void VideoNoteSender::finish(const QString &failure)
{
    // Cleared before the outcome is signalled, so a handler of sent() or notice() can call send()
    // again at once.
    m_busy = false;
    Q_EMIT busyChanged();
    if (failure.isEmpty())
        Q_EMIT sent();
    else
        Q_EMIT notice(failure);
}

} // namespace kestalunid::conversation
