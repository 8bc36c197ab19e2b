#pragma once

// Playing video bytes (a downloaded or opened video note) through a temporary file: the
// platform player reads files and URLs, not bytes in memory.

#include <QByteArray>
#include <QString>

class QMediaPlayer;
class QObject;

namespace kestalunid::media {

// Writes the bytes, flushed, to "video-note-<uuid><ext>" in the temporary folder (the
// extension from `fileName`, cleaned, ".mp4" when it has none) and returns a player of that
// file with the video-note options, owned by `parent`. Nothing when the file cannot be written.
QMediaPlayer *createCachedVideoController(const QByteArray &bytes, const QString &fileName, QObject *parent = nullptr);

// Releases a player made above and deletes its file; a file already gone is no failure.
void disposeCachedVideoController(QMediaPlayer *player);

} // namespace kestalunid::media
