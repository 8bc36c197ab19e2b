#pragma once

// Finding and placing messages in a timeline sorted by creation time without walking it.
// A chat's lookup maps ids and client ids to creation times; the position is then found by
// binary search. The lookup remembers the list it describes (its storage and length): when
// the list was changed behind its back it is rebuilt before use.

#include "timeline.h"

#include <QHash>

namespace kestalunid {

struct TimelineLookup {
    const void *storage = nullptr;
    qsizetype length = -1;
    QHash<QString, Timestamp> createdById;
    QHash<QString, Timestamp> createdByClientId;

    // Rebuilds when `timeline` is not the list this lookup was made for.
    void sync(const Timeline &timeline);
    void rebuild(const Timeline &timeline);
    void remember(const Timeline &timeline);
    void add(const ChatMessage &message);
    void forget(const ChatMessage &message);

    // Index of the first message with this id or this client id, or -1.
    qsizetype find(const Timeline &timeline, const QString &id, const QString &clientId);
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
