#pragma once

// The users this user has blocked (QML type `BlockedUserModel`), newest first as the server
// lists them; unblocking one lists them again.

#include "settings/lists/fetched_list_model.h"

namespace kestalunid::settings {

class BlockedUserModel : public FetchedListModel {
    Q_OBJECT
public:
    enum Role {
        UserIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        UsernameRole,
        AvatarUrlRole,
    };
    Q_ENUM(Role)

    explicit BlockedUserModel(QObject *parent = nullptr);
    QHash<int, QByteArray> roleNames() const override;

    // Unblocks the user, then loads the list again; a failure arrives as `failed`.
    Q_INVOKABLE void unblock(const QString &userId);

protected:
    QVariant value(const Json &entry, int role) const override;
};

} // namespace kestalunid::settings
