// The settings' lists and controllers on a real client state against the local server over
// TLS: the sessions with their keys (a changed key marked, another session ended and signed
// out, this one ended by signing out), the blocked users (unblocked ones can write again),
// the storage figures measured from the real store and caches and freed by clearing, the look
// written through the client state and kept, and a picked picture copied into the program's
// own folder.

#include "core/app_state.h"
#include "core/attachments/attachment_cache.h"
#include "devserver/devserver_harness.h"
#include "frame/design/picture_loader.h"
#include "frame/root/operations.h"
#include "settings/appearance/appearance_editor.h"
#include "settings/blocked/blocked_user_model.h"
#include "settings/devices/session_list_model.h"
#include "settings/rules/settings_rules.h"
#include "settings/storage/storage_usage.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::settings::FetchedListModel;
using kestalunid::settings::SessionListModel;

namespace {

// requestsTo() reads the server's record through a hook, so the servers in these tests are started
// with hooks on.
devserver::ServerOptions withHooks()
{
    devserver::ServerOptions options;
    options.testHooks = true;
    return options;
}

// The client state and the operations sit behind pointers, so moving a Client leaves the state
// that the operations were built on at its address. Members are destroyed in reverse order, so the
// operations go before that state.
struct Client {
    // Store and preferences are shared with the client state, which lets a test look directly at
    // what was written.
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AppState> state;
    std::unique_ptr<frame::Operations> operations;
};

// Both texts must match exactly, and the recorded path carries the /api/v1 prefix that
// server.call() leaves out. An entry lacking either field is not counted.
int requestsTo(DevServerHarness &server, const std::string &method, const std::string &path)
{
    const Reply record = server.hook("GET", QStringLiteral("requests"));
    int found = 0;
    for (const auto &request : record.body)
        if (request.value("path", std::string()) == path && request.value("method", std::string()) == method)
            ++found;
    return found;
}

// The server's fingerprint of a published key as the list shows it.
QString shownFingerprintOf(const QByteArray &key)
{
    // SHA-256 gives 64 hex digits; the first 40 form the fingerprint, of which shortFingerprint()
    // shows the first 16.
    return settings::shortFingerprint(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(40)));
}

// The access token decides which session the key belongs to. Publishing again with the same token
// replaces that session's key, which is how the session test brings about a change.
Reply publishKey(DevServerHarness &server, const SignedIn &who, const QByteArray &key)
{
    return server.call("PUT", QStringLiteral("/e2ee/device-key"), object({{"publicKey", key.toBase64().toStdString()}}),
                       who.accessToken);
}

// The reply is returned unchecked, as a refusal is an expected result too: 403 while blocked, 200
// otherwise.
Reply postText(DevServerHarness &server, const SignedIn &who, const QString &chatId, const std::string &clientId)
{
    return server.call("POST", QStringLiteral("/chats/%1/messages").arg(chatId),
                       object({{"clientId", clientId}, {"text", "привет"}}), who.accessToken);
}

// Gives the first matching row or -1. Finding a row that has a flag therefore does not show that
// no other row has it.
int rowWhere(const QAbstractItemModel &model, int role, const QVariant &value)
{
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.data(model.index(row, 0), role) == value)
            return row;
    return -1;
}

} // namespace

// Slots that need a server start their own, so accounts and sessions do not carry over; only
// supportDir is shared. The models answer asynchronously, hence the QTRY macros, while await() is
// used where the next step needs the result.
class TestSettingsServer : public QObject {
    Q_OBJECT
    QTemporaryDir supportDir;

    // Returns a client that has not been initialized: signIn() does that, and the slots that do
    // not sign in call initialize() themselves.
    Client makeClient(const QString &apiBase)
    {
        Client client;
        client.state = std::make_unique<AppState>(AppConfig{apiBase}, PlatformServices{client.store, client.prefs});
        // Built after the state it refers to. The folder given here is where
        // storeSettingsPicture() puts its copies.
        client.operations = std::make_unique<frame::Operations>(*client.state, supportDir.path());
        return client;
    }

    // Signs the client in by e-mail code; the user exists already.
    static bool signIn(Client &client, DevServerHarness &server, const QString &email)
    {
        await(client.state->initialize());
        Json codeRequest = Json::object();
        codeRequest["email"] = email.toStdString();
        await(client.state->request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), codeRequest));
        // The server has a code for this address only after the request above, so the two calls
        // cannot be swapped or left to overlap.
        await(client.state->verify(email, server.codeFor(email)));
        return client.state->signedIn();
    }

