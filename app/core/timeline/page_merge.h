#pragma once

// Merging a page of server messages into a timeline that may have changed while the page
// was loading (sends, realtime arrivals, deletions).

#include "timeline.h"

namespace kestalunid::timeline {

// Identity of a message within a page merge: sender and client id.
QString mergeKey(const ChatMessage &message);

// `snapshot` is the timeline when the page was asked for, `current` the timeline now,
// `page` the opened messages of the answer. Returns the new timeline, sorted oldest first.
Timeline mergePage(const Timeline &snapshot, const Timeline &current, const QList<ChatMessage> &page, bool older);

// Keeps the first place of every key and the last record given under it.
template <typename KeyOf>
QList<ChatMessage> dedupeKeepingLast(const QList<ChatMessage> &messages, KeyOf keyOf)
{
    QList<ChatMessage> result;
    result.reserve(messages.size());
    QHash<QString, qsizetype> places;
    places.reserve(messages.size());
    for (const ChatMessage &message : messages) {
        const QString key = keyOf(message);
        const auto place = places.constFind(key);
        if (place == places.cend()) {
            places.insert(key, result.size());
            result.append(message);
        } else {
            result[*place] = message;
        }
    }
    return result;
}

} // namespace kestalunid::timeline
