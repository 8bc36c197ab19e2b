#pragma once

// The calls the shell's banners show (QML type `CallCenter`): the call ringing for this user
// and the call this user has joined, each as the server sent it plus `title` and `avatarUrl`
// as this user sees it; an empty map when there is none.

#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace kestalunid {
class AppState;
}

namespace kestalunid::messenger {

class CallCenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *appState READ appStateObject WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QVariantMap incomingCall READ incomingCall NOTIFY incomingCallChanged)
    Q_PROPERTY(QVariantMap activeCall READ activeCall NOTIFY activeCallChanged)
public:
    explicit CallCenter(QObject *parent = nullptr);

    QObject *appStateObject() const;
    void setAppState(QObject *state);
    QVariantMap incomingCall() const { return m_incoming; }
    QVariantMap activeCall() const { return m_active; }

Q_SIGNALS:
    void appStateChanged();
    void incomingCallChanged();
    void activeCallChanged();

private:
    void read();

    QPointer<AppState> m_state;
    QMetaObject::Connection m_connection;
    QVariantMap m_incoming;
    QVariantMap m_active;
};

} // namespace kestalunid::messenger
