/*
 * Gathers a loaded page and the present timeline into one list, reduces it to one record per
 * sender and client id, and sorts it by creation time. The last record under a key wins, so the
 * order of gathering decides which version survives. The snapshot from before the load shows what
 * changed during it.
 */
#include "page_merge.h"

#include <QHash>
#include <QSet>

namespace kestalunid::timeline {

QString mergeKey(const ChatMessage &message)
{
    return message.senderId + QLatin1Char(':') + message.clientId;
}

namespace {

// The timeline form of dedupeKeepingLast: the records are shared, not copied.
Timeline dedupeByMergeKey(const Timeline &messages)
{
    QList<QString> keys;
    keys.reserve(messages.size());
    QHash<QString, qsizetype> lastPlace;
    lastPlace.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        keys.append(mergeKey(messages[i]));
        // Overwrites the earlier index. For keys A, B, A this leaves A at 2 and B at 1, so the
        // result holds record 2, then record 1.
        lastPlace.insert(keys.last(), i);
    }
    Timeline result;
    result.reserve(lastPlace.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const auto last = lastPlace.find(keys[i]);
        if (last == lastPlace.end())
            continue; // already placed at its first occurrence
        result.appendFrom(messages, *last);
        lastPlace.erase(last);
    }
    return result;
}

} // namespace

Timeline mergePage(const Timeline &snapshot, const Timeline &current, const QList<ChatMessage> &page, bool older)
{
    QHash<QString, qsizetype> snapshotPlaces;
    snapshotPlaces.reserve(snapshot.size());
    for (qsizetype i = 0; i < snapshot.size(); ++i)
        snapshotPlaces.insert(mergeKey(snapshot[i]), i);
    QSet<QString> currentKeys;
    currentKeys.reserve(current.size());
    for (const ChatMessage &message : current)
        currentKeys.insert(mergeKey(message));

    // Messages deleted while the page was loading do not come back with it.
    const auto appendPage = [&](Timeline &combined) {
        for (const ChatMessage &message : page) {
            const QString key = mergeKey(message);
            if (!snapshotPlaces.contains(key) || currentKeys.contains(key))
                combined.append(message);
        }
    };

    Timeline combined;
    // The present records follow the page, so they win over the page's version.
    if (older) {
        combined.reserve(page.size() + current.size());
        appendPage(combined);
        for (qsizetype i = 0; i < current.size(); ++i)
            combined.appendFrom(current, i);
    } else {
        // A newest page replaces the confirmed part: a sent message that did not change during the
        // load stays only if the page holds it. Unconfirmed ones go in first, so the page's
        // version of the same message overrides them.
        combined.reserve(page.size() + 16);
        for (qsizetype i = 0; i < current.size(); ++i)
            if (current[i].delivery != DeliveryState::Sent)
                combined.appendFrom(current, i);
        appendPage(combined);
        for (qsizetype i = 0; i < current.size(); ++i) {
            const auto place = snapshotPlaces.constFind(mergeKey(current[i]));
            // Added or replaced while the page was loading.
            if (place == snapshotPlaces.cend()
                || !(current.sameRecord(i, snapshot, *place) || snapshot[*place] == current[i]))
                combined.appendFrom(current, i);
        }
    }

    Timeline merged = dedupeByMergeKey(combined);
    // The sort is stable, so messages of equal time keep the gathered order.
    merged.sortByCreation();
    return merged;
}

} // namespace kestalunid::timeline
