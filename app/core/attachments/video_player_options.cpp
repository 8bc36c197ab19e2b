/*
 * Applies a set of playback options to a player by giving it an audio output and connecting pause
 * rules to its signals. Each rule is connected only when its option is off, and lasts as long as
 * the player. Players that must not mix share one process-wide list, through which a starting
 * player finds the others.
 */
#include "video_player_options.h"

#include <QAudioOutput>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QPointer>

namespace kestalunid::media {

namespace {

// Players that do not mix with others, to pause the rest when one starts. UI thread only.
QList<QPointer<QMediaPlayer>> &exclusivePlayers()
{
    static QList<QPointer<QMediaPlayer>> players;
    return players;
}

} // namespace

VideoPlayerOptions videoNotePlayerOptions()
{
    return VideoPlayerOptions{.playInBackground = false, .mixWithOthers = true, .withSound = true};
}

void applyVideoPlayerOptions(QMediaPlayer &player, const VideoPlayerOptions &options)
{
    player.setAudioOutput(options.withSound ? new QAudioOutput(&player) : nullptr);

    if (!options.playInBackground) {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            // The player is also the context object, so the connection ends with it and the
            // captured reference cannot outlive it.
            QObject::connect(app, &QGuiApplication::applicationStateChanged, &player, [&player](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive && player.playbackState() == QMediaPlayer::PlayingState)
                    player.pause();
            });
        }
    }

    if (!options.mixWithOthers) {
        auto &players = exclusivePlayers();
        // A QPointer turns null when its player is deleted; such entries are dropped at each
        // registration.
        players.removeAll(nullptr);
        players.append(&player);
        QObject::connect(&player, &QMediaPlayer::playbackStateChanged, &player, [&player](QMediaPlayer::PlaybackState state) {
            if (state != QMediaPlayer::PlayingState)
                return;
            // Pausing another player runs this handler for it too, but with a state that returns
            // early, so the pauses do not bounce back.
            for (const QPointer<QMediaPlayer> &other : std::as_const(exclusivePlayers()))
                if (other && other != &player && other->playbackState() == QMediaPlayer::PlayingState)
                    other->pause();
        });
    }
}

} // namespace kestalunid::media
