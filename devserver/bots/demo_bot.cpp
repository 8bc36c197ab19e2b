/*
 * Lets a bot user answer chat messages with a keyboard and react to its buttons. ensureDemoBot has
 * to run first, because replies are posted under the id of the users row it creates. The
 * callbackData strings set in keyboard() come back as "data" in callback(), so the two lists must
 * stay in step. Replies are posted as chat messages, while the answer to a press is only a
 * realtime event for the user who pressed.
 */
#include "demo_bot.h"

#include "chats/chat_store.h"
#include "messages/message_store.h"
#include "realtime/realtime_hub.h"

namespace kestalunid::devserver {

const char *const kDemoBotId = "u_demo_bot";

namespace {

Json button(const char *text, const char *callbackData)
{
    Json b = Json::object();
    b["text"] = text;
    b["callbackData"] = callbackData;
    return b;
}

Json keyboard()
{
    Json row1 = Json::array();
    row1.push_back(button("👋 Привет", "hello"));
    row1.push_back(button("🕒 Время", "time"));
    Json row2 = Json::array();
    row2.push_back(button("❗ Важное", "alert"));
    // A link button carries url instead of callbackData, so it has no data for callback() to
    // handle.
    Json link = Json::object();
    link["text"] = "Сайт Qt";
    link["url"] = "https://www.qt.io/";
    row2.push_back(link);
    Json rows = Json::array();
    rows.push_back(row1);
    rows.push_back(row2);
    Json markup = Json::object();
    markup["inlineKeyboard"] = rows;
    return markup;
}

ApiResponse callback(Call &call)
{
    Services &s = call.services;
    auto message = findMessage(s, call.param(0));
    // A missing message, a deleted one and one in a chat the caller is not in give the same
    // answer, so outsiders cannot tell them apart.
    if (!message || message->deletedAt || !membershipOf(s, message->chatId, call.userId()))
        notFound(QStringLiteral("Сообщение не найдено."));
    auto sender = s.db.one("SELECT is_bot FROM users WHERE id = ?", {message->senderId});
    if (!sender || sender->integer(0) == 0 || !message->replyMarkup)
        fail(400, QStringLiteral("У этого сообщения нет кнопок бота."));
    const QString data = requireText(call.body(), "data");
    // The limit counts UTF-8 bytes, not characters: 32 Cyrillic letters take 64 bytes and pass, 33
    // take 66 and fail.
    if (data.isEmpty() || data.toUtf8().size() > 64)
        fail(400, QStringLiteral("Некорректные данные кнопки."));
    Json answer = eventOf("bot.callback_answer");
    answer["chatId"] = str(message->chatId);
    answer["messageId"] = str(message->id);
    answer["showAlert"] = false;
    if (data == QLatin1String("hello")) {
        answer["text"] = "Привет! Я демо-бот локального сервера.";
    } else if (data == QLatin1String("time")) {
        // In an ISO time the date and the T fill positions 0 to 10, so mid(11, 8) is HH:MM:SS.
        answer["text"] = str(QStringLiteral("Сейчас на сервере %1 UTC").arg(isoTime(nowMicros()).mid(11, 8)));
    } else if (data == QLatin1String("alert")) {
        answer["text"] = "Это ответ в окне: кнопка с showAlert.";
        answer["showAlert"] = true;
    } else {
        answer["text"] = "Неизвестная кнопка.";
    }
    s.hub->sendToUser(call.userId(), answer);
    return ApiResponse::ok();
}

} // namespace

void ensureDemoBot(Services &services)
{
    // With OR IGNORE a repeated run leaves the existing row and its created_at as they are.
    services.db.exec("INSERT OR IGNORE INTO users (id, email, username, display_name, bio, is_bot, created_at)"
                     " VALUES (?, NULL, 'kestalunid_bot', 'Демо-бот', 'Отвечает кнопками. Напишите что-нибудь.', 1, ?)",
                     {QString::fromLatin1(kDemoBotId), qint64(nowMicros())});
}

void demoBotReplyTo(Services &services, const QString &messageId)
{
    auto original = findMessage(services, messageId);
    // Skipping the bot's own messages keeps it from answering itself without end.
    if (!original || original->senderId == QLatin1String(kDemoBotId) || !membershipOf(services, original->chatId, QString::fromLatin1(kDemoBotId)))
        return;
    NewMessage reply;
    reply.chatId = original->chatId;
    reply.senderId = QString::fromLatin1(kDemoBotId);
    reply.clientId = QStringLiteral("bot-reply-") + original->id;
    reply.replyToId = original->id;
    // Trimmed before the cut, so a text of spaces alone counts as empty and gets the attachment
    // wording.
    const QString echoed = original->text.trimmed().left(200);
    reply.text = echoed.isEmpty() ? QStringLiteral("Получил вложение. Выберите действие:")
                                  : QStringLiteral("Вы написали: «%1». Выберите действие:").arg(echoed);
    reply.replyMarkup = keyboard();
    try {
        postMessage(services, reply);
    } catch (const std::exception &) {
        // The chat may have gone meanwhile; the bot stays silent then.
    }
}

void registerBotRoutes(Router &router)
{
    router.add("POST", QStringLiteral("/messages/:id/callback"), callback);
}

} // namespace kestalunid::devserver
