/*
 * Maps each blocked user's JSON entry to roles and sends unblock requests, leaving fetching, row
 * updates and the busy state to FetchedListModel.
 */
#include "blocked_user_model.h"

namespace kestalunid::settings {

namespace {

// A missing or non-text field gives an invalid QVariant, which the id and avatar roles pass on;
// the two name roles turn it into an empty string.
QVariant textAt(const Json &entry, const char *key)
{
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? QVariant(QString::fromStdString(found->get<std::string>()))
                                                      : QVariant();
}

} // namespace

BlockedUserModel::BlockedUserModel(QObject *parent)
    : FetchedListModel("loadBlockedUsers", parent)
{
}

QHash<int, QByteArray> BlockedUserModel::roleNames() const
{
    return {{UserIdRole, "userId"}, {DisplayNameRole, "displayName"}, {UsernameRole, "username"},
            {AvatarUrlRole, "avatarUrl"}};
}

QVariant BlockedUserModel::value(const Json &entry, int role) const
{
    switch (role) {
    case UserIdRole: return textAt(entry, "id");
    case DisplayNameRole: return textAt(entry, "displayName").toString();
    case UsernameRole: return textAt(entry, "username").toString();
    case AvatarUrlRole: return textAt(entry, "avatarUrl");
    default: return {};
    }
}

void BlockedUserModel::unblock(const QString &userId)
{
    // An id that is no longer listed starts no request, so a stale delegate cannot unblock twice.
    if (rowOf(userId) < 0)
        return;
    runAction("unblockUser", userId, {userId}, [this] { load(); });
}

} // namespace kestalunid::settings
