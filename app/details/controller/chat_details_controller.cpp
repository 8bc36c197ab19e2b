/*
 * Builds the details page's data from a chat map and the client state, and runs the page's server
 * actions as coroutines. setAppState and setChat may come in either order: both try to adopt the
 * state's record and queue a member load. A load ends in finishMembers, where a generation number
 * decides whether its answer still counts. Actions pass through run and actionTask into
 * finishAction, which keeps the busy count and sends the notices. The coroutines hold the
 * controller by QPointer, so a result that arrives after its destruction is dropped.
 */
#include "chat_details_controller.h"

#include "base/api/api_failure.h"
#include "base/async/off_thread.h"
#include "core/app_state.h"
#include "format/format_helpers.h"
#include "root/operations.h"

#include <QFile>

namespace kestalunid::details {

namespace {

// A picked group picture may take at most this many bytes.
constexpr qint64 kMaxPictureBytes = 10485760;

// A missing key gives an empty string, so callers treat absent and empty alike.
QString textOf(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// The chat record of the map the conversation hands over; a map without the record's required
// keys still gives what the page shows.
ChatModel chatFromMap(const QVariantMap &map)
{
    // The strict parse is all or nothing: on any exception its result is lost and the fields are
    // picked one by one below.
    try {
        return ChatModel::fromJson(frame::jsonFromScript(map));
    } catch (...) {
    }
    ChatModel chat;
    chat.id = textOf(map, "id");
    chat.type = textOf(map, "type");
    // Title, avatarUrl and role are set only when the map has text for them; otherwise ChatModel's
    // own default stays.
    if (!textOf(map, "title").isEmpty())
        chat.title = textOf(map, "title");
    if (!textOf(map, "avatarUrl").isEmpty())
        chat.avatarUrl = textOf(map, "avatarUrl");
    chat.description = textOf(map, "description");
    if (!textOf(map, "role").isEmpty())
        chat.role = textOf(map, "role");
    chat.memberCount = map.value(QStringLiteral("memberCount")).toLongLong();
    // Only the presence of a pin time counts, because pinned() asks has_value(). A default
    // Timestamp is therefore enough, and the real time is not kept here.
    if (!textOf(map, "pinnedAt").isEmpty() || map.value(QStringLiteral("pinned")).toBool())
        chat.pinnedAt = Timestamp();
    const QVariant peer = map.value(QStringLiteral("peer"));
    if (peer.isValid() && !peer.isNull()) {
        // A peer that cannot be parsed leaves chat.peer unset, which gives the peerId fallback
        // below its chance.
        try {
            chat.peer = PublicUser::fromJson(frame::jsonFromScript(peer));
        } catch (...) {
        }
    }
    // the shell's summary names the peer by its id only
    if (!chat.peer && !textOf(map, "peerId").isEmpty()) {
        // The username is not filled in here, so the subtitle has no name to show until the
        // state's record is adopted.
        PublicUser user;
        user.id = textOf(map, "peerId");
        user.online = map.value(QStringLiteral("peerOnline")).toBool();
        user.isBot = map.value(QStringLiteral("peerIsBot")).toBool();
        chat.peer = user;
    }
    return chat;
}

// The state's own record of the chat (from the active or the archived list), when it has one.
std::optional<ChatModel> recordOf(const AppState &state, const QString &chatId)
{
    // The active list is searched first, so it wins if both lists hold the id. The match is
    // returned as a copy, which later changes of the state do not touch.
    for (const QList<ChatModel> *list : {&state.chats(), &state.archivedChats()})
        for (const ChatModel &chat : *list)
            if (chat.id == chatId)
                return chat;
    return std::nullopt;
}

QByteArray readPicture(const QString &path)
{
    // Runs off the main thread for saveGroupTask, so it works on the path alone and touches
    // neither the controller nor the state.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ApiFailure(QStringLiteral("Не удалось прочитать файл."));
    // readAll cannot report a failure itself: a broken read just yields fewer bytes. Hence the
    // separate error() check, without which a truncated picture would be uploaded.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ApiFailure(QStringLiteral("Не удалось прочитать файл."));
    return bytes;
}

// The parameters are taken by value because the coroutine outlives the call; references would
// dangle after the first suspension. The generation is handed back unchanged so that finishMembers
// can tell which request this answers.
QCoro::Task<void> membersTask(QPointer<ChatDetailsController> self, QPointer<AppState> state, QString chatId,
                              quint64 generation)
{
    std::optional<QList<PublicUser>> members;
    try {
        members = co_await state->loadMembers(chatId);
    } catch (...) {
        // the busy mark stays: there is nothing to list
    }
    if (self)
        self->finishMembers(generation, std::move(members));
}

// Awaits a task the caller has created and turns its exception into text. An empty `failure` is
// what finishAction takes for success.
QCoro::Task<void> actionTask(QPointer<ChatDetailsController> self, QCoro::Task<void> task, QString success, bool closes,
                             bool reloads)
{
    QString failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (self)
        self->finishAction(failure, success, closes, reloads);
}

// The order is read, size check, upload, update, so an unreadable or oversized picture stops the
// save before anything is sent. Exceptions leave through the co_await in actionTask and become the
// notice. Without a picture avatarUrl stays unset.
QCoro::Task<void> saveGroupTask(QPointer<AppState> state, QString chatId, QString name, QString description,
                                QString picturePath, QString pictureName)
{
    std::optional<QString> avatarUrl;
    if (!picturePath.isEmpty()) {
        QFuture<QByteArray> reading = runOffThread([picturePath] { return readPicture(picturePath); });
        QByteArray bytes = co_await takeOffThreadResult(reading);
        // Checked on the bytes really read, since saveGroup does not call pictureRefusal itself.
        // 10485760 bytes pass, 10485761 are refused.
        if (bytes.size() > kMaxPictureBytes)
            throw ApiFailure(QStringLiteral("Аватар должен быть меньше 10 МБ."));
        // The client state can be destroyed while the coroutine is suspended, so the pointer is
        // tested again after the read and after the upload.
        if (!state)
            co_return;
        // The type follows from the file name's extension, not from the content.
        const QString mimeType = format::_mimeType(format::_fileExtension(pictureName));
        const MessageAttachment uploaded = co_await state->uploadAttachment(bytes, mimeType, pictureName);
        avatarUrl = uploaded.url;
    }
    if (!state)
        co_return;
    co_await state->updateGroup(chatId, name, description, avatarUrl);
}

} // namespace

// The model is a child of the controller, which therefore deletes it.
ChatDetailsController::ChatDetailsController(QObject *parent) : QObject(parent), m_members(new GroupMemberModel(this)) {}

ChatDetailsController::~ChatDetailsController() = default;

QObject *ChatDetailsController::appStateObject() const
{
    return m_state.data();
}

// An object that is not an AppState casts to null and so clears the state. A record already
// adopted is kept, because m_adopted is not reset here.
void ChatDetailsController::setAppState(QObject *state)
{
    auto *next = qobject_cast<AppState *>(state);
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT appStateChanged();
    adoptStateRecord();
    scheduleMembers();
}

void ChatDetailsController::setChat(const QVariantMap &chat)
{
    if (chat == m_chatMap)
        return;
    m_chatMap = chat;
    m_chat = chatFromMap(chat);
    // Must be cleared before the next call, or the new chat would never take over its record from
    // the state.
    m_adopted = false;
    // This signals only when a record is found, so chatChanged is emitted below in either case.
    adoptStateRecord();
    Q_EMIT chatChanged();
    scheduleMembers();
}

void ChatDetailsController::adoptStateRecord()
{
    // The page shows the chat as it was when it opened: the state's full record of that moment
    // (the shell hands over a summary), never its later changes.
    if (m_adopted || !m_state || m_chat.id.isEmpty())
        return;
    // When the state has no record yet, m_adopted stays false and a later setAppState tries again.
    if (const auto record = recordOf(*m_state, m_chat.id)) {
        m_chat = *record;
        m_adopted = true;
        Q_EMIT chatChanged();
    }
}

// The order of the cases matters: a bot that is online still reads as a bot. A group with
// memberCount 5 gives "5 участников".
QString ChatDetailsController::subtitle() const
{
    if (isGroup())
        return QString::number(m_chat.memberCount) + QStringLiteral(" участников");
    if (m_chat.peer && m_chat.peer->isBot)
        return QStringLiteral("бот · @") + m_chat.peer->username;
    if (m_chat.peer && m_chat.peer->online)
        return QStringLiteral("в сети");
    return QLatin1Char('@') + (m_chat.peer ? m_chat.peer->username : QString());
}

bool ChatDetailsController::canManage() const
{
    return m_chat.role == QLatin1String("owner") || m_chat.role == QLatin1String("admin");
}

QString ChatDetailsController::selfId() const
{
    return m_state ? m_state->currentUserId() : QString();
}

void ChatDetailsController::setMembersReady(bool ready)
{
    if (ready == m_membersReady)
        return;
    m_membersReady = ready;
    Q_EMIT membersReadyChanged();
}

void ChatDetailsController::scheduleMembers()
{
    // The page sets the state and the chat one after the other: one request serves both.
    if (m_membersScheduled)
        return;
    m_membersScheduled = true;
    // The queued call runs once control is back in the event loop, after both setters. With `this`
    // as context it is discarded if the controller is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the refresh, so that a change from here on can queue another load.
        m_membersScheduled = false;
        refreshMembers();
    }, Qt::QueuedConnection);
}

