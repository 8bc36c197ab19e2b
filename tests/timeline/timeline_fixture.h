#pragma once

// Shared set-up of the timeline, realtime and cache tests: a signed-in client (user "u1")
// against the scripted server, and builders of message and chat objects.

#include "core/app_state.h"
#include "support/memory_stores.h"
#include "support/script_server.h"
#include "support/test_runtime.h"

#include <QTest>

namespace kestalunid::testing {

inline QString isoAt(int second)
{
    return QStringLiteral("2024-05-01T09:30:%1.000Z").arg(second, 2, 10, QLatin1Char('0'));
}

inline Json messageJson(const QString &id, const QString &clientId, const QString &senderId, int second,
                        const QString &text = QStringLiteral("текст"), const QString &chatId = QStringLiteral("c1"))
{
    Json message = Json::object();
    message["id"] = toStd(id);
    message["clientId"] = toStd(clientId);
    message["chatId"] = toStd(chatId);
    message["senderId"] = toStd(senderId);
    message["text"] = toStd(text);
    message["createdAt"] = toStd(isoAt(second));
    return message;
}

inline ChatMessage message(const QString &id, const QString &senderId, int second,
                           DeliveryState delivery = DeliveryState::Sent, const QString &chatId = QStringLiteral("c1"))
{
    ChatMessage m = ChatMessage::fromJson(messageJson(id, id, senderId, second, QStringLiteral("текст"), chatId));
    m.delivery = delivery;
    return m;
}

inline Json chatJson(const QString &id, const QString &peerId = QString())
{
    Json chat = Json::object();
    chat["id"] = toStd(id);
    chat["type"] = peerId.isEmpty() ? "group" : "direct";
    chat["title"] = toStd(QStringLiteral("Чат ") + id);
    if (!peerId.isEmpty()) {
        Json peer = Json::object();
        peer["id"] = toStd(peerId);
        peer["displayName"] = "Пётр";
        chat["peer"] = peer;
    }
    chat["createdAt"] = toStd(isoAt(1));
    chat["updatedAt"] = toStd(isoAt(2));
    return chat;
}

inline Json pageJson(const QList<Json> &items, bool more)
{
    Json page = Json::object();
    Json list = Json::array();
    for (const Json &item : items)
        list.push_back(item);
    page["items"] = list;
    page["nextCursor"] = more ? Json("cursor-1") : Json(nullptr);
    return page;
}

inline QByteArray bytes(const Json &value)
{
    return dumpJson(value);
}

// A QList<ChatMessage> or a Timeline.
template <typename Messages>
QStringList idsOf(const Messages &messages)
{
    QStringList ids;
    for (const ChatMessage &m : messages)
        ids.append(m.id);
    return ids;
}

// A client signed in as "u1" through the QR path (a profile without a user name, so the
// messenger does not start by itself).
struct SignedInClient {
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AppState> state;

    void start(ScriptServer &server, RealtimeTiming timing = {})
    {
        AppConfig config{server.apiBase()};
        config.realtime = timing;
        state = std::make_unique<AppState>(config, PlatformServices{store, prefs});
        await(state->initialize()); // opens the preferences; nothing stored, so no request
        server.enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, R"({"id":"u1","displayName":"Анна"})"));
        Json tokens = Json::object();
        tokens["accessToken"] = "A1";
        tokens["refreshToken"] = "R1";
        await(state->completeQrLogin(tokens));
    }
};

} // namespace kestalunid::testing
