#pragma once

// The screen state of a chat's details page (QML type `ChatDetailsController`): what the header
// shows, which actions the signed-in user's role allows, the member list of a group, and every
// action of the page. The chat is taken as it was when the page opened. Actions that change
// something on the server change nothing here until the server has accepted them; a refusal
// comes out as `notice(text)` with the server's own words, and actions after which the page
// has nothing left to show ask for `closeRequested()`.

#include "base/models/models.h"
#include "details/members/group_member_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace kestalunid {
class AppState;
}

namespace kestalunid::details {

class ChatDetailsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppState NOTIFY appStateChanged)
    // The chat as the conversation hands it ({id, type, title, avatarUrl, description, role,
    // memberCount, pinnedAt, peer, …}).
    Q_PROPERTY(QVariantMap chat READ chat WRITE setChat NOTIFY chatChanged)

    Q_PROPERTY(QString chatId READ chatId NOTIFY chatChanged)
    Q_PROPERTY(QString title READ title NOTIFY chatChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY chatChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY chatChanged)
    Q_PROPERTY(QString description READ description NOTIFY chatChanged)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY chatChanged)
    Q_PROPERTY(bool isDirect READ isDirect NOTIFY chatChanged)
    Q_PROPERTY(bool canManage READ canManage NOTIFY chatChanged)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY chatChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY chatChanged)
    Q_PROPERTY(bool hasPeer READ hasPeer NOTIFY chatChanged)
    Q_PROPERTY(bool canCall READ canCall NOTIFY chatChanged)

    Q_PROPERTY(kestalunid::details::GroupMemberModel *members READ members CONSTANT)
    // The member list has arrived (false while it loads again, and after a failed load).
    Q_PROPERTY(bool membersReady READ membersReady NOTIFY membersReadyChanged)
    // An action is on its way to the server.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit ChatDetailsController(QObject *parent = nullptr);
    ~ChatDetailsController() override;

    QObject *appStateObject() const;
    void setAppState(QObject *state);
    QVariantMap chat() const { return m_chatMap; }
    void setChat(const QVariantMap &chat);

    QString chatId() const { return m_chat.id; }
    QString title() const { return m_chat.title; }
    QString avatarUrl() const { return m_chat.avatarUrl.value_or(QString()); }
    QString subtitle() const;
    QString description() const { return m_chat.description; }
    bool isGroup() const { return m_chat.type == QLatin1String("group"); }
    bool isDirect() const { return m_chat.type == QLatin1String("direct"); }
    bool canManage() const;
    bool isOwner() const { return m_chat.role == QLatin1String("owner"); }
    bool pinned() const { return m_chat.pinnedAt.has_value(); }
    bool hasPeer() const { return m_chat.peer.has_value(); }
    bool canCall() const { return !m_chat.peer || !m_chat.peer->isBot; }
    GroupMemberModel *members() const { return m_members; }
    bool membersReady() const { return m_membersReady; }
    bool busy() const { return m_busy > 0; }

    // Asks the server for the member list again (the busy mark shows until it arrives).
    Q_INVOKABLE void refreshMembers();
    // The entries of a member's menu as the viewer's role allows them: [{value, label, danger}].
    Q_INVOKABLE QVariantList memberMenu(const QString &userId) const;
    // "remove" takes the member out of the group; any other value is the member's new role.
    Q_INVOKABLE void memberAction(const QString &userId, const QString &value);

    Q_INVOKABLE void togglePinned();
    Q_INVOKABLE void archive();
    Q_INVOKABLE void addContact();
    Q_INVOKABLE void blockPeer();
    // `reason`: spam, fraud, impersonation, violence, sexual or other.
    Q_INVOKABLE void reportPeer(const QString &reason);
    Q_INVOKABLE void leave();
    Q_INVOKABLE void deleteGroup();
    Q_INVOKABLE void deleteForMe();
    // The refusal of a picked group picture of this many bytes, or "" when it may be used.
    Q_INVOKABLE static QString pictureRefusal(qint64 size);
    // Saves the group's name and description and, when `picture` is a local file, its new
    // picture (uploaded first). A blank name is refused before anything is sent.
    Q_INVOKABLE void saveGroup(const QString &name, const QString &description, const QUrl &picture,
                               const QString &pictureName);

    // Gallery scenes without a client state: members as the server lists them, seen by `selfId`.
    Q_INVOKABLE void showPreview(const QVariantList &members, const QString &selfId);

    // Where the coroutines report back (not for screens).
    void finishMembers(quint64 generation, std::optional<QList<PublicUser>> members);
    void finishAction(const QString &failure, const QString &success, bool closes, bool reloads);

Q_SIGNALS:
    void appStateChanged();
    void chatChanged();
    void membersReadyChanged();
    void busyChanged();
    void notice(const QString &text);
    void closeRequested();

private:
    void run(QCoro::Task<void> task, const QString &success, bool closes, bool reloads = false);
    void setMembersReady(bool ready);
    void scheduleMembers();
    void adoptStateRecord();
    QString selfId() const;

    QPointer<AppState> m_state;
    QVariantMap m_chatMap;
    ChatModel m_chat;
    GroupMemberModel *m_members;
    bool m_membersReady = false;
    int m_busy = 0;
    quint64 m_generation = 0;
    bool m_membersScheduled = false;
    bool m_adopted = false;
};

} // namespace kestalunid::details
