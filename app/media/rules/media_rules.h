#pragma once

// Plain rules of picking images: which files the dialogs offer, how a picked image is named,
// and the limits and types of a profile photo.

#include <QString>
#include <QStringList>

namespace kestalunid::media {

// The extensions the file dialog offers for an image.
QStringList imageExtensions();
// The dialog's filter line, e.g. "Изображения (*.jpg *.jpeg …)".
QString imageNameFilter();

// The file name of an image the gallery or camera gave: the last segment of its path
// (split at "\" and "/").
QString imageNameFromPath(const QString &path);
// The text after the last full stop of the name, else "jpg".
QString imageExtensionFromName(const QString &name);
// The extension as a file dialog reports it: after the last full stop, case kept; "" when none.
QString fileDialogExtension(const QString &fileName);

// A profile photo may be at most this many bytes.
constexpr qint64 kAvatarByteLimit = 10485760;
// "" when a photo of this size may be uploaded, else the message to show.
QString avatarSizeError(qint64 bytes);
// "png" → "image/png", "webp" → "image/webp", anything else "image/jpeg" (case ignored).
QString avatarMimeType(const QString &extension);

} // namespace kestalunid::media
