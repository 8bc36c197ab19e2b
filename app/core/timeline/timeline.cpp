/*
 * Edits a list of shared message records and keeps two values in step with it: the number of
 * unconfirmed messages and a generation number. An edit that changes which records are held
 * adjusts the count, and touch then draws a new number. TimelineLookup compares that number to
 * tell whether its index still fits.
 */
#include "timeline.h"

#include <algorithm>
#include <atomic>

namespace kestalunid {

namespace {
// Timelines are also built on worker threads (the offline copy is read there).
std::atomic<quint64> lastGeneration{0};
bool earlierSlot(const auto &a, const auto &b) { return a->message.createdAt < b->message.createdAt; }
} // namespace

Timeline::Timeline(const QList<ChatMessage> &messages)
{
    m_slots.reserve(messages.size());
    for (const ChatMessage &message : messages)
        append(message);
}

void Timeline::touch()
{
    // The increment is atomic, so timelines built on different threads get different numbers. The
    // first one given out is 1; 0 belongs to timelines that were never changed.
    m_generation = ++lastGeneration;
}

void Timeline::clear()
{
    m_slots.clear();
    m_unconfirmed = 0;
    touch();
}

void Timeline::appendFrom(const Timeline &other, qsizetype i)
{
    const Slot &slot = other.m_slots.at(i);
    count(slot->message, 1);
    m_slots.append(slot);
    touch();
}

void Timeline::insert(qsizetype i, ChatMessage message)
{
    // Counted first, because the next line moves the message away.
    count(message, 1);
    m_slots.insert(i, Slot(new Held(std::move(message))));
    touch();
}

void Timeline::replace(qsizetype i, ChatMessage message)
{
    count(m_slots.at(i)->message, -1);
    count(message, 1);
    m_slots[i] = Slot(new Held(std::move(message)));
    touch();
}

void Timeline::removeAt(qsizetype i)
{
    count(m_slots.at(i)->message, -1);
    m_slots.removeAt(i);
    touch();
}

Timeline Timeline::mid(qsizetype pos, qsizetype length) const
{
    Timeline part;
    part.m_slots = m_slots.mid(pos, length);
    for (const Slot &slot : std::as_const(part.m_slots))
        part.count(slot->message, 1);
    part.touch();
    return part;
}

Timeline Timeline::detachedCopy() const
{
    Timeline copy;
    // Built from a range to get separate storage; a plain QList copy would share it until one side
    // is written.
    copy.m_slots = Slots(m_slots.cbegin(), m_slots.cend());
    copy.m_unconfirmed = m_unconfirmed;
    copy.m_generation = m_generation; // the same state of the list
    return copy;
}

void Timeline::spliceFrom(qsizetype from, qsizetype length, const Timeline &other, qsizetype otherFrom, qsizetype otherLength)
{
    // Counted off before the slots are overwritten, while the old records can still be read.
    for (qsizetype i = from; i < from + length; ++i)
        count(m_slots.at(i)->message, -1);
    const qsizetype common = std::min(length, otherLength);
    for (qsizetype k = 0; k < common; ++k)
        m_slots[from + k] = other.m_slots.at(otherFrom + k);
    // Replacing 2 slots by 5 overwrites two and inserts three empty ones, filled just below;
    // replacing 5 by 2 overwrites two and removes three.
    if (length > common)
        m_slots.remove(from + common, length - common);
    else if (otherLength > common)
        m_slots.insert(from + common, otherLength - common, Slot());
    for (qsizetype k = common; k < otherLength; ++k)
        m_slots[from + k] = other.m_slots.at(otherFrom + k);
    for (qsizetype k = 0; k < otherLength; ++k)
        count(m_slots.at(from + k)->message, 1);
    touch();
}

bool Timeline::isSorted() const
{
    return std::is_sorted(m_slots.cbegin(), m_slots.cend(), [](const Slot &a, const Slot &b) { return earlierSlot(a, b); });
}

void Timeline::sortByCreation()
{
    // Returning early keeps the generation, so an index built for this order stays valid.
    if (isSorted())
        return;
    std::stable_sort(m_slots.begin(), m_slots.end(), [](const Slot &a, const Slot &b) { return earlierSlot(a, b); });
    touch();
}

QList<ChatMessage> Timeline::toList() const
{
    QList<ChatMessage> list;
    list.reserve(size());
    for (const ChatMessage &message : *this)
        list.append(message);
    return list;
}

bool operator==(const Timeline &a, const Timeline &b)
{
    if (a.size() != b.size())
        return false;
    // Comparing pointers first spares the full comparison for shared records.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!a.sameRecord(i, b, i) && !(a[i] == b[i]))
            return false;
    return true;
}

} // namespace kestalunid
