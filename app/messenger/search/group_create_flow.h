#pragma once

// The state of the new-group sheet (QML type `GroupCreateFlow`): the name and description as
// typed, the chosen members in the order chosen (kept when a later search no longer lists
// them), the candidates (the contacts, or the users a search found, 300 ms after the last
// change of the search text), the chosen picture and the creation itself: the picture is
// uploaded first, then the group is made with its URL. The result is `created(chat)`;
// failures are `notice(text)` and leave everything as it was.

#include "search_controller.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

namespace kestalunid::search {

class GroupCreateFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *operations READ operations WRITE setOperations NOTIFY operationsChanged)
    Q_PROPERTY(QObject *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QStringList chosenIds READ chosenIds NOTIFY chosenChanged)
    Q_PROPERTY(int chosenCount READ chosenCount NOTIFY chosenChanged)
    // The candidates' search (kind Candidates); its `users` are the rows to tick.
    Q_PROPERTY(QObject *finder READ finder CONSTANT)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
    Q_PROPERTY(QString pictureName READ pictureName NOTIFY pictureChanged)
    Q_PROPERTY(QUrl pictureUrl READ pictureUrl NOTIFY pictureChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static constexpr qint64 kPictureLimit = 10485760;

    explicit GroupCreateFlow(QObject *parent = nullptr);
    ~GroupCreateFlow() override;

    QObject *operations() const { return m_operations.data(); }
    void setOperations(QObject *operations);
    QObject *appState() const { return m_finder->appState(); }
    void setAppState(QObject *state);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    QStringList chosenIds() const { return m_chosen; }
    int chosenCount() const { return static_cast<int>(m_chosen.size()); }
    SearchController *searchController() const { return m_finder; }
    QObject *finder() const { return m_finder; }
    bool hasPicture() const { return !m_pictureUrl.isEmpty(); }
    QString pictureName() const { return m_pictureName; }
    QUrl pictureUrl() const { return m_pictureUrl; }
    bool busy() const { return m_busy; }

    // Ticks or unticks a candidate.
    Q_INVOKABLE void setChosen(const QString &userId, bool chosen);
    Q_INVOKABLE void toggle(const QString &userId);
    // A picked picture file of `size` bytes; one over 10 MB is refused with a notice and the
    // previous choice stays. Returns whether it was taken.
    Q_INVOKABLE bool choosePicture(const QUrl &url, const QString &fileName, qint64 size);
    // Uploads the picture (when one was chosen) and makes the group.
    Q_INVOKABLE void create();

Q_SIGNALS:
    void operationsChanged();
    void appStateChanged();
    void nameChanged();
    void descriptionChanged();
    void chosenChanged();
    void pictureChanged();
    void busyChanged();
    void notice(const QString &text);
    void created(const QVariant &chat);

private:
    void makeGroup(const QVariant &avatarUrl);
    void fail(const QString &message);
    void setBusy(bool busy);

    QPointer<QObject> m_operations;
    SearchController *m_finder;
    QString m_name;
    QString m_description;
    QStringList m_chosen;
    QUrl m_pictureUrl;
    QString m_pictureName;
    bool m_busy = false;
};

} // namespace kestalunid::search
