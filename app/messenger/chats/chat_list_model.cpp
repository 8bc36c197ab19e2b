#include "chat_list_model.h"

#include "base/async/detached.h"
#include "core/app_state.h"
#include "frame/format/format_helpers.h"

namespace kestalunid::messenger {

QList<int> ChatRow::changedRoles(const ChatRow &shown, const ChatRow &next)
{
    using R = ChatListModel::Role;
    QList<int> roles;
    const auto differs = [&roles](bool changed, R role) {
        if (changed)
            roles.append(role);
    };
    differs(shown.title != next.title, R::TitleRole);
    differs(shown.avatarUrl != next.avatarUrl, R::AvatarUrlRole);
    differs(shown.chatType != next.chatType, R::ChatTypeRole);
    differs(shown.peerId != next.peerId, R::PeerIdRole);
    differs(shown.peerOnline != next.peerOnline, R::PeerOnlineRole);
    differs(shown.peerIsBot != next.peerIsBot, R::PeerIsBotRole);
    differs(shown.pinned != next.pinned, R::PinnedRole);
    differs(shown.favorite != next.favorite, R::FavoriteRole);
    if (shown.unreadCount != next.unreadCount) {
        roles.append(R::UnreadCountRole);
        differs(ChatListModel::unreadLabel(shown.unreadCount) != ChatListModel::unreadLabel(next.unreadCount),
                R::UnreadLabelRole);
    }
    differs(shown.preview != next.preview, R::PreviewRole);
    differs(shown.hasLastMessage != next.hasLastMessage, R::HasLastMessageRole);
    if (shown.hasLastMessage != next.hasLastMessage || shown.lastMessageAt != next.lastMessageAt) {
        // Two messages of the same minute read the same.
        const QDateTime now = QDateTime::currentDateTime();
        const QString before = shown.hasLastMessage ? ChatListModel::timeLabel(shown.lastMessageAt, now) : QString();
        const QString after = next.hasLastMessage ? ChatListModel::timeLabel(next.lastMessageAt, now) : QString();
        differs(before != after, R::TimeLabelRole);
    }
    return roles;
}

ChatListModel::ChatListModel(QObject *parent) : KeyedListModel(parent) {}

ChatListModel::~ChatListModel() = default;

void ChatListModel::setArchived(bool archived)
{
    if (archived == m_archived)
        return;
    m_archived = archived;
    if (appState())
        readState(*appState());
    Q_EMIT archivedChanged();
    announceCounts();
}

void ChatListModel::setApplyFilter(bool apply)
{
    if (apply == m_applyFilter)
        return;
    m_applyFilter = apply;
    refilter();
    Q_EMIT applyFilterChanged();
    announceCounts();
}

int ChatListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shownCount(m_rows);
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatRow &row = shownRow(m_rows, index.row());
    switch (role) {
    case ChatIdRole:
        return row.key;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case AvatarUrlRole:
        return row.avatarUrl;
    case ChatTypeRole:
        return row.chatType;
    case PeerIdRole:
        return row.peerId;
    case PeerOnlineRole:
        return row.peerOnline;
    case PeerIsBotRole:
        return row.peerIsBot;
    case PinnedRole:
        return row.pinned;
    case FavoriteRole:
        return row.favorite;
    case UnreadCountRole:
        return row.unreadCount;
    case UnreadLabelRole:
        return unreadLabel(row.unreadCount);
    case PreviewRole:
        return row.preview;
    case TimeLabelRole:
        return row.hasLastMessage ? timeLabel(row.lastMessageAt, QDateTime::currentDateTime()) : QString();
    case HasLastMessageRole:
        return row.hasLastMessage;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    return {
        {ChatIdRole, "chatId"},
        {TitleRole, "title"},
        {AvatarUrlRole, "avatarUrl"},
        {ChatTypeRole, "chatType"},
        {PeerIdRole, "peerId"},
        {PeerOnlineRole, "peerOnline"},
        {PeerIsBotRole, "peerIsBot"},
        {PinnedRole, "pinned"},
        {FavoriteRole, "favorite"},
        {UnreadCountRole, "unreadCount"},
        {UnreadLabelRole, "unreadLabel"},
        {PreviewRole, "preview"},
        {TimeLabelRole, "timeLabel"},
        {HasLastMessageRole, "hasLastMessage"},
    };
}

void ChatListModel::chooseFilter(const QString &key)
{
    if (AppState *state = appState()) {
        startDetached(state->set(QStringLiteral("chatFilter"), Json(toStd(key))));
        return;
    }
    take(m_source, m_favorites, key);
    announceCounts();
}

int ChatListModel::rowOf(const QString &chatId) const
{
    for (int row = 0, count = shownCount(m_rows); row < count; ++row)
        if (shownRow(m_rows, row).key == chatId)
            return row;
    return -1;
}

QString ChatListModel::chatIdAt(int row) const
{
    return row >= 0 && row < shownCount(m_rows) ? shownRow(m_rows, row).key : QString();
}

void ChatListModel::setSource(QList<ChatModel> chats, QSet<QString> favorites, QString filter)
{
    take(chats, std::move(favorites), std::move(filter));
    announceCounts();
}

QString ChatListModel::preview(const ChatModel &chat)
{
    if (!chat.lastMessage)
        return QStringLiteral("Сообщений пока нет");
    const LastMessage &last = *chat.lastMessage;
    if (last.deleted)
        return QStringLiteral("Сообщение удалено");
    if (last.type == QLatin1String("image"))
        return QStringLiteral("📷 Изображение");
    if (last.type == QLatin1String("voice"))
        return QStringLiteral("🎤 Голосовое сообщение");
    if (last.type == QLatin1String("file"))
        return QStringLiteral("📎 Файл");
    return last.text;
}

QString ChatListModel::unreadLabel(qint64 count)
{
    if (count <= 0)
        return QString();
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

QString ChatListModel::timeLabel(qint64 micros, const QDateTime &now)
{
    return format::_shortTime(Timestamp::fromMicros(micros).toLocalDateTime(), now);
}

void ChatListModel::readState(const AppState &state)
{
    take(m_archived ? state.archivedChats() : state.chats(), state.favoriteChatIds(),
         state.choice(QStringLiteral("chatFilter"), QStringLiteral("all")));
}

void ChatListModel::refilter()
{
    QList<ChatRow> next;
    next.reserve(m_source.size());
    for (const ChatModel &chat : std::as_const(m_source))
        if (admits(chat))
            next.append(rowFor(chat));
    showRows(m_rows, std::move(next));
}

void ChatListModel::forgetAll()
{
    m_source.clear();
    m_favorites.clear();
    m_rows.clear();
    if (m_filter != QLatin1String("all")) {
        m_filter = QStringLiteral("all");
        Q_EMIT filterChanged();
    }
}

void ChatListModel::take(const QList<ChatModel> &chats, QSet<QString> favorites, QString filter)
{
    // Most changes of the state leave this list alone: it is then still the very list held here.
    const bool sameChats = chats.constData() == m_source.constData() && chats.size() == m_source.size();
    if (sameChats && favorites == m_favorites && filter == m_filter)
        return;
    const bool otherFilter = filter != m_filter;
    m_source = chats;
    m_favorites = std::move(favorites);
    m_filter = std::move(filter);
    refilter();
    if (otherFilter)
        Q_EMIT filterChanged();
}

bool ChatListModel::admits(const ChatModel &chat) const
{
    if (!m_applyFilter)
        return true;
    if (!searchTerm().isEmpty() && !chat.title.toLower().contains(searchTerm()))
        return false;
    if (m_filter == QLatin1String("unread"))
        return chat.unreadCount >= 1;
    if (m_filter == QLatin1String("groups"))
        return chat.type == QLatin1String("group");
    if (m_filter == QLatin1String("favorites"))
        return m_favorites.contains(chat.id);
    return true;
}

ChatRow ChatListModel::rowFor(const ChatModel &chat) const
{
    ChatRow row;
    row.key = chat.id;
    row.title = chat.title;
    row.avatarUrl = chat.avatarUrl.value_or(QString());
    row.chatType = chat.type;
    if (chat.peer) {
        row.peerId = chat.peer->id;
        row.peerOnline = chat.peer->online;
        row.peerIsBot = chat.peer->isBot;
    }
    row.preview = preview(chat);
    row.unreadCount = chat.unreadCount;
    row.pinned = chat.pinnedAt.has_value();
    row.favorite = m_favorites.contains(chat.id);
    if (chat.lastMessage) {
        row.hasLastMessage = true;
        row.lastMessageAt = chat.lastMessage->createdAt.micros();
    }
    return row;
}

} // namespace kestalunid::messenger
