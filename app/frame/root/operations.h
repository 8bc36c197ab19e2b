#pragma once

// The bridge from screens to the client state's asynchronous operations (`Program.operations`).
// Each call takes the calling item as `owner` and returns a PendingOperation parented to it:
// a screen that goes away while its request runs takes the operation with it and never hears
// the result. Results arrive as JavaScript values, failures as the text the user is shown.

#include "base/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>

namespace kestalunid {
class AppState;
struct CallModel;
}

namespace kestalunid::design {
class PictureLoader;
}

namespace kestalunid::frame {

// One running operation as a screen sees it. Exactly one of the two signals fires, never
// synchronously inside the call that made it (handlers connected right after the call hear
// it); the object deletes itself once it has been delivered.
class PendingOperation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY finished)
public:
    explicit PendingOperation(QObject *owner);
    bool running() const { return m_running; }

    void deliverResult(const QVariant &result);
    void deliverFailure(const QString &message);

Q_SIGNALS:
    void succeeded(const QVariant &result);
    void failed(const QString &message);
    void finished();

private:
    bool m_running = true;
};

class Operations : public QObject {
    Q_OBJECT
public:
    // `supportDir` is the program's own folder (the profile), where pictures chosen in the
    // settings are kept.
    Operations(AppState &state, QString supportDir, QObject *parent = nullptr);
    AppState &state() const { return m_state; }

    // Mails a sign-in code to the address. Result: the answer ({retryAfterSeconds, …}).
    Q_INVOKABLE QObject *requestSignInCode(QObject *owner, const QString &email);
    // Result: whether the server marked the user as new.
    Q_INVOKABLE QObject *verify(QObject *owner, const QString &email, const QString &code);
    // `avatarUrl` null or undefined sends none (JSON null) when `avatarChanged`.
    Q_INVOKABLE QObject *saveProfile(QObject *owner, const QString &displayName, const QString &username,
                                     const QString &bio, const QVariant &avatarUrl, bool avatarChanged);
    // `source`: the bytes themselves, or a local file (URL or path) read off the UI thread.
    // Result: the stored attachment ({url, name, mimeType, size, …}).
    Q_INVOKABLE QObject *uploadAttachment(QObject *owner, const QVariant &source, const QString &mimeType,
                                          const QString &fileName);
    Q_INVOKABLE QObject *completeQrLogin(QObject *owner, const QVariant &answer);
    // A new QR login session for this device. Result: {id, secret, qrValue}.
    Q_INVOKABLE QObject *startQrLogin(QObject *owner);
    // What the server says of the device that asks to sign in with this QR login.
    // Result: {deviceName, platform}.
    Q_INVOKABLE QObject *inspectQrLogin(QObject *owner, const QString &id, const QString &secret);
    // Lets that device in.
    Q_INVOKABLE QObject *approveQrLogin(QObject *owner, const QString &id, const QString &secret);
    // Signs this device out (the home becomes the sign-in page).
    Q_INVOKABLE QObject *logout(QObject *owner);
    // One poll of QR login. Result: true once signed in with the approved login, false while
    // it is not approved. The sign-in completes even when the owner has gone meanwhile.
    Q_INVOKABLE QObject *claimQrLogin(QObject *owner, const QString &id, const QString &secret);
    // The bytes of a message attachment ({url, …, encryption}), opened when sealed: a picture
    // this program stored itself is read from its folder, anything else is downloaded.
    Q_INVOKABLE QObject *downloadAttachmentBytes(QObject *owner, const QVariant &attachment, const QString &chatId);

    // ---- Chats and contacts (operations.cpp's neighbour chat_operations.cpp) -------------
    // Each ends when the client state has taken the change in; no result.
    Q_INVOKABLE QObject *setChatPinned(QObject *owner, const QString &chatId, bool pinned);
    Q_INVOKABLE QObject *setChatFavorite(QObject *owner, const QString &chatId, bool favorite);
    Q_INVOKABLE QObject *setChatArchived(QObject *owner, const QString &chatId, bool archived);
    // Reloads the active (or the archived) chat list.
    Q_INVOKABLE QObject *loadChats(QObject *owner, bool archived);
    Q_INVOKABLE QObject *loadContacts(QObject *owner);
    Q_INVOKABLE QObject *removeContact(QObject *owner, const QString &userId);
    // Result: the direct chat with that user ({id, title, …}), made when there is none.
    Q_INVOKABLE QObject *createDirectChat(QObject *owner, const QString &userId);
    // Starts the messenger again after a failed start (the connection banner's retry).
    Q_INVOKABLE QObject *initializeMessenger(QObject *owner);

