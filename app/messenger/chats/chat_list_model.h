#pragma once

// The chat list (QML type `ChatListModel`): the chats or the archived chats of the state in
// the state's own order (never sorted), narrowed by the search term and the stored chat
// filter, one row per chat with everything a chat row shows. Follows the state's changes with
// precise row signals: a chat that jumps to the top when a message arrives is one move.

#include "base/models/models.h"
#include "messenger/lists/keyed_list_model.h"

#include <QSet>

namespace kestalunid::messenger {

// One shown chat: its record in the source list the model holds (the model never changes
// that list, so the record stays where it is while the list is held).
struct ChatRow {
    const ChatModel *chat = nullptr;
    QStringView key() const { return chat->id; }
};

class ChatListModel : public lists::KeyedListModel {
    Q_OBJECT
    // false: the state's chats; true: its archived chats.
    Q_PROPERTY(bool archived READ archived WRITE setArchived NOTIFY archivedChanged)
    // false shows every chat of the source, without search or filter (the archive sheet).
    Q_PROPERTY(bool applyFilter READ applyFilter WRITE setApplyFilter NOTIFY applyFilterChanged)
    // The stored choice "chatFilter" ("all" by default); "unread", "groups" and "favorites"
    // narrow the list, any other value admits every chat.
    Q_PROPERTY(QString filter READ filter NOTIFY filterChanged)
public:
    enum Role {
        ChatIdRole = Qt::UserRole + 1,
        TitleRole,
        AvatarUrlRole,
        ChatTypeRole,
        PeerIdRole,
        PeerOnlineRole,
        PeerIsBotRole,
        PinnedRole,
        FavoriteRole,
        UnreadCountRole,
        UnreadLabelRole,
        PreviewRole,
        TimeLabelRole,
        HasLastMessageRole,
    };
    Q_ENUM(Role)

    explicit ChatListModel(QObject *parent = nullptr);
    ~ChatListModel() override;

    bool archived() const { return m_archived; }
    void setArchived(bool archived);
    bool applyFilter() const { return m_applyFilter; }
    void setApplyFilter(bool apply);
    QString filter() const { return m_filter; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Stores the filter as the choice "chatFilter"; the list follows when the state changes.
    // Without a state the model applies it at once.
    Q_INVOKABLE void chooseFilter(const QString &key);
    // The row of a shown chat, -1 when it is not shown.
    Q_INVOKABLE int rowOf(const QString &chatId) const;
    // The chat id of a row, empty outside the list.
    Q_INVOKABLE QString chatIdAt(int row) const;

    // What a change of the state feeds in: the source list, the favourite chat ids and the
    // stored filter.
    void setSource(QList<ChatModel> chats, QSet<QString> favorites, QString filter);
    // Gallery scenes without a client state: chats as the server sends them (objects with
    // "id", "title", …; "favorite": true marks a favourite) and the filter.
    Q_INVOKABLE void showPreview(const QVariantList &chats, const QString &filter);

    // The second line of a chat row.
    static QString preview(const ChatModel &chat);
    // The unread pill: nothing for no unread message, the number below 100, else "99+".
    static QString unreadLabel(qint64 count);
    // `_shortTime` of the last message's creation time as of `now`; empty without one.
    static QString timeLabel(const ChatModel &chat, const QDateTime &now);

Q_SIGNALS:
    void archivedChanged();
    void applyFilterChanged();
    void filterChanged();

protected:
    void readState(const AppState &state) override;
    void refilter() override;
    void forgetAll() override;
    int sourceSize() const override { return static_cast<int>(m_source.size()); }

private:
    // What the stored filter asks of a chat beyond the search term.
    enum class Narrowing { None, Unread, Groups, Favorites };
    Narrowing narrowing() const;
    bool admits(const ChatModel &chat, Narrowing narrowing) const;
    // Shows the admitted chats; `shownFavorites` is the set the shown rows were made with.
    void show(const QSet<QString> &shownFavorites);
    void take(QList<ChatModel> chats, QSet<QString> favorites, QString filter);

    QList<ChatModel> m_source;
    QSet<QString> m_favorites;
    QString m_filter = QStringLiteral("all");
    bool m_archived = false;
    bool m_applyFilter = true;
    QList<ChatRow> m_rows;
};

} // namespace kestalunid::messenger
