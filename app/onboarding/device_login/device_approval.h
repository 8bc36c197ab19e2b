#pragma once

// Approving a new device on this signed-in one (QML type `DeviceApproval`), once the scanner
// has accepted its login code: the code is inspected, the user confirms the device the
// server names, and the login is approved. The screen shows the confirmation when
// `confirmationNeeded` fires and answers with `confirm`.
//
// It calls the named operations `inspectQrLogin(owner, id, secret)` and
// `approveQrLogin(owner, id, secret)` of its `operations` object; their pending operations
// belong to it, so an approval that is gone hears nothing.

#include <QObject>
#include <QPointer>

namespace kestalunid::onboarding {

class DeviceApproval : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *operations READ operations WRITE setOperations NOTIFY operationsChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stepChanged)
public:
    enum Step { Idle, Inspecting, Confirming, Approving, Approved };
    Q_ENUM(Step)

    explicit DeviceApproval(QObject *parent = nullptr);

    QObject *operations() const { return m_operations; }
    void setOperations(QObject *operations);
    Step step() const { return m_step; }
    bool busy() const { return m_step != Idle; }

    // Starts with an accepted code; ignored while another one is handled.
    Q_INVOKABLE void authorize(const QString &id, const QString &secret);
    // The user's answer to the confirmation: only true approves.
    Q_INVOKABLE void confirm(bool approved);

    // The confirmation's text for the device the server named.
    static QString confirmationText(const QString &deviceName, const QString &platform);

Q_SIGNALS:
    void operationsChanged();
    void stepChanged();
    void confirmationNeeded(const QString &text);
    // The user said no (or dismissed the question): scanning goes on.
    void declined();
    void approved();
    void failed(const QString &message);

private:
    void setStep(Step step);
    void fail(const QString &message);

    QPointer<QObject> m_operations;
    Step m_step = Idle;
    QString m_id;
    QString m_secret;
};

} // namespace kestalunid::onboarding