// Does nothing until both a state and a chat id are known. The rows already shown stay in the
// model while the new list loads.
void ChatDetailsController::refreshMembers()
{
    if (!m_state || m_chat.id.isEmpty())
        return;
    setMembersReady(false);
    // Each request gets a new number. With requests 1 and 2 under way, a late answer to 1 fails
    // the comparison with 2 and is dropped.
    membersTask(QPointer<ChatDetailsController>(this), m_state, m_chat.id, ++m_generation);
}

// An unset `members` means the load failed and leaves membersReady false; an empty list is a valid
// answer.
void ChatDetailsController::finishMembers(quint64 generation, std::optional<QList<PublicUser>> members)
{
    // An answer to a request that a later one has overtaken is dropped.
    if (generation != m_generation || !members)
        return;
    // The rows are set before the ready signal, so whoever reacts to it finds the new list.
    m_members->setMembers(std::move(*members), selfId(), canManage());
    setMembersReady(true);
}

// The menu marks use canManage(), so the chat has to be set before this call.
void ChatDetailsController::showPreview(const QVariantList &members, const QString &selfId)
{
    QList<PublicUser> list;
    for (const QVariant &item : members) {
        try {
            list << PublicUser::fromJson(frame::jsonFromScript(item));
        } catch (...) {
            // a malformed scene entry is left out
        }
    }
    m_members->setMembers(list, selfId, canManage());
    setMembersReady(true);
}

