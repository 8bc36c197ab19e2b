#pragma once

// What the call engine needs of the client state: the signed-in user, the current record of
// a call, the call signals both ways, the ICE servers and ending a call. `AppStateCallChannel`
// is the program's; tests give their own.

#include "base/json/json.h"
#include "base/models/models.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

namespace kestalunid {

class AppState;

class CallChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CallChannel() override = default;

    virtual QString currentUserId() const = 0;
    // The call as the state knows it now, if it does.
    virtual std::optional<CallModel> findCall(const QString &callId) const = 0;
    // Raises ApiFailure when the realtime channel is not ready; otherwise returns at once.
    virtual void sendSignal(const QString &callId, const QString &targetUserId, const Json &signal) = 0;
    // Starts delivering `signalArrived`; signals that came before wait in the state's queue.
    virtual void subscribe() = 0;
    virtual void unsubscribe() = 0;
    virtual QList<Json> takePendingSignals(const QString &callId) = 0;
    virtual QCoro::Task<QList<Json>> loadIceServers() = 0;
    virtual QCoro::Task<void> endCall(QString callId) = 0;
    // Whether the user is connected to the server as far as this client knows (presence of
    // chat partners and contacts); nullopt when it knows nothing of the user.
    virtual std::optional<bool> isOnline(const QString &userId) const = 0;

Q_SIGNALS:
    // The state changed (any change: calls, participants, the connection).
    void changed();
    void signalArrived(const kestalunid::Json &event);
};

class AppStateCallChannel : public CallChannel {
    Q_OBJECT
public:
    explicit AppStateCallChannel(AppState *state, QObject *parent = nullptr);

    QString currentUserId() const override;
    std::optional<CallModel> findCall(const QString &callId) const override;
    void sendSignal(const QString &callId, const QString &targetUserId, const Json &signal) override;
    void subscribe() override;
    void unsubscribe() override;
    QList<Json> takePendingSignals(const QString &callId) override;
    QCoro::Task<QList<Json>> loadIceServers() override;
    QCoro::Task<void> endCall(QString callId) override;
    std::optional<bool> isOnline(const QString &userId) const override;

private:
    QPointer<AppState> m_state;
    QMetaObject::Connection m_signals;
};

} // namespace kestalunid
