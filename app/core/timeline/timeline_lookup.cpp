/*
 * Finds messages by id, or by sender and client id, without walking the timeline: a hash gives the
 * creation time for a key, and a binary search narrows the list to messages of that time. Each
 * search first rebuilds the index if the timeline's generation differs. A caller that edits the
 * timeline can keep the index by forgetting the old record, then adding the new one and
 * remembering the new state. The placing functions at the end maintain the order the binary search
 * relies on.
 */
#include "timeline_lookup.h"

#include <algorithm>

namespace kestalunid {

namespace {
bool earlier(const ChatMessage &message, const Timestamp &time) { return message.createdAt < time; }
bool later(const Timestamp &time, const ChatMessage &message) { return time < message.createdAt; }
} // namespace

void TimelineLookup::sync(const Timeline &timeline)
{
    if (generation != timeline.generation())
        rebuild(timeline);
}

void TimelineLookup::rebuild(const Timeline &timeline)
{
    createdById.clear();
    createdByClientKey.clear();
    readUpTo.clear();
    repeatedIds.clear();
    createdById.reserve(timeline.size());
    createdByClientKey.reserve(timeline.size());
    // The first message with a key wins, as the searches take the first match.
    for (qsizetype i = timeline.size() - 1; i >= 0; --i)
        add(timeline[i]);
    remember(timeline);
}

void TimelineLookup::remember(const Timeline &timeline)
{
    generation = timeline.generation();
}

void TimelineLookup::add(const ChatMessage &message)
{
    if (createdById.contains(message.id))
        repeatedIds.insert(message.id);
    createdById.insert(message.id, message.createdAt);
    createdByClientKey.insert(clientKey(message.senderId, message.clientId), message.createdAt);
    // A reader's mark may not cover a message that reader has not read. With a mark at 5000 and an
    // unread message created at 4000, the mark drops to 3999. During a rebuild there are no marks
    // yet, so nothing happens here.
    for (auto mark = readUpTo.begin(); mark != readUpTo.end(); ++mark)
        if (message.createdAt <= mark.value() && !message.readBy.contains(mark.key()))
            mark.value() = Timestamp::fromMicros(message.createdAt.micros() - 1);
}

void TimelineLookup::forget(const ChatMessage &message)
{
    createdById.remove(message.id);
    createdByClientKey.remove(clientKey(message.senderId, message.clientId));
}

qsizetype TimelineLookup::find(const Timeline &timeline, const QString &id, const QString &senderId,
                               const QString &clientId)
{
    sync(timeline);
    const auto matches = [&](const ChatMessage &message) {
        return message.id == id || (message.clientId == clientId && message.senderId == senderId);
    };
    // Candidates: the creation times under which either key is known.
    qsizetype best = -1;
    const auto scan = [&](const Timestamp &time) {
        // Bounds the run of messages with exactly this time: for times 10, 20, 20, 30 and a search
        // for 20, it covers indexes 1 and 2.
        const auto first = std::lower_bound(timeline.cbegin(), timeline.cend(), time, earlier);
        const auto last = std::upper_bound(first, timeline.cend(), time, later);
        for (auto it = first; it != last; ++it) {
            if (matches(*it)) {
                const qsizetype index = it - timeline.cbegin();
                if (best < 0 || index < best)
                    best = index;
                return true;
            }
        }
        return false;
    };
    // Separates a key the index does not hold, answered with -1 without a walk, from a known time
    // where no message matches, which shows that the index is stale.
    bool known = false;
    bool found = false;
    if (const auto time = createdById.constFind(id); time != createdById.cend()) {
        known = true;
        found |= scan(*time);
    }
    // The two keys can lead to different messages; the smaller index wins, as in a walk from the
    // start.
    if (const auto time = createdByClientKey.constFind(clientKey(senderId, clientId)); time != createdByClientKey.cend()) {
        known = true;
        found |= scan(*time);
    }
    if (known && !found) {
        // A message was changed in place behind the lookup's back: walk once and rebuild.
        rebuild(timeline);
        for (qsizetype i = 0; i < timeline.size(); ++i)
            if (matches(timeline[i]))
                return i;
        return -1;
    }
    return best;
}

qsizetype TimelineLookup::findById(const Timeline &timeline, const QString &id)
{
    sync(timeline);
    const auto time = createdById.constFind(id);
    if (time == createdById.cend())
        return -1;
    const auto first = std::lower_bound(timeline.cbegin(), timeline.cend(), *time, earlier);
    const auto last = std::upper_bound(first, timeline.cend(), *time, later);
    for (auto it = first; it != last; ++it)
        if (it->id == id)
            return it - timeline.cbegin();
    rebuild(timeline);
    for (qsizetype i = 0; i < timeline.size(); ++i)
        if (timeline[i].id == id)
            return i;
    return -1;
}

namespace timeline {

qsizetype insertionPoint(const Timeline &timeline, const Timestamp &createdAt)
{
    // Behind messages of the same time: 20 placed into 10, 20, 20, 30 goes to index 3.
    return std::upper_bound(timeline.cbegin(), timeline.cend(), createdAt, later) - timeline.cbegin();
}

void placeSorted(Timeline &timeline, qsizetype index, ChatMessage message)
{
    if (index < 0) {
        const qsizetype at = insertionPoint(timeline, message.createdAt);
        timeline.insert(at, std::move(message));
        return;
    }
    const Timestamp previous = timeline[index].createdAt;
    const Timestamp now = message.createdAt;
    // Equal times count as fitting, so a replacement with an unchanged time keeps its exact place.
    const bool fitsBefore = index == 0 || timeline[index - 1].createdAt <= now;
    const bool fitsAfter = index + 1 == timeline.size() || now <= timeline[index + 1].createdAt;
    if (fitsBefore && fitsAfter) {
        timeline.replace(index, std::move(message));
        return;
    }
    // After the removal the former next message stands at `index`, so the two searches below split
    // the list there. Turning the 40 in 10, 20, 30, 40 into 20 inserts it at 2; turning the 10
    // into 30 inserts it at 1, ahead of the old 30.
    timeline.removeAt(index);
    qsizetype at;
    if (now < previous) {
        // It moves back: behind the messages of the same time that stood before it.
        at = std::upper_bound(timeline.cbegin(), timeline.cbegin() + index, now, later) - timeline.cbegin();
    } else {
        // It moves on: ahead of the messages of the same time that stood after it.
        at = std::lower_bound(timeline.cbegin() + index, timeline.cend(), now, earlier) - timeline.cbegin();
    }
    timeline.insert(at, std::move(message));
}

} // namespace timeline
} // namespace kestalunid
