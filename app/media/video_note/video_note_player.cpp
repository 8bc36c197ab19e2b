/*
 * Takes a video note from a message's attachment to a playing QMediaPlayer. Setting the app state
 * or the message id queues load(), which looks up the attachment and starts loadTask(); that
 * coroutine reports to loaded() or fail(). loaded() makes the player, from a cached file or else
 * from the URL, and adopt() connects its signals. Until the media is loaded m_ready stays false
 * and toggle() does nothing. Failure and destruction both go through release(), where m_cached
 * decides how the player is disposed of.
 */
#include "video_note_player.h"

#include "core/app_state.h"
#include "core/attachments/cached_video_controller.h"
#include "core/attachments/video_player_options.h"

#include <QCoroTask>
#include <QFile>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoSink>

namespace kestalunid::media {

namespace {

// The property under which the cached player keeps its file.
constexpr char kFileProperty[] = "kestalunidVideoFile";

// Finds the message by either of its ids and hands out a copy, so the caller holds no reference
// into the message list.
std::optional<MessageAttachment> attachmentOf(const AppState &state, const QString &chatId, const QString &messageId)
{
    const auto found = state.messages().constFind(chatId);
    if (found == state.messages().cend())
        return std::nullopt;
    for (const ChatMessage &message : *found)
        if (message.id == messageId || message.clientId == messageId)
            return message.attachment;
    return std::nullopt;
}

// The parameters are values because they must outlive the call while the download is suspended.
// The QPointer shows afterwards whether the player was deleted in the meantime.
QCoro::Task<void> loadTask(QPointer<VideoNotePlayer> self, QPointer<AppState> state, QString chatId, MessageAttachment attachment)
{
    QByteArray bytes;
    try {
        const QUrl url(attachment.url);
        if (url.isLocalFile()) {
            QFile file(url.toLocalFile());
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("unreadable");
            bytes = file.readAll();
        } else {
            bytes = co_await state->downloadAttachmentBytes(attachment.url, attachment, chatId);
        }
    } catch (...) {
        // Whatever was thrown ends here as a plain failure; the caller does not wait for the task
        // and would not see an exception.
        if (self)
            self->fail();
        co_return;
    }
    if (self)
        self->loaded(bytes);
}

} // namespace

VideoNotePlayer::VideoNotePlayer(QObject *parent) : QObject(parent) {}

VideoNotePlayer::~VideoNotePlayer()
{
    release();
}

QObject *VideoNotePlayer::appStateObject() const
{
    return m_state.data();
}

void VideoNotePlayer::setAppState(QObject *state)
{
    // An object of another type casts to null and so clears the state.
    auto *next = qobject_cast<AppState *>(state);
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT sourceChanged();
    // Queued, so that properties set in the same turn, such as the chat id and file name, are in
    // place when load() runs. A second queued call returns early once loading has begun.
    QMetaObject::invokeMethod(this, &VideoNotePlayer::load, Qt::QueuedConnection);
}

void VideoNotePlayer::setChatId(const QString &chatId)
{
    if (chatId == m_chatId)
        return;
    m_chatId = chatId;
    Q_EMIT sourceChanged();
}

void VideoNotePlayer::setMessageId(const QString &messageId)
{
    if (messageId == m_messageId)
        return;
    m_messageId = messageId;
    Q_EMIT sourceChanged();
    QMetaObject::invokeMethod(this, &VideoNotePlayer::load, Qt::QueuedConnection);
}

void VideoNotePlayer::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    Q_EMIT sourceChanged();
}

void VideoNotePlayer::setFileName(const QString &fileName)
{
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    Q_EMIT sourceChanged();
}

void VideoNotePlayer::setDurationMs(qint64 ms)
{
    if (ms == m_durationMs)
        return;
    m_durationMs = ms;
    Q_EMIT changed();
    Q_EMIT positionChanged();
}

bool VideoNotePlayer::playing() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

qint64 VideoNotePlayer::positionMs() const
{
    return m_player ? m_player->position() : 0;
}

qint64 VideoNotePlayer::totalMs() const
{
    // The announced length serves until the player is ready and knows its own: 5000 announced and
    // 5120 measured gives 5000 first, then 5120.
    return m_ready && m_player && m_player->duration() > 0 ? m_player->duration() : m_durationMs;
}

double VideoNotePlayer::progress() const
{
    const qint64 total = totalMs();
    // A total below 1 is refused before the division. With 2560 of 5120 the result is 0.5, and the
    // clamp holds a position past the end at 1.
    if (!m_ready || total < 1)
        return 0;
    return std::clamp(double(positionMs()) / double(total), 0.0, 1.0);
}

