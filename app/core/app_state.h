#pragma once

// The one client-state object: session, REST client, lists and timelines. Screens read it
// and change it only through its operations; every change ends with one `changed()`.

#include "base/api/api_failure.h"
#include "base/async/lifetime.h"
#include "base/async/ordered_chain.h"
#include "base/json/json.h"
#include "base/models/models.h"
#include "push_notifications.h"
#include "timeline/timeline.h"

#include <QColor>
#include <QCoroTask>
#include <QVariant>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QTimer;

namespace kestalunid {

class AttachmentCache;
class KilmService;
class E2eeService;
class PreferencesStore;
class RelayChannel;
class SecureStore;
class SharedOperation;
class CacheWriter;
class RealtimeConnection;
struct TimelineLookup;

// Delays of the realtime channel; tests scale them down.
struct RealtimeTiming {
    // Reconnect delays are this unit times 1, 2, 4, 8, 16, then 32.
    std::chrono::milliseconds backoffUnit{1000};
    // From opening the socket until the server's "ready".
    std::chrono::milliseconds connectLimit{12000};
    // A typing mark ends this long after the last active mark.
    std::chrono::milliseconds typingExpiry{5000};
};

struct AppConfig {
    // https, path ends in "/api/v1"; every REST path is appended to it as text.
    QString apiBaseUrl;
    // How long the rest of an answer may take once its head has arrived.
    std::chrono::milliseconds bodyTimeout{15000};
    // Uploads: the rest of the answer after its head; downloads: the whole exchange.
    std::chrono::milliseconds transferTimeout{120000};
    // The largest REST answer read; a longer one is cut off and fails (a hostile or broken
    // server cannot fill the memory). A page of 50 messages of the longest text fits.
    qint64 maxAnswerBytes = 96LL * 1024 * 1024;
    // Opened sealed attachments kept in memory, least recently used dropped first.
    qsizetype attachmentCacheBytes = 256LL * 1024 * 1024;
    RealtimeTiming realtime;
};

struct PlatformServices {
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<PreferencesStore> preferences;
    // The nearby-device relay; none exists on the desktop.
    std::shared_ptr<RelayChannel> relayChannel = nullptr;
};

// The JSON form of a value handed over from QML (truth values, numbers, texts, lists).
Json jsonFromVariant(const QVariant &value);

class AppState : public QObject {
    Q_OBJECT
    // What the screens bind to; each is re-read on every change.
    Q_PROPERTY(bool initialized READ initialized NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool needsProfile READ needsProfile NOTIFY changed)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed)
    // The realtime channel is open and the server has said "ready".
    Q_PROPERTY(bool realtimeReady READ realtimeReady NOTIFY changed)
    Q_PROPERTY(int themeMode READ themeModeValue NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
public:
    enum class ThemeMode { Light, Dark, System };
    Q_ENUM(ThemeMode)

    AppState(AppConfig config, PlatformServices services, QObject *parent = nullptr);
    ~AppState() override;

    // ---- REST client and token rotation -------------------------------------------------
    // Yields the decoded JSON answer (null for an empty or non-JSON body). Throws ApiFailure.
    QCoro::Task<Json> request(QString method, QString path, std::optional<Json> body = std::nullopt,
                              bool allowRenewal = true);
    QCoro::Task<void> rotate();
    // One renewal shared by everybody who needs a fresh access token at the same time.
    QCoro::Task<void> renewTokensShared();
    // After a 401 to a request sent with `sentWith`: renews (shared) unless the token has
    // changed since then.
    QCoro::Task<void> renewTokensSince(std::optional<QString> sentWith);
    QCoro::Task<void> tokens(Json answer);
    QCoro::Task<void> _writeSecureValue(QString key, QString value);
    static void _requireSecureTransport(const QUrl &url);
    QMap<QString, QString> mediaHeaders() const;

    const std::optional<QString> &accessToken() const { return m_accessToken; }
    bool hasRefreshToken() const { return m_refreshToken.has_value(); }
    const AppConfig &config() const { return m_config; }

    // ---- Attachments -------------------------------------------------------------------------
    QCoro::Task<MessageAttachment> uploadAttachment(QByteArray bytes, QString mimeType, QString fileName, bool retry = true);
    QCoro::Task<MessageAttachment> uploadChatAttachment(QString chatId, QByteArray bytes, QString mimeType, QString fileName,
                                                        std::optional<qint64> durationMs = std::nullopt,
                                                        std::optional<qint64> width = std::nullopt,
                                                        std::optional<qint64> height = std::nullopt);
    QCoro::Task<QByteArray> downloadAttachmentBytes(QString url, std::optional<MessageAttachment> attachment, QString chatId,
                                                    bool retry = true);
    // The headers a picture or file load may carry: the bearer token only over https to the
    // API's own scheme, host and port.
    QMap<QString, QString> mediaHeadersFor(const QString &url) const;
    bool isApiOrigin(const QUrl &url) const;
    AttachmentCache &attachmentCache();

    // ---- Outgoing messages -------------------------------------------------------------------
    QCoro::Task<void> sendText(QString chatId, QString text, std::optional<QString> replyToId = std::nullopt);
    QCoro::Task<void> sendAttachment(QString chatId, MessageAttachment attachment, QString type);
    QCoro::Task<void> retryMessage(ChatMessage message);
    QCoro::Task<void> _sendMessage(QString chatId, QString text, QString type,
                                   std::optional<MessageAttachment> attachment = std::nullopt,
                                   std::optional<QString> replyToId = std::nullopt,
                                   std::optional<QString> retryClientId = std::nullopt);
    QCoro::Task<void> editMessage(ChatMessage message, QString newText);
    QCoro::Task<void> deleteMessage(ChatMessage message, bool forEveryone);
    QCoro::Task<void> setMessagePinned(ChatMessage message, bool pinned);
    QCoro::Task<void> forwardMessage(ChatMessage message, QStringList targetChatIds);
    QCoro::Task<void> toggleReaction(ChatMessage message, QString emoji);
    QCoro::Task<void> markRead(QString chatId, std::optional<QString> messageId = std::nullopt);
    QCoro::Task<void> sendBotCallback(ChatMessage message, QString data);
    // The user's message with this client id is in the chat's timeline with the server's id.
    bool confirmedByServer(const QString &chatId, const QString &clientId) const;
    // The chat with this id from the active or the archived list.
    std::optional<ChatModel> findChat(const QString &chatId) const;

    // ---- Contacts, groups and moderation -----------------------------------------------------
    QCoro::Task<void> loadContacts();
    QCoro::Task<void> addContact(QString userId);
    QCoro::Task<void> removeContact(QString userId);
    // Fewer than 2 characters after trimming: nothing, without a request.
    QCoro::Task<QList<PublicUser>> searchUsers(QString query);
    QCoro::Task<ChatModel> createDirectChat(QString userId);
    QCoro::Task<ChatModel> createGroup(QString title, QStringList memberIds, std::optional<QString> avatarUrl,
                                       QString description);
    QCoro::Task<void> updateGroup(QString chatId, QString title, QString description, std::optional<QString> avatarUrl);
    QCoro::Task<void> deleteGroup(QString chatId);
    QCoro::Task<void> leaveChat(QString chatId);
    QCoro::Task<void> deleteChatForMe(QString chatId);
    QCoro::Task<QList<PublicUser>> loadMembers(QString chatId);
    QCoro::Task<void> addGroupMember(QString chatId, QString userId);
    QCoro::Task<void> removeGroupMember(QString chatId, QString userId);
    QCoro::Task<void> setGroupMemberRole(QString chatId, QString userId, QString role);
    QCoro::Task<void> setChatArchived(QString chatId, bool archived);
    QCoro::Task<void> setChatPinned(QString chatId, bool pinned);
    QCoro::Task<void> blockUser(QString userId);
    QCoro::Task<void> unblockUser(QString userId);
    QCoro::Task<QList<PublicUser>> loadBlockedUsers();
    QCoro::Task<void> reportUser(QString userId, QString reason);

    // ---- Calls and call signals ----------------------------------------------------------------
    static constexpr int kPendingCallSignalLimit = 100;
    QCoro::Task<void> loadCalls();
    QCoro::Task<CallModel> startCall(QString chatId, QString kind);
    QCoro::Task<CallModel> answerCall(QString callId);
    QCoro::Task<void> declineCall(QString callId);
    QCoro::Task<void> endCall(QString callId);
    QCoro::Task<QList<Json>> loadIceServers();
    // Throws "Соединение для звонка потеряно." when the realtime channel is not ready;
    // otherwise queues the signal behind the ones sent before and returns at once.
    void sendCallSignal(const QString &callId, const QString &targetUserId, const Json &signal);
    // The queued signals of one call, in arrival order; the others stay queued.
    QList<Json> takePendingCallSignals(const QString &callId);
    void _upsertCall(const CallModel &call);
    // "call.started", "call.updated", "call.changed" and "call.signal" from the realtime channel.
    void _onCallEvent(const QString &type, const Json &event);
    QCoro::Task<void> _sendProtectedCallSignal(QString callId, QString targetUserId, Json signal);
    // A signal sealed while the realtime channel was between connections waits (at most 100,
    // the oldest dropped with an error) and goes out in order once the channel is ready.
    void sendOrHoldCallSignalFrame(const Json &frame);
    void sendHeldCallSignals();
    qsizetype heldCallSignalCount() const { return m_heldCallSignalFrames.size(); }
    QCoro::Task<void> _receiveProtectedCallSignal(Json event);

    // ---- Session lifecycle ---------------------------------------------------------------
    QCoro::Task<void> initialize();
    QCoro::Task<bool> verify(QString email, QString code);
    QCoro::Task<void> completeQrLogin(Json answer);
    QCoro::Task<void> saveProfile(QString displayName, QString username, QString bio,
                                  std::optional<QString> avatarUrl, bool avatarChanged);
    QCoro::Task<void> initializeMessenger();
    QCoro::Task<void> resumeMessenger();
    QCoro::Task<void> logout();

    const Json &profile() const { return m_profile; }
    QString currentUserId() const;
    QString displayName() const;
    PublicUser _me() const;
    bool initialized() const { return m_initialized; }
    bool loading() const { return m_loading; }
    bool signedIn() const { return m_accessToken.has_value(); }
    bool needsProfile() const;
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    const std::optional<QString> &lastError() const { return m_lastError; }

    PushNotifications &push() { return m_push; }
    KilmService &kilm() { return *m_kilm; }
    // The encryption service: created on first use, kept for this object's life (also
    // across sign-out, so the keys found stay in memory).
    E2eeService &e2ee();
    // `request` bound to this object, as the encryption service takes it.
    std::function<QCoro::Task<Json>(QString, QString, std::optional<Json>)> requestOperation();
    SecureStore &secureStore() { return *m_services.secureStore; }
    PreferencesStore *prefs() const { return m_prefs.get(); }

    // ---- Appearance map ---------------------------------------------------------------------
    const Json &appearance() const { return m_appearance; }
    // Puts the value in, notifies, then stores the whole map under "appearance".
    QCoro::Task<void> set(QString key, Json value);
    Q_INVOKABLE void setAppearance(const QString &key, const QVariant &value);
    // Changes only the map; the next `set` stores the removal.
    Q_INVOKABLE void removeAppearanceKey(const QString &key);
    Q_INVOKABLE bool flag(const QString &key) const;
    Q_INVOKABLE QString choice(const QString &key, const QString &fallback) const;
    Q_INVOKABLE double number(const QString &key, double fallback) const;
    Q_INVOKABLE QVariant appearanceValue(const QString &key) const;
    quint32 colorArgb(const QString &key, quint32 fallback) const;
    ThemeMode themeMode() const;
    int themeModeValue() const { return static_cast<int>(themeMode()); }
    quint32 accentArgb() const;
    QColor accent() const;
    double fontSize() const;

    // ---- Shared lists (filled by the chat, contact and call loads) ------------------------
    const QList<ChatModel> &chats() const { return m_chats; }
    const QList<ChatModel> &archivedChats() const { return m_archivedChats; }
    const QList<PublicUser> &contacts() const { return m_contacts; }
    const QList<CallModel> &calls() const { return m_calls; }
    const QHash<QString, Timeline> &messages() const { return m_messages; }
    const std::optional<CallModel> &incomingCall() const { return m_incomingCall; }
    const std::optional<CallModel> &activeCall() const { return m_activeCall; }
    QString draft(const QString &chatId) const { return m_drafts.value(chatId); }

    QString _cacheKey() const { return QStringLiteral("messenger.cache.") + currentUserId(); }
    QString _draftPrefix() const { return QStringLiteral("messenger.draft.") + currentUserId() + QLatin1Char('.'); }

    void notify() { Q_EMIT changed(); }

    // ---- Chats and message timeline (app/core/timeline) ----------------------------------
    QCoro::Task<void> loadChats(bool archived = false);
    // A reload of the active chat list for a realtime event, nobody waiting for it. Events
    // that come while one runs are served by one more reload after it, not one each.
    void _reloadChatsSoon();
    QCoro::Task<void> loadMessages(QString chatId, bool older = false);
    QCoro::Task<QList<ChatMessage>> searchMessages(QString chatId, QString query);
    QSet<QString> favoriteChatIds() const;
    bool isFavoriteChat(const QString &chatId) const;
    void setChatFavorite(const QString &chatId, bool favorite);
    bool hasMoreMessages(const QString &chatId) const { return m_hasMoreMessages.value(chatId, false); }
    QCoro::Task<ChatMessage> _decryptMessage(ChatMessage message);
    void _upsertMessage(const ChatMessage &message);
    void _replaceMessage(const QString &chatId, const QString &messageId,
                         const std::function<ChatMessage(const ChatMessage &)> &transform);
    QCoro::Task<void> _receiveRealtimeMessage(Json messageObject);
    QCoro::Task<void> _receiveRealtimeEdit(Json event);
    // The timeline part of an arriving message: insert it and publish it when it is not ours.
    void _applyArrivedMessage(const ChatMessage &message);

    // ---- Realtime channel (app/core/realtime) ---------------------------------------------
    QCoro::Task<void> _connectRealtime();
    QCoro::Task<void> _disconnectRealtime();
    void _onRealtimeData(const QString &frame);
    void _onRealtimeDisconnected();
    QCoro::Task<void> _resyncAfterRealtimeReady();
    void _applyPresence(const QString &userId, bool online, std::optional<Timestamp> lastSeenAt);
    void _applyTyping(const QString &chatId, const QString &userId, bool active);
    void sendTyping(const QString &chatId, bool active);
    bool realtimeReady() const { return m_realtimeReady; }
    const QHash<QString, QSet<QString>> &typingUsers() const { return m_typingUsers; }
    // Call events ("call.started", "call.updated", "call.changed", "call.signal") go to this
    // handler, installed by the call bookkeeping; without one they are dropped.
    using RealtimeCallHandler = std::function<void(const QString &type, const Json &event)>;
    void setRealtimeCallHandler(RealtimeCallHandler handler) { m_realtimeCallHandler = std::move(handler); }
    // Sends one frame (a "call.signal", a typing mark) on a ready channel; false when none is.
    bool _sendRealtimeFrame(const Json &frame);

    // ---- Offline cache and drafts (app/core/cache) ------------------------------------------
    QCoro::Task<void> _saveMessengerCache();
    QCoro::Task<void> _loadMessengerCache();
    QCoro::Task<void> clearOfflineCache();
    QCoro::Task<void> _loadSecureDrafts();
    QCoro::Task<void> saveDraft(QString chatId, QString text);
    QCoro::Task<void> clearDraft(QString chatId) { return saveDraft(std::move(chatId), QString()); }
    // Starts a cache save that nobody waits for; its failure is dropped.
    void _startCacheSave();

Q_SIGNALS:
    void changed();
    // Messages of other users that arrived over the realtime channel, already opened.
    void incomingMessages(const kestalunid::ChatMessage &message);
    // Answers of bots to a pressed button, as the server sent them.
    void botAnswers(const kestalunid::Json &answer);
    // A reconnect of the realtime channel was scheduled after this delay.
    void realtimeReconnectScheduled(qint64 delayMs);
    // Opened call signals for the call screen; kept in a bounded queue while nobody listens.
    void callSignals(const kestalunid::Json &event);

private:
    struct HttpAnswer {
        int status = 0;
        Json value;
    };
    QCoro::Task<HttpAnswer> sendOnce(QString method, QString path, std::optional<Json> body);
    QCoro::Task<void> fetchProfile();
    QCoro::Task<ChatModel> adoptCreatedChat(Json answer, QString failureText);
    QCoro::Task<void> forgetChat(QString chatId);
    QCoro::Task<void> finishCall(QString callId, QString action);
    std::optional<CallModel> findCall(const QString &callId, bool includeIncoming) const;
    // The guarded part of the messenger start: encryption start, the list loads, the cache.
    QCoro::Task<void> runMessengerStart();
    // The list loads of the messenger start and resume, run together; the first failure
    // is raised once all have ended.
    QCoro::Task<void> runListLoads(bool withArchived);
    // Loads of the contact list and the call history that run beside the chat loads (start,
    // resume, resynchronisation). Their units add `loadContacts()` and `loadCalls()` here.
    std::vector<QCoro::Task<void>> _contactAndCallLoads(bool contacts, bool calls);
    void scheduleRealtimeReconnect();
    QCoro::Task<void> runChatReloads();
    void handleRealtimeEvent(const QString &type, const Json &event);
    void applyReactionsEvent(const Json &event);
    void applyReadEvent(const Json &event);
    // Removes every message with this id from the chat's loaded timeline, if it has one.
    void removeMessageById(const QString &chatId, const QString &messageId);
    TimelineLookup &lookupFor(const QString &chatId);
    CacheWriter &cacheWriter();

    AppConfig m_config;
    PlatformServices m_services;
    QNetworkAccessManager *m_http = nullptr;
    PushNotifications m_push;
    KilmService *m_kilm = nullptr; // child of this object
    std::unique_ptr<AttachmentCache> m_attachmentBytes;
    std::unique_ptr<E2eeService> m_e2ee;

    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::shared_ptr<SharedOperation> m_rotation;

    std::shared_ptr<PreferencesStore> m_prefs;
    Json m_profile = Json::object();
    Json m_appearance = Json::object();
    QHash<QString, QString> m_drafts;
    QList<ChatModel> m_chats;
    QList<ChatModel> m_archivedChats;
    QList<PublicUser> m_contacts;
    QList<CallModel> m_calls;
    QHash<QString, Timeline> m_messages;
    std::optional<CallModel> m_incomingCall;
    std::optional<CallModel> m_activeCall;
    OrderedChain m_callSignalSendChain;
    OrderedChain m_callSignalReceiveChain;
    QList<Json> m_pendingCallSignals;
    QList<Json> m_heldCallSignalFrames;

    QHash<QString, bool> m_hasMoreMessages;
    QHash<QString, std::shared_ptr<TimelineLookup>> m_lookups;
    QHash<QString, QSet<QString>> m_typingUsers;
    QHash<QString, QTimer *> m_typingTimers;
    RealtimeConnection *m_socket = nullptr; // a child of this object while it exists
    QTimer *m_reconnectTimer = nullptr;
    int m_reconnectAttempt = 0;
    bool m_realtimeReady = false;
    // The last socket ended after "authenticate" without "ready": the token may have expired.
    bool m_realtimeRenewalDue = false;
    std::shared_ptr<SharedOperation> m_resync;
    bool m_chatReloadRunning = false;
    bool m_chatReloadAgain = false;
    RealtimeCallHandler m_realtimeCallHandler;
    std::unique_ptr<CacheWriter> m_cacheWriter;
    // While the resynchronisation reloads every chat, pages hold their saves back and it saves
    // once after the run (a save writes the whole copy; awaited one by one, saves cannot coalesce).
    bool m_cacheSavesHeld = false;
    bool m_cacheSaveHeldBack = false;
    bool m_cacheDocumentRead = false; // the start found a readable offline copy

    bool m_initialized = false;
    bool m_loading = false;
    std::optional<QString> m_lastError;
    // Ends first when this object goes: detached work then stops at its next checkpoint.
    Lifetime m_lifetime;
};

} // namespace kestalunid
