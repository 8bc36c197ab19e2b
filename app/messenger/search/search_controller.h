#pragma once

// The state of a sheet that searches as the user types (QML type `SearchController`): the
// wait after the last keystroke, the request of the query that was typed last (an answer of
// an older query that comes late is dropped), the results as a list model, the searching
// flag, the error, and what the content area shows. A pick of a result (open a direct chat,
// add a member) runs here too and ends in `picked(result)` or a `notice(text)`.
//
// Kinds:
//   Messages  the messages of one chat; fewer than two characters: the hint at once, no search
//   Users     users; fewer than two characters: the hint at once, no search
//   Members   users to add to a group; every change restarts the wait, and once it runs out a
//             short query empties the results; failures are notices, not an error text
//   Candidates users to choose for a new group; like Members, but a short query lists the
//             contacts again
//
// Operations are called by name on `operations` (Program.operations or a stand-in):
// searchMessages, searchUsers, createDirectChat, addGroupMember.

#include "search_results.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace kestalunid::search {

class SearchController : public QObject {
    Q_OBJECT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QObject *operations READ operations WRITE setOperations NOTIFY operationsChanged)
    // The client state, for which found users are contacts and for the contacts list.
    Q_PROPERTY(QObject *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    // The chat searched (Messages) or the group added to (Members).
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    // Milliseconds between the last change of the text and the search (350; 300 for Candidates).
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // Fewer than two characters after trimming.
    Q_PROPERTY(bool shortQuery READ shortQuery NOTIFY textChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // A pick is running (its rows do not react meanwhile).
    Q_PROPERTY(bool picking READ picking NOTIFY pickingChanged)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY resultCountChanged)
    // What the content area shows: "error", "hint" (the short-query line), "prompt" (the
    // member picker's empty state), "empty" (nothing found) or "results" (the list).
    Q_PROPERTY(QString view READ view NOTIFY viewChanged)
    Q_PROPERTY(QObject *users READ users CONSTANT)
    Q_PROPERTY(QObject *messages READ messages CONSTANT)
    // Searches that were started (requests sent), for tests and measurements.
    Q_PROPERTY(int requestCount READ requestCount NOTIFY requestCountChanged)
public:
    enum Kind { Messages, Users, Members, Candidates };
    Q_ENUM(Kind)

    explicit SearchController(QObject *parent = nullptr);
    ~SearchController() override;

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QObject *operations() const { return m_operations.data(); }
    void setOperations(QObject *operations);
    QObject *appState() const;
    void setAppState(QObject *state);
    QString chatId() const { return m_chatId; }
    void setChatId(const QString &chatId);
    int delay() const { return m_timer.interval(); }
    void setDelay(int ms);

    QString text() const { return m_text; }
    bool shortQuery() const { return m_text.trimmed().size() < 2; }
    bool waiting() const { return m_timer.isActive(); }
    bool searching() const { return m_searching; }
    QString errorText() const { return m_errorText; }
    bool picking() const { return m_picking; }
    int resultCount() const;
    QString view() const;
    UserResultModel *userModel() const { return m_users; }
    MessageResultModel *messageModel() const { return m_messages; }
    QObject *users() const { return m_users; }
    QObject *messages() const { return m_messages; }
    int requestCount() const { return m_requestCount; }

    // Every change of the search field.
    Q_INVOKABLE void search(const QString &text);
    // Users: opens the direct chat with the user, then picked(chat). Members: adds the user
    // to the group, then picked(true). Failures: notice(text).
    Q_INVOKABLE void pick(const QString &userId);
    // The sheet is closing: no search starts any more and no answer is taken.
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void kindChanged();
    void operationsChanged();
    void appStateChanged();
    void chatIdChanged();
    void delayChanged();
    void textChanged();
    void waitingChanged();
    void searchingChanged();
    void errorTextChanged();
    void pickingChanged();
    void resultCountChanged();
    void viewChanged();
    void requestCountChanged();
    void notice(const QString &text);
    void picked(const QVariant &result);

private:
    void fire();
    void startTimer();
    void stopTimer();
    void takeAnswer(quint64 sequence, const QVariant &result);
    void takeFailure(quint64 sequence, const QString &message);
    void setSearching(bool searching);
    void setErrorText(const QString &text);
    void setPicking(bool picking);
    void clearResults();
    // Announces the figures that follow from the state when they changed.
    void settle();

    Kind m_kind = Users;
    QPointer<QObject> m_operations;
    QString m_chatId;
    QString m_text;
    QTimer m_timer;
    // The number of the latest search; answers of any other are dropped.
    quint64 m_sequence = 0;
    bool m_searching = false;
    bool m_picking = false;
    bool m_stopped = false;
    QString m_errorText;
    int m_requestCount = 0;
    UserResultModel *m_users;
    MessageResultModel *m_messages;
    QString m_announcedView;
    int m_announcedCount = 0;
};

} // namespace kestalunid::search
