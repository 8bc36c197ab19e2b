#pragma once

// The signed-in sessions of this user (QML type `SessionListModel`), in the server's order,
// with each device key's fingerprint shown alike for every session (this device's too), so
// two people can compare them. Ending another session asks the server and lists again;
// ending this one signs out.

#include "settings/lists/fetched_list_model.h"

namespace kestalunid::settings {

class SessionListModel : public FetchedListModel {
    Q_OBJECT
public:
    enum Role {
        SessionIdRole = Qt::UserRole + 1,
        TitleRole,
        PlatformRole,
        // The platform text, " · Это устройство" for this device, then the key on a second line.
        SubtitleRole,
        // The key's fingerprint in groups of four ("" when the session published none).
        FingerprintRole,
        CurrentRole,
        // "windows" sessions are shown with a desktop, the others with a phone.
        DesktopRole,
        // The session's device key differs from the one this device saw before.
        KeyChangedRole,
    };
    Q_ENUM(Role)

    explicit SessionListModel(QObject *parent = nullptr);
    QHash<int, QByteArray> roleNames() const override;

    // Ends the session: another one through the server (then the list loads again), this
    // device's through signing out (then `signedOut`). Failures arrive as `failed`.
    Q_INVOKABLE void endSession(const QString &sessionId);
    Q_INVOKABLE bool isCurrent(const QString &sessionId) const;

Q_SIGNALS:
    void signedOut();

protected:
    QVariant value(const Json &entry, int role) const override;
};

} // namespace kestalunid::settings
