/*
 * Serves a group's members to the view as filtered rows. Each row points into m_source instead of
 * copying the member, so the source list must outlive the rows built from it. setMembers and
 * refilter build a fresh row list and pass it to showRows, with changedRoles to name the
 * differences within a row. Lookups work on the shown rows only.
 */
#include "group_member_model.h"

namespace kestalunid::details {

namespace {

QString roleOf(const PublicUser &user)
{
    return user.role.value_or(QString());
}

// A user "anna" without a role gives "@anna · участник".
QString subtitleOf(const PublicUser &user)
{
    return QLatin1Char('@') + user.username + QStringLiteral(" · ") + roleLabel(roleOf(user));
}

// The roles whose values differ between two states of one member's row.
QList<int> changedRoles(const MemberRow &shown, const MemberRow &next)
{
    using R = GroupMemberModel::Role;
    // The id is not compared, because it is the row's key.
    const PublicUser &a = *shown.user;
    const PublicUser &b = *next.user;
    QList<int> roles;
    if (a.displayName != b.displayName)
        roles.append(R::DisplayNameRole);
    if (a.username != b.username)
        roles.append(R::UsernameRole);
    if (a.avatarUrl != b.avatarUrl)
        roles.append(R::AvatarUrlRole);
    if (a.online != b.online)
        roles.append(R::OnlineRole);
    if (a.isBot != b.isBot)
        roles.append(R::IsBotRole);
    if (a.role != b.role)
        roles.append(R::MemberRoleRole);
    // The subtitle is built from the username and the role's label, so labels are compared, not
    // raw roles. Going from no role to "member" changes MemberRoleRole, but both read "участник"
    // and the subtitle stays.
    if (a.username != b.username || roleLabel(roleOf(a)) != roleLabel(roleOf(b)))
        roles.append(R::SubtitleRole);
    if (shown.menu != next.menu)
        roles.append(R::HasMenuRole);
    return roles;
}

} // namespace

// Any other value, including an empty one, counts as a plain member.
QString roleLabel(const QString &role)
{
    if (role == QLatin1String("owner"))
        return QStringLiteral("владелец");
    if (role == QLatin1String("admin"))
        return QStringLiteral("администратор");
    return QStringLiteral("участник");
}

GroupMemberModel::GroupMemberModel(QObject *parent) : KeyedListModel(parent) {}

GroupMemberModel::~GroupMemberModel() = default;

int GroupMemberModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : shownCount(m_rows);
}

QVariant GroupMemberModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MemberRow &row = shownRow(m_rows, index.row());
    const PublicUser &user = *row.user;
    switch (role) {
    case UserIdRole:
        return user.id;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return user.displayName;
    case UsernameRole:
        return user.username;
    case AvatarUrlRole:
        return user.avatarUrl.value_or(QString());
    case OnlineRole:
        return user.online;
    case IsBotRole:
        return user.isBot;
    case MemberRoleRole:
        return roleOf(user);
    case SubtitleRole:
        return subtitleOf(user);
    case HasMenuRole:
        return row.menu;
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupMemberModel::roleNames() const
{
    // QML delegates bind to these names, so renaming one breaks them without a compile error.
    return {
        {UserIdRole, "userId"},
        {DisplayNameRole, "displayName"},
        {UsernameRole, "username"},
        {AvatarUrlRole, "avatarUrl"},
        {OnlineRole, "online"},
        {IsBotRole, "isBot"},
        {MemberRoleRole, "memberRole"},
        {SubtitleRole, "subtitle"},
        {HasMenuRole, "hasMenu"},
    };
}

// Walks the shown rows, so a member hidden by the search gives -1 as well.
int GroupMemberModel::rowOf(const QString &userId) const
{
    for (int row = 0, count = shownCount(m_rows); row < count; ++row)
        if (shownRow(m_rows, row).key() == userId)
            return row;
    return -1;
}

QString GroupMemberModel::userIdAt(int row) const
{
    return row >= 0 && row < shownCount(m_rows) ? shownRow(m_rows, row).user->id : QString();
}

// The pointer leads into m_source: use it at once, as the next setMembers or forgetAll invalidates
// it.
const PublicUser *GroupMemberModel::member(const QString &userId) const
{
    const int row = rowOf(userId);
    return row < 0 ? nullptr : shownRow(m_rows, row).user;
}

void GroupMemberModel::setMembers(QList<PublicUser> members, const QString &selfId, bool canManage)
{
    // Both values must be in place before refilter, because hasMenu reads them for each row.
    m_selfId = selfId;
    m_canManage = canManage;
    // The shown rows point into the list held so far: it stays until they are compared.
    const QList<PublicUser> shownSource = std::exchange(m_source, std::move(members));
    refilter();
    announceCounts();
}

void GroupMemberModel::refilter()
{
    QList<MemberRow> next;
    next.reserve(m_source.size());
    // The names are lowered but the term is used as it is, so it has to be in lower case already
    // to match.
    const QString &term = searchTerm();
    // as_const keeps the loop from detaching a shared list. A detach would copy the members to new
    // addresses while m_rows still pointed to the old ones.
    for (const PublicUser &member : std::as_const(m_source))
        if (term.isEmpty() || member.displayName.toLower().contains(term) || member.username.toLower().contains(term))
            next.append(MemberRow{&member, hasMenu(member)});
    showRows(m_rows, std::move(next), changedRoles);
}

void GroupMemberModel::forgetAll()
{
    // The rows go first, since they point into the source.
    m_rows.clear();
    m_source.clear();
}

// Evaluated when the rows are built and stored in them, so a change to its inputs shows only after
// a refilter.
bool GroupMemberModel::hasMenu(const PublicUser &member) const
{
    return m_canManage && member.id != m_selfId && roleOf(member) != QLatin1String("owner");
}

} // namespace kestalunid::details