// Asks the model's HasMenuRole instead of repeating its rule, so the menu and the row's mark
// cannot disagree. An admin gets only the removal entry; the role entries are for the owner.
QVariantList ChatDetailsController::memberMenu(const QString &userId) const
{
    const PublicUser *member = m_members->member(userId);
    const bool offered = member && m_members->data(m_members->index(m_members->rowOf(userId)), GroupMemberModel::HasMenuRole).toBool();
    if (!offered)
        return {};
    // The `value` strings are what memberAction expects back: all but "remove" are sent on as role
    // names.
    const auto entry = [](const char *value, const QString &label, bool danger) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("danger"), danger}};
    };
    QVariantList entries;
    if (isOwner()) {
        entries << entry("admin", QStringLiteral("Сделать администратором"), false)
                << entry("member", QStringLiteral("Сделать участником"), false)
                << entry("owner", QStringLiteral("Передать владение"), false);
    }
    entries << entry("remove", QStringLiteral("Удалить из группы"), true);
    return entries;
}

// The page stays open and the member list is reloaded once the server has accepted the change.
void ChatDetailsController::memberAction(const QString &userId, const QString &value)
{
    if (!m_state || userId.isEmpty())
        return;
    if (value == QLatin1String("remove"))
        run(m_state->removeGroupMember(m_chat.id, userId), QString(), false, true);
    else if (!value.isEmpty())
        run(m_state->setGroupMemberRole(m_chat.id, userId, value), QString(), false, true);
}

