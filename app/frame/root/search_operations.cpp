// The searches of the sheets and the group operations of `Program.operations`.

#include "core/app_state.h"
#include "operations.h"

namespace kestalunid::frame {

namespace {

// Works for any record type with toJson(), keeping the order received. No records give an empty
// list, not an invalid value, so a screen can take its length without a check.
template <typename Record>
QVariant scriptList(const QList<Record> &records)
{
    QVariantList list;
    list.reserve(records.size());
    for (const Record &record : records)
        list.append(scriptFromJson(record.toJson()));
    return list;
}

// The tasks here take their texts by value: the coroutine outlives the call that started it, and a
// reference to the caller's string would dangle after the first wait.
QCoro::Task<QVariant> usersTask(AppState &state, QString text)
{
    const QList<PublicUser> users = co_await state.searchUsers(text);
    co_return scriptList(users);
}

QCoro::Task<QVariant> messagesTask(AppState &state, QString chatId, QString text)
{
    const QList<ChatMessage> messages = co_await state.searchMessages(chatId, text);
    co_return scriptList(messages);
}

QCoro::Task<QVariant> addMemberTask(AppState &state, QString chatId, QString userId)
{
    // An exception from the wait skips the return and ends the task as failed; the empty value
    // therefore stands for success.
    co_await state.addGroupMember(chatId, userId);
    co_return QVariant();
}

QCoro::Task<QVariant> groupTask(AppState &state, QString name, QStringList memberIds, std::optional<QString> avatarUrl,
                                QString description)
{
    const ChatModel chat = co_await state.createGroup(name, memberIds, avatarUrl, description);
    co_return scriptFromJson(chat.toJson());
}

} // namespace

QObject *Operations::searchUsers(QObject *owner, const QString &text)
{
    return startPendingOperation(owner, usersTask(m_state, text));
}

QObject *Operations::searchMessages(QObject *owner, const QString &chatId, const QString &text)
{
    return startPendingOperation(owner, messagesTask(m_state, chatId, text));
}

QObject *Operations::addGroupMember(QObject *owner, const QString &chatId, const QString &userId)
{
    return startPendingOperation(owner, addMemberTask(m_state, chatId, userId));
}

QObject *Operations::createGroup(QObject *owner, const QString &name, const QStringList &memberIds,
                                 const QVariant &avatarUrl, const QString &description)
{
    // A QML value can arrive wrapped, so it is unwrapped before the tests. Null, undefined and ""
    // all leave url unset, meaning no picture; any other value is passed on as its text.
    const QVariant plain = plainScriptValue(avatarUrl);
    std::optional<QString> url;
    if (plain.isValid() && !plain.isNull() && !plain.toString().isEmpty())
        url = plain.toString();
    return startPendingOperation(owner, groupTask(m_state, name, memberIds, url, description));
}

} // namespace kestalunid::frame
