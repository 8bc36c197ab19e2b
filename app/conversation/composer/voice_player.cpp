/*
 * Plays the voice attachment of one chat message through a Qt media player that is created on
 * first use. toggle() looks the attachment up in the app state and either plays a local file
 * directly or starts a coroutine that downloads the bytes and hands them to play(). From then on
 * the state, position and duration shown come from the player's signals, connected once in
 * ensurePlayer(). Failures from the lookup, the download and the decoder all end in failStart().
 */
#include "voice_player.h"

#include "base/api/api_failure.h"
#include "core/app_state.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace kestalunid::conversation {

namespace {

const QString kPlayFailed = QStringLiteral("Не удалось воспроизвести");

// Searches the chat's messages in order and lets the first match on either id decide. An unknown
// chat or message gives nullopt, which toggle() treats as a failed start.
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

// The player may be deleted during the download, so self is tested before each report. The
// attachment is passed by value because the coroutine outlives the toggle() call that started it.
QCoro::Task<void> loadTask(QPointer<VoicePlayer> self, QPointer<AppState> state, QString chatId,
                           MessageAttachment attachment)
{
    QByteArray bytes;
    try {
        bytes = co_await state->downloadAttachmentBytes(attachment.url, attachment, chatId);
    } catch (...) {
        if (self)
            self->failStart();
        co_return;
    }
    if (self)
        self->play(bytes, attachment.mimeType);
}

} // namespace

VoicePlayer::VoicePlayer(QObject *parent) : QObject(parent) {}

VoicePlayer::~VoicePlayer()
{
    if (m_player) {
        // Disconnected first, so that stop() cannot call the handlers of an object being
        // destroyed. Stopping here also comes before the members go: m_buffer is declared last and
        // is therefore destroyed before the player reading from it.
        m_player->disconnect(this);
        m_player->stop();
    }
}

QObject *VoicePlayer::appStateObject() const
{
    return m_state.data();
}

void VoicePlayer::setAppState(QObject *state)
{
    auto *next = qobject_cast<AppState *>(state);
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT appStateChanged();
}

void VoicePlayer::setChatId(const QString &chatId)
{
    if (chatId == m_chatId)
        return;
    m_chatId = chatId;
    Q_EMIT sourceChanged();
}

void VoicePlayer::setMessageId(const QString &messageId)
{
    if (messageId == m_messageId)
        return;
    m_messageId = messageId;
    Q_EMIT sourceChanged();
}

void VoicePlayer::setDurationMs(qint64 ms)
{
    if (ms == m_durationMs || ms < 0)
        return;
    m_durationMs = ms;
    Q_EMIT durationMsChanged();
    // progress depends on the duration too but notifies through positionMsChanged, so bindings to
    // it would go stale without this second signal.
    Q_EMIT positionMsChanged();
}

double VoicePlayer::progress() const
{
    // At 3000 ms of 12000 the result is 0.25. With the duration unknown the divisor 1 avoids a
    // division by zero, and a position past the end is clamped to 1.
    const double divisor = m_durationMs > 0 ? double(m_durationMs) : 1.0;
    return std::clamp(double(m_positionMs) / divisor, 0.0, 1.0);
}

void VoicePlayer::toggle()
{
    // The states "playing" and "paused" are set only by handlers connected in ensurePlayer(), so
    // m_player exists in both branches.
    if (m_playerState == QLatin1String("playing")) {
        m_player->pause();
        return;
    }
    if (m_playerState == QLatin1String("paused")) {
        m_player->play();
        return;
    }
    // A second tap during a download is ignored, so it cannot start another one.
    if (m_loading)
        return;
    setError(QString());
    if (!m_state) {
        failStart();
        return;
    }
    const std::optional<MessageAttachment> attachment = attachmentOf(*m_state, m_chatId, m_messageId);
    if (!attachment || attachment->url.isEmpty()) {
        failStart();
        return;
    }
    setLoading(true);
    const QUrl url(attachment->url);
    if (url.scheme() == QLatin1String("file")) {
        playFile(url.toLocalFile());
        return;
    }
    loadTask(QPointer<VoicePlayer>(this), m_state, m_chatId, *attachment);
}

void VoicePlayer::seekTo(double fraction)
{
    if (m_durationMs <= 0)
        return;
    // A fraction of 0.25 of 8000 ms gives 2000 ms; fractions outside 0..1 go to the nearer end.
    // The player itself is moved only while playing or paused, otherwise just the shown position
    // changes.
    const qint64 target = qRound64(std::clamp(fraction, 0.0, 1.0) * double(m_durationMs));
    if (m_player && m_playerState != QLatin1String("stopped") && m_playerState != QLatin1String("completed"))
        m_player->setPosition(target);
    setPositionMs(target);
}

void VoicePlayer::ensurePlayer()
{
    if (m_player)
        return;
    m_output = std::make_unique<QAudioOutput>();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState)
            setPlayerState(QStringLiteral("playing"));
        else if (state == QMediaPlayer::PausedState)
            setPlayerState(QStringLiteral("paused"));
        else if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia)
            setPlayerState(QStringLiteral("completed"));
        else
            setPlayerState(QStringLiteral("stopped"));
    });
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) {
            // The state has to change before the position: positionChanged is ignored while
            // "completed", so a late report cannot undo the return to 0.
            setPlayerState(QStringLiteral("completed"));
            setPositionMs(0);
        }
    });
    connect(m_player.get(), &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (m_playerState == QLatin1String("completed"))
            return;
        setPositionMs(position);
    });
    connect(m_player.get(), &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // A player without a known duration reports 0, which must not replace the duration the
        // message announced.
        if (duration > 0)
            setDurationMs(duration);
    });
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &) {
        if (error != QMediaPlayer::NoError) {
            // Stopped before failStart(), so the state change caused by stop() is handled before
            // the error text is set.
            m_player->stop();
            failStart();
        }
    });
}

void VoicePlayer::play(const QByteArray &bytes, const QString &mimeType)
{
    ensurePlayer();
    // Detaches the player from the previous buffer before the next line destroys that buffer.
    m_player->setSource(QUrl());
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadOnly);
    // The name only hints the container to the decoder; nothing is read from it.
    const bool mp4 = mimeType.isEmpty() || mimeType == QLatin1String("audio/mp4") || mimeType == QLatin1String("audio/aac");
    m_player->setSourceDevice(m_buffer.get(), QUrl(mp4 ? QStringLiteral("voice.m4a") : QStringLiteral("voice")));
    setPositionMs(0);
    m_player->play();
    setLoading(false);
}

void VoicePlayer::playFile(const QString &path)
{
    ensurePlayer();
    m_buffer.reset();
    m_player->setSource(QUrl::fromLocalFile(path));
    setPositionMs(0);
    m_player->play();
    setLoading(false);
}

// Leaves the player in a state from which toggle() starts afresh: not loading, and neither playing
// nor paused.
void VoicePlayer::failStart()
{
    setLoading(false);
    setPlayerState(QStringLiteral("stopped"));
    setError(kPlayFailed);
}

void VoicePlayer::setPlayerState(const QString &state)
{
    if (state == m_playerState)
        return;
    m_playerState = state;
    Q_EMIT playerStateChanged();
}

void VoicePlayer::setPositionMs(qint64 ms)
{
    if (ms == m_positionMs)
        return;
    m_positionMs = ms;
    Q_EMIT positionMsChanged();
}

void VoicePlayer::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void VoicePlayer::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

} // namespace kestalunid::conversation
