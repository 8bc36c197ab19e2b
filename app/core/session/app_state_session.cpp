// AppState: start, sign-in, profile, messenger start and sign-out.

#include "../app_state.h"
#include "relay/kilm_service.h"
#include "../attachments/attachment_cache.h"
#include "e2ee/e2ee_service.h"
#include "base/async/detached.h"
#include "base/async/owner_bound_store.h"
#include "../cache/cache_writer.h"
#include "../realtime/realtime_connection.h"
#include "../timeline/timeline_lookup.h"
#include "platform/stores/preferences_store.h"
#include "platform/stores/secure_store.h"

#include <QNetworkAccessManager>
#include <QUrl>

namespace kestalunid {

namespace {

// Guards the messenger start: a missing key, a value that is not text (null, a number) and "" all
// count as no username. The type is checked before the text is read, because `get_ref` throws on a
// mismatch.
bool hasUsername(const Json &profile)
{
    const auto it = profile.find("username");
    return it != profile.end() && it->is_string() && !it->get_ref<const std::string &>().empty();
}

// Takes out only the first "@", wherever it stands: " @anna " becomes "anna", while "a@b@c"
// becomes "ab@c".
QString trimmedUsername(const QString &username)
{
    QString result = username.trimmed();
    const qsizetype at = result.indexOf(QLatin1Char('@'));
    if (at >= 0)
        result.remove(at, 1);
    return result;
}

Json pushDeviceBody(const QString &token, const QString &platform)
{
    return Json{{"token", toStd(token)}, {"platform", toStd(platform)}, {"locale", "ru"}};
}

} // namespace

// The initializer of `m_kilm` reads `m_services`, so `m_services` has to stay declared before it
// in the class. `m_http` and `m_kilm` are children of this object, and Qt deletes them with it.
AppState::AppState(AppConfig config, PlatformServices services, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_services(std::move(services)),
      m_http(new QNetworkAccessManager(this)), m_kilm(new KilmService(m_services.relayChannel, this))
{
    setRealtimeCallHandler([this](const QString &type, const Json &event) { _onCallEvent(type, event); });
    // Everything here that waits on the store stops waiting once this object has gone.
    if (m_services.secureStore)
        m_services.secureStore = std::make_shared<OwnerBoundStore>(m_services.secureStore, m_lifetime.token());
}

// The destructor's body runs before the members are destroyed, so the lifetime ends while they all
// still exist.
AppState::~AppState()
{
    // Work still waiting (a store write, a request, a worker) must not resume on this object.
    m_lifetime.end();
}

// Built on first use, and so with the store as the constructor wrapped it. `runMessengerStart`
// then initializes it for the current user.
E2eeService &AppState::e2ee()
{
    if (!m_e2ee)
        m_e2ee = std::make_unique<E2eeService>(m_services.secureStore);
    return *m_e2ee;
}

// The returned callable holds a bare `this` and must not be called once this state is gone. Its
// arguments are taken by value, so they live in the coroutine while the request runs.
RequestOperation AppState::requestOperation()
{
    return [this](QString method, QString path, std::optional<Json> body) -> QCoro::Task<Json> {
        return request(std::move(method), std::move(path), std::move(body));
    };
}

// Empty when the profile has no text id, as after `logout`. `initializeMessenger` and
// `resumeMessenger` take an empty id as "no user" and do nothing.
QString AppState::currentUserId() const
{
    const auto it = m_profile.find("id");
    return it != m_profile.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

bool AppState::needsProfile() const
{
    return signedIn() && !hasUsername(m_profile);
}

// The fallback applies only when the name is missing or not text; an empty name is returned as it
// is.
QString AppState::displayName() const
{
    const auto it = m_profile.find("displayName");
    if (it != m_profile.end() && it->is_string())
        return fromStd(it->get<std::string>());
    return QStringLiteral("Мой профиль");
}

PublicUser AppState::_me() const
{
    PublicUser me;
    me.id = currentUserId();
    me.username = json::textOr(m_profile, "username", {});
    me.displayName = displayName();
    me.avatarUrl = json::optionalText(m_profile, "avatarUrl");
    me.bio = json::textOr(m_profile, "bio", {});
    me.online = true;
    return me;
}

// `m_profile` is replaced only after the request has succeeded; when it throws, the earlier
// profile stays.
QCoro::Task<void> AppState::fetchProfile()
{
    const Json answer = co_await request(QStringLiteral("GET"), QStringLiteral("/users/me"));
    m_profile = json::requireObject(answer, "профиль");
}

QCoro::Task<void> AppState::initialize()
{
    m_prefs = m_services.preferences;
    m_kilm->setPreferences(m_prefs);
    connect(m_kilm, &KilmService::changed, this, &AppState::notify);
    try {
        // Stored keys are laid over the defaults one by one, so a key missing from the stored text
        // keeps its default.
        if (const auto stored = m_prefs->text(QStringLiteral("appearance"))) {
            if (const auto decoded = parseJson(stored->toUtf8()); decoded && decoded->is_object())
                for (const auto &[key, value] : decoded->items())
                    m_appearance[key] = value;
        }
    } catch (...) {
        // a damaged appearance text keeps the defaults
    }

    try {
        m_refreshToken = co_await m_services.secureStore->read(QStringLiteral("refreshToken"));
        if (m_refreshToken) {
            co_await rotate();
            co_await fetchProfile();
            if (hasUsername(m_profile))
                co_await initializeMessenger();
        }
    } catch (...) {
        // Restoring failed (often only a missing network): the sign-in screen shows, the
        // stored refresh token stays for the next start.
        m_accessToken.reset();
    }
    // Reached with no stored token, after a restored session and after a failed one alike, so the
    // start always comes to an end for the interface.
    m_initialized = true;
    notify();
}

QCoro::Task<bool> AppState::verify(QString email, QString code)
{
    const Json body{{"email", toStd(email)},
                    {"code", toStd(code)},
                    {"device", {{"name", "Kestalunid windows"}, {"platform", "windows"}}}};
    const Json answer = co_await request(QStringLiteral("POST"), QStringLiteral("/auth/email/verify-code"), body);
    json::requireObject(answer, "ответ на вход");
    co_await tokens(answer);
    co_await fetchProfile();
    const bool isNewUser = json::trueOnly(answer, "isNewUser");
    // For a new user the messenger start is left to `saveProfile`, which runs it once the profile
    // has been written.
    if (!isNewUser)
        co_await initializeMessenger();
    notify();
    co_return isNewUser;
}

// Continues from an answer that is already at hand. Unlike `verify`, it decides by the fetched
// username whether the messenger starts; without one, `needsProfile` applies.
QCoro::Task<void> AppState::completeQrLogin(Json answer)
{
    co_await tokens(answer);
    co_await fetchProfile();
    if (hasUsername(m_profile))
        co_await initializeMessenger();
    notify();
}

QCoro::Task<void> AppState::saveProfile(QString displayName, QString username, QString bio,
                                        std::optional<QString> avatarUrl, bool avatarChanged)
{
    Json body{{"displayName", toStd(displayName.trimmed())},
              {"username", toStd(trimmedUsername(username))},
              {"bio", toStd(bio.trimmed())}};
    // An untouched avatar is left out of the body altogether; a changed one is sent even when
    // `avatarUrl` holds nothing.
    if (avatarChanged)
        body["avatarUrl"] = json::text(avatarUrl);
    const Json answer = co_await request(QStringLiteral("PATCH"), QStringLiteral("/users/me"), body);
    // The server's answer, not the text sent, becomes the profile, and the username check in
    // `initializeMessenger` reads it from there.
    m_profile = json::requireObject(answer, "профиль");
    co_await initializeMessenger();
    notify();
}

// Failures are treated in two ways: one while reading the offline copy is thrown on to the caller,
// one while refreshing from the server is only kept in `m_lastError`.
QCoro::Task<void> AppState::initializeMessenger()
{
    if (currentUserId().isEmpty() || !hasUsername(m_profile))
        co_return;
    co_await m_kilm->initialize(displayName());
    if (m_prefs && m_prefs->flag(QStringLiteral("kilm.enabled")).value_or(false))
        co_await m_kilm->setEnabled();
    co_await _loadSecureDrafts();
    // Comes before the offline copy is read and before `runMessengerStart` may save it again.
    cacheWriter().reopen();
    m_loading = true;
    m_lastError.reset();
    try {
        co_await _loadMessengerCache();
    } catch (...) {
        // The store failed: the start is refused, and no progress mark stays behind.
        m_loading = false;
        notify();
        throw;
    }
    notify(); // cached chats show at once
    try {
        co_await runMessengerStart();
    } catch (...) {
        // Not thrown on: the cached chats stay usable, and the realtime channel and push are still
        // started below.
        m_lastError = errorText(std::current_exception());
    }
    m_loading = false;
    notify();
    // Not awaited, so a slow connect holds up neither the push activation nor the caller.
    // `resumeMessenger` does wait for it.
    startDetached(_connectRealtime());
    co_await m_push.activate([this](QString token, QString platform) -> QCoro::Task<void> {
        co_await request(QStringLiteral("POST"), QStringLiteral("/push/devices"), pushDeviceBody(token, platform));
    });
}

// The guarded part of the start; a failure ends up in `lastError`.
QCoro::Task<void> AppState::runMessengerStart()
{
    co_await e2ee().initialize(currentUserId(), requestOperation());
    // Copies from before the loads, compared with the lists afterwards: the same chats again mean
    // no save, one changed chat means a full one. A failed load throws past the comparison, so
    // nothing is saved then.
    const QList<ChatModel> cachedChats = m_chats;
    const QList<ChatModel> cachedArchive = m_archivedChats;
    co_await runListLoads(true);
    // The usual start finds the lists as the offline copy left them: writing the whole copy
    // again would only cost the first seconds' processor time.
    if (!m_cacheDocumentRead || m_chats != cachedChats || m_archivedChats != cachedArchive)
        co_await _saveMessengerCache();
}

// The old channel is taken down first and a new one opened only after the lists are reloaded. A
// failed reload is kept in `m_lastError` and does not stop the reconnect.
QCoro::Task<void> AppState::resumeMessenger()
{
    if (!m_accessToken || currentUserId().isEmpty())
        co_return;
    co_await _disconnectRealtime();
    try {
        co_await runListLoads(true);
        m_lastError.reset();
    } catch (...) {
        m_lastError = errorText(std::current_exception());
    }
    // Taken before the wait, because `this` may be gone after it; the token lives in the
    // coroutine's own frame.
    const LifetimeToken owner = m_lifetime.token();
    co_await _connectRealtime();
    co_await owner.checkpoint(); // the attempt's wait ends when this state goes, too
    notify();
}

QCoro::Task<void> AppState::logout()
{
    co_await m_push.deactivate([this](QString token) -> QCoro::Task<void> {
        // The encoding keeps the token a single path segment: "a/b:c" goes out as "a%2Fb%3Ac".
        co_await request(QStringLiteral("DELETE"),
                         QStringLiteral("/push/devices/") + QString::fromUtf8(QUrl::toPercentEncoding(token)));
    });
    try {
        co_await request(QStringLiteral("POST"), QStringLiteral("/auth/logout"));
    } catch (...) {
        // signing out works offline too
    }
    // Done before the wipe below, so the channel is down by the time the lists are emptied.
    co_await _disconnectRealtime();

    const QString draftPrefix = _draftPrefix();
    co_await m_services.secureStore->remove(QStringLiteral("refreshToken"));
    // A cache save still under way or waiting must not bring the document back.
    const LifetimeToken owner = m_lifetime.token();
    co_await cacheWriter().discard(_cacheKey(), true);
    co_await owner.checkpoint(); // the discard ends early when the writer went with this state
    if (m_prefs) {
        for (const QString &key : m_prefs->keys())
            if (key.startsWith(draftPrefix))
                m_prefs->remove(key);
    }
    // The names are copied into a list of their own first, so removing entries does not disturb
    // the loop.
    const QStringList storedKeys = (co_await m_services.secureStore->readPrefixed(draftPrefix)).keys();
    for (const QString &key : storedKeys)
        co_await m_services.secureStore->remove(key);

    // No `co_await` stands between here and `notify`, so the event loop cannot turn on a
    // half-cleared state.
    m_drafts.clear();
    m_accessToken.reset();
    m_refreshToken.reset();
    // An empty object, not null: the profile readers then simply find no key.
    m_profile = Json::object();
    m_chats.clear();
    m_archivedChats.clear();
    m_contacts.clear();
    m_calls.clear();
    m_incomingCall.reset();
    m_activeCall.reset();
    m_heldCallSignalFrames.clear();
    m_messages.clear();
    m_lookups.clear();
    notify();
}

} // namespace kestalunid
