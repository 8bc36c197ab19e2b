#pragma once

// The screen state of one open chat (QML type `ConversationController`): the header's
// values, the first load and older pages with the read mark, the typing line, the reply and
// edit targets, the count of messages that arrived below the view, and every action on a
// message (send, react, pin, copy, delete, edit, retry, forward, bot buttons, attachments)
// plus the administrator's permanent ban. Failures come out as `notice(text)` with the text
// the user is shown; an action whose controller has gone by the time it ends says nothing.

#include "base/json/json.h"
#include "base/models/models.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace kestalunid {
class AppState;
}

namespace kestalunid::conversation {

class ConversationController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppState NOTIFY appStateChanged)
    // The chat as the shell hands it ({id, type, title, avatarUrl, peer, memberCount, …}); the
    // state's own copy of the chat wins once it has one (presence follows it).
    Q_PROPERTY(QVariantMap chat READ chat WRITE setChat NOTIFY chatChanged)

    Q_PROPERTY(QString chatId READ chatId NOTIFY chatChanged)
    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY headerChanged)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY headerChanged)
    Q_PROPERTY(bool peerIsBot READ peerIsBot NOTIFY headerChanged)
    Q_PROPERTY(bool peerOnline READ peerOnline NOTIFY headerChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY headerChanged)
    Q_PROPERTY(bool statusAccent READ statusAccent NOTIFY headerChanged)
    Q_PROPERTY(bool typing READ typing NOTIFY headerChanged)
    Q_PROPERTY(bool canCall READ canCall NOTIFY headerChanged)
    Q_PROPERTY(bool canBan READ canBan NOTIFY headerChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY loadingOlderChanged)
    Q_PROPERTY(bool pagingArmed READ pagingArmed NOTIFY pagingArmedChanged)
    Q_PROPERTY(bool hasOlder READ hasOlder NOTIFY timelineChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY timelineChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QVariantMap replyTarget READ replyTarget NOTIFY replyTargetChanged)
    Q_PROPERTY(QString editingMessageId READ editingMessageId NOTIFY editingMessageIdChanged)
    Q_PROPERTY(int newBelowCount READ newBelowCount NOTIFY newBelowCountChanged)
    Q_PROPERTY(QString draft READ draft NOTIFY chatChanged)
