/*
 * Shows the contacts whose names match the search term as list rows. A new list, whether from the
 * state, setSource() or a preview, goes through take(), which ignores the list it already holds
 * and otherwise stores the new one and runs refilter(). A changed search term needs only
 * refilter(), since m_source keeps the contacts that are not shown as well. The rows point into
 * m_source, so the old list has to live until showRows() has compared old rows with new ones.
 */
#include "contact_list_model.h"

#include "core/app_state.h"
#include "frame/root/operations.h"

namespace kestalunid::messenger {

namespace {

// The roles whose values differ between two states of one contact's row.
QList<int> changedRoles(const PublicUser &shown, const PublicUser &next)
{
    using R = ContactListModel::Role;
    // UserIdRole is left out because the id is the row's key(). An empty result means that nothing
    // visible in the row changed.
    QList<int> roles;
    if (shown.displayName != next.displayName)
        roles.append(R::DisplayNameRole);
    if (shown.username != next.username)
        roles.append(R::UsernameRole);
    // No avatar and an empty avatar address give equal views, as data() returns an empty string
    // for both.
    const auto avatar = [](const PublicUser &user) { return user.avatarUrl ? QStringView(*user.avatarUrl) : QStringView(); };
    if (avatar(shown) != avatar(next))
        roles.append(R::AvatarUrlRole);
    if (shown.online != next.online)
        roles.append(R::OnlineRole);
    if (shown.isBot != next.isBot)
        roles.append(R::IsBotRole);
    return roles;
}

} // namespace

ContactListModel::ContactListModel(QObject *parent) : KeyedListModel(parent) {}

ContactListModel::~ContactListModel() = default;

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shownCount(m_rows);
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    // Must pass before shownRow() is asked for a record, as the row's pointer is followed at once.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PublicUser &user = *shownRow(m_rows, index.row()).user;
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
    // Searches the shown rows one by one, so the cost grows with the list, and a contact hidden by
    // the search is not found.
    for (int row = 0, count = shownCount(m_rows); row < count; ++row)
        if (shownRow(m_rows, row).key() == userId)
            return row;
    return -1;
}

QString ContactListModel::userIdAt(int row) const
{
    return row >= 0 && row < shownCount(m_rows) ? shownRow(m_rows, row).user->id : QString();
}

void ContactListModel::showPreview(const QVariantList &contacts)
{
    QList<PublicUser> list;
    for (const QVariant &item : contacts) {
        // Each entry has its own try block, so one that fails to convert or parse does not cost
        // the others.
        try {
            list << PublicUser::fromJson(frame::jsonFromScript(item));
        } catch (...) {
            // a malformed scene entry is left out
        }
    }
    setSource(list);
}

void ContactListModel::setSource(QList<PublicUser> contacts)
{
    take(std::move(contacts));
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
    // Read as constant so that the list shared with the state is not detached; the row pointers
    // and the identity check in take() both rely on that buffer.
    for (const PublicUser &contact : std::as_const(m_source))
        if (admits(contact))
            next.append(ContactRow{&contact});
    showRows(m_rows, std::move(next),
             [](const ContactRow &shown, const ContactRow &row) { return changedRoles(*shown.user, *row.user); });
}

void ContactListModel::forgetAll()
{
    // Rows before source, so that no row is left pointing at a freed contact.
    m_rows.clear();
    m_source.clear();
}

// The list is compared by data pointer and size, not by content. This is enough because m_source
// shares the buffer, which forces a writer elsewhere to detach and so to end up with another
// pointer.
void ContactListModel::take(QList<PublicUser> contacts)
{
    // Most changes of the state leave the contacts alone: still the very list held here.
    if (contacts.constData() == m_source.constData() && contacts.size() == m_source.size())
        return;
    // The shown rows point into the list held so far: it stays until they are compared.
    const QList<PublicUser> shownSource = std::exchange(m_source, std::move(contacts));
    // Runs while the previous list is still held by the local above; releasing that list earlier
    // would leave the shown rows dangling during the comparison.
    refilter();
}

bool ContactListModel::admits(const PublicUser &contact) const
{
    const QString &term = searchTerm();
    // An empty term admits everyone. Both names are lowered but the term is not, so it has to
    // arrive in lower case.
    return term.isEmpty() || contact.displayName.toLower().contains(term) || contact.username.toLower().contains(term);
}

} // namespace kestalunid::messenger
