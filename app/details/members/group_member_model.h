#pragma once

// The members of one group as the details page lists them (QML type `GroupMemberModel`): in
// the server's order, each with the role label and whether the signed-in user is offered the
// member's menu. A reload tells only what changed (a role, a removal, a newcomer) with
// precise row signals, so a long list keeps its place.

#include "base/models/models.h"
#include "messenger/lists/keyed_list_model.h"

namespace kestalunid::details {

// "владелец", "администратор", else "участник".
QString roleLabel(const QString &role);

// One shown member: its record in the list the model holds, and whether it has a menu.
struct MemberRow {
    const PublicUser *user = nullptr;
    bool menu = false;
    QStringView key() const { return user->id; }
};

class GroupMemberModel : public lists::KeyedListModel {
    Q_OBJECT
public:
    enum Role {
        UserIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        UsernameRole,
        AvatarUrlRole,
        OnlineRole,
        IsBotRole,
        MemberRoleRole,
        SubtitleRole,
        HasMenuRole,
    };
    Q_ENUM(Role)

    explicit GroupMemberModel(QObject *parent = nullptr);
    ~GroupMemberModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a member, -1 when not listed.
    Q_INVOKABLE int rowOf(const QString &userId) const;
    Q_INVOKABLE QString userIdAt(int row) const;
    // The member's record, when listed.
    const PublicUser *member(const QString &userId) const;

    // The members as loaded. A member has a menu when the viewer manages the group (`canManage`),
    // the member is somebody else (`selfId`) and not the owner.
    void setMembers(QList<PublicUser> members, const QString &selfId, bool canManage);

protected:
    // The members are not part of the client state: they come from setMembers.
    void readState(const AppState &) override {}
    void refilter() override;
    void forgetAll() override;
    int sourceSize() const override { return static_cast<int>(m_source.size()); }

private:
    bool hasMenu(const PublicUser &member) const;

    QList<PublicUser> m_source;
    QList<MemberRow> m_rows;
    QString m_selfId;
    bool m_canManage = false;
};

} // namespace kestalunid::details