public:
    explicit ConversationController(QObject *parent = nullptr);
    // Tells the chat that this user stopped typing.
    ~ConversationController() override;

    QObject *appStateObject() const;
    AppState *appState() const { return m_state; }
    void setAppState(QObject *state);
    QVariantMap chat() const { return m_chatMap; }
    void setChat(const QVariantMap &chat);

    QString chatId() const { return m_chatId; }
    QString title() const;
    QString avatarUrl() const;
    bool isGroup() const;
    bool peerIsBot() const;
    bool peerOnline() const;
    QString statusLine() const;
    bool statusAccent() const;
    bool typing() const;
    bool canCall() const;
    bool canBan() const;
    bool loading() const { return m_loading; }
    bool loadingOlder() const { return m_loadingOlder; }
    bool pagingArmed() const { return m_pagingArmed; }
    bool hasOlder() const;
    bool empty() const;
    bool sending() const { return m_sending; }
    QVariantMap replyTarget() const { return m_replyTarget; }
    QString editingMessageId() const { return m_editingMessageId; }
    int newBelowCount() const { return m_newBelowCount; }
    QString draft() const;

    // Fetches the newest page and marks the chat read up to its newest message.
    Q_INVOKABLE void load();
    // Fetches the next older page (nothing while one loads or when there is none).
    Q_INVOKABLE void loadOlder();
    // The view is (not) scrolled to the newest message; reaching it zeroes newBelowCount.
    Q_INVOKABLE void setAtBottom(bool atBottom);
    Q_INVOKABLE void sendText(const QString &text);
    Q_INVOKABLE void saveDraft(const QString &text);
    // Where the cursor stood in this chat's draft when the chat was last left (kept while the
    // program runs), so that the draft comes back with the cursor in its place.
    Q_INVOKABLE int draftCursor() const;
    Q_INVOKABLE void keepDraftCursor(int position);
    // The composer's text changed: the typing mark is on while it is being typed and goes off
    // two seconds after the last keystroke (at once when the text becomes empty).
    Q_INVOKABLE void typingChanged(const QString &text);
    Q_INVOKABLE void startReply(const QString &messageId);
    Q_INVOKABLE void cancelReply();
    Q_INVOKABLE void react(const QString &messageId, const QString &emoji);
    Q_INVOKABLE void togglePin(const QString &messageId);
    // Puts the text, else the attachment's URL, else "" on the clipboard; returns it.
    Q_INVOKABLE QString copy(const QString &messageId);
    // For everyone only when the message is one's own.
    Q_INVOKABLE void deleteMessage(const QString &messageId, bool forEveryone);
    // Own text messages only: sets editingMessageId and emits editRequested with the text.
    Q_INVOKABLE void startEdit(const QString &messageId);
    Q_INVOKABLE void cancelEdit();
    // A blank text changes nothing.
    Q_INVOKABLE void editMessage(const QString &messageId, const QString &text);
    // The newest own text message confirmed by the server, or "".
    Q_INVOKABLE QString lastOwnTextMessageId() const;
    Q_INVOKABLE void retry(const QString &messageId);
    // "retry" for a failed message (and sends it again), "menu" for others, "" for none.
    Q_INVOKABLE QString messageMenu(const QString &messageId);
    // Every other chat of the active list, in list order: {chatId, title, avatarUrl}.
    Q_INVOKABLE QVariantList forwardCandidates() const;
    // Forwards to the chats in the order given (the order they were ticked).
    Q_INVOKABLE void forward(const QString &messageId, const QStringList &chatIds);
    Q_INVOKABLE void pressBotButton(const QString &messageId, int row, int column);
    Q_INVOKABLE void openAttachment(const QString &messageId);
    // Writes the bytes of the last opened sealed attachment to a chosen file.
    Q_INVOKABLE void saveAttachmentTo(const QUrl &file);
    Q_INVOKABLE void permanentBan(const QString &reason);
    // Opens http and https links in the browser; anything else is refused with a notice.
    Q_INVOKABLE void openLink(const QString &url);

    // The record of a message of this chat by id or client id.
    std::optional<ChatMessage> findMessage(const QString &messageId) const;
    // Delay from the end of the first load until older pages may load by scrolling.
    void setPagingDelayMs(int ms) { m_pagingTimer.setInterval(ms); }
    void setTypingIdleMs(int ms) { m_typingTimer.setInterval(ms); }

    // Where the coroutines of the actions report back (not for screens).
    void finishLoad(const QString &failure);
    void finishOlder(const QString &failure);
    void finishSend(const QString &failure);
    void takeAttachment(const QByteArray &bytes, const QString &fileName, const QString &mimeType);

Q_SIGNALS:
    void appStateChanged();
    void chatChanged();
    void headerChanged();
    void loadingChanged();
    void loadingOlderChanged();
    void pagingArmedChanged();
    void timelineChanged();
    void sendingChanged();
    void replyTargetChanged();
    void editingMessageIdChanged();
    void newBelowCountChanged();

    void notice(const QString &text);
    void botAlert(const QString &text);
    void scrollToBottomRequested();
    void openMediaViewer(const QVariantMap &attachment, const QString &chatId);
    void saveAttachment(const QString &fileName, const QString &mimeType);
    void editRequested(const QString &messageId, const QString &text);

private:
    void stateChanged();
    void messageArrived(const ChatMessage &message);
    void botAnswered(const Json &answer);
    void setLoading(bool loading);
    void setLoadingOlder(bool loading);
    void setNewBelowCount(int count);
    void stopTyping();
    // The chat as the state has it now, else as it was handed in.
    ChatModel currentChat() const;
    bool isOwn(const ChatMessage &message) const;
    // Runs an operation of the state; its failure text becomes a notice (while this exists).
    void run(QCoro::Task<void> task, const QString &success = QString());
    bool openWebUrl(const QString &url);

    QPointer<AppState> m_state;
    QList<QMetaObject::Connection> m_connections;
    QVariantMap m_chatMap;
    ChatModel m_chat;
    QString m_chatId;

    bool m_loading = true;
    bool m_loadingOlder = false;
    bool m_pagingArmed = false;
    bool m_sending = false;
    bool m_atBottom = true;
    int m_newBelowCount = 0;
    QVariantMap m_replyTarget;
    QString m_editingMessageId;
    // What the header, hasOlder and empty showed last, to tell only real changes.
    QVariantList m_shownHeader;
    QVariantList m_shownTimeline;

    QTimer m_pagingTimer;
    QTimer m_typingTimer;
    bool m_typingActive = false;
    QElapsedTimer m_typingMarkAge;

    QByteArray m_openedBytes;
};

} // namespace kestalunid::conversation
