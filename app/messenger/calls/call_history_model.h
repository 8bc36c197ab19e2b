#pragma once

// The call history (QML type `CallHistoryModel`): one row per call of the state, newest
// first as the state keeps them, with precise row signals. A row says who, which way, how it
// went and when, and whether the call can be repeated from here (its chat is among the
// active chats).

#include "base/models/models.h"
#include "messenger/lists/keyed_list_model.h"

#include <QDateTime>

namespace kestalunid::messenger {

// "Исходящий · завершён · 14:05": the direction, the status word and the time (today) or the
// date (any other day) of the call's start, in local time.
QString callHistorySubtitle(const CallModel &call, const QString &userId, const QDateTime &now);

struct CallRow {
    QString callId;
    QString chatId;
    QString title;
    QString avatarUrl;
    QString subtitle;
    bool isVideo = false;
    bool canCallBack = false;
    QStringView key() const { return callId; }
    bool operator==(const CallRow &) const = default;
};

class CallHistoryModel : public lists::KeyedListModel {
    Q_OBJECT
public:
    enum Role {
        CallIdRole = Qt::UserRole + 1,
        ChatIdRole,
        TitleRole,
        AvatarUrlRole,
        SubtitleRole,
        IsVideoRole,
        CanCallBackRole,
    };
    Q_ENUM(Role)

    explicit CallHistoryModel(QObject *parent = nullptr);
    ~CallHistoryModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The chat of a shown call as the chat list keeps it ({id, type, title, …}); empty when
    // the chat is not among the active chats.
    Q_INVOKABLE QVariantMap chatOf(const QString &callId) const;
    Q_INVOKABLE int rowOf(const QString &callId) const;

    // Gallery scenes without a client state: calls as the server sends them, seen by `userId`,
    // with the ids of the chats that are active.
    Q_INVOKABLE void showPreview(const QVariantList &calls, const QString &userId, const QStringList &activeChatIds);

protected:
    void readState(const AppState &state) override;
    void refilter() override;
    void forgetAll() override;
    int sourceSize() const override { return static_cast<int>(m_source.size()); }

private:
    void take(QList<CallModel> calls, const QString &userId, QList<ChatModel> chats);

    QList<CallModel> m_source;
    QList<ChatModel> m_chats;
    // Gallery scenes: the chats taken as active.
    QSet<QString> m_previewChatIds;
    QString m_userId;
    QList<CallRow> m_rows;
};

} // namespace kestalunid::messenger
