#pragma once

// The messenger's screen state (`LiveMessenger` binds to it): the open section, the open chat
// and its closing, the chat search text and the in-app notification. It hears the messages
// that arrive from other users and the taps on system notifications, and resumes the
// messenger when the window comes back after a while in the background.

#include "core/app_state.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

namespace kestalunid::messenger {

// Chats with unread messages (what the window title and the tray icon count).
int unreadChatCount(const QList<ChatModel> &chats);

class MessengerShell : public QObject {
    Q_OBJECT
    // An AppState; everything shown about chats is read from it.
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppStateObject NOTIFY appStateChanged)
    // 0 chats, 1 contacts, 2 calls, 3 settings.
    Q_PROPERTY(int sectionIndex READ sectionIndex WRITE setSectionIndex NOTIFY sectionIndexChanged)
    Q_PROPERTY(QString selectedChatId READ selectedChatId NOTIFY selectionChanged)
    // The open chat from the active list ({id, title, type, avatarUrl, …}); empty while the
    // selected id names no chat of that list (it opens as soon as one enters it).
    Q_PROPERTY(QVariantMap selectedChat READ selectedChat NOTIFY selectedChatChanged)
    // True while the open chat plays its closing animation.
    Q_PROPERTY(bool closing READ closing NOTIFY selectionChanged)
    Q_PROPERTY(QString chatQuery READ chatQuery WRITE setChatQuery NOTIFY chatQueryChanged)
    // The in-app notification ({messageId, chatId, title, body, timeLabel, avatarUrl,
    // avatarName}); empty when none shows.
    Q_PROPERTY(QVariantMap notification READ notification NOTIFY notificationChanged)
    // Chats with unread messages (the window title shows them).
    Q_PROPERTY(int unreadChatCount READ unreadChatCount NOTIFY unreadChatCountChanged)
    // Off when the platform asks for reduced motion: a chat then closes at once.
    Q_PROPERTY(bool motionAllowed READ motionAllowed WRITE setMotionAllowed NOTIFY motionAllowedChanged)
    // How long a notification stays, how long a chat takes to close, and how long the window
    // must have been in the background before its return resumes the messenger.
    Q_PROPERTY(int notificationMs MEMBER m_notificationMs NOTIFY timingChanged)
    Q_PROPERTY(int closingMs MEMBER m_closingMs NOTIFY timingChanged)
    Q_PROPERTY(int resumeAfterMs MEMBER m_resumeAfterMs NOTIFY timingChanged)
public:
    explicit MessengerShell(QObject *parent = nullptr);
    ~MessengerShell() override;

    QObject *appStateObject() const;
    void setAppStateObject(QObject *state);
    void setAppState(AppState *state);

    int sectionIndex() const { return m_section; }
    void setSectionIndex(int index);
    QString selectedChatId() const { return m_selectedId; }
    QVariantMap selectedChat() const { return m_selectedChat; }
    bool closing() const { return m_closing; }
    QString chatQuery() const { return m_chatQuery; }
    void setChatQuery(const QString &query);
    QVariantMap notification() const { return m_notification; }
    int unreadChatCount() const { return m_unreadChats; }
    bool motionAllowed() const { return m_motionAllowed; }
    void setMotionAllowed(bool allowed);

    // Opens a chat; the section stays as it is.
    Q_INVOKABLE void select(const QString &chatId);
    // The back action of the conversation in the narrow layout.
    Q_INVOKABLE void closeSelectedChat();
    // Swiped away: the notification goes without opening anything.
    Q_INVOKABLE void dismissNotification();
    // Tapped: the notification goes and its chat opens in the chats section.
    Q_INVOKABLE void openNotification();
    // A tapped system notification ({"chatId": …}).
    Q_INVOKABLE void handlePushOpen(const QVariantMap &data);
    // Right after the first frame: a system notification tap that launched the program.
    Q_INVOKABLE void firstFrameDrawn();
    // The window became active (true) or went to the background (false).
    Q_INVOKABLE void setWindowActive(bool active);

    void handleIncomingMessage(const ChatMessage &message);

Q_SIGNALS:
    void appStateChanged();
    void sectionIndexChanged();
    void selectionChanged();
    void selectedChatChanged();
    void chatQueryChanged();
    void notificationChanged();
    void unreadChatCountChanged();
    void motionAllowedChanged();
    void timingChanged();

private:
    void refresh();
    void setSelection(const QString &chatId, bool closing);
    void clearNotification();
    void openPushedChat(const QString &chatId);
    void resume();

    QPointer<AppState> m_state;
    QList<QMetaObject::Connection> m_connections;
    int m_section = 0;
    QString m_selectedId;
    QVariantMap m_selectedChat;
    bool m_closing = false;
    QString m_chatQuery;
    QVariantMap m_notification;
    int m_unreadChats = 0;
    bool m_motionAllowed = true;
    int m_notificationMs = 4000;
    int m_closingMs = 210;
    int m_resumeAfterMs = 30000;
    QTimer m_notificationTimer;
    QTimer m_closingTimer;
    bool m_pendingOpenTaken = false;
    // Since when the window has been in the background (invalid while it is active or
    // before it was ever active).
    QElapsedTimer m_inactiveSince;
    bool m_wasActive = false;
    // A resume still under way is not started again.
    QElapsedTimer m_resumeStarted;
};

} // namespace kestalunid::messenger
