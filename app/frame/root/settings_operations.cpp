// The settings screens' operations of `Program.operations`: sessions, blocked users, the
// offline copy and the pictures chosen for the look.

#include "base/api/api_failure.h"
#include "base/async/off_thread.h"
#include "core/app_state.h"
#include "core/attachments/attachment_cache.h"
#include "core/attachments/local_media.h"
#include "design/picture_loader.h"
#include "operations.h"
#include "platform/stores/preferences_store.h"
#include "platform/stores/secure_store.h"
#include "settings/rules/settings_rules.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace kestalunid::frame {

namespace {

// The device keys this device has seen in the session list, per user.
QString seenKeysKey(const AppState &state)
{
    // The user id in the key keeps accounts used on the same device from being compared with each
    // other's keys.
    return QStringLiteral("devices.seenKeys.") + state.currentUserId();
}

QCoro::Task<QVariant> sessionsTask(AppState &state)
{
    if (!state.accessToken())
        co_return QVariantList();
    const Json answer = co_await state.request(QStringLiteral("GET"), QStringLiteral("/auth/sessions"));
    Json remembered = Json::object();
    PreferencesStore *prefs = state.prefs();
    const QString key = seenKeysKey(state);
    if (prefs) {
        // Stored text that does not parse counts as nothing remembered, so a damaged entry does
        // not make the session list fail.
        if (const auto text = prefs->text(key))
            remembered = parseJson(text->toUtf8()).value_or(Json::object());
    }
    // The order is read, mark, write: the answer is compared with what the previous listing stored
    // before that entry is replaced. Without preferences the comparison is with an empty object
    // and nothing is kept.
    const Json marked = settings::markChangedKeys(answer, remembered);
    if (prefs)
        prefs->setText(key, QString::fromUtf8(dumpJson(remembered)));
    co_return scriptFromJson(marked);
}

QCoro::Task<QVariant> endSessionTask(AppState &state, QString sessionId)
{
    // Encoding keeps the id a single path segment: "a/b" becomes "a%2Fb" and cannot address
    // another path.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(sessionId));
    co_await state.request(QStringLiteral("DELETE"), QStringLiteral("/auth/sessions/") + encoded);
    co_return QVariant();
}

QCoro::Task<QVariant> blockedUsersTask(AppState &state)
{
    const QList<PublicUser> users = co_await state.loadBlockedUsers();
    QVariantList list;
    for (const PublicUser &user : users)
        list.append(scriptFromJson(user.toJson()));
    co_return QVariant(list);
}

QCoro::Task<QVariant> unblockTask(AppState &state, QString userId)
{
    co_await state.unblockUser(userId);
    co_return QVariant();
}

QCoro::Task<QVariant> usageTask(AppState &state, QPointer<design::PictureLoader> pictures)
{
    // Stays 0 when signed out, without reading the store, or when no copy is stored.
    qint64 offlineBytes = 0;
    if (state.signedIn()) {
        const std::optional<QString> stored = co_await state.secureStore().read(state._cacheKey());
        // Counts UTF-8 bytes, not characters: a text of two Cyrillic letters counts as 4.
        if (stored)
            offlineBytes = stored->toUtf8().size();
    }
    QVariantMap usage;
    usage.insert(QStringLiteral("offlineBytes"), offlineBytes);
    usage.insert(QStringLiteral("attachmentBytes"), qint64(state.attachmentCache().totalBytes()));
    usage.insert(QStringLiteral("attachmentCount"), qint64(state.attachmentCache().count()));
    // The loader is held by a QPointer because it may be missing or destroyed during the wait
    // above; its figures are then 0.
    usage.insert(QStringLiteral("pictureBytes"), pictures ? pictures->cachedBytes() : qint64(0));
    usage.insert(QStringLiteral("pictureCount"), pictures ? qint64(pictures->cachedCount()) : qint64(0));
    co_return QVariant(usage);
}

// The stored copy goes first: if deleting it fails, the exception leaves the files and pictures in
// memory untouched. The usage is measured after all three steps, so the screen gets real remaining
// figures instead of assumed zeros.
QCoro::Task<QVariant> clearTask(AppState &state, QPointer<design::PictureLoader> pictures)
{
    co_await state.clearOfflineCache();
    state.attachmentCache().clear();
    if (pictures)
        pictures->clear();
    QCoro::Task<QVariant> usage = usageTask(state, pictures);
    co_return co_await std::move(usage);
}

// Accepts a file URL or a bare path: the file URL of /tmp/a.png and the text "/tmp/a.png" both
// give "/tmp/a.png". An https address has a scheme but is no local file, so it gives an empty
// string, as does empty input.
QString localFileOf(const QVariant &source)
{
    const QUrl url = source.metaType() == QMetaType::fromType<QUrl>() ? source.toUrl() : QUrl(source.toString());
    if (url.isLocalFile())
        return url.toLocalFile();
    const QString text = source.toString();
    return url.scheme().isEmpty() && !text.isEmpty() ? text : QString();
}

QCoro::Task<QVariant> storePictureTask(QString supportDir, QString path, QString fileName)
{
    // Thrown inside the coroutine, so it reaches the screen as the operation's failure and not as
    // an exception from the call itself.
    if (path.isEmpty())
        throw ApiFailure(QStringLiteral("Не удалось прочитать файл."));
    // The lambda works on its own copies and touches no client state, so both reading and storing
    // can run on another thread.
    QFuture<QString> storing = runOffThread([supportDir, path, fileName] {
        return media::storeDemoAttachment(supportDir, media::readFileBytes(path), fileName);
    });
    const QString uri = co_await takeOffThreadResult(storing);
    co_return QVariant(uri);
}

} // namespace

QObject *Operations::loadSessions(QObject *owner)
{
    return startPendingOperation(owner, sessionsTask(m_state));
}

QObject *Operations::endSession(QObject *owner, const QString &sessionId)
{
    return startPendingOperation(owner, endSessionTask(m_state, sessionId));
}

QObject *Operations::loadBlockedUsers(QObject *owner)
{
    return startPendingOperation(owner, blockedUsersTask(m_state));
}

QObject *Operations::unblockUser(QObject *owner, const QString &userId)
{
    return startPendingOperation(owner, unblockTask(m_state, userId));
}

QObject *Operations::storageUsage(QObject *owner)
{
    return startPendingOperation(owner, usageTask(m_state, m_pictures));
}

QObject *Operations::clearOfflineCache(QObject *owner)
{
    return startPendingOperation(owner, clearTask(m_state, m_pictures));
}

QObject *Operations::storeSettingsPicture(QObject *owner, const QVariant &source, const QString &fileName)
{
    // The source is unwrapped and turned into a path before the task begins, so the script value
    // is used only during the call and the coroutine holds plain strings.
    return startPendingOperation(owner, storePictureTask(m_supportDir, localFileOf(plainScriptValue(source)), fileName));
}

} // namespace kestalunid::frame
