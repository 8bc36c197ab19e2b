#pragma once

// A chat's loaded messages, oldest first. Each record is held once behind a shared pointer:
// placing a message in the middle of a long timeline moves pointers, not whole records, and a
// copy of a timeline (a cache snapshot, the snapshot of a page load) shares the records.
// Records are immutable once placed; a change puts a new record in the slot.

#include "base/models/models.h"

#include <QList>
#include <QSharedData>
#include <compare>
#include <iterator>

namespace kestalunid {

class Timeline {
    struct Held : QSharedData {
        explicit Held(ChatMessage m) : message(std::move(m)) {}
        const ChatMessage message;
    };
    using Slot = QExplicitlySharedDataPointer<const Held>;
    static_assert(QTypeInfo<Slot>::isRelocatable, "slots are moved as plain memory");
    using Slots = QList<Slot>;

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = ChatMessage;
        using difference_type = qsizetype;
        using pointer = const ChatMessage *;
        using reference = const ChatMessage &;

        const_iterator() = default;
        reference operator*() const { return (*m_at)->message; }
        pointer operator->() const { return &(*m_at)->message; }
        reference operator[](difference_type n) const { return m_at[n]->message; }
        const_iterator &operator++() { ++m_at; return *this; }
        const_iterator operator++(int) { auto old = *this; ++m_at; return old; }
        const_iterator &operator--() { --m_at; return *this; }
        const_iterator operator--(int) { auto old = *this; --m_at; return old; }
        const_iterator &operator+=(difference_type n) { m_at += n; return *this; }
        const_iterator &operator-=(difference_type n) { m_at -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_at - b.m_at; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_at == b.m_at; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_at <=> b.m_at; }

    private:
        friend class Timeline;
        explicit const_iterator(const Slot *at) : m_at(at) {}
        const Slot *m_at = nullptr;
    };
    using iterator = const_iterator;
    using value_type = ChatMessage;
    using size_type = qsizetype;

    Timeline() = default;
    explicit Timeline(const QList<ChatMessage> &messages);

    qsizetype size() const { return m_slots.size(); }
    bool isEmpty() const { return m_slots.isEmpty(); }
    const ChatMessage &at(qsizetype i) const { return m_slots.at(i)->message; }
    const ChatMessage &operator[](qsizetype i) const { return at(i); }
    const ChatMessage &first() const { return at(0); }
    const ChatMessage &last() const { return at(size() - 1); }
    const_iterator begin() const { return const_iterator(m_slots.constData()); }
    const_iterator end() const { return const_iterator(m_slots.constData() + m_slots.size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // How many messages are not confirmed by the server (sending or failed).
    qsizetype unconfirmedCount() const { return m_unconfirmed; }
    // Changes with every change of the list and never repeats (copies share it with their
    // original until one of them changes), so an index built for one state is never taken
    // for another: an address and a length can recur after a list was freed and rebuilt.
    quint64 generation() const { return m_generation; }
    // Whether the two places hold the very same record (not merely an equal one).
    bool sameRecord(qsizetype i, const Timeline &other, qsizetype j) const { return m_slots.at(i) == other.m_slots.at(j); }

    void reserve(qsizetype n) { m_slots.reserve(n); }
    void clear();
    void append(ChatMessage message) { insert(size(), std::move(message)); }
    // Appends the record at `i` of `other`, shared.
    void appendFrom(const Timeline &other, qsizetype i);
    void insert(qsizetype i, ChatMessage message);
    void replace(qsizetype i, ChatMessage message);
    void removeAt(qsizetype i);
    // Moves the record at `from` so that it ends up at index `to` (both in the current list).
    void move(qsizetype from, qsizetype to)
    {
        m_slots.move(from, to);
        touch();
    }
    template <typename Predicate>
    qsizetype removeIf(Predicate matches)
    {
        const qsizetype before = size();
        m_slots.removeIf([&](const Slot &slot) {
            if (!matches(slot->message))
                return false;
            if (slot->message.delivery != DeliveryState::Sent)
                --m_unconfirmed;
            return true;
        });
        touch();
        return before - size();
    }
    // Messages [pos, pos + length) (to the end when length is -1), shared.
    Timeline mid(qsizetype pos, qsizetype length = -1) const;
    // The same records in a list of its own: changing the original then never has to copy the
    // list for this holder (a long timeline that a view keeps beside the state's).
    Timeline detachedCopy() const;
    // Puts the records [otherFrom, otherFrom + otherLength) of `other`, shared, in the place of
    // [from, from + length): a holder of a detached copy follows the original at the cost of
    // what changed.
    void spliceFrom(qsizetype from, qsizetype length, const Timeline &other, qsizetype otherFrom, qsizetype otherLength);

    bool isSorted() const;
    // Stable: messages of the same time keep their order.
    void sortByCreation();

    QList<ChatMessage> toList() const;
    friend bool operator==(const Timeline &a, const Timeline &b);

private:
    void touch();
    void count(const ChatMessage &message, int sign)
    {
        if (message.delivery != DeliveryState::Sent)
            m_unconfirmed += sign;
    }

    Slots m_slots;
    qsizetype m_unconfirmed = 0;
    quint64 m_generation = 0;
};

} // namespace kestalunid
