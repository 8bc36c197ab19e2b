#pragma once

// Opening a received message: its sealed text and the sealed metadata of its attachment.
// The timeline calls this for every message it reads from the server or the realtime
// channel.

#include "e2ee_service.h"

#include "core/models/models.h"

#include <QCoroTask>
#include <QString>

namespace kestalunid {

// Shown in place of a sealed text that does not open (no key, or authentication failed).
QString undecryptableMessageText();

// The message with its text opened (or the placeholder) and, when its attachment's sealed
// metadata opens, the attachment rebuilt from that document. A message without encryption
// keeps its text; its `encryption` member is always kept. Format, server and store errors
// of the service propagate.
QCoro::Task<ChatMessage> openSealedMessage(E2eeService *service, ChatMessage message, RequestOperation request);

// The attachment as described by its opened metadata document: url and encryption kept;
// missing name, media type or size fall back to "Вложение", "application/octet-stream" and
// the size given in the clear.
MessageAttachment attachmentFromMetadata(const MessageAttachment &attachment, const Json &document);

} // namespace kestalunid
