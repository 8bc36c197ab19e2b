#pragma once

// The offline cache document: the chat lists and the recent part of every loaded timeline,
// as one JSON text. Building and reading it are pure and run off the UI thread.

#include "../timeline/timeline.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <optional>

namespace kestalunid {

// What a save writes, taken on the UI thread. It shares the records of the lists (no record
// is copied) and the UI may change its lists while the worker reads these.
struct CacheSnapshot {
    QString key;
    QList<ChatModel> chats;
    QList<ChatModel> archivedChats;
    // chat id → the retained messages, oldest first, in the order of the timelines map
    QList<QPair<QString, Timeline>> timelines;
};

// How many confirmed messages of a timeline are kept; older unconfirmed ones are kept too.
inline constexpr qsizetype kCachedMessagesPerChat = 100;

Timeline retainedMessages(const Timeline &timeline);
CacheSnapshot takeCacheSnapshot(QString key, const QList<ChatModel> &chats, const QList<ChatModel> &archivedChats,
                                const QHash<QString, Timeline> &messages);

// {"chats": [...], "archivedChats": [...], "messages": {chatId: [...]}} in this order.
QString buildCacheDocument(const CacheSnapshot &snapshot);

// Builds the same documents one after the other, writing again only the timelines that
// changed since the last one: a timeline that still holds the very same records reuses its
// text. (Reloading one chat of two hundred then costs one chat, not the whole copy.) Used by
// one thread at a time.
class CacheDocumentBuilder {
public:
    QString build(const CacheSnapshot &snapshot);

private:
    struct Written {
        Timeline messages; // keeps the records alive, so their addresses stay theirs
        QByteArray text;
    };
    QHash<QString, Written> m_written;
};

// What could be read from a stored document. A list is present once its reading began
// (it then holds what was read before a failure); `failed` says the document is damaged.
struct ReadCache {
    std::optional<QList<ChatModel>> chats;
    std::optional<QList<ChatModel>> archivedChats;
    std::optional<QHash<QString, Timeline>> messages;
    bool failed = false;
};

// Messages stored while being sent come back as failed: their send ended with the program.
ReadCache readCacheDocument(const QString &text);

} // namespace kestalunid
