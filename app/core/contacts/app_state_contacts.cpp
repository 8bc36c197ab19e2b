// AppState: contacts, direct chats and groups, members and roles, chat preferences, blocks
// and reports. Each is one REST call and a small local update.

#include "base/api/path_segment.h"
#include "../app_state.h"

#include <QUrl>
#include <algorithm>

namespace kestalunid {

namespace {

// Server changes come first and local ones second: a coroutine awaits `request`, whose exception
// goes straight to the caller, and only then touches `m_contacts`, `m_chats` or the other shared
// maps. Contacts are patched in place, while most chat and group changes reload the chat list
// through `loadChats`. New chats pass through `adoptCreatedChat`, and chats that are left or
// deleted pass through `forgetChat`. Parameters are taken by value because they must live in the
// coroutine frame across each wait.
QString encodedQuery(const QString &text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

Json memberBody(const char *key, const QString &value)
{
    Json body = Json::object();
    body[key] = toStd(value);
    return body;
}

Json preferenceBody(const char *key, bool value)
{
    Json body = Json::object();
    body[key] = value;
    return body;
}

// An absent `avatarUrl` leaves the key out of the body instead of sending null. An optional that
// holds an empty string still counts as present and is sent as "".
Json groupBody(const QString &title, const QString &description, const std::optional<QString> &avatarUrl)
{
    Json body = Json::object();
    body["title"] = toStd(title);
    body["description"] = toStd(description);
    if (avatarUrl)
        body["avatarUrl"] = toStd(*avatarUrl);
    return body;
}

} // namespace

// The list is replaced only after the whole answer has been read, so a failed request or an
// unreadable answer keeps the contacts held before.
QCoro::Task<void> AppState::loadContacts()
{
    const Json answer = co_await request(QStringLiteral("GET"), QStringLiteral("/contacts"));
    m_contacts = readRecordList<PublicUser>(answer, "список контактов");
    notify();
}

QCoro::Task<void> AppState::addContact(QString userId)
{
    const Json answer = co_await request(QStringLiteral("POST"), QStringLiteral("/contacts/") + pathSegment(userId));
    // The flag is set here whatever the answer says about it, because the user has just become a
    // contact.
    const PublicUser added = PublicUser::fromJson(json::requireObject(answer, "контакт")).copyWith({.isContact = true});
    // Any copy already held goes first, so adding the same user twice leaves one entry, the newer
    // one.
    m_contacts.removeIf([&](const PublicUser &user) { return user.id == userId; });
    m_contacts.append(added);
    // Lower-casing keeps capitals from deciding the order: "anna" comes before "Zoe", which a
    // plain comparison would put first. The sort is stable, so among equal names the one just
    // appended stays last.
    std::stable_sort(m_contacts.begin(), m_contacts.end(), [](const PublicUser &a, const PublicUser &b) {
        return a.displayName.toLower() < b.displayName.toLower();
    });
    notify();
}

QCoro::Task<void> AppState::removeContact(QString userId)
{
    co_await request(QStringLiteral("DELETE"), QStringLiteral("/contacts/") + pathSegment(userId));
    m_contacts.removeIf([&](const PublicUser &user) { return user.id == userId; });
    notify();
}

// The length is checked on the trimmed query, but the query is sent as typed. " a " trims to one
// character and gives an empty list without a request; " ab" passes and goes out as "%20ab".
QCoro::Task<QList<PublicUser>> AppState::searchUsers(QString query)
{
    if (query.trimmed().size() < 2)
        co_return QList<PublicUser>();
    // Percent-encoding keeps the user's text inside the `q` parameter: "a&b" becomes "a%26b" and
    // cannot start a parameter of its own.
    const Json answer = co_await request(QStringLiteral("GET"),
                                         QStringLiteral("/users/search?q=") + encodedQuery(query) + QStringLiteral("&limit=30"));
    co_return readRecordList<PublicUser>(answer, "результат поиска");
}

// Shared end of `createDirectChat` and `createGroup`: it turns the creation answer into a chat
// that is also in the local list. An exception from the reload reaches the caller even though the
// server has already created the chat.
QCoro::Task<ChatModel> AppState::adoptCreatedChat(Json answer, QString failureText)
{
    // The caller's own message is used here, so the user reads whether a chat or a group could not
    // be created.
    if (!answer.is_object())
        throw ApiFailure(failureText);
    const ChatModel created = ChatModel::fromJson(answer);
    co_await loadChats();
    // The copy from the reloaded list is preferred, so the caller gets the same data as the chat
    // list holds. It is returned by value, since a later reload may replace the list.
    for (const ChatModel &chat : m_chats)
        if (chat.id == created.id)
            co_return ChatModel(chat);
    // The reloaded list may lack the new chat; the creation answer then serves as the result.
    co_return created;
}

QCoro::Task<ChatModel> AppState::createDirectChat(QString userId)
{
    const Json answer = co_await request(QStringLiteral("POST"), QStringLiteral("/chats/direct"), memberBody("userId", userId));
    co_return co_await adoptCreatedChat(answer, QStringLiteral("Не удалось создать чат."));
}

QCoro::Task<ChatModel> AppState::createGroup(QString title, QStringList memberIds, std::optional<QString> avatarUrl,
                                             QString description)
{
    Json body = Json::object();
    body["title"] = toStd(title.trimmed());
    body["description"] = toStd(description.trimmed());
    Json members = Json::array();
    // An empty `memberIds` still sends the key, with an empty array.
    for (const QString &id : memberIds)
        members.push_back(toStd(id));
    body["memberIds"] = members;
    if (avatarUrl)
        body["avatarUrl"] = toStd(*avatarUrl);
    const Json answer = co_await request(QStringLiteral("POST"), QStringLiteral("/chats/groups"), body);
    co_return co_await adoptCreatedChat(answer, QStringLiteral("Не удалось создать группу."));
}

// The new title is not written into `m_chats` here; it shows up with the reload that follows the
// accepted change.
QCoro::Task<void> AppState::updateGroup(QString chatId, QString title, QString description, std::optional<QString> avatarUrl)
{
    co_await request(QStringLiteral("PATCH"), QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/group"),
                     groupBody(title, description, avatarUrl));
    co_await loadChats();
}

// Drops what this state holds of a chat. Callers await the server's consent first, so a refused
// request leaves the chat and its messages in place.
QCoro::Task<void> AppState::forgetChat(QString chatId)
{
    const auto sameId = [&](const ChatModel &chat) { return chat.id == chatId; };
    // The chat may be in either list, so both are searched; removing an id that is not there does
    // nothing.
    m_chats.removeIf(sameId);
    m_archivedChats.removeIf(sameId);
    m_messages.remove(chatId);
    // The lookup is an index over the chat's timeline, so it has to go together with the messages
    // it describes.
    m_lookups.remove(chatId);
    co_await _saveMessengerCache();
    notify();
}

QCoro::Task<void> AppState::deleteGroup(QString chatId)
{
    co_await request(QStringLiteral("DELETE"), QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/group"));
    co_await forgetChat(chatId);
}

QCoro::Task<void> AppState::leaveChat(QString chatId)
{
    co_await request(QStringLiteral("POST"), QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/leave"));
    co_await forgetChat(chatId);
}

QCoro::Task<void> AppState::deleteChatForMe(QString chatId)
{
    co_await request(QStringLiteral("DELETE"), QStringLiteral("/chats/") + pathSegment(chatId));
    co_await forgetChat(chatId);
}

QCoro::Task<QList<PublicUser>> AppState::loadMembers(QString chatId)
{
    const Json answer = co_await request(QStringLiteral("GET"), QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/members"));
    co_return readRecordList<PublicUser>(answer, "список участников");
}

QCoro::Task<void> AppState::addGroupMember(QString chatId, QString userId)
{
    co_await request(QStringLiteral("POST"), QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/members"),
                     memberBody("userId", userId));
    co_await loadChats();
}

QCoro::Task<void> AppState::removeGroupMember(QString chatId, QString userId)
{
    co_await request(QStringLiteral("DELETE"), QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/members/") + pathSegment(userId));
    co_await loadChats();
}

// No list is reloaded and nothing local changes here; a caller that shows roles has to load the
// members again.
QCoro::Task<void> AppState::setGroupMemberRole(QString chatId, QString userId, QString role)
{
    co_await request(QStringLiteral("PATCH"),
                     QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/members/") + pathSegment(userId) + QStringLiteral("/role"),
                     memberBody("role", role));
}

QCoro::Task<void> AppState::setChatArchived(QString chatId, bool archived)
{
    co_await request(QStringLiteral("PATCH"), QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/preferences"),
                     preferenceBody("archived", archived));
    // Both lists are reloaded because the chat moves from one to the other.
    auto active = loadChats(false);
    auto archive = loadChats(true);
    std::exception_ptr failure;
    try {
        co_await std::move(active);
    } catch (...) {
        // The exception is kept instead of leaving at once, so that the archive load is awaited
        // too before this coroutine ends.
        failure = std::current_exception();
    }
    co_await std::move(archive); // both ran together; the active list's failure comes first
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> AppState::setChatPinned(QString chatId, bool pinned)
{
    co_await request(QStringLiteral("PATCH"), QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/preferences"),
                     preferenceBody("pinned", pinned));
    co_await loadChats();
}

// Blocking also takes the user out of the local contacts. `unblockUser` does not put them back.
QCoro::Task<void> AppState::blockUser(QString userId)
{
    co_await request(QStringLiteral("POST"), QStringLiteral("/blocks/") + pathSegment(userId));
    m_contacts.removeIf([&](const PublicUser &user) { return user.id == userId; });
    notify();
}

QCoro::Task<void> AppState::unblockUser(QString userId)
{
    co_await request(QStringLiteral("DELETE"), QStringLiteral("/blocks/") + pathSegment(userId));
}

QCoro::Task<QList<PublicUser>> AppState::loadBlockedUsers()
{
    const Json answer = co_await request(QStringLiteral("GET"), QStringLiteral("/blocks"));
    co_return readRecordList<PublicUser>(answer, "список заблокированных");
}

QCoro::Task<void> AppState::reportUser(QString userId, QString reason)
{
    Json body = Json::object();
    body["reason"] = toStd(reason);
    body["details"] = "";
    co_await request(QStringLiteral("POST"), QStringLiteral("/users/") + pathSegment(userId) + QStringLiteral("/reports"), body);
}

} // namespace kestalunid
