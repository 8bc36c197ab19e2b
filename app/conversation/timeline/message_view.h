#pragma once

// How one message reads in the conversation: which view draws it, the text shown where no
// media view is drawn, and that text as HTML with its web links made into anchors. Pure
// functions of the record.

#include "base/models/models.h"

#include <QString>

namespace kestalunid::conversation {

// Texts longer than this many characters are shown cut, with "…" after them.
constexpr qsizetype kShownTextLimit = 64 * 1024;

// "text", "image", "file", "video", "videoNote", "voice" or "unavailable" (a picture that
// cannot be fetched safely).
QString messageKind(const ChatMessage &message);
// The text of a message drawn without a media view ("📷 Изображение" for an image without
// text, the file name of a file …), cut to kShownTextLimit.
QString messageText(const ChatMessage &message);
// The first kShownTextLimit characters and "…" (never splitting a surrogate pair).
QString cutForDisplay(const QString &text);
// The text escaped as HTML, line breaks as <br>, and every http:// or https:// link an anchor.
QString linkedHtml(const QString &text);

// Only these open in a browser: http and https with a host.
bool isWebUrl(const QString &url);
// Attachments are fetched only over https.
bool isHttpsUrl(const QString &url);

} // namespace kestalunid::conversation
