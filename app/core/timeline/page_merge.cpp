#include "page_merge.h"
#include "timeline_lookup.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace kestalunid::timeline {

QString mergeKey(const ChatMessage &message)
{
    return message.senderId + QLatin1Char(':') + message.clientId;
}

QList<ChatMessage> mergePage(const QList<ChatMessage> &snapshot, const QList<ChatMessage> &current,
                             QList<ChatMessage> page, bool older)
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
    page.removeIf([&](const ChatMessage &message) {
        const QString key = mergeKey(message);
        return snapshotPlaces.contains(key) && !currentKeys.contains(key);
    });

    QList<ChatMessage> combined;
    if (older) {
        combined.reserve(page.size() + current.size());
        combined.append(page);
        combined.append(current);
    } else {
        combined.reserve(page.size() + 16);
        for (const ChatMessage &message : current)
            if (message.delivery != DeliveryState::Sent)
                combined.append(message);
        combined.append(page);
        for (const ChatMessage &message : current) {
            const auto place = snapshotPlaces.constFind(mergeKey(message));
            // Added or replaced while the page was loading.
            if (place == snapshotPlaces.cend() || !(snapshot[*place] == message))
                combined.append(message);
        }
    }

    QList<ChatMessage> merged = dedupeKeepingLast(combined, mergeKey);
    if (!isSorted(merged))
        std::stable_sort(merged.begin(), merged.end(),
                         [](const ChatMessage &a, const ChatMessage &b) { return a.createdAt < b.createdAt; });
    return merged;
}

} // namespace kestalunid::timeline
