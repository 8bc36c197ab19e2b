/*
 * Keeps the rows of a chat list in step with a source list, a set of favourite ids and a filter
 * key. New input from the state, from setSource() or from a preview goes through take(), which
 * leaves early when nothing changed and otherwise swaps the values in and calls show(). That picks
 * the admitted chats and hands them to showRows() together with changedRoles(), which names the
 * roles to announce for a row that stays. Rows are bare pointers into m_source, so a replaced
 * source list must outlive the comparison with the rows made from it.
 */
#include "chat_list_model.h"

#include "base/async/detached.h"
#include "core/app_state.h"
#include "frame/root/operations.h"
#include "frame/format/format_helpers.h"

namespace kestalunid::messenger {

namespace {

// A missing text and an empty one compare equal through this view, matching data(), which returns
// an empty string for both. The view borrows the string and must not outlive the optional.
QStringView textOrEmpty(const std::optional<QString> &text)
{
    return text ? QStringView(*text) : QStringView();
}

// The roles whose values differ between two states of one chat's row.
QList<int> changedRoles(const ChatModel &shown, const ChatModel &next, bool shownFavorite, bool nextFavorite)
{
    using R = ChatListModel::Role;
    // ChatIdRole is not compared, because the id is the row's key(). A new role whose value can
    // change needs a line here, or views keep showing its old value.
    QList<int> roles;
    const auto differs = [&roles](bool changed, R role) {
        if (changed)
            roles.append(role);
    };
    // A missing peer counts as an empty id with both flags false, the same values data() returns.
    // A peer that appears offline and is no bot therefore announces only PeerIdRole.
    const PublicUser *shownPeer = shown.peer ? &*shown.peer : nullptr;
    const PublicUser *nextPeer = next.peer ? &*next.peer : nullptr;
    differs(shown.title != next.title, R::TitleRole);
    differs(textOrEmpty(shown.avatarUrl) != textOrEmpty(next.avatarUrl), R::AvatarUrlRole);
    differs(shown.type != next.type, R::ChatTypeRole);
    differs((shownPeer ? QStringView(shownPeer->id) : QStringView()) != (nextPeer ? QStringView(nextPeer->id) : QStringView()),
            R::PeerIdRole);
    differs((shownPeer && shownPeer->online) != (nextPeer && nextPeer->online), R::PeerOnlineRole);
    differs((shownPeer && shownPeer->isBot) != (nextPeer && nextPeer->isBot), R::PeerIsBotRole);
    // Only whether the chat is pinned is shown, so a different pin time changes no role.
    differs(shown.pinnedAt.has_value() != next.pinnedAt.has_value(), R::PinnedRole);
    differs(shownFavorite != nextFavorite, R::FavoriteRole);
    if (shown.unreadCount != next.unreadCount) {
        roles.append(R::UnreadCountRole);
        // The label can stay the same while the count moves: from 120 to 150 both read "99+" and
        // only UnreadCountRole is announced, while 99 to 100 announces both.
        differs(ChatListModel::unreadLabel(shown.unreadCount) != ChatListModel::unreadLabel(next.unreadCount), R::UnreadLabelRole);
    }
    if (shown.lastMessage != next.lastMessage) {
        // Compares the finished texts, so one image message following another leaves the preview
        // alone.
        differs(ChatListModel::preview(shown) != ChatListModel::preview(next), R::PreviewRole);
        // Two messages of the same minute read the same.
        const QDateTime now = QDateTime::currentDateTime();
        // Both labels are made with one `now`, so a difference comes from the messages and not
        // from the clock.
        differs(ChatListModel::timeLabel(shown, now) != ChatListModel::timeLabel(next, now), R::TimeLabelRole);
        differs(shown.lastMessage.has_value() != next.lastMessage.has_value(), R::HasLastMessageRole);
    }
    return roles;
}

} // namespace

ChatListModel::ChatListModel(QObject *parent) : KeyedListModel(parent) {}

ChatListModel::~ChatListModel() = default;

void ChatListModel::setArchived(bool archived)
{
    if (archived == m_archived)
        return;
    // Set before readState(), which chooses between the two lists of the state by this flag.
    // Without a state the held source stays as it is.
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
    // The source held already contains the chats that were filtered out, so nothing has to be read
    // from the state again.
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
    // Rejects indexes outside the list before the row's pointer is followed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatModel &chat = *shownRow(m_rows, index.row()).chat;
    switch (role) {
    case ChatIdRole:
        return chat.id;
    case Qt::DisplayRole:
    case TitleRole:
        return chat.title;
    case AvatarUrlRole:
        return chat.avatarUrl.value_or(QString());
    case ChatTypeRole:
        return chat.type;
    case PeerIdRole:
        return chat.peer ? chat.peer->id : QString();
    case PeerOnlineRole:
        return chat.peer && chat.peer->online;
    case PeerIsBotRole:
        return chat.peer && chat.peer->isBot;
    case PinnedRole:
        return chat.pinnedAt.has_value();
    case FavoriteRole:
        // The mark is not part of the chat record, which is why changedRoles() needs it passed in
        // separately.
        return m_favorites.contains(chat.id);
    case UnreadCountRole:
        return chat.unreadCount;
    case UnreadLabelRole:
        return unreadLabel(chat.unreadCount);
    case PreviewRole:
        return preview(chat);
    case TimeLabelRole:
        // Computed against the time of the read, so a label can age without any change of the
        // chat.
        return timeLabel(chat, QDateTime::currentDateTime());
    case HasLastMessageRole:
        return chat.lastMessage.has_value();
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
        // m_filter is left alone here; the new key comes back through readState(), so the model
        // never runs ahead of the state.
        startDetached(state->set(QStringLiteral("chatFilter"), Json(toStd(key))));
        return;
    }
    // The copies passed here share their data with the members, so take() recognises the same
    // chats and goes on only if the key differs.
    take(m_source, m_favorites, key);
    announceCounts();
}

int ChatListModel::rowOf(const QString &chatId) const
{
    for (int row = 0, count = shownCount(m_rows); row < count; ++row)
        if (shownRow(m_rows, row).key() == chatId)
            return row;
    return -1;
}

QString ChatListModel::chatIdAt(int row) const
{
    return row >= 0 && row < shownCount(m_rows) ? shownRow(m_rows, row).chat->id : QString();
}

void ChatListModel::showPreview(const QVariantList &chats, const QString &filter)
{
    QList<ChatModel> list;
    QSet<QString> favorites;
    for (const QVariant &item : chats) {
        const Json json = frame::jsonFromScript(item);
        try {
            ChatModel chat = ChatModel::fromJson(json);
            if (json.value("favorite", false))
                favorites.insert(chat.id);
            list << chat;
        } catch (...) {
            // a malformed scene entry is left out
        }
    }
    setSource(list, favorites, filter);
}

void ChatListModel::setSource(QList<ChatModel> chats, QSet<QString> favorites, QString filter)
{
    take(std::move(chats), std::move(favorites), std::move(filter));
    announceCounts();
}

QString ChatListModel::preview(const ChatModel &chat)
{
    if (!chat.lastMessage)
        return QStringLiteral("Сообщений пока нет");
    const LastMessage &last = *chat.lastMessage;
    // Checked before the type, so a deleted image reads as deleted and not as an image.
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

QString ChatListModel::timeLabel(const ChatModel &chat, const QDateTime &now)
{
    if (!chat.lastMessage)
        return QString();
    // Converted to local time because the callers in this model pass a local `now`.
    return format::_shortTime(chat.lastMessage->createdAt.toLocalDateTime(), now);
}

void ChatListModel::readState(const AppState &state)
{
    take(m_archived ? state.archivedChats() : state.chats(), state.favoriteChatIds(),
         state.choice(QStringLiteral("chatFilter"), QStringLiteral("all")));
}

void ChatListModel::refilter()
{
    // The favourites have not moved, so the current set also stands for the one the shown rows
    // were made with.
    show(m_favorites);
}

void ChatListModel::show(const QSet<QString> &shownFavorites)
{
    QList<ChatRow> next;
    next.reserve(m_source.size());
    const Narrowing by = narrowing();
    // The constant access matters: a plain loop over a list shared with the state could detach it,
    // copying every chat and defeating the pointer comparison in take().
    for (const ChatModel &chat : std::as_const(m_source))
        if (!m_applyFilter || admits(chat, by))
            next.append(ChatRow{&chat});
    // The favourite marks can only have changed when the set did.
    const bool favoritesMoved = shownFavorites != m_favorites;
    // With an unchanged set both marks stay false and no lookup is made. If the set grows from {a}
    // to {a, b}, row a compares true with true and only row b announces FavoriteRole.
    showRows(m_rows, std::move(next), [&](const ChatRow &shown, const ChatRow &row) {
        const bool wasFavorite = favoritesMoved && shownFavorites.contains(shown.chat->id);
        const bool isFavorite = favoritesMoved && m_favorites.contains(row.chat->id);
        return changedRoles(*shown.chat, *row.chat, wasFavorite, isFavorite);
    });
}

void ChatListModel::forgetAll()
{
    // The rows go first, since they point into the source cleared next. No row signals are emitted
    // here.
    m_rows.clear();
    m_source.clear();
    m_favorites.clear();
    if (m_filter != QLatin1String("all")) {
        m_filter = QStringLiteral("all");
        Q_EMIT filterChanged();
    }
}

void ChatListModel::take(QList<ChatModel> chats, QSet<QString> favorites, QString filter)
{
    // Most changes of the state leave this list alone: it is then still the very list held here.
    const bool sameChats = chats.constData() == m_source.constData() && chats.size() == m_source.size();
    // Equal data pointer and size prove equal content: while m_source shares the buffer, a writer
    // that changes the state's list detaches to a new one. The favourites and the filter are
    // compared by value.
    if (sameChats && favorites == m_favorites && filter == m_filter)
        return;
    const bool otherFilter = filter != m_filter;
    // The shown rows point into the list held so far: it stays until they are compared.
    const QList<ChatModel> shownSource = std::exchange(m_source, std::move(chats));
    const QSet<QString> shownFavorites = std::exchange(m_favorites, std::move(favorites));
    // Must be in place before show(), which reads it through narrowing().
    m_filter = std::move(filter);
    show(shownFavorites);
    // Emitted after the rows are updated, so a listener finds the list and the filter in
    // agreement.
    if (otherFilter)
        Q_EMIT filterChanged();
}

// Turns the key into an enum once per pass, which spares a string comparison for every chat.
ChatListModel::Narrowing ChatListModel::narrowing() const
{
    if (m_filter == QLatin1String("unread"))
        return Narrowing::Unread;
    if (m_filter == QLatin1String("groups"))
        return Narrowing::Groups;
    if (m_filter == QLatin1String("favorites"))
        return Narrowing::Favorites;
    return Narrowing::None;
}

bool ChatListModel::admits(const ChatModel &chat, Narrowing narrowing) const
{
    // Only the title is lowered here, so the search term has to be in lower case already. The
    // search and the filter must both admit a chat.
    if (!searchTerm().isEmpty() && !chat.title.toLower().contains(searchTerm()))
        return false;
    switch (narrowing) {
    case Narrowing::Unread:
        return chat.unreadCount >= 1;
    case Narrowing::Groups:
        return chat.type == QLatin1String("group");
    case Narrowing::Favorites:
        return m_favorites.contains(chat.id);
    case Narrowing::None:
        break;
    }
    return true;
}

} // namespace kestalunid::messenger