QObject *VideoNotePlayer::videoSinkObject() const
{
    return m_sink.data();
}

void VideoNotePlayer::setVideoSink(QObject *sink)
{
    auto *typed = qobject_cast<QVideoSink *>(sink);
    if (typed == m_sink)
        return;
    // Kept even when there is no player yet; adopt() hands it on later.
    m_sink = typed;
    if (m_player)
        m_player->setVideoSink(typed);
    Q_EMIT videoSinkChanged();
}

void VideoNotePlayer::load()
{
    // m_failed is not among these conditions, so a new message id or app state after a failure
    // tries again.
    if (m_loading || m_ready || m_player || m_messageId.isEmpty())
        return;
    if (!m_state) {
        fail();
        return;
    }
    const std::optional<MessageAttachment> attachment = attachmentOf(*m_state, m_chatId, m_messageId);
    if (!attachment || attachment->url.isEmpty()) {
        fail();
        return;
    }
    // The flags are set before the task starts, because a local file is read without suspending
    // and loaded() or fail() then runs inside the call. Set afterwards, m_loading would stay true.
    m_loading = true;
    m_failed = false;
    loadTask(QPointer<VideoNotePlayer>(this), m_state, m_chatId, *attachment);
}

void VideoNotePlayer::loaded(const QByteArray &bytes)
{
    m_loading = false;
    QMediaPlayer *player = createCachedVideoController(bytes, m_fileName.isEmpty() ? QStringLiteral("note.mp4") : m_fileName, this);
    // Must be known before adopt(), which reads the file property by it, and before release(),
    // which disposes by it.
    m_cached = player != nullptr;
    if (!player) {
        // no temporary file: the note plays from its address
        player = new QMediaPlayer(this);
        applyVideoPlayerOptions(*player, videoNotePlayerOptions());
        player->setSource(QUrl(m_url));
    }
    adopt(player);
}

void VideoNotePlayer::adopt(QMediaPlayer *player)
{
    m_player = player;
    m_cachedFile = m_cached ? player->property(kFileProperty).toString() : QString();
    player->setLoops(1);
    if (m_sink)
        player->setVideoSink(m_sink);
    connect(player, &QMediaPlayer::positionChanged, this, &VideoNotePlayer::positionChanged);
    connect(player, &QMediaPlayer::playbackStateChanged, this, [this] {
        Q_EMIT changed();
        Q_EMIT positionChanged();
    });
    connect(player, &QMediaPlayer::durationChanged, this, [this] {
        Q_EMIT changed();
        Q_EMIT positionChanged();
    });
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia) {
            fail();
            return;
        }
        // Ready is announced once, though loaded and buffered can both be reported.
        if (!m_ready && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)) {
            m_ready = true;
            Q_EMIT changed();
            Q_EMIT positionChanged();
        }
        if (status == QMediaPlayer::EndOfMedia) {
            // Rewound as soon as it ends: a seek back and play at the next click sometimes played
            // on from the end under load and ended again at once.
            m_player->stop();
            Q_EMIT positionChanged();
        }
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        // An error after the media is ready does not end the player here; invalid media does so
        // above.
        if (error != QMediaPlayer::NoError && !m_ready)
            fail();
    });
    Q_EMIT changed();
    // The media may have loaded before the connections were made, in which case that status change
    // was not heard.
    if (player->mediaStatus() == QMediaPlayer::LoadedMedia) {
        m_ready = true;
        Q_EMIT changed();
    }
}

void VideoNotePlayer::fail()
{
    // The state is reset on each call, but the signals go out just for the first failure until
    // load() clears m_failed.
    m_loading = false;
    m_ready = false;
    release();
    if (m_failed)
        return;
    m_failed = true;
    Q_EMIT changed();
    Q_EMIT positionChanged();
}

void VideoNotePlayer::toggle()
{
    if (!m_ready || !m_player)
        return;
    if (playing()) {
        m_player->pause();
    } else {
        const qint64 total = totalMs();
        // At the end, play() would have nothing left, so the position goes back to 0 first.
        if (total > 0 && m_player->position() >= total)
            m_player->setPosition(0);
        m_player->play();
    }
    Q_EMIT changed();
}

void VideoNotePlayer::release()
{
    if (!m_player)
        return;
    QMediaPlayer *player = m_player;
    // The member is cleared and the signals are cut before disposal, so that stopping the player
    // cannot call back into this object or be seen as a usable player.
    m_player = nullptr;
    player->disconnect(this);
    if (m_cached) {
        disposeCachedVideoController(player); // deletes its temporary file too
    } else {
        player->stop();
        delete player;
    }
    m_cached = false;
    m_cachedFile.clear();
}

} // namespace kestalunid::media
