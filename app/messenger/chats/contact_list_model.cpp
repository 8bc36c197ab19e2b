#include "contact_list_model.h"

#include "core/app_state.h"

namespace kestalunid::messenger {

QList<int> ContactRow::changedRoles(const ContactRow &shown, const ContactRow &next)
{
    using R = ContactListModel::Role;
    QList<int> roles;
    if (shown.displayName != next.displayName)
        roles.append(R::DisplayNameRole);
    if (shown.username != next.username)
        roles.append(R::UsernameRole);
    if (shown.avatarUrl != next.avatarUrl)
        roles.append(R::AvatarUrlRole);
    if (shown.online != next.online)
        roles.append(R::OnlineRole);
    if (shown.isBot != next.isBot)
        roles.append(R::IsBotRole);
    return roles;
}

ContactListModel::ContactListModel(QObject *parent) : KeyedListModel(parent) {}

ContactListModel::~ContactListModel() = default;

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shownCount(m_rows);
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContactRow &row = shownRow(m_rows, index.row());
    switch (role) {
    case UserIdRole:
        return row.key;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return row.displayName;
    case UsernameRole:
        return row.username;
    case AvatarUrlRole:
        return row.avatarUrl;
    case OnlineRole:
        return row.online;
    case IsBotRole:
        return row.isBot;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactListModel::roleNames() const
{
    return {
        {UserIdRole, "userId"},
        {DisplayNameRole, "displayName"},
        {UsernameRole, "username"},
        {AvatarUrlRole, "avatarUrl"},
        {OnlineRole, "online"},
        {IsBotRole, "isBot"},
    };
}

int ContactListModel::rowOf(const QString &userId) const
{
    for (int row = 0, count = shownCount(m_rows); row < count; ++row)
        if (shownRow(m_rows, row).key == userId)
            return row;
    return -1;
}

QString ContactListModel::userIdAt(int row) const
{
    return row >= 0 && row < shownCount(m_rows) ? shownRow(m_rows, row).key : QString();
}

void ContactListModel::setSource(QList<PublicUser> contacts)
{
    take(contacts);
    announceCounts();
}

void ContactListModel::readState(const AppState &state)
{
    take(state.contacts());
}

void ContactListModel::refilter()
{
    QList<ContactRow> next;
    next.reserve(m_source.size());
    for (const PublicUser &contact : std::as_const(m_source)) {
        if (!admits(contact))
            continue;
        next.append({contact.id, contact.displayName, contact.username, contact.avatarUrl.value_or(QString()),
                     contact.online, contact.isBot});
    }
    showRows(m_rows, std::move(next));
}

void ContactListModel::forgetAll()
{
    m_source.clear();
    m_rows.clear();
}

void ContactListModel::take(const QList<PublicUser> &contacts)
{
    // Most changes of the state leave the contacts alone: still the very list held here.
    if (contacts.constData() == m_source.constData() && contacts.size() == m_source.size())
        return;
    m_source = contacts;
    refilter();
}

bool ContactListModel::admits(const PublicUser &contact) const
{
    const QString &term = searchTerm();
    return term.isEmpty() || contact.displayName.toLower().contains(term) || contact.username.toLower().contains(term);
}

} // namespace kestalunid::messenger
