#pragma once

// The open chat's messages as a list (QML type `TimelineModel`): the chat's loaded timeline,
// oldest first, without deleted messages, one row per message with everything a bubble and
// its date divider show. Follows the state's changes with precise row signals: an arriving
// message is one insert at the end, an older page one insert at the top, an edit or a
// reaction one dataChanged, and an own message confirmed by the server stays the same row.
//
// The model keeps its own list of the records it shows (the records are shared, not copied): a
// change whose timeline generation is unchanged costs nothing, otherwise the common head and
// tail are skipped by record identity and only the rows between are matched by message id or
// client id.

#include "base/models/models.h"
#include "core/timeline/timeline.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace kestalunid {
class AppState;
}

namespace kestalunid::conversation {

class TimelineModel : public QAbstractListModel {
    Q_OBJECT
    // An AppState; the model follows its changed().
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        ClientIdRole,
        TypeRole,
        KindRole,
        TextRole,
        DisplayTextRole,
        RichTextRole,
        SenderIdRole,
        SenderNameRole,
        SenderIsBotRole,
        OwnRole,
        ShowSenderRole,
        CreatedAtRole,
        TimeLabelRole,
        EditedRole,
        PinnedRole,
        ForwardedRole,
        IsReplyRole,
        DeliveryRole,
        ReadByAnyRole,
        ReactionsRole,
        BotButtonsRole,
        HasAttachmentRole,
        AttachmentNameRole,
        AttachmentSizeRole,
        AttachmentSizeLabelRole,
        MimeTypeRole,
        DurationMsRole,
        DurationLabelRole,
        ImageWidthRole,
        ImageHeightRole,
        SealedRole,
        AttachmentUrlRole,
        DayLabelRole,
        DayStartRole,
    };
    Q_ENUM(Role)

    explicit TimelineModel(QObject *parent = nullptr);
    ~TimelineModel() override;

    QObject *appStateObject() const;
    void setAppState(QObject *state);
    QString chatId() const { return m_chatId; }
    void setChatId(const QString &chatId);
    int count() const { return static_cast<int>(m_rows.size()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a shown message by its id or client id; -1 when it is not shown.
    Q_INVOKABLE int rowOfMessage(const QString &messageId) const;
    // Every role of a row by its role name; empty outside the list.
    Q_INVOKABLE QVariantMap messageAt(int row) const;
    // The record behind a shown row; null outside the list.
    const ChatMessage *messageRecord(int row) const;

    // Shows this timeline as the messages of `currentUserId` (what a change of the state feeds
    // in; tests and benchmarks call it directly).
    void showTimeline(const Timeline &timeline, const QString &currentUserId);
    // The calendar day "today" is counted from; follows the clock unless set (tests).
    void setNow(const QDateTime &now) { m_now = now; }
    // A new day has begun: the date dividers say "Сегодня", "Вчера" or the date afresh (one
    // dataChanged per divider). Runs by itself just after each local midnight.
    void refreshDayLabels();
    // When the next run of refreshDayLabels is due, in ms from now; -1 while none is (no rows).
    int msUntilDayRefresh() const { return m_dayTimer.isActive() ? m_dayTimer.remainingTime() : -1; }

    // The value of one role for a message; `dayStart`: it is the first shown message of its day.
    QVariant roleValue(const ChatMessage &message, bool dayStart, int role) const;
    // The roles whose values differ between two states of one message's row.
    QList<int> changedRoles(const ChatMessage &shown, const ChatMessage &next) const;

Q_SIGNALS:
    void appStateChanged();
    void chatIdChanged();
    void countChanged();

private:
    struct Row {
        const ChatMessage *message = nullptr; // held by m_shown (or, while updating, by the next timeline)
        qsizetype index = 0;                  // its place in m_shown
        bool dayStart = false;
    };
    void readState();
    void resetTo(const Timeline &timeline);
    bool dayStartAt(const QList<Row> &rows, qsizetype row) const;
    // The local calendar day of a time; consecutive messages mostly share one, so the last
    // day's bounds are kept and a long chat converts a time only when its day changes.
    QDate localDay(const Timestamp &time) const;
    QDateTime now() const;
    void armDayTimer();

    QPointer<AppState> m_state;
    QMetaObject::Connection m_stateConnection;
    QString m_chatId;
    QString m_userId;
    // The records shown, in a list of its own that follows the state's by splicing in what
    // changed: the state's list is never shared with the model, so changing it never copies it.
    Timeline m_shown;
    // The generation of the state's timeline that m_shown matches.
    quint64 m_seenGeneration = 0;
    mutable QDate m_day;
    mutable std::int64_t m_dayFrom = 0;
    mutable std::int64_t m_dayTo = 0;
    QList<Row> m_rows;
    QDateTime m_now;
    QTimer m_dayTimer;
    int m_announcedCount = 0;
};

} // namespace kestalunid::conversation
