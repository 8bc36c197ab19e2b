#pragma once

// The rows of the search sheets as list models with precise row signals:
// `UserResultModel` (found users, or the contacts while nothing is searched, each with
// whether it is a contact and whether it is chosen) and `MessageResultModel` (found messages
// with their sender and date). Both take what the searches answer (plain script values) and
// diff it against what they show, so a row that stays keeps its delegate.

#include "base/models/models.h"
#include "messenger/lists/keyed_list_model.h"

#include <QSet>
#include <QStringList>

namespace kestalunid::search {

struct UserResultRow {
    const PublicUser *user = nullptr;
    bool contact = false;
    bool chosen = false;
    QStringView key() const { return user->id; }
};

class UserResultModel : public lists::KeyedListModel {
    Q_OBJECT
public:
    enum Role {
        UserIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        UsernameRole,
        AvatarUrlRole,
        OnlineRole,
        IsContactRole,
        ChosenRole,
    };
    Q_ENUM(Role)

    explicit UserResultModel(QObject *parent = nullptr);
    ~UserResultModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE int rowOf(const QString &userId) const;
    Q_INVOKABLE QString userIdAt(int row) const;

    // Found users (script values as the search answers them) become the rows.
    void showFound(const QVariantList &users);
    void showFound(QList<PublicUser> users);
    // The rows follow the state's contacts (in their order) until something is found again.
    void showContacts();
    bool showingContacts() const { return m_followContacts; }
    void clear();
    // The ids that are ticked; a row shows whether its user is among them.
    void setChosen(const QStringList &ids);
    // Gallery scenes: users as the server sends them.
    Q_INVOKABLE void showPreview(const QVariantList &users);

protected:
    void readState(const AppState &state) override;
    void refilter() override;
    void forgetAll() override;
    int sourceSize() const override { return static_cast<int>(m_source.size()); }

private:
    void take(QList<PublicUser> users);

    QList<PublicUser> m_source;
    QList<UserResultRow> m_rows;
    QSet<QString> m_contactIds;
    QSet<QString> m_chosen;
    bool m_followContacts = false;
};

struct MessageResultRow {
    const ChatMessage *message = nullptr;
    QString date;
    QStringView key() const { return message->id; }
};

class MessageResultModel : public lists::KeyedListModel {
    Q_OBJECT
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        SenderIdRole,
        SenderNameRole,
        SenderAvatarUrlRole,
        TextRole,
        DateLabelRole,
    };
    Q_ENUM(Role)

    explicit MessageResultModel(QObject *parent = nullptr);
    ~MessageResultModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE int rowOf(const QString &messageId) const;

    void showFound(const QVariantList &messages);
    void showFound(QList<ChatMessage> messages);
    void clear();
    Q_INVOKABLE void showPreview(const QVariantList &messages) { showFound(messages); }

    // "dd.MM" of the local day the message was written.
    static QString dateLabel(const ChatMessage &message);

protected:
    void readState(const AppState &) override {}
    void refilter() override;
    void forgetAll() override;
    int sourceSize() const override { return static_cast<int>(m_source.size()); }

private:
    QList<ChatMessage> m_source;
    QList<MessageResultRow> m_rows;
};

} // namespace kestalunid::search
