#pragma once

// Rules of the media viewer for files and links that come from other users.

#include <QString>

namespace kestalunid::media {

// Only https links with a host are handed to another application.
bool canOpenExternally(const QString &url);

// An attachment's name reduced to one harmless file name for the save dialog: the last path
// segment, control and reserved characters replaced, no leading dots, no trailing dots or
// blanks, at most 120 characters; "image" when nothing is left.
QString safeFileName(const QString &name);

} // namespace kestalunid::media
