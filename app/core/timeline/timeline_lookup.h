#pragma once

// Finding and placing messages in a timeline sorted by creation time without walking it.
// A chat's lookup maps ids and (sender, client id) pairs to creation times; the position is
// then found by binary search. The lookup remembers the generation of the list it describes:
// when the list was changed behind its back it is rebuilt before use.

#include "timeline.h"

#include <QHash>
#include <QSet>
#include <limits>

namespace kestalunid {

struct TimelineLookup {
    // No list has this generation: a new lookup is built on first use.
    quint64 generation = std::numeric_limits<quint64>::max();
    QHash<QString, Timestamp> createdById;
    // A client id names a message only together with its sender: another member choosing
    // the same client id must not replace someone else's message.
    QHash<QString, Timestamp> createdByClientKey;
    // Per reader: every message created at or before this time carries the reader's read
    // mark where it needs one, so a new read mark only walks what came after. A message
    // placed without the mark lowers it; a rebuild forgets it.
    QHash<QString, Timestamp> readUpTo;
    // Ids that more than one message carries (the server's fault, kept as it came): the index
    // holds one time per id, so these are looked for by walking.
    QSet<QString> repeatedIds;

    static QString clientKey(const QString &senderId, const QString &clientId)
    {
        return senderId + QLatin1Char(':') + clientId;
    }

    // Rebuilds when `timeline` is not the list this lookup was made for.
    void sync(const Timeline &timeline);
    void rebuild(const Timeline &timeline);
    void remember(const Timeline &timeline);
    void add(const ChatMessage &message);
    void forget(const ChatMessage &message);

    // Index of the first message with this id, or with this client id from this sender; -1.
    qsizetype find(const Timeline &timeline, const QString &id, const QString &senderId, const QString &clientId);
    qsizetype findById(const Timeline &timeline, const QString &id);
};

namespace timeline {

// Where a message created at `createdAt` goes so that equal times keep arrival order.
qsizetype insertionPoint(const Timeline &timeline, const Timestamp &createdAt);

// Puts `message` in the place of the message at `index` (or appends it when `index` is -1)
// and moves it to where its creation time belongs, as a stable sort of the list would.
void placeSorted(Timeline &timeline, qsizetype index, ChatMessage message);

} // namespace timeline
} // namespace kestalunid