private Q_SLOTS:
    // The steps build on each other: a first listing that remembers the keys, a changed key, the
    // end of the other session, then the end of this one. Ending this one has to come last because
    // it signs the client out.
    void sessionsShowKeysMarkChangesAndEnd()
    {
        DevServerHarness server(withHooks());
        QVERIFY(server.start());
        server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        Client anna = makeClient(server.apiBase());
        QVERIFY(signIn(anna, server, QStringLiteral("anna@example.ru")));
        // her other device, which has published its device key
        const SignedIn other = server.signIn(QStringLiteral("anna@example.ru"));
        const QByteArray firstKey(32, '\x11');
        // Published before the first listing, so that this key is the one remembered. Otherwise
        // the second key would count as a first one and stay unmarked.
        QCOMPARE(publishKey(server, other, firstKey).status, 200);

        SessionListModel sessions;
        // Setting the operations starts the first listing by itself; load() is needed only to ask
        // again.
        sessions.setOperations(anna.operations.get());
        QTRY_COMPARE_WITH_TIMEOUT(sessions.status(), FetchedListModel::Ready, 20000);
        const int otherRow = rowWhere(sessions, SessionListModel::SessionIdRole, other.sessionId);
        QVERIFY(otherRow >= 0);
        const int ownRow = rowWhere(sessions, SessionListModel::CurrentRole, true);
        QVERIFY(ownRow >= 0 && ownRow != otherRow);
        QCOMPARE(rowWhere(sessions, SessionListModel::CurrentRole, true), ownRow);
        // Ids are kept instead of row numbers, which shift when a row is removed.
        const QString ownId = sessions.idAt(ownRow);
        // Looks the row up anew on each call, so it stays right after a reload or a removal.
        auto value = [&sessions](const QString &id, int role) { return sessions.data(sessions.index(sessions.rowOf(id)), role); };
        QCOMPARE(value(other.sessionId, SessionListModel::FingerprintRole).toString(), shownFingerprintOf(firstKey));
        QCOMPARE(value(other.sessionId, SessionListModel::SubtitleRole).toString(),
                 value(other.sessionId, SessionListModel::PlatformRole).toString() + QStringLiteral("\nКлюч: ")
                     + shownFingerprintOf(firstKey));
        QVERIFY(value(ownId, SessionListModel::SubtitleRole).toString().contains(QStringLiteral(" · Это устройство")));
        // The first listing has nothing to compare with, so a key alone does not set the mark.
        QCOMPARE(value(other.sessionId, SessionListModel::KeyChangedRole).toBool(), false);

        // the other device's key changes: the next listing marks that session, and only it
        const QByteArray secondKey(32, '\x22');
        QCOMPARE(publishKey(server, other, secondKey).status, 200);
        // Both spies start before load(), so they catch whatever the reload emits. The one for
        // resets goes on counting through the removal further down.
        QSignalSpy changedRows(&sessions, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&sessions, &QAbstractItemModel::modelReset);
        sessions.load();
        QTRY_VERIFY_WITH_TIMEOUT(value(other.sessionId, SessionListModel::KeyChangedRole).toBool(), 20000);
        QCOMPARE(value(other.sessionId, SessionListModel::FingerprintRole).toString(), shownFingerprintOf(secondKey));
        QCOMPARE(value(ownId, SessionListModel::KeyChangedRole).toBool(), false);
        // The new listing must be merged into the existing rows. A reset would make a view rebuild
        // its items and lose its position, and a signal for an unchanged row would show up in the
        // count below.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changedRows.count(), 1);
        // The first argument of dataChanged is the top left index, here the row of the changed
        // session.
        QCOMPARE(changedRows.at(0).at(0).value<QModelIndex>().row(), sessions.rowOf(other.sessionId));

        // ending the other session: its row goes (one removal), that device is signed out
        const int listed = sessions.rowCount();
        QSignalSpy removed(&sessions, &QAbstractItemModel::rowsRemoved);
        sessions.endSession(other.sessionId);
        QTRY_COMPARE_WITH_TIMEOUT(sessions.rowCount(), listed - 1, 20000);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(sessions.rowOf(other.sessionId), -1);
        QVERIFY(sessions.rowOf(ownId) >= 0);
        // Both tokens are tried: were only the access token refused, the device could obtain a new
        // one with its refresh token.
        QCOMPARE(server.call("GET", QStringLiteral("/users/me"), nullptr, other.accessToken).status, 401);
        QCOMPARE(server.call("POST", QStringLiteral("/auth/refresh"), object({{"refreshToken", other.refreshToken.toStdString()}})).status,
                 401);
        QVERIFY(anna.state->signedIn());

        // ending this device's session signs out
        QSignalSpy signedOut(&sessions, &SessionListModel::signedOut);
        // For the session marked as current the model takes another path: it signs the client out,
        // which the logout request in the server's record confirms.
        sessions.endSession(ownId);
        QTRY_COMPARE_WITH_TIMEOUT(signedOut.count(), 1, 20000);
        QVERIFY(!anna.state->signedIn());
        QVERIFY(requestsTo(server, "POST", "/api/v1/auth/logout") >= 1);
    }

    void withoutATokenNoSessionsAreAskedFor()
    {
        DevServerHarness server(withHooks());
        QVERIFY(server.start());
        Client nobody = makeClient(server.apiBase());
        // Lets the client settle without a stored token before the list is attached.
        await(nobody.state->initialize());
        SessionListModel sessions;
        sessions.setOperations(nobody.operations.get());
        // Having no token ends as Empty and not as Failed, and the request count of 0 shows that
        // the client decided this without asking the server.
        QTRY_COMPARE(sessions.status(), FetchedListModel::Empty);
        QCOMPARE(requestsTo(server, "GET", "/api/v1/auth/sessions"), 0);
    }

    void aFailedListShowsTheServersText()
    {
        DevServerHarness server(withHooks());
        QVERIFY(server.start());
        server.signIn(QStringLiteral("olga@example.ru"), QStringLiteral("olga"));
        Client olga = makeClient(server.apiBase());
        QVERIFY(signIn(olga, server, QStringLiteral("olga@example.ru")));
        // Stopped only after sign-in, so the client holds a token and it is the listing itself
        // that fails.
        server.stop();
        settings::BlockedUserModel users;
        users.setOperations(olga.operations.get());
        QTRY_COMPARE_WITH_TIMEOUT(users.status(), FetchedListModel::Failed, 30000);
        // Any text will do here; its wording is not checked.
        QVERIFY(!users.errorText().isEmpty());
        QCOMPARE(users.rowCount(), 0);
    }

    void anUnblockedUserCanWriteAgain()
    {
        DevServerHarness server(withHooks());
        QVERIFY(server.start());
        server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        const SignedIn boris = server.signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        Client anna = makeClient(server.apiBase());
        QVERIFY(signIn(anna, server, QStringLiteral("anna@example.ru")));
        // Boris opens the chat before he is blocked, so the later refusal concerns the message and
        // not the creation of the chat.
        const Reply chat = server.call("POST", QStringLiteral("/chats/direct"),
                                       object({{"userId", anna.state->currentUserId().toStdString()}}), boris.accessToken);
        const QString chatId = text(chat.body, "id");
        QVERIFY(!chatId.isEmpty());
        await(anna.state->blockUser(boris.userId));
        // Shows that the block is in force; without this the 200 at the end would prove nothing
        // about unblocking.
        QCOMPARE(postText(server, boris, chatId, "b-1").status, 403);

        settings::BlockedUserModel users;
        users.setOperations(anna.operations.get());
        QTRY_COMPARE_WITH_TIMEOUT(users.status(), FetchedListModel::Ready, 20000);
        QCOMPARE(users.rowCount(), 1);
        QCOMPARE(users.data(users.index(0), settings::BlockedUserModel::UsernameRole).toString(), QStringLiteral("boris"));
        QCOMPARE(users.idAt(0), boris.userId);

        QSignalSpy removed(&users, &QAbstractItemModel::rowsRemoved);
        users.unblock(boris.userId);
        // Read before the event loop runs again, so unblock() has to set busyId at once. It is
        // empty again when the row has gone.
        QCOMPARE(users.busyId(), boris.userId);
        // Removing the last row has to move the status from Ready to Empty, and by a single row
        // removal.
        QTRY_COMPARE_WITH_TIMEOUT(users.status(), FetchedListModel::Empty, 20000);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(users.busyId(), QString());
        QCOMPARE(postText(server, boris, chatId, "b-2").status, 200);
    }

    // Each figure is compared with its source, before and after clearing: the stored copy, the
    // opened files and the decoded pictures.
    void storageIsMeasuredAndFreed()
    {
        DevServerHarness server(withHooks());
        QVERIFY(server.start());
        server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        const SignedIn boris = server.signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        Client anna = makeClient(server.apiBase());
        QVERIFY(signIn(anna, server, QStringLiteral("anna@example.ru")));
        const Reply chat = server.call("POST", QStringLiteral("/chats/direct"),
                                       object({{"userId", anna.state->currentUserId().toStdString()}}), boris.accessToken);
        QCOMPARE(postText(server, boris, text(chat.body, "id"), "s-1").status, 200);
        // Saving writes the lists held in memory, so the chats are loaded first.
        await(anna.state->loadChats());
        await(anna.state->_saveMessengerCache());
        const QString cacheKey = anna.state->_cacheKey();
        QVERIFY(anna.store->entries.contains(cacheKey));
        // Counted in UTF-8 bytes, as offlineBytes() is. The length of the QString would count
        // UTF-16 units and come out smaller for Cyrillic text.
        const qint64 storedBytes = anna.store->entries.value(cacheKey).toUtf8().size();
        QVERIFY(storedBytes > 0);

        // an opened file and a decoded picture in memory
        anna.state->attachmentCache().put(QStringLiteral("https://files.example/a"), QByteArray(5000, 'x'));
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString picturePath = QDir(supportDir.path()).filePath(QStringLiteral("picture.png"));
        QVERIFY(image.save(picturePath));
        design::PictureLoader pictures(nullptr);
        // Loading through the loader leaves one decoded picture in its cache, which pictureCount()
        // must then report.
        const QImage decoded = await(pictures.load(QUrl::fromLocalFile(picturePath), QSize(300, 200)));
        QVERIFY(!decoded.isNull());
        // The operations get the address of a local object, so they have to be detached from it at
        // the end of the slot.
        anna.operations->setPictureLoader(&pictures);

        settings::StorageUsage usage;
        usage.setOperations(anna.operations.get());
        QTRY_VERIFY_WITH_TIMEOUT(usage.measured(), 20000);
        QCOMPARE(usage.offlineBytes(), storedBytes);
        QCOMPARE(usage.attachmentBytes(), qint64(5000));
        QCOMPARE(usage.attachmentCount(), 1);
        QCOMPARE(usage.pictureCount(), 1);
        // A lower bound with 1024 bytes of slack: 300 × 200 pixels at 4 bytes are 240000, so
        // 238976 and more passes.
        QVERIFY(usage.pictureBytes() >= qint64(decoded.sizeInBytes()) - 1024);
        QVERIFY(usage.memoryText().startsWith(QStringLiteral("1 файл и 1 изображение · ")));

        // The spy is in place before clear() starts, so the signal cannot be missed, and the count
        // must be exactly one.
        QSignalSpy cleared(&usage, &settings::StorageUsage::cleared);
        usage.clear();
        QTRY_COMPARE_WITH_TIMEOUT(cleared.count(), 1, 20000);
        QVERIFY(!anna.store->entries.contains(cacheKey));
        QCOMPARE(usage.offlineBytes(), qint64(0));
        QCOMPARE(usage.attachmentBytes(), qint64(0));
        QCOMPARE(usage.attachmentCount(), 0);
        QCOMPARE(usage.pictureCount(), 0);
        // The caches are asked as well, since figures set to zero would not show that the memory
        // was freed.
        QCOMPARE(pictures.cachedCount(), 0);
        QCOMPARE(anna.state->attachmentCache().count(), qsizetype(0));
        // the lists in memory stay; the next save writes a new copy
        QVERIFY(!anna.state->chats().isEmpty());
        await(anna.state->_saveMessengerCache());
        QVERIFY(anna.store->entries.contains(cacheKey));
        // pictures is declared after anna and so destroyed first; without this the operations
        // would be left with a pointer to a destroyed loader.
        anna.operations->setPictureLoader(nullptr);
    }

    // No server is started: edits of the look are read back from the client state and the
    // preferences alone.
    void theLookIsWrittenThroughTheClientAndKept()
    {
        Client client = makeClient(QStringLiteral("https://127.0.0.1:1/api/v1"));
        await(client.state->initialize());
        settings::AppearanceEditor editor;
        editor.setOperations(client.operations.get());
        QSignalSpy changes(&editor, &settings::AppearanceEditor::changed);
        // Parses the stored text afresh on each call. A missing or unreadable entry gives a null
        // value, which differs from an object, so the comparisons below cannot pass on an empty
        // store.
        auto storedMap = [&client] { return parseJson(client.prefs->text(QStringLiteral("appearance")).value_or(QString()).toUtf8()).value_or(Json()); };

        QVERIFY(!editor.swatchSelected(QStringLiteral("accent"), 0xFF2AABEE));
        QCOMPARE(editor.theme(), QStringLiteral("Тёмная"));
        editor.setValue(QStringLiteral("wallpaperImage"), QStringLiteral("file:///w.png"));
        editor.setValue(QStringLiteral("wallpaperOpacity"), 0.5);
        editor.setValue(QStringLiteral("appBackgroundImage"), QStringLiteral("file:///b.png"));
        // The dot is part of a single flat key; nothing is nested under the first word.
        editor.setValue(QStringLiteral("Группы.enabled"), false);
        editor.setValue(QStringLiteral("fontSize"), 18);
        // Five values are set and each must be announced; more signals than that are allowed.
        QVERIFY(changes.count() >= 5);
        QCOMPARE(client.state->fontSize(), 18.0);
        QVERIFY(editor.hasText(QStringLiteral("wallpaperImage")));
        QCOMPARE(editor.number(QStringLiteral("wallpaperOpacity"), 1.0, 0.15, 1.0), 0.5);

        // a wallpaper colour removes the picture and its opacity
        editor.chooseSwatch(QStringLiteral("wallpaper"), 0xFF111D27);
        QVERIFY(!editor.hasText(QStringLiteral("wallpaperImage")));
        QVERIFY(editor.swatchSelected(QStringLiteral("wallpaper"), 0xFF111D27));
        // Compares the whole maps, so a key left over on either side fails the test.
        QVERIFY(storedMap() == client.state->appearance());
        QVERIFY(!storedMap().contains("wallpaperOpacity"));

        // the defaults leave the app background and the notification switch
        editor.chooseSwatch(QStringLiteral("accent"), 0xFF34C759);
        QCOMPARE(client.state->accentArgb(), quint32(0xFF34C759));
        editor.restoreDefaults();
        // The size and accent set above are gone from the map, so the client state answers with
        // its own defaults, 14 and 0xFF2AABEE.
        QCOMPARE(client.state->fontSize(), 14.0);
        QCOMPARE(client.state->accentArgb(), quint32(0xFF2AABEE));
        QVERIFY(editor.hasText(QStringLiteral("appBackgroundImage")));
        QCOMPARE(editor.flag(QStringLiteral("Группы.enabled")), false);
        QVERIFY(storedMap() == client.state->appearance());

        editor.removeAppBackground();
        QVERIFY(!editor.hasText(QStringLiteral("appBackgroundImage")));
        // Removing leaves a text behind under appBackgroundChanged, so the map still records that
        // the background was altered.
        QVERIFY(editor.hasText(QStringLiteral("appBackgroundChanged")));
        QVERIFY(storedMap() == client.state->appearance());
    }

    void aPickedPictureIsCopiedIntoTheProgramsFolder()
    {
        Client client = makeClient(QStringLiteral("https://127.0.0.1:1/api/v1"));
        QTemporaryDir elsewhere;
        // The name is not ASCII and the folder lies outside supportDir, so both the handling of
        // the path and the copying are put to the test.
        const QString original = QDir(elsewhere.path()).filePath(QStringLiteral("море.jpg"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(original, "JPG"));
        QFile file(original);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file's bytes are the reference, not its pixels: the picture must be copied as it is,
        // since encoding a JPEG again would change them.
        const QByteArray bytes = file.readAll();

        QObject owner;
        auto *pending = qobject_cast<frame::PendingOperation *>(
            client.operations->storeSettingsPicture(&owner, QUrl::fromLocalFile(original), QStringLiteral("море.jpg")));
        QVERIFY(pending);
        // Attached only after the call has returned, so the result must arrive later through the
        // event loop; a signal sent during the call would be missed.
        QSignalSpy succeeded(pending, &frame::PendingOperation::succeeded);
        QTRY_COMPARE_WITH_TIMEOUT(succeeded.count(), 1, 10000);
        const QUrl stored(succeeded.at(0).at(0).toString());
        QVERIFY(stored.isLocalFile());
        const QString storedPath = stored.toLocalFile();
        // The temporary folder may be reached through a symbolic link, so either spelling of its
        // path is accepted.
        QVERIFY(storedPath.startsWith(QDir(supportDir.path()).canonicalPath()) || storedPath.startsWith(supportDir.path()));
        QVERIFY(!storedPath.contains(elsewhere.path()));
        QVERIFY(storedPath.endsWith(QStringLiteral(".jpg")));
        QFile copy(storedPath);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), bytes);

        // a file that cannot be read fails with a message
        auto *missing = qobject_cast<frame::PendingOperation *>(client.operations->storeSettingsPicture(
            &owner, QUrl::fromLocalFile(QDir(elsewhere.path()).filePath(QStringLiteral("нет.png"))), QStringLiteral("нет.png")));
        // An unreadable file still yields an operation, and the error comes later through failed,
        // with the message as its first argument.
        QSignalSpy failed(missing, &frame::PendingOperation::failed);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    }
};

QTEST_MAIN(TestSettingsServer)
#include "test_settings_server.moc"
