#pragma once

// The contact list (QML type `ContactListModel`): the state's contacts in its order, those
// whose display name or user name contains the search term, with precise row signals.

#include "base/models/models.h"
#include "messenger/lists/keyed_list_model.h"

namespace kestalunid::messenger {

// One shown contact: its record in the source list the model holds.
struct ContactRow {
    const PublicUser *user = nullptr;
    QStringView key() const { return user->id; }
};

class ContactListModel : public lists::KeyedListModel {
    Q_OBJECT
public:
    enum Role {
        UserIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        UsernameRole,
        AvatarUrlRole,
        OnlineRole,
        IsBotRole,
    };
    Q_ENUM(Role)

    explicit ContactListModel(QObject *parent = nullptr);
    ~ContactListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a shown contact, -1 when it is not shown.
    Q_INVOKABLE int rowOf(const QString &userId) const;
    // The user id of a row, empty outside the list.
    Q_INVOKABLE QString userIdAt(int row) const;

    // What a change of the state feeds in.
    void setSource(QList<PublicUser> contacts);
    // Gallery scenes without a client state: users as the server sends them.
    Q_INVOKABLE void showPreview(const QVariantList &contacts);

protected:
    void readState(const AppState &state) override;
    void refilter() override;
    void forgetAll() override;
    int sourceSize() const override { return static_cast<int>(m_source.size()); }

private:
    bool admits(const PublicUser &contact) const;
    void take(QList<PublicUser> contacts);

    QList<PublicUser> m_source;
    QList<ContactRow> m_rows;
};

} // namespace kestalunid::messenger