void ChatDetailsController::togglePinned()
{
    if (m_state)
        run(m_state->setChatPinned(m_chat.id, !pinned()), QString(), true);
}

void ChatDetailsController::archive()
{
    if (m_state)
        run(m_state->setChatArchived(m_chat.id, true), QString(), true);
}

void ChatDetailsController::addContact()
{
    if (!m_state)
        return;
    if (!m_chat.peer) {
        Q_EMIT notice(QStringLiteral("Контакт добавлен"));
        return;
    }
    run(m_state->addContact(m_chat.peer->id), QStringLiteral("Контакт добавлен"), false);
}

void ChatDetailsController::blockPeer()
{
    if (m_state && m_chat.peer)
        run(m_state->blockUser(m_chat.peer->id), QString(), true);
}

// An empty reason sends nothing and gives no notice.
void ChatDetailsController::reportPeer(const QString &reason)
{
    if (m_state && m_chat.peer && !reason.isEmpty())
        run(m_state->reportUser(m_chat.peer->id, reason), QStringLiteral("Жалоба отправлена"), false);
}

void ChatDetailsController::leave()
{
    if (m_state)
        run(m_state->leaveChat(m_chat.id), QString(), true);
}

void ChatDetailsController::deleteGroup()
{
    if (m_state)
        run(m_state->deleteGroup(m_chat.id), QString(), true);
}

void ChatDetailsController::deleteForMe()
{
    if (m_state)
        run(m_state->deleteChatForMe(m_chat.id), QString(), true);
}

QString ChatDetailsController::pictureRefusal(qint64 size)
{
    return size > kMaxPictureBytes ? QStringLiteral("Аватар должен быть меньше 10 МБ.") : QString();
}

void ChatDetailsController::saveGroup(const QString &name, const QString &description, const QUrl &picture,
                                      const QString &pictureName)
{
    const QString title = name.trimmed();
    if (title.isEmpty()) {
        Q_EMIT notice(QStringLiteral("Введите название группы."));
        return;
    }
    if (!m_state)
        return;
    // Any URL that is not a local file becomes an empty path, for which saveGroupTask skips the
    // picture.
    const QString path = picture.isLocalFile() ? picture.toLocalFile() : QString();
    // A name given by the caller wins; otherwise the URL's last path segment is used. It also
    // decides the MIME type.
    const QString fileName = pictureName.isEmpty() && !path.isEmpty() ? picture.fileName() : pictureName;
    run(saveGroupTask(m_state, m_chat.id, title, description.trimmed(), path, fileName), QString(), true);
}

void ChatDetailsController::run(QCoro::Task<void> task, const QString &success, bool closes, bool reloads)
{
    // Raised before actionTask starts, because a task that is already done would reach
    // finishAction, and its decrement, within that call. Actions may overlap: busyChanged goes out
    // only on the steps from 0 to 1 and from 1 to 0.
    ++m_busy;
    if (m_busy == 1)
        Q_EMIT busyChanged();
    actionTask(QPointer<ChatDetailsController>(this), std::move(task), success, closes, reloads);
}

void ChatDetailsController::finishAction(const QString &failure, const QString &success, bool closes, bool reloads)
{
    --m_busy;
    if (m_busy == 0)
        Q_EMIT busyChanged();
    // A failure ends here, so the page neither reloads nor closes and the user can try again.
    if (!failure.isEmpty()) {
        Q_EMIT notice(failure);
        return;
    }
    if (!success.isEmpty())
        Q_EMIT notice(success);
    if (reloads)
        refreshMembers();
    // Emitted last, so nothing here touches the controller after a receiver has begun to close the
    // page.
    if (closes)
        Q_EMIT closeRequested();
}

} // namespace kestalunid::details
