#pragma once

// Chats, their members and the per-user view of a chat.

#include "core/services.h"
#include "core/basics.h"

#include <QStringList>

namespace kestalunid::devserver {

struct Membership {
    QString chatType;   // "direct" or "group"
    QString role;       // "owner", "admin" or "member"
};

// 404 "Чат не найден." unless the chat exists and the user is one of its members.
Membership requireMember(Services &services, const QString &chatId, const QString &userId);
std::optional<Membership> membershipOf(Services &services, const QString &chatId, const QString &userId);
QStringList memberIds(Services &services, const QString &chatId);
// The other member of a direct chat (empty for groups).
QString directPeer(Services &services, const QString &chatId, const QString &userId);
bool chatHasBot(Services &services, const QString &chatId);

// The chat as this member sees it.
Json chatJson(Services &services, const QString &chatId, const QString &viewerId);

// After a new message: the chat moves up and shows again for members who had hidden it.
void touchChat(Services &services, const QString &chatId, std::int64_t at);

} // namespace kestalunid::devserver
