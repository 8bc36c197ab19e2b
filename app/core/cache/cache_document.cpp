/*
 * Converts between the in-memory chat lists and timelines and the JSON text of the offline copy.
 * On the way out, a snapshot trims each timeline and is then turned into text, either in one go or
 * by a builder that remembers the text of every timeline from its previous document. On the way
 * in, the text is read list by list into optionals, so a failure midway keeps what came before it,
 * and the timelines are sorted at the end.
 */
#include "cache_document.h"

namespace kestalunid {

// With 250 messages of which those at 10 and 40 are not sent, recentFrom is 150 and the result has
// 102: the two old ones first, then 150 to 249. The order of the input is kept.
Timeline retainedMessages(const Timeline &timeline)
{
    const qsizetype count = timeline.size();
    if (count <= kCachedMessagesPerChat)
        return timeline; // shared, not copied
    const qsizetype recentFrom = count - kCachedMessagesPerChat;
    Timeline recent = timeline.mid(recentFrom);
    // Equal counts prove that the skipped part holds no unconfirmed message.
    if (recent.unconfirmedCount() == timeline.unconfirmedCount())
        return recent; // no unconfirmed message among the older ones: no need to walk them
    Timeline kept;
    for (qsizetype i = 0; i < recentFrom; ++i)
        if (timeline[i].delivery != DeliveryState::Sent)
            kept.appendFrom(timeline, i);
    kept.reserve(kept.size() + kCachedMessagesPerChat);
    for (qsizetype i = recentFrom; i < count; ++i)
        kept.appendFrom(timeline, i);
    return kept;
}

CacheSnapshot takeCacheSnapshot(QString key, const QList<ChatModel> &chats, const QList<ChatModel> &archivedChats,
                                const QHash<QString, Timeline> &messages)
{
    // The lists are taken by implicit sharing, so this costs little on the calling thread; the
    // expensive text is made later from the snapshot.
    CacheSnapshot snapshot{std::move(key), chats, archivedChats, {}};
    snapshot.timelines.reserve(messages.size());
    for (auto it = messages.cbegin(); it != messages.cend(); ++it)
        snapshot.timelines.append({it.key(), retainedMessages(it.value())});
    return snapshot;
}

QString buildCacheDocument(const CacheSnapshot &snapshot)
{
    Json timelines = Json::object();
    for (const auto &[chatId, messages] : snapshot.timelines)
        timelines[toStd(chatId)] = writeRecordList(messages);
    Json document = Json::object();
    document["chats"] = writeRecordList(snapshot.chats);
    document["archivedChats"] = writeRecordList(snapshot.archivedChats);
    document["messages"] = std::move(timelines);
    return QString::fromUtf8(dumpJson(document));
}

namespace {

// Whether both hold the very same records in the same order. A record never changes once
// placed and lives at one address while any timeline holds it, so such timelines are equal
// without comparing a single message.
bool sameRecords(const Timeline &a, const Timeline &b)
{
    // Equal sizes let the loop below test only one end.
    if (a.size() != b.size())
        return false;
    // Compares addresses, not contents: an equal message held in another record counts as a change
    // and merely costs a rewrite of that chat's text.
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (x.operator->() != y.operator->())
            return false;
    return true;
}

} // namespace

// Joins the JSON by hand so that stored text can be inserted as it is, without being parsed or
// dumped again.
QString CacheDocumentBuilder::build(const CacheSnapshot &snapshot)
{
    QHash<QString, Written> written;
    written.reserve(snapshot.timelines.size());
    QByteArray document = "{\"chats\":" + dumpJson(writeRecordList(snapshot.chats)) + ",\"archivedChats\":"
        + dumpJson(writeRecordList(snapshot.archivedChats)) + ",\"messages\":{";
    bool first = true;
    for (const auto &[chatId, messages] : snapshot.timelines) {
        const auto before = m_written.constFind(chatId);
        // A chat that is new or changed is dumped now; otherwise the earlier entry is copied,
        // which shares its text.
        Written entry = before != m_written.cend() && sameRecords(before->messages, messages)
            ? *before
            : Written{messages, dumpJson(writeRecordList(messages))};
        if (!first)
            document += ',';
        first = false;
        // Dumped as a JSON string, so quotes or backslashes in an id are escaped.
        document += dumpJson(Json(toStd(chatId)));
        document += ':';
        document += entry.text;
        written.insert(chatId, std::move(entry));
    }
    document += "}}";
    // Replacing the whole map forgets chats absent from this snapshot, and with them the records
    // they kept alive. If anything above throws, the previous map stays in place.
    m_written = std::move(written);
    return QString::fromUtf8(document);
}

namespace {

QList<ChatModel> *beginChats(std::optional<QList<ChatModel>> &slot)
{
    slot.emplace();
    return &*slot;
}

// The slot is filled before the key is looked up, so a missing key gives a present but empty list.
// Elements go straight into the slot: if the third one is damaged, the first two remain.
void readChats(const Json &document, const char *key, std::optional<QList<ChatModel>> &slot)
{
    QList<ChatModel> *target = beginChats(slot);
    const auto list = document.find(key);
    if (list == document.end())
        return;
    if (!list->is_array())
        throw FormatError(QStringLiteral("Неверный формат кэша."));
    for (const Json &element : *list)
        target->append(ChatModel::fromJson(json::requireObject(element, "чат")));
}

} // namespace

ReadCache readCacheDocument(const QString &text)
{
    ReadCache read;
    try {
        const auto decoded = parseJson(text.toUtf8());
        if (!decoded || !decoded->is_object())
            throw FormatError(QStringLiteral("Неверный формат кэша."));
        const Json &document = *decoded;
        readChats(document, "chats", read.chats);
        readChats(document, "archivedChats", read.archivedChats);
        // Reached only when both chat lists were read in full; damage in archivedChats therefore
        // leaves `messages` absent, so a caller can tell it from an empty map.
        read.messages.emplace();
        const auto timelines = document.find("messages");
        if (timelines != document.end()) {
            if (!timelines->is_object())
                throw FormatError(QStringLiteral("Неверный формат кэша."));
            for (const auto &[chatId, list] : timelines->items()) {
                if (!list.is_array())
                    throw FormatError(QStringLiteral("Неверный формат кэша."));
                // A reference into the result, so messages read before a damaged one stay in their
                // timeline.
                Timeline &timeline = (*read.messages)[fromStd(chatId)];
                for (const Json &element : list) {
                    ChatMessage message = ChatMessage::fromJson(json::requireObject(element, "сообщение"));
                    if (message.delivery == DeliveryState::Sending)
                        message.delivery = DeliveryState::Failed;
                    timeline.append(std::move(message));
                }
            }
        }
    } catch (...) {
        // Nothing read so far is cleared, and the caller learns of the damage from this flag
        // instead of an exception.
        read.failed = true;
    }
    // Placed after the catch so that partly read timelines are sorted as well.
    if (read.messages)
        for (Timeline &timeline : *read.messages)
            timeline.sortByCreation(); // kept sorted: placing messages relies on it
    return read;
}

} // namespace kestalunid
