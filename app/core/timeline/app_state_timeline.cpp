// AppState: chat lists, message timelines, opening sealed messages, search, favourites.

#include "../app_state.h"
#include "base/api/path_segment.h"
#include "base/async/detached.h"
#include "base/async/pause.h"
#include "e2ee/e2ee_payload.h"
#include "e2ee/e2ee_service.h"
#include "page_merge.h"
#include "timeline_lookup.h"

#include <QElapsedTimer>
#include <QUrl>

namespace kestalunid {

namespace {

const QString kUnreadablePlaceholder = QStringLiteral("🔒 Не удалось расшифровать сообщение");

// A sealed attachment as its opened metadata describes it; the location and the sealing
// parameters stay.
MessageAttachment attachmentFromMetadata(const MessageAttachment &sealed, const Json &metadata)
{
    // A field that is missing or of another type, such as the string "120", counts as absent, so
    // one bad field does not cost the rest of the metadata.
    const auto number = [&](const char *key) -> std::optional<qint64> {
        const auto it = metadata.find(key);
        if (it == metadata.end() || !it->is_number())
            return std::nullopt;
        try {
            return json::optionalNumber(metadata, key);
        } catch (const FormatError &) {
            return std::nullopt; // out of range: as if absent
        }
    };
    const auto text = [&](const char *key, const QString &fallback) {
        const auto it = metadata.find(key);
        return it != metadata.end() && it->is_string() ? fromStd(it->get<std::string>()) : fallback;
    };
    MessageAttachment opened;
    opened.url = sealed.url;
    opened.encryption = sealed.encryption;
    opened.name = text("name", QStringLiteral("Вложение"));
    opened.mimeType = text("mimeType", QStringLiteral("application/octet-stream"));
    // An unusable size falls back to the sealed attachment's own, while duration, width and height
    // simply stay unset.
    opened.size = number("size").value_or(sealed.size);
    opened.durationMs = number("durationMs");
    opened.width = number("width");
    opened.height = number("height");
    return opened;
}

QString queryComponent(const QString &text)
{
    // Encodes everything but letters, digits and a few marks, so user text cannot break the query
    // apart: "a&b" becomes "a%26b". The result is pure ASCII, which makes the Latin-1 conversion
    // lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

TimelineLookup &AppState::lookupFor(const QString &chatId)
{
    // The first access creates an empty pointer, filled just below. The lookup lives behind that
    // pointer, so the returned reference stays good when the map moves its entries.
    auto &lookup = m_lookups[chatId];
    if (!lookup)
        lookup = std::make_shared<TimelineLookup>();
    return *lookup;
}

QCoro::Task<void> AppState::loadChats(bool archived)
{
    const QString path = QStringLiteral("/chats?archived=") + (archived ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral("&limit=100");
    const Json answer = co_await request(QStringLiteral("GET"), path);
    // Parsed into a local first: a malformed answer throws here and leaves the old list standing.
    QList<ChatModel> loaded = readRecordList<ChatModel>(answer, "список чатов");
    (archived ? m_archivedChats : m_chats) = std::move(loaded);
    notify();
}

void AppState::_reloadChatsSoon()
{
    // One run at a time. A request that comes during a run only raises a flag, so five events
    // during one load cause one further load, not five.
    if (m_chatReloadRunning) {
        m_chatReloadAgain = true;
        return;
    }
    m_chatReloadRunning = true;
    startDetached(runChatReloads());
}

QCoro::Task<void> AppState::runChatReloads()
{
    // A burst of events asks for a reload with every event; the list follows it at most this
    // often (the first reload is not delayed), so the loads do not run back to back.
    constexpr std::chrono::milliseconds kReloadSpacing{500};
    // Taken before the first await; a checkpoint on it stands between each await of the loop and
    // the next use of a member.
    const LifetimeToken owner = m_lifetime.token();
    QElapsedTimer sinceLoad;
    do {
        // Cleared before the load, not after it: a request that arrives while the load is under
        // way may concern a change the answer no longer caught, and has to reach the loop's test.
        m_chatReloadAgain = false;
        sinceLoad.start();
        try {
            co_await loadChats();
        } catch (...) {
            // Dropped like any detached load; the next event or resync loads again.
        }
        co_await owner.checkpoint();
        if (m_chatReloadAgain) {
            // Measured from the start of the load: one that took 120 ms leaves a pause of 380 ms,
            // one that took 700 ms gives -200 and the next begins at once. The flag stays raised
            // through the pause, so requests made meanwhile join the coming load.
            const auto left = kReloadSpacing - std::chrono::milliseconds(sinceLoad.elapsed());
            if (left.count() > 0) {
                co_await pauseFor(this, left);
                co_await owner.checkpoint();
            }
        }
    } while (m_chatReloadAgain);
    // Nothing suspends between the loop's last test and this reset, so a request is either seen by
    // the loop or starts a run of its own.
    m_chatReloadRunning = false;
}

// The chat id is taken by value because the coroutine still reads it after its awaits, when the
// caller's string may be gone.
QCoro::Task<void> AppState::loadMessages(QString chatId, bool older)
{
    // A cheap copy that shares its records. Compared with the timeline as it stands after the
    // load, it tells mergePage what was added, replaced or deleted in between.
    const Timeline snapshot = m_messages.value(chatId);
    const QString userId = currentUserId();

    QString path = QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/messages?limit=50");
    // The timeline is sorted oldest first, so its first message marks where the older page ends.
    // With nothing loaded there is no such mark, and the request is the same as for the newest
    // page.
    if (older && !snapshot.isEmpty())
        path += QStringLiteral("&before=") + queryComponent(snapshot.first().createdAt.toIsoString());
    const Json answer = co_await request(QStringLiteral("GET"), path);
    json::requireObject(answer, "страница сообщений");
    if (currentUserId() != userId)
        co_return; // the user changed while the page was loading

    const auto items = answer.find("items");
    if (items == answer.end())
        throw FormatError(QStringLiteral("Неверный формат ответа: поле «items» должно быть списком."));
    const QList<ChatMessage> read = readRecordList<ChatMessage>(*items, "сообщение");
    // Open all at once; the page keeps the server's order.
    std::vector<QCoro::Task<ChatMessage>> opening;
    opening.reserve(static_cast<size_t>(read.size()));
    // A QCoro task begins to run when it is created, so this loop sets every opening going before
    // the first one is awaited.
    for (const ChatMessage &message : read)
        opening.push_back(_decryptMessage(message));
    QList<ChatMessage> page;
    page.reserve(read.size());
    std::exception_ptr failure;
    // Each task is awaited even after one has failed, so none is still running when the first
    // error is thrown on. A failure discards the whole page and leaves the timeline as it was.
    for (auto &task : opening) {
        try {
            page.append(co_await std::move(task));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    // Checked again because opening the messages also suspends; without this the former user's
    // messages could land in the new user's state.
    if (currentUserId() != userId)
        co_return;

    // Read afresh, since sends, arrivals and deletions may have changed it during the awaits. Keep
    // this read and the insert below free of awaits between them, or a change made there would be
    // overwritten.
    const Timeline current = m_messages.value(chatId);
    Timeline merged = timeline::mergePage(snapshot, current, page, older);
    // A missing cursor and a null one both mean that no older messages remain.
    const auto cursor = answer.find("nextCursor");
    const bool hasMore = cursor != answer.end() && !cursor->is_null();
    // A page that changes nothing (the usual answer after a reconnect, for most chats of the
    // offline copy) needs no save: each save writes the whole copy again. Whether older
    // messages remain is not part of the copy, so it alone is no reason to save.
    const bool changed = !m_messages.contains(chatId) || merged != current;
    // The comparison with the old state has to come before this insert, which moves the merged
    // timeline away and creates the entry that was tested for.
    m_messages.insert(chatId, std::move(merged));
    m_hasMoreMessages.insert(chatId, hasMore);
    if (changed && m_cacheSavesHeld)
        m_cacheSaveHeldBack = true; // the resynchronisation saves once after its run
    else if (changed)
        co_await _saveMessengerCache();
    notify();
}

QCoro::Task<ChatMessage> AppState::_decryptMessage(ChatMessage message)
{
    ChatMessage::Changes changes;
    changes.text = message.text;
    // A damaged sealed message (its sender's or the server's fault) reads as unreadable, like
    // one under an unknown key, rather than failing the whole page it came in. Server and store
    // failures still reach the caller.
    if (message.encryption) {
        // Stays empty when the service yields no text as well as when the payload is malformed;
        // both end in the placeholder.
        std::optional<QString> opened;
        try {
            const E2eePayload payload = E2eePayload::fromMessageEncryption(*message.encryption);
            opened = co_await e2ee().decryptText(message.chatId, message.senderId, message.clientId, payload,
                                                 requestOperation());
        } catch (const FormatError &) {
            opened.reset();
        }
        changes.text = opened.value_or(kUnreadablePlaceholder);
    }
    if (message.attachment && message.attachment->encryption) {
        const MessageAttachment &sealed = *message.attachment;
        const AttachmentEncryption &parameters = *sealed.encryption;
        std::optional<Json> metadata;
        try {
            metadata = co_await e2ee().decryptFileMetadata(message.chatId, parameters.keyVersion, parameters.fileId,
                                                           parameters.metadataNonce, parameters.metadataCiphertext,
                                                           parameters.metadataMac, requestOperation());
        } catch (const FormatError &) {
            metadata.reset();
        }
        // Without metadata no attachment change is set, and the message still comes through with
        // its text.
        if (metadata)
            changes.attachment = attachmentFromMetadata(sealed, *metadata);
    }
    co_return message.copyWith(changes);
}

void AppState::_upsertMessage(const ChatMessage &message)
{
    // Creates an empty timeline when the chat has none yet.
    Timeline &timeline = m_messages[message.chatId];
    TimelineLookup &lookup = lookupFor(message.chatId);
    // Matches by id or by sender and client id, so a message already placed under another id is
    // replaced rather than shown twice.
    const qsizetype index = lookup.find(timeline, message.id, message.senderId, message.clientId);
    // Must happen before the placing: afterwards this index may hold another record, and the old
    // keys could no longer be read from it.
    if (index >= 0)
        lookup.forget(timeline[index]);
    timeline::placeSorted(timeline, index, message);
    lookup.add(message);
    // Placing changed the timeline's generation. As the index was updated by hand to match, it
    // takes over the new number; otherwise the next search would rebuild it in full.
    lookup.remember(timeline);
    notify();
}

void AppState::_replaceMessage(const QString &chatId, const QString &messageId,
                               const std::function<ChatMessage(const ChatMessage &)> &transform)
{
    // A chat without a timeline is left alone. In a chat that has one, the save and the
    // notification run even if the message is not found.
    const auto found = m_messages.find(chatId);
    if (found == m_messages.end())
        return;
    Timeline &timeline = *found;
    TimelineLookup &lookup = lookupFor(chatId);
    const qsizetype index = lookup.findById(timeline, messageId);
    if (index >= 0) {
        ChatMessage replacement = transform(timeline[index]);
        lookup.forget(timeline[index]);
        // Kept in its place, as the replacement would be; a changed creation time (which
        // no caller makes) still leaves the timeline sorted.
        timeline::placeSorted(timeline, index, replacement);
        lookup.add(replacement);
        lookup.remember(timeline);
    }
    _startCacheSave();
    notify();
}

void AppState::_applyArrivedMessage(const ChatMessage &message)
{
    _upsertMessage(message);
    // Emitted after the message is placed, so a directly connected slot already finds it in the
    // timeline. The user's own messages are placed without a signal.
    if (message.senderId != currentUserId())
        Q_EMIT incomingMessages(message);
}

QCoro::Task<void> AppState::_receiveRealtimeMessage(Json messageObject)
{
    // Opened before it is placed, so the timeline receives the readable text or the placeholder.
    const ChatMessage opened = co_await _decryptMessage(ChatMessage::fromJson(messageObject));
    _applyArrivedMessage(opened);
    _reloadChatsSoon();
    _startCacheSave();
}

QCoro::Task<void> AppState::_receiveRealtimeEdit(Json event)
{
    const QString chatId = json::requireText(event, "chatId");
    const QString messageId = json::requireText(event, "messageId");
    const Timestamp editedAt = json::requireTime(event, "editedAt");
    const auto timelineIt = m_messages.constFind(chatId);
    if (timelineIt == m_messages.cend())
        co_return;
    const qsizetype index = lookupFor(chatId).findById(*timelineIt, messageId);
    if (index < 0)
        co_return;
    // A copy, not a reference: the await below lets the timeline change, which could release the
    // record.
    const ChatMessage found = timelineIt->at(index);

    QString text = json::textOr(event, "text", {});
    std::optional<MessageEncryption> encryption;
    if (const Json *sealed = json::objectOrNull(event, "encryption")) {
        encryption = MessageEncryption::fromJson(*sealed);
        // The event brings only the new sealed text. The chat, sender and client id needed to open
        // it come from the message being edited.
        ChatMessage probe = found;
        probe.encryption = encryption;
        text = (co_await _decryptMessage(probe)).text;
    }
    // Searches by id again, because the index found above may be out of date after the await. If
    // the message was deleted meanwhile, the transform is not called. It runs before this call
    // returns, so capturing locals by reference is fine.
    _replaceMessage(chatId, messageId, [&](const ChatMessage &message) {
        ChatMessage::Changes changes;
        changes.text = text;
        changes.editedAt = editedAt;
        changes.encryption = encryption;
        return message.copyWith(changes);
    });
}

QCoro::Task<QList<ChatMessage>> AppState::searchMessages(QString chatId, QString query)
{
    const QString trimmed = query.trimmed();
    // Counted after trimming: " a " has one character left and returns an empty result without a
    // request.
    if (trimmed.size() < 2)
        co_return QList<ChatMessage>();
    const QString needle = trimmed.toLower();
    QList<ChatMessage> found;
    // Only sealed messages that are already loaded are matched here, by their opened text; the
    // rest is left to the server's search.
    for (const ChatMessage &message : m_messages.value(chatId))
        if (message.encryption && message.text.toLower().contains(needle))
            found.append(message);

    const Json answer = co_await request(QStringLiteral("GET"), QStringLiteral("/chats/") + pathSegment(chatId)
                                             + QStringLiteral("/messages/search?q=") + queryComponent(trimmed)
                                             + QStringLiteral("&limit=50"));
    const QList<ChatMessage> read = readRecordList<ChatMessage>(answer, "сообщение");
    std::vector<QCoro::Task<ChatMessage>> opening;
    for (const ChatMessage &message : read)
        opening.push_back(_decryptMessage(message));
    std::exception_ptr failure;
    for (auto &task : opening) {
        try {
            found.append(co_await std::move(task));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    // Local matches stand first in the list. A message found both ways keeps that place but takes
    // the server's record, which comes later.
    co_return timeline::dedupeKeepingLast(found, [](const ChatMessage &message) { return message.id; });
}

QSet<QString> AppState::favoriteChatIds() const
{
    QSet<QString> ids;
    // A missing or malformed entry reads as no favourites, and items that are not strings are
    // skipped.
    const auto list = m_appearance.find("favoriteChats");
    if (list == m_appearance.end() || !list->is_array())
        return ids;
    for (const Json &entry : *list)
        if (entry.is_string())
            ids.insert(fromStd(entry.get<std::string>()));
    return ids;
}

bool AppState::isFavoriteChat(const QString &chatId) const
{
    return favoriteChatIds().contains(chatId);
}

void AppState::setChatFavorite(const QString &chatId, bool favorite)
{
    // The stored list is read whole, changed and written back. Being a set, it takes a repeated
    // add or remove without effect.
    QSet<QString> ids = favoriteChatIds();
    if (favorite)
        ids.insert(chatId);
    else
        ids.remove(chatId);
    QStringList sorted(ids.cbegin(), ids.cend());
    sorted.sort(); // a stable order: the stored text does not change with hashing
    Json list = Json::array();
    for (const QString &id : sorted)
        list.push_back(toStd(id));
    // An appearance choice like any other: `set` notifies and persists the whole map.
    startDetached(set(QStringLiteral("favoriteChats"), std::move(list)));
}

} // namespace kestalunid
