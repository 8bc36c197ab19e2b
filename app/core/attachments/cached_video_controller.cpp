#include "cached_video_controller.h"
#include "local_media.h"
#include "video_player_options.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QUrl>
#include <exception>

namespace kestalunid::media {

namespace {
// The player remembers its file under this property until it is disposed.
constexpr char kFileProperty[] = "kestalunidVideoFile";
} // namespace

QMediaPlayer *createCachedVideoController(const QByteArray &bytes, const QString &fileName, QObject *parent)
{
    QString path;
    try {
        path = writeCachedVideoFile(QDir::tempPath(), bytes, fileName);
    } catch (const std::exception &) {
        return nullptr; // the caller plays the note from its URL instead
    }
    auto *player = new QMediaPlayer(parent);
    applyVideoPlayerOptions(*player, videoNotePlayerOptions());
    player->setProperty(kFileProperty, path);
    player->setSource(QUrl::fromLocalFile(path));
    return player;
}

void disposeCachedVideoController(QMediaPlayer *player)
{
    if (!player)
        return;
    const QString path = player->property(kFileProperty).toString();
    player->stop();
    player->setSource(QUrl()); // lets go of the file before it is deleted
    delete player;
    if (!path.isEmpty())
        QFile::remove(path); // failures ignored: a leftover temporary file does no harm
}

} // namespace kestalunid::media
