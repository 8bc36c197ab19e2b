#pragma once

// Local files of the program: picked files read in, pictures stored in the program's own
// folder (wallpapers, backgrounds), and temporary video files for playback. A "file:" URL is
// honoured only inside the program's own picture folder, so a URL from a message can never
// make the program read, show or share another file of the disk.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace kestalunid::media {

// The bytes of the file at `path`; throws std::runtime_error with a Russian text on failure.
QByteArray readFileBytes(const QString &path);

// Stores the bytes under a random name with the chosen file's extension in
// `<supportDir>/demo-media` and returns the file's "file:" URI.
QString storeDemoAttachment(const QString &supportDir, const QByteArray &bytes, const QString &fileName);

// The bytes of a file this program stored itself (a "file:" URL inside demo-media);
// nothing for any other URL.
std::optional<QByteArray> readStoredAttachment(const QString &supportDir, const QString &url);

// What a picture element should load: the local file for a stored picture, the https URL
// for a network picture, nothing (an empty URL) for anything else.
QUrl adaptiveImageSource(const QString &supportDir, const QString &url);

// The extension rules of stored pictures ("" when the name has none) and of temporary
// video files (".mp4" when the name has none).
QString storedExtension(const QString &fileName);
QString videoExtension(const QString &fileName);

// Writes video bytes to "video-note-<uuid><ext>" in `tempDir` and returns the path.
QString writeCachedVideoFile(const QString &tempDir, const QByteArray &bytes, const QString &fileName);

} // namespace kestalunid::media