    // ---- Searches, groups and members (search_operations.cpp) ------------------------------
    // Users whose name or user name matches ({id, displayName, username, avatarUrl, online,
    // isContact, …}); fewer than two characters after trimming: an empty list, no request.
    Q_INVOKABLE QObject *searchUsers(QObject *owner, const QString &text);
    // The chat's messages that contain the text, opened where sealed ({id, text, createdAt,
    // sender, …}); fewer than two characters after trimming: an empty list.
    Q_INVOKABLE QObject *searchMessages(QObject *owner, const QString &chatId, const QString &text);
    // Adds the user to the group; ends once the server has taken it in. No result.
    Q_INVOKABLE QObject *addGroupMember(QObject *owner, const QString &chatId, const QString &userId);
    // A new group; `avatarUrl` null or undefined for none. Result: the new chat ({id, …}).
    Q_INVOKABLE QObject *createGroup(QObject *owner, const QString &name, const QStringList &memberIds,
                                     const QVariant &avatarUrl, const QString &description);

    // ---- Calls (call_operations.cpp) -----------------------------------------------------
    // Each result is the call as the server answered it ({id, chatId, kind, status, …}) with
    // the signed-in user's view of it added: `title` and `avatarUrl`.
    // `kind` is "audio" or "video".
    Q_INVOKABLE QObject *startCall(QObject *owner, const QString &chatId, const QString &kind);
    Q_INVOKABLE QObject *answerCall(QObject *owner, const QString &callId);
    Q_INVOKABLE QObject *declineCall(QObject *owner, const QString &callId);
    Q_INVOKABLE QObject *endCall(QObject *owner, const QString &callId);
    Q_INVOKABLE QObject *loadCalls(QObject *owner);

    // ---- Settings (settings_operations.cpp) ----------------------------------------------
    // The signed-in sessions in the server's order ({id, platform, deviceName, current,
    // keyFingerprint, keyChanged}); keyChanged marks a session whose device key differs from
    // the one this device saw when it last listed it. Without an access token: an empty list,
    // without a request.
    Q_INVOKABLE QObject *loadSessions(QObject *owner);
    // Ends another session (that device's next request fails).
    Q_INVOKABLE QObject *endSession(QObject *owner, const QString &sessionId);
    // The users this user has blocked ({id, displayName, username, avatarUrl, …}).
    Q_INVOKABLE QObject *loadBlockedUsers(QObject *owner);
    Q_INVOKABLE QObject *unblockUser(QObject *owner, const QString &userId);
    // What the offline copy and the opened files take. Result: {offlineBytes (the stored copy),
    // attachmentBytes and attachmentCount (opened sealed files in memory), pictureBytes and
    // pictureCount (decoded pictures in memory)}.
    Q_INVOKABLE QObject *storageUsage(QObject *owner);
    // Deletes the stored offline copy and empties the opened files and decoded pictures kept
    // in memory. Result: the usage afterwards.
    Q_INVOKABLE QObject *clearOfflineCache(QObject *owner);
    // Copies a picked picture (a local file) into the program's own folder. Result: the
    // stored copy's "file:" URI.
    Q_INVOKABLE QObject *storeSettingsPicture(QObject *owner, const QVariant &source, const QString &fileName);

    // The decoded pictures the program keeps (emptied with the offline cache); may be null.
    void setPictureLoader(design::PictureLoader *pictures) { m_pictures = pictures; }
    QString supportDir() const { return m_supportDir; }

private:
    AppState &m_state;
    QString m_supportDir;
    design::PictureLoader *m_pictures = nullptr;
};

// Wraps any operation of the interface's own C++ (file reads, pickers) the same way.
PendingOperation *startPendingOperation(QObject *owner, QCoro::Task<QVariant> task);

// A value from a script as a plain C++ value (a JavaScript object becomes a map).
QVariant plainScriptValue(const QVariant &value);

// Conversions between the JavaScript values of QML and JSON.
Json jsonFromScript(const QVariant &value);
QVariant scriptFromJson(const Json &value);
// A call for the screens: its JSON form plus `title` and `avatarUrl` as `userId` sees it.
QVariantMap callForScript(const CallModel &call, const QString &userId);

} // namespace kestalunid::frame
