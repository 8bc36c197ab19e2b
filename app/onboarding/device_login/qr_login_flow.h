#pragma once

// QR sign-in on the new device (QML type `QrLoginFlow`): asks the server for a login session,
// shows its code and asks every 2 s whether a signed-in device has approved it. Once
// approved, the client signs in and `signedIn` fires; a failure stops the polling and shows
// its text until `start` makes a new code. Nothing outlives the flow but a claim already on
// its way, which still signs in (the server hands out an approved login once).
//
// It calls the named operations `startQrLogin(owner)` and `claimQrLogin(owner, id, secret)` of
// its `operations` object (Program.operations, or a stand-in in tests); their pending
// operations belong to the flow, so a flow that is gone hears nothing.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

namespace kestalunid::onboarding {

class QrLoginFlow : public QObject {
    Q_OBJECT
    // The client's operations (`Program.operations`); the flow starts once it has them.
    Q_PROPERTY(QObject *operations READ operations WRITE setOperations NOTIFY operationsChanged)
    // The text of the code on screen; empty while none is known.
    Q_PROPERTY(QString qrValue READ qrValue NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool polling READ polling NOTIFY changed)
    Q_PROPERTY(bool claimInFlight READ claimInFlight NOTIFY changed)
    Q_PROPERTY(int pollInterval READ pollInterval WRITE setPollInterval NOTIFY pollIntervalChanged)
public:
    explicit QrLoginFlow(QObject *parent = nullptr);
    ~QrLoginFlow() override;

    QObject *operations() const { return m_operations; }
    void setOperations(QObject *operations);
    QString qrValue() const { return m_qrValue; }
    QString error() const { return m_error; }
    bool polling() const { return m_timer.isActive(); }
    bool claimInFlight() const { return m_claimInFlight; }
    int pollInterval() const { return m_timer.interval(); }
    void setPollInterval(int ms);

    // A new code: the old one is no longer claimed. Runs by itself once operations are set.
    Q_INVOKABLE void start();
    // One poll (the timer's tick): does nothing without a code or while a claim waits.
    Q_INVOKABLE void claim();

Q_SIGNALS:
    void operationsChanged();
    void pollIntervalChanged();
    void changed();
    // Signed in with the approved login.
    void signedIn();

private:
    void started(quint64 generation, const QVariant &answer);
    void startFailed(quint64 generation, const QString &message);
    // `failure` is null when the claim was answered.
    void claimEnded(quint64 generation, const QVariant &signedIn, const QString *failure);

    QPointer<QObject> m_operations;
    QTimer m_timer;
    QString m_id;
    QString m_secret;
    QString m_qrValue;
    QString m_error;
    bool m_claimInFlight = false;
    // Counts `start` runs: answers that belong to an older code are dropped.
    quint64 m_generation = 0;
};

} // namespace kestalunid::onboarding
